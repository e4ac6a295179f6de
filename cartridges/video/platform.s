| A platform game's frame loop: the main loop waits for the V-blank on the
| status port, sends the frame's tables by DMA itself and builds the next
| ones; both planes of random tiles scroll by line and by 2-cell column, and
| 80 sprites of every size move over them, more than a line can show.
| (For the speed benchmark.)
    .equ DIGITS, FONT_FIRST_TILE
    .equ HSCROLL_WORDS, 224 * 2
    .equ SPRITE_WORDS, 80 * 4
    .equ STATUS_WAIT, 1
    .include "common_head.inc"

    CART_VECTORS Start, VBlank, Interrupt, Fault
    CART_HEADER "VIDEO PLATFORM", "JUE"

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
    bra     RunFrames

| Line scroll: plane A at wave(line + frame), plane B at wave(2 line) / 2;
| column scroll: A at wave(4 column + frame) / 4, B still.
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
    move.w  (a1, d0.w), d0
    asr.w   #1, d0
    move.w  d0, (a0)+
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
    asr.w   #2, d0
    move.w  d0, (a0)+
    clr.w   (a0)+
    addq.w  #1, d1
    cmpi.w  #20, d1
    bne     2b
    lea     REGS_BUF, a0
    move.w  #0x8B07, (a0)+               | line H-scroll, 2-cell V-scroll
    move.w  #0x9100, (a0)+
    move.w  #0x9200, (a0)+
    lea     Movers, a0
    moveq   #80, d1
    bra     MoveSprites

    .include "motion.inc"
    .include "common_end.inc"

Regs:
    STD_REGS r1=0x74

    .include "wave.inc"

| Sprites of 1 to 4 cells a side, every palette, moving at their own speeds.
Movers:
    .set MI, 0
    .rept 80
    MOVER 1 + (MI & 3), 1 + ((MI >> 2) & 3), (MI & 3) * 0x2000 + (MI & 1) * 0x800 + DIGITS + (MI % 10), (MI * 53) % 360, 1 + (MI % 3), (MI * 37) % 256, 1 + (MI % 2)
    .set MI, MI + 1
    .endr
