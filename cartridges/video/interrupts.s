| Interrupts: the H-interrupt every 8 lines steps the backdrop colour
| (bands of 8 lines), the V-interrupt restarts the bands and counts frames;
| the main loop shows the frame count and the H-interrupts of the last
| frame (28 on 224 lines).
    .equ FRAMES, 0xFF0000       | long
    .equ HINTS, 0xFF0004        | word: this frame so far
    .equ LAST_HINTS, 0xFF0006   | word: the whole previous frame
    .equ BAND, 0xFF0008         | word: colour index of the current band
    .equ NEW_FRAME, 0xFF000A    | byte
    .include "common_head.inc"

    CART_VECTORS Start, VBlank, HBlank, Fault
    CART_HEADER "VIDEO INTERRUPTS", "JUE"

Start:
    .include "common_start.inc"
    lea     WORK_RAM, a0
    moveq   #16 - 1, d0
1:  clr.l   (a0)+
    dbra    d0, 1b
    lea     Labels, a1
    bsr     DrawLabels
    move.w  #0x2000, sr

MainLoop:
    tst.b   NEW_FRAME
    beq     MainLoop
    clr.b   NEW_FRAME
    move.l  FRAMES, d1
    moveq   #8, d2
    move.w  #0xC000 + (10 * 64 + 20) * 2, d0
    bsr     DrawHex
    moveq   #0, d1
    move.w  LAST_HINTS, d1
    moveq   #4, d2
    move.w  #0xC000 + (12 * 64 + 20) * 2, d0
    bsr     DrawHex
    bra     MainLoop

| Backdrop = palette entry 16 + band (palette line 1), set through CRAM entry 0.
HBlank:
    move.l  d0, -(sp)
    addq.w  #1, HINTS
    move.w  BAND, d0
    addq.w  #1, d0
    andi.w  #15, d0
    move.w  d0, BAND
    bsr     SetBackdrop
    move.l  (sp)+, d0
    rte

VBlank:
    move.l  d0, -(sp)
    addq.l  #1, FRAMES
    move.w  HINTS, LAST_HINTS
    clr.w   HINTS
    clr.w   BAND
    moveq   #0, d0
    bsr     SetBackdrop
    st      NEW_FRAME
    move.l  (sp)+, d0
    rte

| d0.w = band: CRAM entry 0 = colour of palette line 1 entry d0.
SetBackdrop:
    move.l  a0, -(sp)
    lea     StdPalette + 32, a0
    add.w   d0, d0
    CRAM_WRITE 0
    move.w  (a0, d0.w), VDP_DATA
    move.l  (sp)+, a0
    rts

    .include "common_end.inc"

Regs:
    STD_REGS r0=0x14, r1=0x64, r10=0x07

Labels:
    PLANE_CELL 8, 10
    .long FramesText
    PLANE_CELL 8, 12
    .long HintsText
    .word 0
FramesText:
    .asciz "FRAMES"
HintsText:
    .asciz "H INTS"
    .align 2
