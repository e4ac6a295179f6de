; Music driver, shaped as game drivers are: between V-blank interrupts it
; mixes two voices of an 8-bit sample read from the 68000's ROM through the
; bank window into the DAC, a sample about every 300 cycles (near one a
; line); on each V-blank it steps a tune: a tremolo on the carriers of all
; six FM channels every frame, new notes on five of them every eighth frame,
; transposed by the byte the 68000 writes each frame, and three PSG voices.
; Every FM write waits for the chip's busy flag first.
FM_ADDR0:    equ 0x4000
FM_DATA0:    equ 0x4001
FM_ADDR1:    equ 0x4002
FM_DATA1:    equ 0x4003
BANK:        equ 0x6000
PSG_PORT:    equ 0x7F11
WINDOW:      equ 0x8000
VOICE2:      equ 0x9000         ; the second voice's 4 KiB of the sample
SAMPLE_END:  equ 0xA0           ; window high byte past the 8 KiB sample
READY:       equ 0x1F00         ; READY_MARK once the driver runs
TRANSPOSE:   equ 0x1F01         ; written by the 68000 every frame
SAMPLE_BANK: equ 0x1F02         ; the sample's 68000 address >> 15, set before the start
TICK:        equ 0x1F04         ; set by the V-blank interrupt
FRAME:       equ 0x1F05
READY_MARK:  equ 0x5A

    include "entry_z80.inc"

init:
    xor a
    ld (TICK),a
    ld (FRAME),a
    ; The bank: nine bits written one at a time, lowest first.
    ld hl,(SAMPLE_BANK)
    ld b,9
bank_bit:
    ld a,l
    ld (BANK),a
    srl h
    rr l
    djnz bank_bit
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
    inc c
    ld a,c
    cp 3
    jr nz,voice_channel
    ld e,0x2B                   ; DAC on: channel 6 plays the sample
    ld d,0x80
    call fm_write0
    ld a,READY_MARK
    ld (READY),a
    ld de,WINDOW
    ld hl,VOICE2
    ei

main:
    ld a,(TICK)
    or a
    call nz,step
    ld a,(de)                   ; two voices mixed, both from ROM
    srl a
    ld c,a
    ld a,(hl)
    srl a
    add a,c
    ld c,a
    call fm_wait
    ld a,0x2A
    ld (FM_ADDR0),a
    ld a,c
    ld (FM_DATA0),a
    inc de                      ; voice 1: the first 4 KiB, one byte a pass
    ld a,d
    cp VOICE2 >> 8
    jr nz,voice2
    ld d,WINDOW >> 8
voice2:
    inc hl                      ; voice 2: the second 4 KiB, twice as fast
    inc hl
    ld a,h
    cp SAMPLE_END
    jr nz,pace
    ld h,VOICE2 >> 8
pace:
    ld b,2
pace_loop:
    djnz pace_loop
    jr main

; One V-blank's step of the tune.
step:
    push de
    push hl
    xor a
    ld (TICK),a
    ld a,(FRAME)
    inc a
    ld (FRAME),a
    ld b,a
    ; Tremolo: operator 4's level of every channel from the frame.
    and 0x0F
    ld d,a
    ld c,0
tremolo:
    ld a,0x4C
    add a,c
    ld e,a
    call fm_write0
    call fm_write1
    inc c
    ld a,c
    cp 3
    jr nz,tremolo
    ld a,b
    and 7
    jr nz,psg
    ld c,0
note:
    ld e,0x28                   ; key off channel c of both parts
    ld d,c
    call fm_write0
    ld a,c
    or 4
    ld d,a
    call fm_write0
    ld a,b                      ; note (frame / 8 + 3c + transpose) mod 16
    rrca
    rrca
    rrca
    add a,c
    add a,c
    add a,c
    ld hl,TRANSPOSE
    add a,(hl)
    and 0x0F
    add a,a
    ld l,a
    ld h,notes >> 8
    ld a,0xA4
    add a,c
    ld e,a
    ld d,(hl)
    call fm_write0
    call fm_write1
    inc hl
    ld a,0xA0
    add a,c
    ld e,a
    ld d,(hl)
    call fm_write0
    call fm_write1
    ld e,0x28                   ; key on
    ld a,c
    or 0xF0
    ld d,a
    call fm_write0
    ld a,c
    or 0xF4
    ld d,a
    call fm_write0
    inc c
    ld a,c
    cp 3
    jr nz,note
psg:
    ld a,b                      ; attenuation falls within the eight frames
    and 7
    ld c,a
    ld a,b                      ; tone 0: period from the frame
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
    ld a,0xE4                   ; noise, white, the fastest rate
    ld (PSG_PORT),a
    ld a,c
    add a,4
    or 0xF0
    ld (PSG_PORT),a
    pop hl
    pop de
    ret

    include "fm_z80.inc"

; (register of channel 1, value) pairs up to a register of 0.
voice:
    defb 0xB0,0x3C, 0xB4,0xC0                         ; algorithm 4, feedback 7, both sides
    defb 0x30,0x71, 0x34,0x32, 0x38,0x0D, 0x3C,0x01
    defb 0x40,0x23, 0x44,0x2D, 0x48,0x26, 0x4C,0x00
    defb 0x50,0x5F, 0x54,0x99, 0x58,0x5F, 0x5C,0x94
    defb 0x60,0x05, 0x64,0x05, 0x68,0x05, 0x6C,0x07
    defb 0x70,0x02, 0x74,0x02, 0x78,0x02, 0x7C,0x02
    defb 0x80,0x11, 0x84,0x11, 0x88,0x11, 0x8C,0xA6
    defb 0

    ds 0x300 - $
; Block and F-number (high byte, low byte) of sixteen notes.
notes:
    defb 0x22,0x69, 0x22,0x8E, 0x22,0xB5, 0x22,0xDE, 0x23,0x0A, 0x23,0x38
    defb 0x23,0x69, 0x23,0x9D, 0x23,0xD4, 0x24,0x0E, 0x24,0x4C, 0x24,0x8D
    defb 0x2A,0x69, 0x2A,0x8E, 0x2A,0xB5, 0x2A,0xDE
