! The SH-2 program of the add-on polygon cartridge, copied to SDRAM at
! 0x06000000 by the master's boot program, shaped as games draw: every frame
! the master clears the drawing buffer by DMA, writes its line table and
! posts the frame number; both processors then fill eight moving polygons
! each (edge slopes from the division unit, spans by word stores), the
! slave mixing two PWM voices into the FIFO after every span; the master
! waits for the slave's done word, shows the buffer at the next vertical
! blank and starts the next frame. With SHADED (poly_shaded.s) the spans
! are colour ramps stored a byte a pixel.

        .include "show.inc"

        .equ    COMM, 0x20004020        ! word 12: frame posted, word 14: frame done
        .equ    POLYS, 8                ! per processor

        .text
        bra     master                  ! master entry, 0x06000000
        nop
        bra     slave                   ! slave entry, 0x06000004
        nop

! --- master ----------------------------------------------------------------

master: mov.l   sysRegs, r1
        mov.w   fmOn, r0
        mov.w   r0, @r1                 ! the frame buffer and the palette to the SH-2s
        mov.l   pal, r1                 ! colour i: grey ramp tinted by i's low bits
        mov     #0, r4
        mov.w   c256, r8
1:      mov     r4, r0
        shlr2   r0
        shlr    r0
        mov     r0, r5                  ! red
        mov     r4, r0
        and     #0x1F, r0
        shll2   r0
        shll2   r0
        shll    r0
        or      r0, r5                  ! green
        mov     r4, r0
        shlr2   r0
        shll8   r0
        shll2   r0
        or      r0, r5                  ! blue
        mov     r5, r0
        mov.w   r0, @r1
        add     #2, r1
        add     #1, r4
        cmp/eq  r8, r4
        bf      1b
        mov.l   vdpRegs, r1
        mov     #1, r0
        mov.w   r0, @r1                 ! packed pixels
        mov     #0, r8                  ! frame
        mov     #0, r12                 ! the master does not mix

frame:  add     #1, r8
        FRESH_BUFFER
        ! Post the frame, draw the first half, wait for the slave's.
        mov.l   comm, r1
        mov     r8, r0
        mov.w   r0, @(12,r1)
        mov.l   polys, r10
        bsr     draw
        mov     #POLYS, r11
        mov.l   comm, r1
4:      mov.w   @(14,r1), r0
        extu.w  r0, r0
        cmp/eq  r0, r8
        bf      4b
        SHOW_DRAWN
        bra     frame
        nop

! --- slave ------------------------------------------------------------------

slave:  mov.l   pwm, r1
        mov.w   cycle, r0
        mov.w   r0, @(2,r1)             ! cycle
        mov     #5, r0
        mov.w   r0, @r1                 ! both channels on
        mov     #0, r8                  ! the last frame drawn
        mov     #1, r12                 ! the slave mixes
        mov     #0, r13                 ! saw phase
        mov     #0, r14                 ! square phase
6:      bsr     mix
        nop
        mov.l   comm, r1
        mov.w   @(12,r1), r0
        extu.w  r0, r0
        cmp/eq  r0, r8
        bt      6b
        mov     r0, r8
        mov.l   polys2, r10
        bsr     draw
        mov     #POLYS, r11
        mov.l   comm, r1
        mov     r8, r0
        bra     6b
        mov.w   r0, @(14,r1)

! Fills the PWM FIFO while it has room: a saw and a square of unrelated
! periods, summed about the middle of the cycle.  clobbers r0, r9
mix:    mov.l   pwm, r9
7:      mov.w   @(8,r9), r0             ! both-channels register: FULL in bit 15
        shll16  r0
        cmp/pz  r0
        bf      8f
        add     #3, r13
        add     #1, r14
        mov     r14, r0
        tst     #16, r0                 ! the square's low half
        mov     r13, r0
        and     #0x7F, r0
        add     #120, r0
        add     #120, r0
        bt/s    9f
        add     #120, r0
        add     #120, r0
        add     #120, r0
9:      mov.w   r0, @(8,r9)
        bra     7b
        nop
8:      rts
        nop

! Fills r11 polygons from the table at r10 for frame r8, mixing after every
! span when r12 is set. An entry: y base, height, left x base, left x
! travel, width, right x travel, colour, pad (words).
draw:   sts.l   pr, @-r15
11:     mov.w   @r10+, r0
        add     r8, r0
        and     #127, r0
        mov     r0, r1                  ! top line
        mov.w   @r10+, r2               ! height
        mov.w   @r10+, r0
        add     r8, r0
        add     r8, r0
        and     #127, r0
        mov     r0, r3                  ! left x at the top
        mov.w   @r10+, r4               ! left travel
        mov.w   @r10+, r5
        add     r3, r5                  ! right x at the top
        mov.w   @r10+, r6               ! right travel
        mov.w   @r10+, r0
        extu.b  r0, r0
        mov     r0, r7
        shll8   r7
        or      r0, r7                  ! the colour twice
        add     #2, r10
        ! Edge steps in 16.16 from the division unit.
        mov.l   divu, r9
        mov.l   r2, @r9                 ! DVSR: the height
        shll16  r4
        mov.l   r4, @(4,r9)             ! DVDNT: divides
        mov.l   @(4,r9), r4
        shll16  r6
        mov.l   r6, @(4,r9)
        mov.l   @(4,r9), r6
        shll16  r3
        shll16  r5
        ! The top line's address: pixels + line * 320.
        mov     r1, r0
        shll8   r0
        shll2   r1
        shll2   r1
        shll2   r1
        add     r0, r1
        mov.l   fbPix, r0
        add     r0, r1
12:     mov     r3, r0
        shlr16  r0
        .ifdef  SHADED
        ! A colour ramp along the span, a byte a pixel.
        mov     r5, r9
        shlr16  r9
        sub     r0, r9
        add     #1, r9                  ! its pixels
        add     r1, r0
        mov.l   r7, @-r15
13:     mov.b   r7, @r0
        add     #1, r7
        dt      r9
        bf/s    13b
        add     #1, r0
        mov.l   @r15+, r7
        .else
        mov     #-2, r9
        and     r9, r0                  ! the span's first even x
        mov     r5, r9
        shlr16  r9
        sub     r0, r9
        shlr    r9
        add     #1, r9                  ! its words
        add     r1, r0
13:     mov.w   r7, @r0
        dt      r9
        bf/s    13b
        add     #2, r0
        .endif
        add     r4, r3
        add     r6, r5
        mov.w   c320, r0
        add     r0, r1
        tst     r12, r12
        bt      14f
        bsr     mix
        nop
14:     dt      r2
        bf      12b
        dt      r11
        bf      11b
        lds.l   @r15+, pr
        rts
        nop

        .align  1
fmOn:   .word   0x8000
lines:  .word   224
c160:   .word   160
c256:   .word   256
c320:   .word   320
cycle:  .word   1047
        .align  2
sysRegs:
        .long   0x20004000
vdpRegs:
        .long   0x20004100
pal:    .long   0x20004200
pwm:    .long   0x20004030
comm:   .long   COMM
fb:     .long   0x24000000
fbPix:  .long   0x24000200
dmaRegs:
        .long   0xFFFFFF80
dmaor:  .long   0xFFFFFFB0
divu:   .long   0xFFFFFF00
zeroAddr:
        .long   zero + 0x20000000       ! through the cache
clearLongs:
        .long   224 * 320 / 4
clearChcr:
        .long   0x4A01                  ! destination up, longs, auto request, enabled
polys:  .long   table
polys2: .long   table + POLYS * 16
zero:   .long   0

! Sixteen polygons; their sizes keep every span inside the picture.
table:
        .set    i, 0
        .rept   2 * POLYS
        .word   (i * 29) & 127, 24 + ((i * 7) & 63), (i * 37) & 127, (i * 11) & 31
        .word   40 + ((i * 23) & 63), (i * 5) & 63, 16 + i * 14, 0
        .set    i, i + 1
        .endr
