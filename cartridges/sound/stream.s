| A game shaped like real ones around a sample driver (stream_z80.asm): the
| Z80 streams two voices to the DAC, its address written once, paced by the
| FM's timer A. The 68000's main loop reads both six-button pads every 11 or
| 20 lines, unsynchronised with the frame (so reads fall on both sides of
| every frame's end and the pad's pulse count runs on between close ones),
| looking at pad 1's port first as TH was left, and turns pad 1 into the
| driver's command and a tile pattern; the V-blank interrupt reads pad 1 too (at times inside a read of
| the main loop), hands the command to the Z80 and sends the pattern by DMA
| while it holds the Z80's bus, and shows the frame's count and both pads.

    .include "../include/sarnix.inc"
    .include "../include/vectors.inc"
    .include "../include/header.inc"
    .include "../include/z80load.inc"

    .equ FRAME_COUNT,  WORK_RAM + 0x00     | word
    .equ PAD1_STATE,   WORK_RAM + 0x02     | ReadPad's word, by the main loop
    .equ PAD2_STATE,   WORK_RAM + 0x04
    .equ PAD1_BLANK,   WORK_RAM + 0x06     | by the V-blank interrupt
    .equ COMMAND_NEXT, WORK_RAM + 0x08     | byte
    .equ PAD1_PEEK,    WORK_RAM + 0x09     | byte: the port as the main loop finds it
    .equ PACE_TOGGLE,  WORK_RAM + 0x0A     | byte
    .equ PATTERN,      WORK_RAM + 0x100    | 32 words: one tile
    .equ PATTERN_VRAM, 0x1900
    .equ Z80_COMMAND,  Z80_RAM + 0x1F01

    .text
    CART_VECTORS Start, VBlank, Idle, Fault
    CART_HEADER "SARNIX STREAM", "JUE"

Start:
    move.w  #0x2700, sr
    lea     Regs, a0
    bsr     LoadRegs
    bsr     ClearVram
    CRAM_WRITE 0
    move.w  #0x0400, VDP_DATA       | backdrop: dark blue
    CRAM_WRITE 30
    move.w  #0x0EEE, VDP_DATA       | colour 15: text
    bsr     LoadFont
    lea     Title, a0
    move.w  #(0xC000 + ((4 * 64 + 4) * 2)), d0
    bsr     DrawText
    bsr     InitPads
    bsr     LoadDriver
    move.w  #0x2000, sr

Main:
    lea     PAD1_DATA, a0
    move.b  (a0), PAD1_PEEK         | as games do: TH is left high by the last read
    bsr     ReadPad
    move.w  d0, PAD1_STATE
    move.w  d0, d1
    lsr.w   #8, d1
    eor.b   d1, d0
    move.b  d0, COMMAND_NEXT        | X, Y, Z and Mode against the others
    lea     PAD2_DATA, a0
    bsr     ReadPad
    move.w  d0, PAD2_STATE
    lea     PATTERN, a1
    move.w  PAD1_STATE, d1
    add.w   FRAME_COUNT, d1
    moveq   #31, d2
1:  move.w  d1, (a1)+
    rol.w   #3, d1
    addq.w  #1, d1
    dbra    d2, 1b
    move.w  #600, d2                | about 11 lines, or 20 every other pass
    bchg    #0, PACE_TOGGLE
    beq     2f
    move.w  #1100, d2
2:  dbra    d2, 2b
    bra     Main

VBlank:
    movem.l d0-d3/a0-a1, -(sp)
    addq.w  #1, FRAME_COUNT
    move.w  #0x100, Z80_BUSREQ
1:  btst    #0, Z80_BUSREQ
    bne     1b
    move.b  COMMAND_NEXT, Z80_COMMAND
    lea     PATTERN, a0
    moveq   #32, d0
    move.l  #(0x40000080 + ((PATTERN_VRAM & 0x3FFF) << 16) + (PATTERN_VRAM >> 14)), d1
    bsr     DmaFromBus              | under the Z80's bus request
    move.w  #0, Z80_BUSREQ
    lea     PAD1_DATA, a0
    bsr     ReadPad
    move.w  d0, PAD1_BLANK
    moveq   #0, d1
    move.w  FRAME_COUNT, d1
    moveq   #4, d2
    move.w  #(0xC000 + ((4 * 64 + 12) * 2)), d0
    bsr     DrawHex
    moveq   #0, d1
    move.w  PAD1_STATE, d1
    moveq   #4, d2
    move.w  #(0xC000 + ((6 * 64 + 4) * 2)), d0
    bsr     DrawHex
    moveq   #0, d1
    move.w  PAD2_STATE, d1
    moveq   #4, d2
    move.w  #(0xC000 + ((6 * 64 + 10) * 2)), d0
    bsr     DrawHex
    moveq   #0, d1
    move.w  PAD1_BLANK, d1
    moveq   #4, d2
    move.w  #(0xC000 + ((6 * 64 + 16) * 2)), d0
    bsr     DrawHex
    movem.l (sp)+, d0-d3/a0-a1
Idle:
    rte

Fault:
    bra     Fault

| The driver into Z80 RAM with the sample's bank, then started.
LoadDriver:
    LOAD_Z80_DRIVER Driver, DriverEnd, Sample
    START_Z80_DRIVER
    rts

    .include "../video/video.inc"
    .include "../include/text.inc"
    .include "../include/pads.inc"

    .align 2
Regs:
    STD_REGS r1=0x74

Title:
    .asciz "STREAM"
    .even
Driver:
    .incbin "../sound/stream_z80.bin"
DriverEnd:
    .balign 0x8000
Sample:
    .set i, 0
    .rept 8192
    .byte ((i * 3) ^ (i >> 2) ^ (i >> 7)) & 0xFF
    .set i, i + 1
    .endr
