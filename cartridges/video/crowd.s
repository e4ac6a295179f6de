| Many sprites in motion: all 80, of every size, palette, flip and both
| priorities, against a high-priority plane band. A band of 24 sprites on
| the same lines overflows the per-line count and width limits every frame;
| a raw-x-0 sprite masks the sprites after it as it moves down, and a
| raw-x-1 sprite comes and goes with it.
    .equ DIGITS, FONT_FIRST_TILE
    .equ HSCROLL_WORDS, 2
    .equ SPRITE_WORDS, 80 * 4
    .include "common_head.inc"

    CART_VECTORS Start, VBlank, Interrupt, Fault
    CART_HEADER "VIDEO CROWD", "JUE"

Start:
    .include "common_start.inc"
    move.w  #0xE000, d0
    move.w  #64 * 32, d1
    move.w  #0x7800, d2
    move.w  #0xFFFF, d3                  | never high
    bsr     FillRandom
    move.w  #0xC000 + 12 * 128, d0
    move.w  #128, d1
    move.w  #TILE_DIAGONAL + 0x8000, d2
    bsr     FillNames
    bra     RunFrames

BuildFrame:
    lea     HSCROLL_BUF, a0
    move.w  #0, (a0)+
    move.w  d7, (a0)+
    lea     VSCROLL_BUF, a0
    move.w  #0, (a0)+
    move.w  d7, (a0)+
    lea     REGS_BUF, a0
    move.w  #0x8B00, (a0)+
    move.w  #0x9100, (a0)+
    move.w  #0x9200, (a0)+
    lea     Movers, a0
    moveq   #80, d1
    bra     MoveSprites

    .include "motion.inc"
    .include "common_end.inc"

Regs:
    STD_REGS r1=0x74, r7=0x03

Movers:
    .set MI, 0
    .rept 80
    .if MI < 24
    | The band: lines 96-111 and a little below, moving sideways.
    MOVER 2 + (MI % 3 == 0) * 2, 2 - (MI % 3 == 0), ((MI >> 2) & 1) * 0x8000 + (MI & 3) * 0x2000 + (MI & 1) * 0x800 + 1, MI * 15, 1 + (MI & 1), 128 + 96 + (MI & 7), 0
    .elseif MI == 24
    MOVER 1, 4, 0x2000 + TILE_BOX, 0, 0, 40, 1
    .elseif MI == 25
    MOVER 2, 1, 0x2000 + TILE_BOX, 1, 0, 180, 3
    .else
    MOVER 1 + (MI & 3), 1 + ((MI >> 2) & 3), ((MI >> 4) & 1) * 0x8000 + ((MI >> 1) & 3) * 0x2000 + ((MI >> 3) & 1) * 0x1000 + (MI & 1) * 0x800 + DIGITS + (MI % 3), (MI * 53) % 360, 1 + (MI % 4), (MI * 37) % 256, (MI % 7) - 3 + 4 * ((MI % 7) == 3)
    .endif
    .set MI, MI + 1
    .endr
