| Sprites: sizes, cell order and flips (a 4x4 sprite of the digits 0-F),
| priority against a high-priority plane row, two overlapping sprites
| (collision, the earlier on top), a line of 21 sprites (20 drawn), a line
| whose widths add up to 336 (the crossing sprite loses 16 pixels), and a
| raw-x-0 masking sprite. The V-interrupt shows status bits 6 and 5.
    .equ DIGITS, FONT_FIRST_TILE
    .include "common_head.inc"

    CART_VECTORS Start, VBlank, Interrupt, Fault
    CART_HEADER "VIDEO SPRITES", "JUE"

Start:
    .include "common_start.inc"

    | Plane A: a high-priority diagonal row at cell rows 12 and 13.
    move.w  #0xC000 + 12 * 128, d0
    move.w  #128, d1
    move.w  #TILE_DIAGONAL + 0x8000, d2
    bsr     FillNames
    lea     Labels, a1
    bsr     DrawLabels

    lea     SpriteTable, a0
    move.w  #0xD800, d0
    move.w  #(SpriteTableEnd - SpriteTable) / 4, d1
    bsr     LoadVram

    move.w  #0x2000, sr
Idle:
    bra     Idle

VBlank:
    movem.l d0-d3, -(sp)
    moveq   #0, d1
    move.w  VDP_CTRL, d1
    andi.w  #0x0060, d1
    moveq   #4, d2
    move.w  #0xC000 + (26 * 64 + 9) * 2, d0
    bsr     DrawHex
    movem.l (sp)+, d0-d3
    rte

    .include "common_end.inc"

Regs:
    STD_REGS r1=0x64, r7=0x01

Labels:
    PLANE_CELL 2, 1
    .long Title
    PLANE_CELL 2, 26
    .long StatusText
    .word 0
Title:
    .asciz "SPRITES"
StatusText:
    .asciz "STATUS"
    .align 2

SpriteTable:
    | 0-3: the digits as 4x4, plain, H flip, V flip, both (palette 2).
    SPRITE 16, 32, 4, 4, 1, 0x4000 + DIGITS
    SPRITE 56, 32, 4, 4, 2, 0x4800 + DIGITS
    SPRITE 96, 32, 4, 4, 3, 0x5000 + DIGITS
    SPRITE 136, 32, 4, 4, 4, 0x5800 + DIGITS
    | 4-7: sizes 1x1, 2x2, 3x2, 4x1 of the standard tiles.
    SPRITE 184, 32, 1, 1, 5, 0x2000 + TILE_BOX
    SPRITE 200, 32, 2, 2, 6, 0x2000 + TILE_CHECKER
    SPRITE 224, 32, 3, 2, 7, 0x6000 + TILE_CHECKER
    SPRITE 256, 32, 4, 1, 8, 0x4000 + TILE_CHECKER
    | 8, 9: low and high priority across the high plane row (lines 96-111).
    SPRITE 40, 92, 2, 3, 9, 0x2000 + TILE_BOX
    SPRITE 100, 92, 2, 3, 10, 0xA000 + TILE_BOX
    | 10, 11: overlapping, the earlier on top.
    SPRITE 180, 96, 2, 2, 11, 0x2000 + TILE_BOX
    SPRITE 188, 100, 2, 2, 12, 0x6000 + TILE_BOX
    | 12-32: 21 sprites on lines 136-143; the last is not drawn.
    .set SPR_N, 12
    .set SPR_X, 4
    .rept 21
    SPRITE SPR_X, 136, 1, 1, SPR_N + 1, 0x4000 + TILE_BOX
    .set SPR_N, SPR_N + 1
    .set SPR_X, SPR_X + 15
    .endr
    | 33-44: widths 9 x 32 + 16 off screen, then 32 more: "0123" shows "01".
    .rept 9
    SPRITE -40, 160, 4, 1, SPR_N + 1, 0x4000 + TILE_BOX
    .set SPR_N, SPR_N + 1
    .endr
    SPRITE -40, 160, 2, 1, SPR_N + 1, 0x4000 + TILE_BOX
    .set SPR_N, SPR_N + 1
    SPRITE 150, 160, 4, 1, SPR_N + 1, 0x2000 + DIGITS
    .set SPR_N, SPR_N + 1
    | Masking: an earlier sprite on lines 184-191, then a raw-x-0 sprite and
    | a sprite it hides on those lines only.
    SPRITE 40, 184, 1, 1, SPR_N + 1, 0x2000 + TILE_BOX
    .set SPR_N, SPR_N + 1
    SPRITE -128, 176, 1, 4, SPR_N + 1, 0x2000 + TILE_BOX
    .set SPR_N, SPR_N + 1
    SPRITE 100, 176, 3, 3, 0, 0x6000 + TILE_CHECKER
SpriteTableEnd:
