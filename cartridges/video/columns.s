| Column scrolling: plane A vertical stripes of numbered rows scroll per
| column pair (pair n up by 4n lines), plane B per pair the other way;
| the whole screen is scrolled 3 pixels right, so the left edge shows the
| partly visible tile using the first pair's value. H-scroll every 8
| lines on the bottom rows (mode 2 table). Static picture.
    .include "common_head.inc"

    CART_VECTORS Start, Interrupt, Interrupt, Fault
    CART_HEADER "VIDEO COLUMNS", "JUE"

Start:
    .include "common_start.inc"

    | Plane A: cell row r shows the digit r mod 10 in every column.
    VRAM_WRITE 0xC000
    moveq   #0, d4
    moveq   #32 - 1, d6
1:  move.w  #64 - 1, d5
    move.w  d4, d2
    addi.w  #FONT_FIRST_TILE, d2
2:  move.w  d2, VDP_DATA
    dbra    d5, 2b
    addq.w  #1, d4
    cmpi.w  #10, d4
    bne     3f
    moveq   #0, d4
3:  dbra    d6, 1b

    | Plane B: boxes, palette 1.
    move.w  #0xE000, d0
    move.w  #64 * 32, d1
    move.w  #TILE_BOX + 0x2000, d2
    bsr     FillNames

    | VSRAM: pair n: plane A 4n, plane B -2n.
    VSRAM_WRITE 0
    moveq   #0, d1
    moveq   #20 - 1, d6
4:  move.w  d1, d0
    add.w   d0, d0
    add.w   d0, d0
    move.w  d0, VDP_DATA
    move.w  d1, d0
    add.w   d0, d0
    neg.w   d0
    move.w  d0, VDP_DATA
    addq.w  #1, d1
    dbra    d6, 4b

    | H-scroll, one value per 8 lines: 3 for the top, then rising by 2.
    VRAM_WRITE 0xFC00
    moveq   #0, d1
    moveq   #30 - 1, d6
5:  move.w  d1, d0
    cmpi.w  #20, d0
    bge     6f
    moveq   #0, d0
6:  add.w   d0, d0
    addq.w  #3, d0
    moveq   #8 - 1, d5
7:  move.w  d0, VDP_DATA
    move.w  #0, VDP_DATA
    dbra    d5, 7b
    addq.w  #1, d1
    dbra    d6, 5b

Idle:
    bra     Idle

    .include "common_end.inc"

Regs:
    STD_REGS r11=0x06
