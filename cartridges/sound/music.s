| Music player: the Z80 runs the music driver (music_z80.asm), which keeps
| the FM chip busy on every line; the 68000 shows "MUSIC" and hands the
| driver a byte at every vertical blank (for the music benchmark).

    .include "../include/sarnix.inc"
    .include "../include/vectors.inc"
    .include "../include/header.inc"

    .text
    CART_VECTORS Start, Idle, Idle, Fault
    CART_HEADER "SARNIX MUSIC", "JUE"

Start:
    move.w  #0x2700, sr
    lea     Regs, a0
    bsr     LoadRegs
    bsr     ClearVram
    CRAM_WRITE 0
    move.w  #0x0A00, VDP_DATA       | backdrop: blue
    CRAM_WRITE 30
    move.w  #0x0EEE, VDP_DATA       | colour 15: text
    bsr     LoadFont
    lea     Title, a0
    move.w  #(0xC000 + ((13 * 64 + 17) * 2)), d0
    bsr     DrawText
    bra     PlayMusic

Idle:
    rte

Fault:
    bra     Fault

    .include "../video/video.inc"
    .include "../include/text.inc"

    .align 2
Regs:
    STD_REGS r1=0x44

Title:
    .asciz "MUSIC"
    .align 2

    .include "../include/music.inc"
