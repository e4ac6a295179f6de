! The SH-2 program of the add-on picture cartridges, copied to SDRAM at
! 0x06000000 by the master's boot program. The master draws one picture in
! the bitmap mode the cartridge asks for (a long at ROM 0x3A0: 1 packed,
! 2 direct colour, 3 run length), shows it and sleeps; the slave plays a
! square wave through the PWM. A cartridge may ask the master to keep
! drawing, one picture after the other.

        .include "show.inc"

        .text
        bra     master          ! master entry, 0x06000000
        nop
        bra     slave           ! slave entry, 0x06000004
        nop

! --- master ----------------------------------------------------------------

master: mov.l   sysRegs, r1
        mov.w   fmOn, r0
        mov.w   r0, @r1         ! the frame buffer and the palette to the SH-2s
        bsr     palette
        nop
        mov.l   modeLong, r2
        mov.l   @r2, r3
        mov.l   vdpRegs, r1
        mov.w   r3, @r1         ! bitmap mode
        mov.l   fb, r1          ! the line table of the drawing buffer
        mov     #0, r4          ! line
        mov.w   lines, r9
        mov     r3, r0
        cmp/eq  #1, r0
        bt      packed
        cmp/eq  #2, r0
        bt      direct
        bra     runs
        nop

! 256 colours: red from bits 0..4, green from bits 3..7, blue falling with i.
palette:
        mov.l   pal, r1
        mov     #0, r4
        mov.w   c256, r8
1:      mov     r4, r0
        and     #0x1F, r0
        mov     r0, r5
        mov     r4, r0
        shlr2   r0
        shlr    r0
        and     #0x1F, r0
        shll2   r0
        shll2   r0
        shll    r0
        or      r0, r5
        mov.w   c255, r6
        sub     r4, r6
        shlr2   r6
        shlr    r6
        shll8   r6
        shll2   r6
        or      r6, r5
        mov     r5, r0
        mov.w   r0, @r1
        add     #2, r1
        add     #1, r4
        cmp/eq  r8, r4
        bf      1b
        rts
        nop

! Packed: line y holds colour ((x / 4) XOR y) at pixel x.
packed: mov.w   c256, r5        ! word address of line 0's pixels
        mov     r5, r2
        shll    r2
        mov.l   fb, r0
        add     r0, r2          ! their byte address
        mov.w   c160, r8
2:      mov     r5, r0
        mov.w   r0, @r1
        add     #2, r1
        mov     #0, r6          ! pixel pair
3:      mov     r6, r0
        shlr    r0
        xor     r4, r0
        extu.b  r0, r0
        mov     r0, r7
        shll8   r7
        or      r7, r0
        mov.w   r0, @r2
        add     #2, r2
        add     #1, r6
        cmp/eq  r8, r6
        bf      3b
        add     r8, r5
        add     #1, r4
        cmp/eq  r9, r4
        bf      2b
        bra     show
        nop

! Direct colour: 56 rows shown four lines each; red rises with x, green and
! blue with the row.
direct: mov.w   c256, r5
        mov.w   c320, r8
4:      mov     r4, r0
        shlr2   r0
        mulu.w  r0, r8
        sts     macl, r0
        add     r5, r0
        mov.w   r0, @r1
        add     #2, r1
        add     #1, r4
        cmp/eq  r9, r4
        bf      4b
        mov     r5, r2          ! the rows, from word 0x100
        shll    r2
        mov.l   fb, r0
        add     r0, r2
        mov     #0, r4          ! row
        mov     #56, r9
5:      mov     #0, r6          ! x
6:      mov     r6, r0
        shlr2   r0
        shlr    r0
        and     #0x1F, r0
        mov     r4, r7
        shll2   r7
        shll2   r7
        shll    r7
        or      r7, r0
        mov.w   r0, @r2
        add     #2, r2
        add     #1, r6
        cmp/eq  r8, r6
        bf      6b
        add     #1, r4
        cmp/eq  r9, r4
        bf      5b
        bra     show
        nop

! Run length: line y is a run of (y AND 0x7F) + 1 pixels of colour 0x10,
! then 64 of 0x40, 96 of 0x80, 200 of 0xC0 and 256 of 0xF0, cut at 320.
runs:   mov.w   c256, r5
        mov     r5, r2
        shll    r2
        mov.l   fb, r0
        add     r0, r2
7:      mov     r5, r0
        mov.w   r0, @r1
        add     #2, r1
        mov     r4, r0
        and     #0x7F, r0
        shll8   r0
        or      #0x10, r0
        mov.w   r0, @r2
        mov.w   run2, r0
        mov.w   r0, @(2,r2)
        mov.w   run3, r0
        mov.w   r0, @(4,r2)
        mov.w   run4, r0
        mov.w   r0, @(6,r2)
        mov.w   run5, r0
        mov.w   r0, @(8,r2)
        add     #16, r2
        add     #8, r5
        add     #1, r4
        cmp/eq  r9, r4
        bf      7b

! Show the drawing buffer at the next vertical blank; then sleep, or draw
! again into the other buffer when the cartridge asks for it (a non-zero
! long at ROM 0x3A4).
show:   SHOW_DRAWN
        mov.l   repeatLong, r2
        mov.l   @r2, r0
        tst     r0, r0
        bf      master
9:      sleep
        bra     9b
        nop

! --- slave ------------------------------------------------------------------

! A square wave: 25 samples high, 25 low, at the PWM rate (about 440 Hz).
slave:  mov.l   pwm, r1
        mov.w   cycle, r0
        mov.w   r0, @(2,r1)     ! cycle
        mov     #5, r0
        mov.w   r0, @r1         ! both channels on
        mov.w   high, r5
        mov.w   low, r6
        mov     #25, r7
10:     mov.w   @(8,r1), r0     ! both-channels register: FULL in bit 15
        shll16  r0
        cmp/pz  r0
        bf      10b
        mov     r5, r0
        mov.w   r0, @(8,r1)
        dt      r7
        bf      10b
        mov     #25, r7
        mov     r5, r0          ! swap levels
        mov     r6, r5
        bra     10b
        mov     r0, r6

        .align  1
fmOn:   .word   0x8000
lines:  .word   224
c160:   .word   160
c255:   .word   255
c256:   .word   256
c320:   .word   320
run2:   .word   0x3F40
run3:   .word   0x5F80
run4:   .word   0xC7C0
run5:   .word   0xFFF0
cycle:  .word   1047
high:   .word   800
low:    .word   240
        .align  2
sysRegs:
        .long   0x20004000
vdpRegs:
        .long   0x20004100
pal:    .long   0x20004200
pwm:    .long   0x20004030
fb:     .long   0x24000000
modeLong:
        .long   0x220003A0
repeatLong:
        .long   0x220003A4
