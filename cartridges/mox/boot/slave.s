! Boot program of the add-on's slave SH-2 (1 KiB at address 0).
!
! Power-on: sleep until the 68000 releases the reset. Manual reset: wait
! until the master has put the cartridge's SH-2 program in place (it writes
! the header mark into the first communication port), then set the slave's
! vector base and jump to its entry, both from the cartridge header (see the
! master's boot program).

        .include "boot.inc"
        .text
        BOOT_VECTORS 0x0603F000

boot:   mov.l   commPort, r1
        mov.l   mark, r2
wait:   mov.l   @r1, r0
        cmp/eq  r0, r2
        bf      wait
        mov.l   header, r1
        mov.l   @(20,r1), r5    ! slave entry
        mov.l   @(28,r1), r6    ! slave vector base
        ldc     r6, vbr
        jmp     @r5
        nop

        .align  2
header: .long   0x22000380
mark:   .long   0x4D4F5842      ! "MOXB"
commPort:
        .long   0x20004020
