; A small Z80 sound driver, loaded by driver.s the way homebrew libraries load
; theirs: it silences the PSG, writes its ready mark where the 68000 polls for
; it, then waits for a command and plays a PSG tone (tone 0, period 428).
READY:      equ 0x1F00          ; READY_MARK once the driver runs
COMMAND:    equ 0x1F01          ; the 68000 writes PLAY_TONE here
READY_MARK: equ 0x5A
PLAY_TONE:  equ 1
PSG_PORT:   equ 0x7F11

    org 0
    di
    ld sp,READY
    im 1
    ld hl,silence
    ld b,4
mute:
    ld a,(hl)
    ld (PSG_PORT),a
    inc hl
    djnz mute
    ld a,READY_MARK
    ld (READY),a

wait_command:
    ld a,(COMMAND)
    cp PLAY_TONE
    jr nz,wait_command
    ld a,0x8C                   ; tone 0 period low nibble 0xC
    ld (PSG_PORT),a
    ld a,0x1A                   ; period bits 4-9: 0x1A -> 428
    ld (PSG_PORT),a
    ld a,0x90                   ; tone 0 at full volume
    ld (PSG_PORT),a
    xor a                       ; command taken
    ld (COMMAND),a
idle:
    jr idle

silence:
    defb 0x9F, 0xBF, 0xDF, 0xFF ; all four channels at attenuation 15
