| Sound driver cartridge: the 68000 loads a Z80 driver the way homebrew
| libraries do. It reads the bus-grant bit and requests the Z80 bus only when
| the Z80 owns it, waits for the grant, clears Z80 RAM and uploads the
| driver, releases the Z80's reset and bus, and polls the ready mark the
| driver writes. It then asks the driver for a tone and shows "Z80 DRIVER
| READY" on a green backdrop; while loading the backdrop is red.

    .include "../include/sarnix.inc"
    .include "../include/vectors.inc"
    .include "../include/header.inc"

    .equ DRIVER_READY,   Z80_RAM + 0x1F00   | see driver_z80.asm
    .equ DRIVER_COMMAND, Z80_RAM + 0x1F01
    .equ READY_MARK,     0x5A
    .equ PLAY_TONE,      1

    .text
    CART_VECTORS Start, Idle, Idle, Fault
    CART_HEADER "SARNIX DRIVER", "JUE"

Start:
    move.w  #0x2700, sr
    lea     Regs, a0
    bsr     LoadRegs
    bsr     ClearVram
    CRAM_WRITE 0
    move.w  #0x000A, VDP_DATA       | backdrop: red while loading
    CRAM_WRITE 30
    move.w  #0x0EEE, VDP_DATA       | colour 15: text
    bsr     LoadFont

    | Take the Z80 bus, asking for it only when the Z80 owns it.
    btst    #0, Z80_BUSREQ
    beq     3f
    move.w  #0x100, Z80_BUSREQ
    move.w  #0x100, Z80_RESET
    bsr     WaitForBus
3:  lea     Z80_RAM, a1
    move.w  #0x2000 - 1, d0
4:  clr.b   (a1)+
    dbra    d0, 4b
    lea     Driver, a0
    lea     Z80_RAM, a1
    move.w  #(DriverEnd - Driver) - 1, d0
5:  move.b  (a0)+, (a1)+
    dbra    d0, 5b
    | Reset the Z80 so that it starts at 0, then hand it back its bus.
    move.w  #0, Z80_RESET
    moveq   #16, d0
6:  dbra    d0, 6b
    move.w  #0x100, Z80_RESET
    move.w  #0, Z80_BUSREQ

WaitReady:
    bsr     TakeBus
    move.b  DRIVER_READY, d1
    move.w  #0, Z80_BUSREQ
    cmpi.b  #READY_MARK, d1
    bne     WaitReady

    bsr     TakeBus
    move.b  #PLAY_TONE, DRIVER_COMMAND
    move.w  #0, Z80_BUSREQ

    CRAM_WRITE 0
    move.w  #0x00A0, VDP_DATA       | backdrop: green
    lea     ReadyText, a0
    move.w  #(0xC000 + ((13 * 64 + 12) * 2)), d0
    bsr     DrawText
    move.w  #0x2000, sr
Forever:
    bra     Forever

| Requests the Z80 bus and waits until it is granted.
TakeBus:
    move.w  #0x100, Z80_BUSREQ
WaitForBus:
    btst    #0, Z80_BUSREQ
    bne     WaitForBus
    rts

Idle:
    rte

Fault:
    bra     Fault

    .include "../video/video.inc"
    .include "../include/text.inc"

    .align 2
Regs:
    STD_REGS r1=0x64

ReadyText:
    .asciz "Z80 DRIVER READY"
    .align 2

Driver:
    .incbin "driver_z80.bin"
DriverEnd:
    .even
