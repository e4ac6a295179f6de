| A line-scroll effect as heavy as real ones: the planes scroll by line and
| by 2-cell column from tables the V-interrupt sends, and the H-interrupt on
| every line rewrites, through the data port, both planes' H-scroll of the
| next line, the first column's V-scroll and a colour of every palette line
| (a raster gradient). Both planes and the window (a band on the right and a strip at
| the top, both moving with the frame) hold random tiles, and a full
| sprite table of 80 sprites moves over them, more than a line can show.
| (For the per-line benchmark; platform.s builds it with STATUS_WAIT.)
    .equ DIGITS, FONT_FIRST_TILE
    .equ HSCROLL_WORDS, 224 * 2
    .equ SPRITE_WORDS, 80 * 4
    .include "common_head.inc"

    .ifdef STATUS_WAIT
    CART_VECTORS Start, VBlank, Interrupt, Fault
    CART_HEADER "VIDEO PLATFORM", "JUE"
    .else
    CART_VECTORS Start, VBlank, HBlank, Fault
    CART_HEADER "VIDEO LINE SCROLL BUSY", "JUE"
    .endif

Start:
    .include "common_start.inc"
    move.w  #0xE000, d0
    move.w  #64 * 32, d1
    move.w  #0x7800, d2
    move.w  #0x0700, d3
    bsr     FillRandom
    move.w  #0xC000, d0
    move.w  #64 * 32, d1
    move.w  #0x7800, d2
    move.w  #0x0300, d3
    bsr     FillRandom
    move.w  #0xB000, d0
    move.w  #64 * 32, d1
    move.w  #0x7800, d2
    move.w  #0x0100, d3
    bsr     FillRandom
    bra     RunFrames

| Line scroll: plane A at wave(line + frame), plane B at wave(2 line); column
| scroll: A at wave(4 column + frame) / 2, B against it; the window's band and
| strip move; the sprites move.
BuildFrame:
    lea     HSCROLL_BUF, a0
    lea     Wave, a1
    moveq   #0, d1
1:  move.w  d1, d0
    add.w   d7, d0
    andi.w  #63, d0
    add.w   d0, d0
    move.w  (a1, d0.w), (a0)+
    move.w  d1, d0
    add.w   d0, d0
    andi.w  #63, d0
    add.w   d0, d0
    move.w  (a1, d0.w), (a0)+
    addq.w  #1, d1
    cmpi.w  #224, d1
    bne     1b
    lea     VSCROLL_BUF, a0
    moveq   #0, d1
2:  move.w  d1, d0
    lsl.w   #2, d0
    add.w   d7, d0
    andi.w  #63, d0
    add.w   d0, d0
    move.w  (a1, d0.w), d0
    asr.w   #1, d0
    move.w  d0, (a0)+
    neg.w   d0
    move.w  d0, (a0)+
    addq.w  #1, d1
    cmpi.w  #20, d1
    bne     2b
    lea     REGS_BUF, a0
    move.w  #0x8B07, (a0)+               | line H-scroll, 2-cell V-scroll
    move.w  d7, d0
    lsr.w   #3, d0
    andi.w  #7, d0
    addi.w  #0x9190, d0                 | window right of cell column 32 to 46
    move.w  d0, (a0)+
    move.w  d7, d0
    lsr.w   #4, d0
    andi.w  #3, d0
    addi.w  #0x9201, d0                 | window above cell row 1 to 4
    move.w  d0, (a0)+
    lea     Movers, a0
    moveq   #80, d1
    bra     MoveSprites

    .ifndef STATUS_WAIT
| The next line: its H-scroll entry, plane A at wave(line + frame), plane B at
| minus half of it; the first column's V-scroll A and B from the wave at
| another phase; colour 1 of each palette line from the line.
HBlank:
    movem.l d0-d2/a0, -(sp)
    moveq   #0, d1
    move.b  VDP_HV, d1
    move.w  d1, d0
    add.w   FRAME, d0
    andi.w  #63, d0
    add.w   d0, d0
    lea     Wave, a0
    move.w  (a0, d0.w), d2
    move.w  d1, d0                      | VRAM 0xFC00 + 4 (line + 1)
    addq.w  #1, d0
    lsl.w   #2, d0
    addi.w  #0x3C00, d0
    swap    d0
    move.w  #3, d0
    ori.l   #0x40000000, d0
    move.l  d0, VDP_CTRL
    move.w  d1, d0
    add.w   FRAME, d0
    andi.w  #63, d0
    add.w   d0, d0
    move.w  d2, VDP_DATA
    asr.w   #1, d2
    neg.w   d2
    move.w  d2, VDP_DATA
    addi.w  #32, d0
    andi.w  #126, d0
    move.w  (a0, d0.w), d2
    move.l  #0x40000010, VDP_CTRL       | VSRAM 0: A, then B
    move.w  d2, VDP_DATA
    neg.w   d2
    move.w  d2, VDP_DATA
    move.w  d1, d0                      | a gradient of the line
    lsr.w   #2, d0
    andi.w  #0x0E, d0
    move.w  d0, d2
    lsl.w   #4, d2
    or.w    d2, d0
    move.l  #0xC0020000, VDP_CTRL       | CRAM 1: colour 1 of line 0
    move.w  d0, VDP_DATA
    move.l  #0xC0220000, VDP_CTRL       | colour 1 of line 1
    move.w  d0, VDP_DATA
    move.l  #0xC0420000, VDP_CTRL       | of line 2
    move.w  d0, VDP_DATA
    move.l  #0xC0620000, VDP_CTRL       | of line 3
    move.w  d0, VDP_DATA
    movem.l (sp)+, d0-d2/a0
    rte

    .endif

    .include "motion.inc"
    .include "common_end.inc"

Regs:
    .ifdef STATUS_WAIT
    STD_REGS r1=0x74
    .else
    STD_REGS r0=0x14, r1=0x74, r10=0x00
    .endif

    .include "wave.inc"

| Sprites of 1 to 4 cells a side, every palette, moving at their own speeds.
Movers:
    .set MI, 0
    .rept 80
    MOVER 1 + (MI & 3), 1 + ((MI >> 2) & 3), (MI & 3) * 0x2000 + (MI & 1) * 0x800 + DIGITS + (MI % 10), (MI * 53) % 360, 1 + (MI % 3), (MI * 37) % 256, 1 + (MI % 2)
    .set MI, MI + 1
    .endr
