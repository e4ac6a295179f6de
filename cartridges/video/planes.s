| Planes and line scrolling: plane B a checker board with a high-priority
| row of boxes, plane A a diagonal/ring motif with a title. Below line 32
| plane A scrolls per line (a triangle wave) and plane B shears slowly;
| plane B is also scrolled up 4 lines. Static picture.
    .include "common_head.inc"

    CART_VECTORS Start, Interrupt, Interrupt, Fault
    CART_HEADER "VIDEO PLANES", "JUE"

Start:
    .include "common_start.inc"

    | Plane B: checker boards, palette 1, and a high-priority box row at cell row 10.
    move.w  #0xE000, d0
    move.w  #64 * 32, d1
    move.w  #TILE_CHECKER + 0x2000, d2
    bsr     FillNames
    move.w  #0xE000 + 10 * 128, d0
    moveq   #64, d1
    move.w  #TILE_BOX + 0xA000, d2
    bsr     FillNames

    | Plane A: diagonal, ring, empty, repeating, one step further on each row.
    VRAM_WRITE 0xC000
    moveq   #0, d4
    moveq   #32 - 1, d6
1:  move.w  d4, d3
    move.w  #64 - 1, d5
2:  move.w  d3, d0
    add.w   d0, d0
    lea     Motif, a0
    move.w  (a0, d0.w), VDP_DATA
    addq.w  #1, d3
    cmpi.w  #3, d3
    bne     3f
    moveq   #0, d3
3:  dbra    d5, 2b
    addq.w  #1, d4
    cmpi.w  #3, d4
    bne     4f
    moveq   #0, d4
4:  dbra    d6, 1b

    lea     Title, a0
    move.w  #0xC000 + (2 * 64 + 10) * 2, d0
    bsr     DrawText

    | H-scroll table: one entry per line (A, then B); lines 0-31 unscrolled.
    VRAM_WRITE 0xFC00
    move.w  #32 * 2 - 1, d6
5:  move.w  #0, VDP_DATA
    dbra    d6, 5b
    moveq   #32, d1
    move.w  #240 - 32 - 1, d6
6:  move.w  d1, d0
    andi.w  #31, d0
    btst    #5, d1
    beq     7f
    eori.w  #31, d0
7:  move.w  d0, VDP_DATA
    move.w  d1, d0
    lsr.w   #2, d0
    neg.w   d0
    move.w  d0, VDP_DATA
    addq.w  #1, d1
    dbra    d6, 6b

    VSRAM_WRITE 2
    move.w  #4, VDP_DATA

Idle:
    bra     Idle

    .include "common_end.inc"

Regs:
    STD_REGS r7=0x02, r11=0x03

Motif:
    .word TILE_DIAGONAL, TILE_RING + 0x2000, 0

Title:
    .asciz "PLANES AND SCROLLING"
    .align 2
