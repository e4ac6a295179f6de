; Sound test, Z80 side: an FM note, then a PSG tone, then a square wave through
; the DAC, each for PHASE_FRAMES frames counted by the V-blank interrupt.
;   FM:  channel 1, algorithm 7 with only operator 4 audible, F-number 0x269, block 5
;   PSG: tone 0, period 254
;   DAC: DAC_BURST samples per frame, DAC_HALF high then DAC_HALF low
FM_ADDR0:     equ 0x4000
FM_DATA0:     equ 0x4001
PSG_PORT:     equ 0x7F11
PHASE_FRAMES: equ 40
DAC_HALF:     equ 10
DAC_PERIODS:  equ 20            ; DAC_PERIODS * 2 * DAC_HALF = 400 samples a frame

    org 0
    di
    ld sp,0x2000
    im 1
    jp main

    ds 0x38 - $             ; the IM 1 interrupt entry
    ei
    reti

main:
    ld hl,fm_note
    call fm_table
    ld b,PHASE_FRAMES
    call wait_frames

    ld e,0x28                   ; key off channel 1
    ld d,0x00
    call fm_write
    ld a,0x8E                   ; tone 0 period low nibble 0xE
    ld (PSG_PORT),a
    ld a,0x0F                   ; period bits 4-9: 0x0F -> 254
    ld (PSG_PORT),a
    ld a,0x90                   ; tone 0 at full volume
    ld (PSG_PORT),a
    ld b,PHASE_FRAMES
    call wait_frames
    ld a,0x9F                   ; tone 0 silent
    ld (PSG_PORT),a

    ld e,0x2B                   ; DAC on
    ld d,0x80
    call fm_write
    ld b,PHASE_FRAMES
dac_frame:
    push bc
    ei
    halt
    ld a,0x2A
    ld (FM_ADDR0),a
    ld c,DAC_PERIODS
dac_period:
    ld a,0xC0
    ld b,DAC_HALF
dac_high:
    ld (FM_DATA0),a
    djnz dac_high
    ld a,0x40
    ld b,DAC_HALF
dac_low:
    ld (FM_DATA0),a
    djnz dac_low
    dec c
    jr nz,dac_period
    pop bc
    djnz dac_frame
    ld e,0x2B                   ; DAC off
    ld d,0x00
    call fm_write
idle:
    ei
    halt
    jr idle

; Waits for B V-blank interrupts.
wait_frames:
    ei
    halt
    djnz wait_frames
    ret

; Writes D to FM part I register E.
fm_write:
    ld a,e
    ld (FM_ADDR0),a
    ld a,d
    ld (FM_DATA0),a
    ret

; Writes the (register, value) pairs at HL up to a register of 0.
fm_table:
    ld e,(hl)
    ld a,e
    or a
    ret z
    inc hl
    ld d,(hl)
    inc hl
    call fm_write
    jr fm_table

fm_note:
    defb 0xB0,0x07, 0xB4,0xC0
    defb 0x30,0x01, 0x34,0x01, 0x38,0x01, 0x3C,0x01   ; MUL 1 everywhere
    defb 0x40,0x7F, 0x44,0x7F, 0x48,0x7F, 0x4C,0x00   ; only operator 4 audible
    defb 0x50,0x1F, 0x54,0x1F, 0x58,0x1F, 0x5C,0x1F   ; fastest attack
    defb 0x60,0x00, 0x64,0x00, 0x68,0x00, 0x6C,0x00
    defb 0x70,0x00, 0x74,0x00, 0x78,0x00, 0x7C,0x00
    defb 0x80,0x0F, 0x84,0x0F, 0x88,0x0F, 0x8C,0x0F   ; hold at full level, fast release
    defb 0xA4,0x2A, 0xA0,0x69                         ; block 5, F-number 0x269
    defb 0x28,0xF0                                    ; key on all four operators
    defb 0
