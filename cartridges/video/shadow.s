| Shadow/highlight: plane B (low priority) is shadowed, plane A's high
| priority cells show at normal intensity, sprites of palette 3 colours 14
| and 15 highlight and shadow what lies beneath, normal sprites draw over.
    .include "common_head.inc"

    CART_VECTORS Start, Interrupt, Interrupt, Fault
    CART_HEADER "VIDEO SHADOW", "JUE"

Start:
    .include "common_start.inc"
    move.w  #0xE000, d0
    move.w  #64 * 32, d1
    move.w  #TILE_CHECKER + 0x2000, d2
    bsr     FillNames
    | Plane A: cell rows 8-15 of high-priority boxes, left half only.
    moveq   #8 - 1, d6
    move.w  #0xC000 + 8 * 128, d4
1:  move.w  d4, d0
    moveq   #20, d1
    move.w  #TILE_BOX + 0x8000, d2
    bsr     FillNames
    addi.w  #128, d4
    dbra    d6, 1b
    lea     Title, a0
    move.w  #0xC000 + (2 * 64 + 2) * 2, d0
    bsr     DrawText
    | 4x4 sprites need 16 patterns each: tiles 0x20-0x2F all colour 14, 0x30-0x3F all 15.
    VRAM_WRITE 0x20 * 32
    move.w  #16 * 8 - 1, d0
2:  move.l  #0xEEEEEEEE, VDP_DATA
    dbra    d0, 2b
    move.w  #16 * 8 - 1, d0
3:  move.l  #0xFFFFFFFF, VDP_DATA
    dbra    d0, 3b
    lea     SpriteTable, a0
    move.w  #0xD800, d0
    move.w  #(SpriteTableEnd - SpriteTable) / 4, d1
    bsr     LoadVram
Idle:
    bra     Idle

    .include "common_end.inc"

Regs:
    STD_REGS r7=0x02, r12=0x89

Title:
    .asciz "SHADOW AND HIGHLIGHT"
    .align 2

SpriteTable:
    | Highlight operator (palette 3, colour 14): low priority over the
    | shadowed plane, high priority over the normal boxes.
    SPRITE 40, 40, 4, 4, 1, 0x6000 + 0x20
    SPRITE 40, 100, 4, 4, 2, 0xE000 + 0x20
    | Shadow operator (colour 15): on the shadowed plane (no change), and
    | with high priority over the boxes.
    SPRITE 200, 40, 4, 4, 3, 0x6000 + 0x30
    SPRITE 120, 100, 4, 4, 4, 0xE000 + 0x30
    | Normal sprites: low priority (half intensity unless colour 14), high priority.
    SPRITE 240, 100, 2, 2, 5, 0x2000 + TILE_BOX
    SPRITE 240, 140, 2, 2, 0, 0xA000 + TILE_BOX
SpriteTableEnd:
