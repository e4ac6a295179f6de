| Sound test cartridge: the 68000 loads the Z80 program into sound RAM, lets the
| Z80 run and then idles; the Z80 plays an FM note, a PSG tone and DAC samples
| one after another (see sound_z80.asm for what and when).

    .include "../include/sarnix.inc"
    .include "../include/vectors.inc"
    .include "../include/header.inc"

    .text
    CART_VECTORS Start, Idle, Idle, Fault
    CART_HEADER "SARNIX SOUND", "JUE"

Start:
    move.w  #0x2700, sr
    move.w  #0x100, Z80_RESET       | out of reset, but
    move.w  #0x100, Z80_BUSREQ      | hold the bus while loading
    lea     Z80Program, a0
    lea     Z80_RAM, a1
    move.w  #(Z80ProgramEnd - Z80Program) - 1, d0
1:  move.b  (a0)+, (a1)+
    dbra    d0, 1b
    move.w  #0, Z80_RESET           | start the Z80 from address 0
    move.w  #0x100, Z80_RESET
    move.w  #0, Z80_BUSREQ          | and let it run
Forever:
    bra     Forever

Idle:
    rte

Fault:
    bra     Fault

Z80Program:
    .incbin "sound_z80.bin"
Z80ProgramEnd:
    .even
