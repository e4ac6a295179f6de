| Shadow/highlight in motion: both planes of random tiles (one cell in four
| of high priority) drifting, a window band at the top, and 32 moving
| sprites: highlight and shadow operators (palette 3, colours 14 and 15),
| a mixed pattern of operator and plain pixels, and plain sprites, each in
| both priorities, over one another and over the window. (shadow_busy.s
| builds it with 80 sprites and STATUS_WAIT.)
    .ifndef MOVERS
    .equ MOVERS, 32
    .endif
    .equ HSCROLL_WORDS, 2
    .equ SPRITE_WORDS, MOVERS * 4
    .include "common_head.inc"

    CART_VECTORS Start, VBlank, Interrupt, Fault
    .ifdef STATUS_WAIT
    CART_HEADER "VIDEO SHADOW BUSY", "JUE"
    .else
    CART_HEADER "VIDEO OPERATORS", "JUE"
    .endif

Start:
    .include "common_start.inc"
    move.w  #0xE000, d0
    move.w  #64 * 32, d1
    move.w  #0x7800, d2
    move.w  #0x0300, d3
    bsr     FillRandom
    move.w  #0xC000, d0
    move.w  #64 * 32, d1
    move.w  #0x7800, d2
    move.w  #0x0300, d3
    bsr     FillRandom
    move.w  #0xB000, d0
    move.w  #64 * 4, d1
    move.w  #0x7800, d2
    move.w  #0x0100, d3
    bsr     FillRandom
    bsr     LoadSpriteTiles
    bra     RunFrames

| Tiles 0x20-0x2F: four copies each of solid 14, solid 15, mixed, ring (the
| 2x2 sprites below take four).
LoadSpriteTiles:
    VRAM_WRITE 0x20 * 32
    lea     SpriteTiles, a0
    moveq   #4 - 1, d1
1:  moveq   #4 - 1, d2
2:  moveq   #8 - 1, d0
    movea.l a0, a1
3:  move.l  (a1)+, VDP_DATA
    dbra    d0, 3b
    dbra    d2, 2b
    movea.l a1, a0
    dbra    d1, 1b
    rts

BuildFrame:
    lea     HSCROLL_BUF, a0
    move.w  d7, (a0)+
    move.w  d7, d0
    neg.w   d0
    asr.w   #1, d0
    move.w  d0, (a0)+
    lea     VSCROLL_BUF, a0
    move.w  d7, d0
    lsr.w   #2, d0
    move.w  d0, (a0)+
    neg.w   d0
    move.w  d0, (a0)+
    lea     REGS_BUF, a0
    move.w  #0x8B00, (a0)+
    move.w  #0x9100, (a0)+
    move.w  #0x9204, (a0)+
    lea     Movers, a0
    moveq   #MOVERS, d1
    bra     MoveSprites

    .include "motion.inc"
    .include "common_end.inc"

Regs:
    STD_REGS r1=0x74, r7=0x02, r12=0x89

SpriteTiles:
    .rept 8
    .long 0xEEEEEEEE
    .endr
    .rept 8
    .long 0xFFFFFFFF
    .endr
    .long 0x00EEFF00, 0x0EEFF550, 0xEEFF5533, 0xEF553311
    .long 0xFF5533EE, 0x0553EEF0, 0x033EEFF0, 0x00EEFF00
    .long 0xEEEEEEEE, 0xE000000E, 0xE0FFFF0E, 0xE0F00F0E
    .long 0xE0F00F0E, 0xE0FFFF0E, 0xE000000E, 0xEEEEEEEE

| MOVERS sprites: pattern k = i & 3 in palette 3 (operators) for even i, in
| palette i & 3 for odd; high priority for i & 4; flips from i.
Movers:
    .set MI, 0
    .rept MOVERS
    MOVER 2, 2, ((MI & 4) << 13) + (((MI & 1) * (MI & 3) + (1 - (MI & 1)) * 3) << 13) + (((MI >> 3) & 3) << 11) + 0x20 + (MI & 3) * 4, (MI * 71) % 360, 1 + (MI % 3), (MI * 29) % 256, (MI % 5) - 2 + 3 * ((MI % 5) == 2)
    .set MI, MI + 1
    .endr
