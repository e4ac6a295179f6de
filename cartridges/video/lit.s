| Lit bands in shadow/highlight mode: plane B (low priority) is shadowed
| everywhere, and three bands of plane A cells that are high priority but
| entirely transparent light it up to normal intensity, the way lighting
| scenes cut bright areas out of a darkened picture.
    .include "common_head.inc"

    CART_VECTORS Start, Interrupt, Interrupt, Fault
    CART_HEADER "VIDEO LIT BANDS", "JUE"

Start:
    .include "common_start.inc"
    move.w  #0xE000, d0
    move.w  #64 * 32, d1
    move.w  #TILE_CHECKER + 0x2000, d2
    bsr     FillNames
    | Plane A: cell rows 6-9, 14-15 and 21-26 of high-priority tile 0, which
    | is all transparent; the third band covers only the right half.
    lea     Bands, a0
1:  move.w  (a0)+, d0
    beq     2f
    move.w  (a0)+, d1
    move.w  #0x8000, d2
    bsr     FillNames
    bra     1b
2:  lea     Title, a0
    move.w  #0xC000 + (2 * 64 + 2) * 2, d0
    bsr     DrawText
Idle:
    bra     Idle

    .include "common_end.inc"

Regs:
    STD_REGS r7=0x02, r12=0x89

| Plane A name-table address and cell count of each band.
Bands:
    .word 0xC000 + 6 * 128, 4 * 64
    .word 0xC000 + 14 * 128, 2 * 64
    .word 0xC000 + 21 * 128 + 20 * 2, 20
    .word 0xC000 + 22 * 128 + 20 * 2, 20
    .word 0xC000 + 23 * 128 + 20 * 2, 20
    .word 0xC000 + 24 * 128 + 20 * 2, 20
    .word 0xC000 + 25 * 128 + 20 * 2, 20
    .word 0xC000 + 26 * 128 + 20 * 2, 20
    .word 0

Title:
    .asciz "LIT BANDS"
    .align 2
