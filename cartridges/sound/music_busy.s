| A busy music player: the Z80 runs music_busy_z80.asm, which streams DAC
| samples from two ROM banks and writes the FM registers of all six channels
| between them, without a pause; the 68000 does its own frame work meanwhile:
| at every V-interrupt it takes the Z80's bus to hand the driver a byte, then
| draws 40 level bars on each plane (16 rows of plane A and of plane B
| through the data port) from the frame count, reads pad 1 and moves 32
| sprites it sends by DMA.
| (For the music benchmark, as heavy as real players.)

    .include "../include/sarnix.inc"
    .include "../include/vectors.inc"
    .include "../include/header.inc"
    .include "../include/z80load.inc"

    .equ VFLAG, WORK_RAM + 0x10         | byte: set by the V-interrupt
    .equ FRAMES, WORK_RAM + 0x12        | word
    .equ PAD, WORK_RAM + 0x14           | word: the last pad read
    .equ SPRITES, WORK_RAM + 0x100      | 32 entries x 4 words
    .equ BAR_ROWS, 16
    .equ BAR_TOP, 6                     | first row of the bars

    .text
    CART_VECTORS Start, VBlank, Idle, Fault
    CART_HEADER "SARNIX MUSIC BUSY", "JUE"

Start:
    move.w  #0x2700, sr
    lea     Regs, a0
    bsr     LoadRegs
    bsr     ClearVram
    lea     StdPalette, a0
    move.w  #(StdPaletteEnd - StdPalette) / 2, d0
    bsr     LoadCram
    bsr     LoadFont
    lea     StdTiles, a0
    move.w  #32, d0
    move.w  #(StdTilesEnd - StdTiles) / 4, d1
    bsr     LoadVram
    lea     Title, a0
    move.w  #(0xC000 + ((2 * 64 + 15) * 2)), d0
    bsr     DrawText
    bsr     InitPads
    bsr     LoadBusyMusic
    clr.w   FRAMES
    clr.b   VFLAG
    move.w  #0x2000, sr
Frame:
    tst.b   VFLAG
    beq     Frame
    clr.b   VFLAG
    move.w  #0x100, Z80_BUSREQ          | hand the driver the frame's byte
1:  btst    #0, Z80_BUSREQ
    bne     1b
    move.w  FRAMES, d0
    lsr.w   #5, d0
    move.b  d0, Z80_RAM + 0x1F01
    move.w  #0, Z80_BUSREQ
    move.w  FRAMES, d5
    move.w  #0xC000, d6
    bsr     DrawBars
    move.w  FRAMES, d5
    add.w   d5, d5
    move.w  #0xE000, d6
    bsr     DrawBars
    lea     PAD1_DATA, a0
    bsr     ReadPad
    move.w  d0, PAD
    bsr     MoveBusySprites
    bra     Frame

| d5.w = phase, d6.w = the plane's name table. Bar x is high(x) =
| wave((phase + 5x) mod 64) rows; row r of the 16 (from the bottom) shows a
| solid tile while r < high(x), else the checker.    clobbers d0-d4, a1
DrawBars:
    moveq   #0, d3                      | row from the top
1:  move.w  d3, d0
    addi.w  #BAR_TOP, d0
    lsl.w   #7, d0                      | 64 cells of 2 bytes a row
    add.w   d6, d0
    bsr     SetVramWrite
    moveq   #BAR_ROWS - 1, d4
    sub.w   d3, d4                      | this row's height from the bottom
    moveq   #0, d1                      | x
    lea     Wave, a1
2:  move.w  d1, d0
    mulu.w  #5, d0
    add.w   d5, d0
    andi.w  #63, d0
    move.b  (a1, d0.w), d0
    cmp.b   d4, d0
    bls     3f
    move.w  #TILE_SOLID15 + 0x2000, VDP_DATA
    bra     4f
3:  move.w  #TILE_CHECKER, VDP_DATA
4:  addq.w  #1, d1
    cmpi.w  #40, d1
    bne     2b
    addq.w  #1, d3
    cmpi.w  #BAR_ROWS, d3
    bne     1b
    rts

| Thirty-two sprites on paths of their own, faster with a button held.
MoveBusySprites:
    lea     SPRITES, a0
    move.w  FRAMES, d5
    move.w  PAD, d0
    beq     1f
    add.w   d5, d5
1:  moveq   #0, d1
2:  move.w  d1, d0
    lsl.w   #2, d0
    add.w   d5, d0
    andi.w  #63, d0
    lea     Wave, a1
    moveq   #0, d2
    move.b  (a1, d0.w), d2
    lsl.w   #3, d2
    addi.w  #128 + 40, d2
    move.w  d2, (a0)+                   | y
    move.w  d1, d0
    addq.w  #1, d0
    cmpi.w  #32, d0
    bne     3f
    moveq   #0, d0                      | the last entry ends the list
3:  ori.w   #0x0500, d0                 | 2 x 2 cells
    move.w  d0, (a0)+
    move.w  d1, d0
    andi.w  #3, d0
    ror.w   #3, d0                      | palette line
    addi.w  #TILE_RING, d0
    move.w  d0, (a0)+
    move.w  d1, d0
    mulu.w  #20, d0
    add.w   d5, d0
    andi.w  #0xFF, d0
    addi.w  #128 + 32, d0
    move.w  d0, (a0)+                   | x
    addq.w  #1, d1
    cmpi.w  #32, d1
    bne     2b
    rts

VBlank:
    movem.l d0-d3/a0, -(sp)
    lea     SPRITES, a0
    move.w  #32 * 4, d0
    move.l  #0x58000083, d1             | VRAM 0xD800, DMA
    bsr     DmaFromBus
    addq.w  #1, FRAMES
    move.b  #1, VFLAG
    movem.l (sp)+, d0-d3/a0
    rte

| Loads the driver into Z80 RAM with the samples' bank and starts it.
LoadBusyMusic:
    LOAD_Z80_DRIVER BusyDriver, BusyDriverEnd, BusySamples
    START_Z80_DRIVER
    rts

Idle:
    rte

Fault:
    bra     Fault

    .include "../video/video.inc"
    .include "../include/text.inc"
    .include "../include/pads.inc"

    .align 2
Regs:
    STD_REGS r1=0x74

Title:
    .asciz "MUSIC BUSY"

| One period of a wave from 0 to 15 in 64 steps.
Wave:
    .set i, 0
    .rept 64
    .if i < 32
    .byte (i * 15) / 31
    .else
    .byte ((63 - i) * 15) / 31
    .endif
    .set i, i + 1
    .endr

    .even
BusyDriver:
    .incbin "../sound/music_busy_z80.bin"
BusyDriverEnd:
| Two 8 KiB samples, each at the start of a 32 KiB bank, the first bank even.
    .balign 0x10000
BusySamples:
    .set i, 0
    .rept 8192
    .byte ((i * 5) ^ (i >> 3)) & 0xFF
    .set i, i + 1
    .endr
    .balign 0x8000
    .set i, 0
    .rept 8192
    .byte ((i * 3) ^ (i >> 2) ^ 0x55) & 0xFF
    .set i, i + 1
    .endr
