| Shaped like an add-on game in play, for the tests that save and continue
| it: both SH-2s fill moving polygons over a DMA clear, with the slave mixing
| PWM voices (poly.s), while the 68000 plays FM and PSG music on the Z80 and,
| in every vertical blank, drives the console's own layer under the add-on's:
| plane A grows a row of tiles one name a frame and scrolls by the frame
| count, and a colour of its palette steps through the frames.
    .equ MODE, 1
    .equ POLYGONS, 1
    .equ MUSIC, 1
    .equ FRAME_HOOK, 1
    .include "picture.inc"

    .equ PLANE_A, 0xC000
    .equ HSCROLL, 0xFC00

| A VRAM write command for the address in d1 (word), into d2.
VramCommand:
    move.w  d1, d2
    andi.w  #0x3FFF, d2
    ori.w   #0x4000, d2
    swap    d2
    move.w  d1, d2
    lsr.w   #7, d2
    lsr.w   #7, d2
    rts

FrameHook:
    movem.l d0-d2/a0, -(sp)
    lea     VDP_CTRL, a0
    move.w  #0x8230, (a0)           | plane A names at 0xC000
    move.w  #0x8D3F, (a0)           | H-scroll table at 0xFC00
    move.w  #0x8F02, (a0)           | auto-increment 2
    move.w  #0x9001, (a0)           | 64 x 32 cells
    move.l  #0x40200000, (a0)       | tile 1: stripes of colours 1 and 2
    move.w  #7, d0
1:  move.l  #0x11221122, VDP_DATA
    dbra    d0, 1b
    move.w  MUSIC_FRAME, d0
    move.l  #0xC0020000, (a0)       | colour 1 steps with the frames
    move.w  d0, d1
    andi.w  #0x0EEE, d1
    move.w  d1, VDP_DATA
    move.w  #0x00E0, VDP_DATA       | colour 2: green
    move.w  d0, d1                  | the frame's name: one more tile of the row
    add.w   d1, d1
    andi.w  #0x0FFE, d1
    addi.w  #PLANE_A, d1
    bsr     VramCommand
    move.l  d2, (a0)
    move.w  #0x0001, VDP_DATA
    move.w  #HSCROLL, d1            | plane A scrolls by the frame count
    bsr     VramCommand
    move.l  d2, (a0)
    move.w  d0, VDP_DATA
    movem.l (sp)+, d0-d2/a0
    rts
