| The window: the top 24 lines are all window; down to line 119 the window
| covers columns 24-39 (right split), and from line 120, switched by the
| H-interrupt, columns 0-9 (left split). Plane A is scrolled 5 pixels so
| the split edges show that no plane pixels leak across them.
    .equ WINDOW, 0xB000
    .include "common_head.inc"

    CART_VECTORS Start, VBlank, HBlank, Fault
    CART_HEADER "VIDEO WINDOW", "JUE"

Start:
    .include "common_start.inc"

    move.w  #0xC000, d0
    move.w  #64 * 32, d1
    move.w  #TILE_CHECKER, d2
    bsr     FillNames
    move.w  #0xE000, d0
    move.w  #64 * 32, d1
    move.w  #TILE_RING + 0x2000, d2
    bsr     FillNames
    | Window name table: 64 cells a row, boxes in palette 1, with labels.
    move.w  #WINDOW, d0
    move.w  #64 * 28, d1
    move.w  #TILE_BOX + 0x2000, d2
    bsr     FillNames
    lea     Labels, a1
    bsr     DrawLabels
    VRAM_WRITE 0xFC00
    move.w  #5, VDP_DATA

    move.w  #0x2000, sr
Idle:
    bra     Idle

VBlank:
    VDP_REG 17, 0x8C
    rte

HBlank:
    VDP_REG 17, 0x05
    rte

    .include "common_end.inc"

Regs:
    STD_REGS r0=0x14, r1=0x64, r7=0x01, r10=0x77, r17=0x8C, r18=0x03

Labels:
    .word WINDOW + (1 * 64 + 14) * 2
    .long TopText
    .word WINDOW + (8 * 64 + 26) * 2
    .long RightText
    .word WINDOW + (20 * 64 + 1) * 2
    .long LeftText
    .word 0
TopText:
    .asciz "WINDOW"
RightText:
    .asciz "RIGHT"
LeftText:
    .asciz "LEFT"
    .align 2
