! Boot program of the add-on's master SH-2 (2 KiB at address 0).
!
! Power-on: sleep until the 68000 releases the reset. Manual reset (the
! release): read the cartridge's add-on header at ROM 0x380, copy its SH-2
! program from ROM to SDRAM, tell the slave it is in place through the first
! communication port, set the master's vector base and jump to its entry.
!
! Cartridge header at ROM 0x380, big-endian longs:
!   +0x00 "MOXB"   +0x04 program offset in ROM   +0x08 destination address
!   +0x0C length in bytes (a multiple of 4)       +0x10 master entry
!   +0x14 slave entry   +0x18 master vector base  +0x1C slave vector base
! Without the mark the processor sleeps for good.

        .include "boot.inc"
        .text
        BOOT_VECTORS 0x06040000

boot:   mov.l   header, r1
        mov.l   @r1+, r0
        mov.l   mark, r2
        cmp/eq  r0, r2
        bf      idle
        mov.l   @r1+, r2        ! source: ROM base + offset
        mov.l   romBase, r3
        add     r3, r2
        mov.l   @r1+, r3        ! destination
        mov.l   @r1+, r4        ! length in longs
        shlr2   r4
        tst     r4, r4
        bt      copied
copy:   mov.l   @r2+, r0
        mov.l   r0, @r3
        dt      r4
        bf/s    copy
        add     #4, r3
copied: mov.l   @r1, r5         ! master entry
        mov.l   @(8,r1), r6     ! master vector base
        ldc     r6, vbr
        mov.l   commPort, r1
        mov.l   mark, r0
        mov.l   r0, @r1
        jmp     @r5
        nop

        .align  2
header: .long   0x22000380
mark:   .long   0x4D4F5842      ! "MOXB"
romBase:
        .long   0x22000000
commPort:
        .long   0x20004020
