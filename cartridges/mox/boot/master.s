! Boot program of the add-on's master SH-2 (2 KiB at address 0).
!
! Power-on: sleep until the 68000 releases the reset. Manual reset (the
! release): check the cartridge header's fields (boot.inc describes the
! header and the handshake), copy the SH-2 program from ROM to SDRAM, hand
! the 68000 the ROM's checksum when the cartridge asks for it, say "M_OK",
! wait for the slave's "S_OK" and start the program. Neither the frame buffer
! nor the video registers are touched: the 68000 is clearing them meanwhile.

        .include "boot.inc"
        .text
        BOOT_VECTORS 0x06040000

boot:   mov.l   header, r10
        mov.l   comm, r8
        mov.l   sder, r7        ! the error word while the fields are checked
        mov.l   @(0x14,r10), r1 ! offset in ROM
        mov.l   @(0x18,r10), r2 ! offset in SDRAM
        mov.l   sdramMask, r0
        and     r0, r2
        mov.l   @(0x1C,r10), r3 ! length, rounded up to whole words
        add     #1, r3
        mov     #-2, r0
        and     r0, r3
        tst     r3, r3
        bt      fail            ! nothing to run
        mov     r1, r0
        or      r2, r0
        tst     #1, r0
        bf      fail            ! odd offsets
        mov.l   romSize, r4     ! length <= ROM, offset <= ROM - length
        cmp/hi  r4, r3
        bt      fail
        sub     r3, r4
        cmp/hi  r4, r1
        bt      fail
        mov.l   sdramSize, r4   ! the same for SDRAM
        cmp/hi  r4, r3
        bt      fail
        sub     r3, r4
        cmp/hi  r4, r2
        bt      fail
        mov.l   @(0x20,r10), r0
        bsr     entryOk
        nop
        bf      fail
        mov.l   @(0x24,r10), r0
        bsr     entryOk
        nop
        bf      fail

        mov.l   sqer, r7        ! the checksum's range, when one is asked for
        mov.l   romHeader, r11
        mov.w   @(14,r11), r0   ! ROM 0x18E
        extu.w  r0, r12
        tst     r12, r12
        bt      copy
        mov.l   @(0x24,r11), r13 ! ROM end, ROM 0x1A4
        mov.w   c200, r4
        cmp/hs  r4, r13
        bf      fail
        mov.l   romSize, r4
        cmp/hs  r4, r13
        bt      fail

copy:   mov.l   romBase, r4
        add     r1, r4
        mov.l   sdramBase, r5
        add     r2, r5
        shlr    r3
1:      mov.w   @r4+, r0
        mov.w   r0, @r5
        dt      r3
        bf/s    1b
        add     #2, r5

        tst     r12, r12
        bt      ready
        mov.l   romBase, r4     ! sum the words from 0x200 to the ROM end
        mov.w   c200, r0
        add     r0, r4
        mov.l   romBase, r5
        add     r13, r5
        mov     #0, r6
2:      mov.w   @r4+, r0
        extu.w  r0, r0
        cmp/hs  r4, r5
        bt/s    2b
        add     r0, r6
        extu.w  r6, r0
        mov.w   r0, @(8,r8)
3:      mov.w   @(8,r8), r0     ! until the 68000 has taken it
        tst     r0, r0
        bf      3b

ready:  mov.l   mok, r2
        mov.l   r2, @r8
        mov.l   sok, r1
4:      mov.l   @(4,r8), r0     ! the slave's answer (or the 68000 moving on)
        cmp/eq  r0, r1
        bt      start
        mov.l   @r8, r0
        cmp/eq  r0, r2
        bt      4b
start:  bsr     stackTop
        nop
        mov     r0, r15
        BOOT_ENTER 0x28, 0x20

fail:   mov.l   r7, @r8
        bra     halt
        nop

! T set when the entry in r0 is an even address in ROM or SDRAM.
entryOk:
        tst     #1, r0
        bf      5f
        shlr16  r0
        shlr8   r0
        and     #0xDF, r0
        cmp/eq  #0x02, r0
        bt      5f
        cmp/eq  #0x06, r0
5:      rts
        nop

        BOOT_STACK_TOP

        .align  1
c200:   .word   0x200
        .align  2
header: .long   HEADER
comm:   .long   COMM
romHeader:
        .long   0x22000180
romBase:
        .long   0x22000000
romSize:
        .long   0x400000
sdramBase:
        .long   0x26000000
sdramMask:
        .long   0x3FFFF
sdramSize:
        .long   0x40000
mok:    .long   M_OK
sok:    .long   S_OK
sder:   .long   SDER
sqer:   .long   SQER
