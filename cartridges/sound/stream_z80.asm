; Sample driver, shaped as game drivers are: the DAC's address is written
; once and then only its data, two voices of an 8-bit sample read from the
; 68000's ROM through the bank window mixed at an uneven rate (the pause
; after each sample cycles through four lengths, the second voice's step
; through three), and a tempo paced by the FM's timer A, whose status is
; polled: at each overflow the beat resets the timer's flag, keys an FM note
; on or off (which takes the address away) and writes the DAC's address
; again. The DAC's panning goes through part II, whose address is set once
; at the start. The V-blank interrupt marks the frame, at which the driver
; takes the command byte the 68000 left under the bus request.
FM_ADDR0:    equ 0x4000
FM_DATA0:    equ 0x4001
FM_ADDR1:    equ 0x4002
FM_DATA1:    equ 0x4003
BANK:        equ 0x6000
WINDOW:      equ 0x8000
VOICE2:      equ 0x9000         ; the second voice's 4 KiB of the sample
SAMPLE_END:  equ 0xA0           ; window high byte past the 8 KiB sample
READY:       equ 0x1F00         ; READY_MARK once the driver runs
COMMAND:     equ 0x1F01         ; written by the 68000 at every V-blank
SAMPLE_BANK: equ 0x1F02         ; the sample's 68000 address >> 15, set before the start
TICK:        equ 0x1F04         ; set by the V-blank interrupt
FRAME:       equ 0x1F05
BEATS:       equ 0x1F06
PACE:        equ 0x1F07         ; index of the next pause
STEP:        equ 0x1F08         ; the second voice's step
TAKEN:       equ 0x1F09         ; the command taken at the last frame
READY_MARK:  equ 0x5A

    include "entry_z80.inc"

init:
    xor a
    ld (TICK),a
    ld (FRAME),a
    ld (BEATS),a
    ld (PACE),a
    ld (TAKEN),a
    inc a
    ld (STEP),a
    ; The bank: nine bits written one at a time, lowest first.
    ld hl,(SAMPLE_BANK)
    ld b,9
bank_bit:
    ld a,l
    ld (BANK),a
    srl h
    rr l
    djnz bank_bit
    ld hl,voice
voice_reg:
    ld a,(hl)
    or a
    jr z,voice_done
    ld e,a
    inc hl
    ld d,(hl)
    inc hl
    call fm_write0
    jr voice_reg
voice_done:
    ld e,0xB6                   ; part II's address stays here: the DAC's panning
    ld d,0xC0
    call fm_write1
    call fm_wait
    ld a,0x2A                   ; the DAC's address, once
    ld (FM_ADDR0),a
    ld a,READY_MARK
    ld (READY),a
    ld de,WINDOW
    ld hl,VOICE2
    ei

main:
    ld a,(TICK)
    or a
    call nz,frame
    ld a,(FM_ADDR0)             ; timer A overflowed: a beat
    rrca
    call c,beat
    ld a,(de)                   ; two voices mixed, both from ROM
    srl a
    ld c,a
    ld a,(hl)
    srl a
    add a,c
    ld (FM_DATA0),a             ; data alone: the address is still the DAC's
    inc de                      ; voice 1: the first 4 KiB, one byte a sample
    ld a,d
    cp VOICE2 >> 8
    jr nz,voice2
    ld d,WINDOW >> 8
voice2:
    ld a,(STEP)                 ; voice 2: the second 4 KiB, 1 to 3 bytes a sample
    add a,l
    ld l,a
    jr nc,pause
    inc h
    ld a,h
    cp SAMPLE_END
    jr nz,pause
    ld h,VOICE2 >> 8
pause:
    push hl
    ld a,(PACE)
    inc a
    and 3
    ld (PACE),a
    ld hl,pauses
    add a,l
    ld l,a
    ld b,(hl)
    pop hl
pause_loop:
    djnz pause_loop
    jr main

; The V-blank's frame: the 68000's command sets the second voice's step.
frame:
    xor a
    ld (TICK),a
    ld a,(FRAME)
    inc a
    ld (FRAME),a
    ld a,(COMMAND)
    ld (TAKEN),a
    ret

; One beat of timer A: its flag reset, a note keyed on or off, the panning
; moved, the second voice's step from the beat and the command; then the
; DAC's address again.
beat:
    push de
    call fm_wait
    ld a,0x27
    ld (FM_ADDR0),a
    ld a,0x15                   ; timer A on, its flag set on overflow, cleared now
    ld (FM_DATA0),a
    ld a,(BEATS)
    inc a
    ld (BEATS),a
    ld b,a
    ld e,0x28                   ; channel 1: on at every fourth beat, off two beats later
    ld d,0xF0
    and 3
    jr z,key
    cp 2
    jr nz,keyed
    ld d,0
key:
    call fm_write0
keyed:
    ld a,b                      ; the panning through part II's latched address
    and 3
    push hl
    ld hl,pans
    add a,l
    ld l,a
    ld a,(hl)
    pop hl
    ld (FM_DATA1),a
    ld a,(TAKEN)
    add a,b
    and 3
    jr nz,step
    inc a
step:
    ld (STEP),a
    call fm_wait
    ld a,0x2A
    ld (FM_ADDR0),a
    pop de
    ret

    include "fm_z80.inc"

; (register, value) pairs up to a register of 0: channel 1's voice, timer A
; (period 1024 - 0x2C4), the DAC on.
voice:
    defb 0xB0,0x07, 0xB4,0xC0
    defb 0x30,0x01, 0x34,0x02, 0x38,0x01, 0x3C,0x01
    defb 0x40,0x30, 0x44,0x30, 0x48,0x30, 0x4C,0x30
    defb 0x50,0x1F, 0x54,0x1F, 0x58,0x1F, 0x5C,0x1F
    defb 0x60,0x04, 0x64,0x04, 0x68,0x04, 0x6C,0x04
    defb 0x70,0x02, 0x74,0x02, 0x78,0x02, 0x7C,0x02
    defb 0x80,0x25, 0x84,0x25, 0x88,0x25, 0x8C,0x25
    defb 0xA4,0x22, 0xA0,0x69
    defb 0x24,0xB1, 0x25,0x00, 0x27,0x15
    defb 0x2B,0x80
    defb 0

    ds 0x300 - $
; Pauses after a sample (djnz rounds) and the DAC's sides by beat.
pauses:
    defb 3, 9, 5, 14
pans:
    defb 0xC0, 0x80, 0xC0, 0x40
