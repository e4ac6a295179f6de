| 32-column mode: plane B boxes, plane A checker with a title, a window on
| columns 24-31 (rows of 32 cells), a line of 17 sprites (16 drawn) and a
| sprite crossing the right edge at 256. Rows of the picture right of 256
| are left alone by the VDP.
    .equ WINDOW, 0xB000
    .include "common_head.inc"

    CART_VECTORS Start, Interrupt, Interrupt, Fault
    CART_HEADER "VIDEO 32 COLUMNS", "JUE"

Start:
    .include "common_start.inc"
    move.w  #0xE000, d0
    move.w  #64 * 32, d1
    move.w  #TILE_BOX + 0x2000, d2
    bsr     FillNames
    move.w  #0xC000 + 4 * 128, d0
    move.w  #64 * 20, d1
    move.w  #TILE_DIAGONAL, d2
    bsr     FillNames
    lea     Title, a0
    move.w  #0xC000 + (1 * 64 + 2) * 2, d0
    bsr     DrawText
    move.w  #WINDOW, d0
    move.w  #32 * 28, d1
    move.w  #TILE_RING + 0x4000, d2
    bsr     FillNames
    lea     WindowText, a0
    move.w  #WINDOW + (10 * 32 + 25) * 2, d0
    bsr     DrawText
    lea     SpriteTable, a0
    move.w  #0xD800, d0
    move.w  #(SpriteTableEnd - SpriteTable) / 4, d1
    bsr     LoadVram
    | H-scroll: plane A 12 pixels left.
    VRAM_WRITE 0xFC00
    move.w  #-12, VDP_DATA
Idle:
    bra     Idle

    .include "common_end.inc"

Regs:
    STD_REGS r7=0x01, r12=0x00, r17=0x8C

Title:
    .asciz "32 COLUMNS"
WindowText:
    .asciz "WIN"
    .align 2

SpriteTable:
    .set SPR_N, 0
    .set SPR_X, 2
    .rept 17
    SPRITE SPR_X, 120, 1, 1, SPR_N + 1, 0x6000 + TILE_BOX
    .set SPR_N, SPR_N + 1
    .set SPR_X, SPR_X + 14
    .endr
    SPRITE 240, 160, 4, 2, 0, 0x4000 + TILE_CHECKER
SpriteTableEnd:
