| Planes in motion: both planes of random tiles (palettes, flips, one cell in
| eight of high priority), scrolled anew every frame. Eight stages of 32
| frames: whole-plane scroll; the first-eight-lines mode; per-line H-scroll;
| per-line with 2-cell column V-scroll; per-cell-row with columns, a growing
| left window and a top window band; per-cell-row with the left window;
| per-line with columns, a right window and a bottom band; columns only with
| the right window.
    .equ HSCROLL_WORDS, 224 * 2
    .equ SPRITE_WORDS, 0
    .include "common_head.inc"

    CART_VECTORS Start, VBlank, Interrupt, Fault
    CART_HEADER "VIDEO SCROLL", "JUE"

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
    move.w  #0x0700, d3
    bsr     FillRandom
    move.w  #0xB000, d0
    move.w  #64 * 28, d1
    move.w  #0x7800, d2
    move.w  #0x0300, d3
    bsr     FillRandom
    lea     Title, a0
    move.w  #0xB000 + (1 * 64 + 2) * 2, d0
    bsr     DrawText
    bra     RunFrames

| d7.w = frame. Plane A: a triangle wave on top of a steady drift; plane B
| stepped by cell row against a slower drift; columns at squares.
BuildFrame:
    lea     HSCROLL_BUF, a0
    moveq   #0, d1
    move.w  d7, d5
    lsr.w   #1, d5
    neg.w   d5
1:  move.w  d1, d0
    add.w   d7, d0
    andi.w  #63, d0
    cmpi.w  #32, d0
    blt     2f
    eori.w  #63, d0
2:  add.w   d7, d0
    move.w  d0, (a0)+
    move.w  d1, d0
    lsr.w   #3, d0
    mulu.w  #5, d0
    add.w   d5, d0
    move.w  d0, (a0)+
    addq.w  #1, d1
    cmpi.w  #224, d1
    blt     1b
    lea     VSCROLL_BUF, a0
    moveq   #0, d1
    move.w  d7, d2
    add.w   d2, d2
3:  move.w  d1, d0
    mulu.w  d1, d0
    add.w   d2, d0
    move.w  d0, (a0)+
    move.w  d1, d0
    lsl.w   #3, d0
    sub.w   d7, d0
    move.w  d0, (a0)+
    addq.w  #1, d1
    cmpi.w  #20, d1
    blt     3b
    | The stage's registers; a window split moves one step every 4 frames.
    move.w  d7, d0
    lsr.w   #5, d0
    andi.w  #7, d0
    mulu.w  #6, d0
    lea     Stages, a0
    adda.w  d0, a0
    lea     REGS_BUF, a1
    move.w  (a0)+, (a1)+
    move.w  (a0)+, d0
    cmpi.w  #0x9100, d0
    beq     4f
    move.w  d7, d1
    lsr.w   #2, d1
    andi.w  #7, d1
    add.w   d1, d0
4:  move.w  d0, (a1)+
    move.w  (a0)+, (a1)+
    rts

    .include "motion.inc"
    .include "common_end.inc"

Regs:
    STD_REGS r1=0x74, r7=0x01

| Registers 11, 17, 18 of each stage.
Stages:
    .word 0x8B00, 0x9100, 0x9200
    .word 0x8B01, 0x9100, 0x9200
    .word 0x8B03, 0x9100, 0x9200
    .word 0x8B07, 0x9100, 0x9200
    .word 0x8B06, 0x9102, 0x9203
    .word 0x8B02, 0x9102, 0x9200
    .word 0x8B07, 0x9188, 0x929A
    .word 0x8B04, 0x9188, 0x9200

Title:
    .asciz "SCROLL"
    .align 2
