| Line scroll: the H-interrupt on every line sets the whole-plane H-scroll
| of both planes for the next line from a wave table, plane A against plane
| B; the wave moves on with the frame count. The planes hold random tiles,
| and 40 sprites move over them. Every line takes an interrupt, as the
| rippling effects of real programs do (for the per-line benchmark).
    .equ DIGITS, FONT_FIRST_TILE
    .equ HSCROLL_WORDS, 0
    .equ SPRITE_WORDS, 40 * 4
    .include "common_head.inc"

    CART_VECTORS Start, VBlank, HBlank, Fault
    CART_HEADER "VIDEO LINE SCROLL", "JUE"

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

| The registers stay, VSRAM drifts slowly, the sprites move.
BuildFrame:
    lea     REGS_BUF, a0
    move.w  #0x8B00, (a0)+
    move.w  #0x9100, (a0)+
    move.w  #0x9200, (a0)+
    lea     VSCROLL_BUF, a0
    move.w  d7, d0
    lsr.w   #2, d0
    moveq   #40 - 1, d1
1:  move.w  d0, (a0)+
    dbra    d1, 1b
    lea     Movers, a0
    moveq   #40, d1
    bra     MoveSprites

| The next line's scroll: plane A at wave(line + frame), plane B at minus
| half of it.
HBlank:
    movem.l d0/a0, -(sp)
    move.b  VDP_HV, d0
    add.w   FRAME, d0
    andi.w  #63, d0
    add.w   d0, d0
    lea     Wave, a0
    move.w  (a0, d0.w), d0
    move.l  #0x7C000003, VDP_CTRL   | VRAM 0xFC00: the H-scroll table
    move.w  d0, VDP_DATA
    asr.w   #1, d0
    neg.w   d0
    move.w  d0, VDP_DATA
    movem.l (sp)+, d0/a0
    rte

    .include "motion.inc"
    .include "common_end.inc"

Regs:
    STD_REGS r0=0x14, r1=0x74, r10=0x00

    .include "wave.inc"

| Sprites of 1 to 4 cells a side, every palette, moving at their own speeds.
Movers:
    .set MI, 0
    .rept 40
    MOVER 1 + (MI & 3), 1 + ((MI >> 2) & 3), (MI & 3) * 0x2000 + (MI & 1) * 0x800 + DIGITS + (MI % 10), (MI * 53) % 360, 1 + (MI % 3), (MI * 37) % 256, 1 + (MI % 2)
    .set MI, MI + 1
    .endr
