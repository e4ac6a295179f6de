! Boot program of the add-on's slave SH-2 (1 KiB at address 0).
!
! Power-on: sleep until the 68000 releases the reset. Manual reset: wait
! until the master says "M_OK" in communication register 0 (or sleep for good
! on its error word), answer "S_OK" in register 4, then set the slave's
! vector base and stack and start at its entry (boot.inc describes the
! cartridge header and the handshake).

        .include "boot.inc"
        .text
        BOOT_VECTORS 0x0603F000

boot:   mov.l   comm, r8
        mov.l   header, r10
        mov.l   mok, r1
        mov.l   sder, r2
        mov.l   sqer, r3
wait:   mov.l   @r8, r0
        cmp/eq  r0, r1
        bt      start
        cmp/eq  r0, r2
        bt      halt
        cmp/eq  r0, r3
        bt      halt
        bra     wait
        nop
start:  mov.l   sok, r0
        mov.l   r0, @(4,r8)
        bsr     stackTop
        nop
        mov.w   slaveBelow, r1  ! 4 KiB under the master's
        sub     r1, r0
        mov     r0, r15
        BOOT_ENTER 0x2C, 0x24

        BOOT_STACK_TOP

        .align  1
slaveBelow:
        .word   0x1000
        .align  2
header: .long   HEADER
comm:   .long   COMM
mok:    .long   M_OK
sok:    .long   S_OK
sder:   .long   SDER
sqer:   .long   SQER
