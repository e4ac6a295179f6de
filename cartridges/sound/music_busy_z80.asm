; A music driver as busy as the real players are: every pass of its loop
; streams one DAC sample on channel 6 (a pass is about 420 cycles, some
; 8.5 kHz) and then writes two FM registers of a rolling script that covers
; all six channels: key off, block and F-number, the carrier's level, an
; attack rate, sustain level and release, key on, each value moving on by its
; own step. The samples lie in two 32 KiB banks of the 68000's ROM, 8 KiB
; each, and the driver switches bank at the end of every 8 KiB (nine writes
; to the bank register). The LFO is on, modulating every channel. On each
; V-blank it steps three PSG tones and the noise. Every FM write waits for
; the chip's busy flag first.
FM_ADDR0:    equ 0x4000
FM_DATA0:    equ 0x4001
FM_ADDR1:    equ 0x4002
FM_DATA1:    equ 0x4003
BANK:        equ 0x6000
PSG_PORT:    equ 0x7F11
WINDOW:      equ 0x8000
SAMPLE_END:  equ 0xA0           ; window high byte past a bank's 8 KiB sample
READY:       equ 0x1F00         ; READY_MARK once the driver runs
TRANSPOSE:   equ 0x1F01         ; written by the 68000 every frame
SAMPLE_BANK: equ 0x1F02         ; the first sample's 68000 address >> 15 (even)
TICK:        equ 0x1F04         ; set by the V-blank interrupt
FRAME:       equ 0x1F05
BANK_SIDE:   equ 0x1F06         ; 0 or 1: which of the two sample banks plays
COMMAND:     equ 0x1F08         ; word: the script entry to write next
READY_MARK:  equ 0x5A

    include "entry_z80.inc"

init:
    xor a
    ld (TICK),a
    ld (FRAME),a
    ld (BANK_SIDE),a
    ld hl,script
    ld (COMMAND),hl
    call set_bank
    ; The same voice on the three channels of both parts.
    ld c,0
voice_channel:
    ld hl,voice
voice_reg:
    ld a,(hl)
    or a
    jr z,voice_next
    add a,c
    ld e,a
    inc hl
    ld d,(hl)
    inc hl
    call fm_write0
    call fm_write1
    jr voice_reg
voice_next:
    ; Algorithms 0-2 on part I, 4-6 on part II, feedback 7.
    ld a,0xB0
    add a,c
    ld e,a
    ld a,0x38
    add a,c
    ld d,a
    call fm_write0
    ld a,d
    add a,4
    ld d,a
    call fm_write1
    inc c
    ld a,c
    cp 3
    jr nz,voice_channel
    ld e,0x22                   ; LFO on, its fastest but one
    ld d,0x0E
    call fm_write0
    ld e,0x2B                   ; DAC on: channel 6 plays the sample
    ld d,0x80
    call fm_write0
    ld a,READY_MARK
    ld (READY),a
    ld de,WINDOW
    ei

main:
    ld a,(TICK)
    or a
    call nz,step
    ld a,(de)                   ; the sample from ROM, through the bank window
    ld c,a
    call fm_wait
    ld a,0x2A
    ld (FM_ADDR0),a
    ld a,c
    ld (FM_DATA0),a
    inc de
    ld a,d
    cp SAMPLE_END
    jr nz,command
    ld d,WINDOW >> 8
    ld a,(BANK_SIDE)
    xor 1
    ld (BANK_SIDE),a
    call set_bank
command:
    push de
    call script_write
    call script_write
    pop de
    jr main

; One entry of the script: register, part, value, step; the value moves on
; by the step each time it is written.
script_write:
    ld hl,(COMMAND)
    ld a,(hl)
    or a
    jr nz,script_entry
    ld hl,script
    ld a,(hl)
script_entry:
    ld e,a
    inc hl
    ld c,(hl)
    inc hl
    ld d,(hl)
    inc hl
    ld a,(hl)
    add a,d
    dec hl
    ld (hl),a
    inc hl
    inc hl
    ld (COMMAND),hl
    ld a,c
    or a
    jp z,fm_write0
    jp fm_write1

; The bank register takes the sample bank's nine bits one at a time, lowest
; first.
set_bank:
    push hl
    ld hl,(SAMPLE_BANK)
    ld a,(BANK_SIDE)
    or l
    ld l,a
    ld b,9
bank_bit:
    ld a,l
    ld (BANK),a
    srl h
    rr l
    djnz bank_bit
    pop hl
    ret

; One V-blank's step: three PSG tones and the noise from the frame count.
step:
    xor a
    ld (TICK),a
    ld a,(FRAME)
    inc a
    ld (FRAME),a
    ld b,a
    ld a,b                      ; attenuation falls within the eight frames
    and 7
    ld c,a
    ld a,(TRANSPOSE)            ; tone 0: period from the frame and the 68000's byte
    add a,b
    and 0x0F
    or 0x80
    ld (PSG_PORT),a
    ld a,b
    rrca
    rrca
    and 0x3F
    ld (PSG_PORT),a
    ld a,c
    or 0x90
    ld (PSG_PORT),a
    ld a,b                      ; tone 1: against it
    cpl
    and 0x0F
    or 0xA0
    ld (PSG_PORT),a
    ld a,0x08
    ld (PSG_PORT),a
    ld a,c
    or 0xB0
    ld (PSG_PORT),a
    ld a,b                      ; tone 2: a slow sweep
    rrca
    and 0x0F
    or 0xC0
    ld (PSG_PORT),a
    ld a,b
    rrca
    rrca
    rrca
    and 0x3F
    ld (PSG_PORT),a
    ld a,c
    xor 7
    or 0xD0
    ld (PSG_PORT),a
    ld a,0xE4                   ; noise, white, the fastest rate
    ld (PSG_PORT),a
    ld a,c
    add a,4
    or 0xF0
    ld (PSG_PORT),a
    ret

    include "fm_z80.inc"

; (register of channel 1, value) pairs up to a register of 0: both sides,
; the LFO's deepest modulation, operator 4 under the LFO's amplitude.
voice:
    defb 0xB4,0xF7
    defb 0x30,0x71, 0x34,0x32, 0x38,0x0D, 0x3C,0x01
    defb 0x40,0x23, 0x44,0x2D, 0x48,0x26, 0x4C,0x00
    defb 0x50,0x5F, 0x54,0x99, 0x58,0x5F, 0x5C,0x94
    defb 0x60,0x05, 0x64,0x05, 0x68,0x05, 0x6C,0x87
    defb 0x70,0x02, 0x74,0x02, 0x78,0x02, 0x7C,0x02
    defb 0x80,0x11, 0x84,0x11, 0x88,0x11, 0x8C,0xA6
    defb 0

; The rolling script: (register, part, value, step) up to a register of 0.
; Channel 6's registers are written too, as drivers do while the DAC plays.
script:
    defb 0x28,0,0x00,0, 0xA4,0,0x22,0x08, 0xA0,0,0x69,0x1D, 0x4C,0,0x00,0x05
    defb 0x50,0,0x1F,0x07, 0x8C,0,0x11,0x10, 0x28,0,0xF0,0
    defb 0x28,0,0x01,0, 0xA5,0,0x23,0x08, 0xA1,0,0x0A,0x17, 0x4D,0,0x04,0x03
    defb 0x51,0,0x1D,0x05, 0x8D,0,0x21,0x10, 0x28,0,0xF1,0
    defb 0x28,0,0x02,0, 0xA6,0,0x24,0x08, 0xA2,0,0x4C,0x13, 0x4E,0,0x08,0x07
    defb 0x52,0,0x1B,0x03, 0x8E,0,0x31,0x10, 0x28,0,0xF2,0
    defb 0x28,0,0x04,0, 0xA4,1,0x22,0x08, 0xA0,1,0x8E,0x11, 0x4C,1,0x02,0x05
    defb 0x50,1,0x1E,0x07, 0x8C,1,0x41,0x10, 0x28,0,0xF4,0
    defb 0x28,0,0x05,0, 0xA5,1,0x23,0x08, 0xA1,1,0xB5,0x0B, 0x4D,1,0x06,0x03
    defb 0x51,1,0x1C,0x05, 0x8D,1,0x51,0x10, 0x28,0,0xF5,0
    defb 0x28,0,0x06,0, 0xA6,1,0x24,0x08, 0xA2,1,0xDE,0x0D, 0x4E,1,0x0A,0x07
    defb 0x52,1,0x1A,0x03, 0x8E,1,0x61,0x10, 0x28,0,0xF6,0
    defb 0
