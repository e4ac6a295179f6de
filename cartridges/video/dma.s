| DMA: the font comes into VRAM by 68000-bus DMA from ROM, the palette by
| DMA from work RAM into CRAM, plane B's vertical scroll by DMA into VSRAM;
| fills draw tiles and plane B's name table (its first cell shows the fill's
| byte order), and a VRAM copy duplicates the title row further down.
    .include "common_head.inc"

    CART_VECTORS Start, Interrupt, Interrupt, Fault
    CART_HEADER "VIDEO DMA", "JUE"

Start:
    move.w  #0x2700, sr
    lea     Regs, a0
    bsr     LoadRegs
    bsr     ClearVram

    | Palette: ROM -> work RAM by the 68000, then work RAM -> CRAM by DMA.
    lea     StdPalette, a0
    lea     WORK_RAM, a1
    moveq   #64 - 1, d0
1:  move.w  (a0)+, (a1)+
    dbra    d0, 1b
    lea     WORK_RAM, a0
    moveq   #64, d0
    move.l  #0xC0000080, d1
    bsr     DmaFromBus

    | Font: ROM -> VRAM at tile FONT_FIRST_TILE.
    lea     FontTiles, a0
    move.w  #(FontTilesEnd - FontTiles) / 2, d0
    move.l  #0x40000080 + ((FONT_FIRST_TILE * 32) << 16), d1
    bsr     DmaFromBus

    | VSRAM: plane A 0, plane B 3 lines up.
    lea     VScroll, a0
    moveq   #2, d0
    move.l  #0x40000090, d1
    bsr     DmaFromBus

    | Fills: tile 1 solid colour 1, tile 2 with colours 2 and 3.
    VDP_REG 15, 1
    VDP_REG 19, 31
    VDP_REG 20, 0
    VDP_REG 23, 0x80
    move.l  #0x40200080, VDP_CTRL
    move.w  #0x1111, VDP_DATA
    VDP_REG 19, 31
    move.l  #0x40400080, VDP_CTRL
    move.w  #0x2323, VDP_DATA
    | Plane B names: low bytes 1 with increment 2 (the first cell gets the bytes swapped).
    VDP_REG 15, 2
    VDP_REG 19, (64 * 28) & 0xFF
    VDP_REG 20, (64 * 28) >> 8
    move.l  #0x60000083, VDP_CTRL
    move.w  #0x0001, VDP_DATA
    | Plane A row 20: tile 2.
    VDP_REG 19, 40
    VDP_REG 20, 0
    move.l  #0x4A000083, VDP_CTRL
    move.w  #0x0002, VDP_DATA

    lea     Title, a0
    move.w  #0xC000 + (2 * 64 + 4) * 2, d0
    bsr     DrawText

    | Copy plane A row 2 (80 bytes) to row 24.
    VDP_REG 15, 1
    VDP_REG 19, 80
    VDP_REG 20, 0
    VDP_REG 21, 0x00
    VDP_REG 22, 0xC1
    VDP_REG 23, 0xC0
    move.l  #0x0C0000C3, VDP_CTRL
    VDP_REG 15, 2

Idle:
    bra     Idle

    .include "common_end.inc"

Regs:
    STD_REGS r1=0x54, r7=0x02

VScroll:
    .word 0, 3
Title:
    .asciz "DMA FILL COPY AND TRANSFER"
    .align 2
