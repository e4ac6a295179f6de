| The demo cartridge: counts frames in work RAM from its V-interrupt, reads
| both pads once per frame and shows the count and the pads on screen; the
| backdrop turns red while Start is held on pad 1. A steady tone of about
| 440 Hz plays from the PSG, so that sound checks have something to hear.
|
| The tone is tone 0 held high (period 0) with its attenuation switched
| between full and silent every 18 lines by the H-interrupt, rather than a
| running tone period: state files keep the PSG's registers but not its tone
| counters, so only this tone resumes from a state exactly as it ran.
|
| Work RAM the tests read (68000 addresses):
    .equ FRAME_COUNT,  0xFF0000     | long: V-interrupts taken
    .equ PAD1_STATE,   0xFF0004     | word: ReadPad result for pad 1
    .equ PAD2_STATE,   0xFF0006     | word: pad 2
    .equ VBLANK_FLAG,  0xFF0008     | byte: set by the V-interrupt
    .equ LOOP_COUNT,   0xFF000C     | long: main-loop passes
    .equ TONE_BYTE,    0xFF0010     | byte: the PSG byte the next H-interrupt writes

    .include "../include/sarnix.inc"
    .include "../include/vectors.inc"
    .include "../include/header.inc"

    .text
    CART_VECTORS Start, VBlank, HBlank, Fault
    CART_HEADER "SARNIX DEMO", "JUE"

Start:
    move.w  #0x2700, sr
    lea     VdpSetup, a0
    moveq   #(VdpSetupEnd - VdpSetup) / 2 - 1, d0
1:  move.w  (a0)+, VDP_CTRL
    dbra    d0, 1b

    | Clear VRAM, then load the palette and the font.
    VRAM_WRITE 0
    move.w  #0x4000 - 1, d0
2:  move.l  #0, VDP_DATA
    dbra    d0, 2b
    CRAM_WRITE 0
    lea     Palette, a0
    moveq   #16 - 1, d0
3:  move.w  (a0)+, VDP_DATA
    dbra    d0, 3b
    VSRAM_WRITE 0
    move.l  #0, VDP_DATA
    bsr     LoadFont
    bsr     InitPads

    move.b  #0x80, PSG_PORT         | tone 0 period 0: held high
    move.b  #0x00, PSG_PORT
    move.b  #0x9F, PSG_PORT         | tone 0 silent until the first H-interrupt
    move.b  #0x90, TONE_BYTE        | then full volume

    lea     Labels, a1
4:  move.w  (a1)+, d0
    beq     5f
    movea.l (a1)+, a0
    bsr     DrawText
    bra     4b

5:  clr.l   FRAME_COUNT
    clr.l   LOOP_COUNT
    clr.b   VBLANK_FLAG
    move.w  #0x2000, sr             | interrupts on

MainLoop:
    addq.l  #1, LOOP_COUNT
    tst.b   VBLANK_FLAG
    beq     MainLoop
    clr.b   VBLANK_FLAG

    lea     PAD1_DATA, a0
    bsr     ReadPad
    move.w  d0, PAD1_STATE
    lea     PAD2_DATA, a0
    bsr     ReadPad
    move.w  d0, PAD2_STATE

    move.l  FRAME_COUNT, d1
    moveq   #8, d2
    move.w  #(0xC000 + ((12 * 64 + 18) * 2)), d0
    bsr     DrawHex
    moveq   #0, d1
    move.w  PAD1_STATE, d1
    moveq   #4, d2
    move.w  #(0xC000 + ((14 * 64 + 18) * 2)), d0
    bsr     DrawHex
    moveq   #0, d1
    move.w  PAD2_STATE, d1
    moveq   #4, d2
    move.w  #(0xC000 + ((16 * 64 + 18) * 2)), d0
    bsr     DrawHex

    | Backdrop: palette entry 0, red while Start is held on pad 1.
    CRAM_WRITE 0
    move.w  #0x0C42, d0             | deep blue
    btst    #7, PAD1_STATE + 1
    beq     6f
    move.w  #0x000E, d0             | red
6:  move.w  d0, VDP_DATA
    | H-interrupts (the tone) on once a frame's work is done: the first pass
    | runs mid-picture, where one would stretch the six-button pad protocol.
    VDP_REG 0, 0x14
    bra     MainLoop

VBlank:
    addq.l  #1, FRAME_COUNT
    st      VBLANK_FLAG
    rte

| Every 18 lines of the picture: the tone's next half period.
HBlank:
    move.b  TONE_BYTE, PSG_PORT
    eori.b  #0x0F, TONE_BYTE        | 0x90 full volume <-> 0x9F silent
    rte

Fault:
    bra     Fault

    .include "../include/pads.inc"
    .include "../include/text.inc"

    .align 2
VdpSetup:
    .word 0x8004        | 0: H-interrupt off (on after the first pass)
    .word 0x8174        | 1: display on, V-interrupt on, DMA on, mode 5
    .word 0x8230        | 2: plane A at 0xC000
    .word 0x833C        | 3: window at 0xF000
    .word 0x8407        | 4: plane B at 0xE000
    .word 0x857C        | 5: sprites at 0xF800
    .word 0x8700        | 7: backdrop palette 0 colour 0
    .word 0x8A11        | 10: H-interrupt every 18 lines
    .word 0x8B00        | 11: full-screen scrolling
    .word 0x8C81        | 12: 40 columns, no shadow/highlight, no interlace
    .word 0x8D3F        | 13: H-scroll table at 0xFC00
    .word 0x8F02        | 15: auto-increment 2
    .word 0x9001        | 16: planes 64 x 32 cells
    .word 0x9100        | 17: no window columns
    .word 0x9200        | 18: no window rows
VdpSetupEnd:

Palette:
    COLOUR 1, 2, 6      | 0: backdrop
    COLOUR 0, 0, 0
    COLOUR 7, 7, 0
    COLOUR 0, 7, 7
    .rept 11
    COLOUR 0, 0, 0
    .endr
    COLOUR 7, 7, 7      | 15: text

| Labels: VRAM address of the first cell, then the text.
Labels:
    PLANE_CELL 12, 8
    .long TitleText
    PLANE_CELL 10, 12
    .long FrameText
    PLANE_CELL 10, 14
    .long Pad1Text
    PLANE_CELL 10, 16
    .long Pad2Text
    .word 0

TitleText:  .asciz "SARNIX DEMO CARTRIDGE"
FrameText:  .asciz "FRAME"
Pad1Text:   .asciz "PAD 1"
Pad2Text:   .asciz "PAD 2"
    .align 2
