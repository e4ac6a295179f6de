! The SH-2 program of the add-on loops cartridge (loops.s), copied to SDRAM at
! 0x06000000 by the master's boot program: both processors spend the frame in
! tight loops of code that is rewritten between its runs, and the master
! shows a new buffer every frame. Every frame the master clears the drawing
! buffer by DMA, writes its line table, sums a stretch of its own program
! and draws ramps with `kernel`, in SDRAM, whose three changing instructions
! are written by three hands: its own DMA (`kop`: ADD or SUB), the slave
! (`kop2`: NOP or ADD #1, every fourth frame) and its own long store (`kop3`:
! NOP, then NOP or ADD, the changing word the long's second). The slave
! copies `cacheCode` into its cache's data array once, rewrites its shift
! (`cop`: SHLL or SHLR) every second frame and draws ramps with it there. A
! decoded instruction kept past its word's rewrite, or past a state load that
! replaced it, draws other colours.

        .include "show.inc"

        .equ    COMM, 0x20004020        ! word 12: frame posted, word 14: frame done
        .equ    LINES, 64               ! ramps each processor draws a frame
        .equ    CACHE_ARRAY, 0xC0000000

        .text
        bra     master                  ! master entry, 0x06000000
        nop
        bra     slave                   ! slave entry, 0x06000004
        nop

! --- master ----------------------------------------------------------------

master: mov.l   sysRegs, r1
        mov.w   fmOn, r0
        mov.w   r0, @r1                 ! the frame buffer and the palette to the SH-2s
        mov.l   pal, r1                 ! colour i: i times a tint, cut to 15 bits
        mov     #0, r4
        mov.w   c256, r8
        mov.w   tint, r9
        mov.w   mask15, r10
1:      mulu.w  r4, r9
        sts     macl, r0
        and     r10, r0
        mov.w   r0, @r1
        add     #2, r1
        add     #1, r4
        cmp/eq  r8, r4
        bf      1b
        mov.l   vdpRegs, r1
        mov     #1, r0
        mov.w   r0, @r1                 ! packed pixels
        mov     #0, r8                  ! frame

frame:  add     #1, r8
        FRESH_BUFFER
        ! kop by DMA channel 1, one word: ADD in even frames, SUB in odd.
        mov     r8, r0
        shll    r0
        and     #2, r0
        mov.l   opAddAt, r2
        add     r2, r0                  ! the form for this frame
        mov.l   r0, @(16,r1)            ! SAR1
        mov.l   kopAt, r0
        mov.l   r0, @(20,r1)            ! DAR1
        mov     #1, r0
        mov.l   r0, @(24,r1)            ! TCR1
        mov.w   wordChcr, r0
        add     #16, r1
        bsr     dmaGo
        nop
        ! kop3 by a long store: NOP, NOP in frames 4k, 4k+1, NOP, ADD R6,R7
        ! in the others.
        mov     r8, r0
        tst     #2, r0
        mov.l   opNops, r0
        bt      3f
        mov.l   opNopAddR6, r0
3:      mov.l   kop3At, r1
        mov.l   r0, @r1
        ! Post the frame; the slave writes kop2.
        mov.l   comm, r1
        mov     r8, r0
        mov.w   r0, @(12,r1)
        ! Sum 256 words of this program (a loop of loads from SDRAM): the
        ! ramps' first colour.
        mov.l   progStart, r1
        mov.w   c256, r3
        mov     #0, r2
4:      mov.w   @r1+, r0
        add     r0, r2
        dt      r3
        bf      4b
        ! The ramps, from line 16.
        mov.l   fbPix, r10
        mov.w   firstLine, r0
        add     r0, r10
        mov     #LINES, r11
        mov     r8, r6
        mov     #7, r0
        and     r0, r6
        add     #1, r6                  ! the ramps' step: 1 to 8 by the frame
5:      mov     r10, r0
        mov     r11, r7
        add     r2, r7
        mov.w   span, r9
        bsr     kernel
        add     r8, r7
        mov.w   c320, r0
        dt      r11
        bf/s    5b
        add     r0, r10
        ! Wait for the slave's ramps, then show the buffer.
        mov.l   comm, r1
6:      mov.w   @(14,r1), r0
        extu.w  r0, r0
        cmp/eq  r0, r8
        bf      6b
        SHOW_DRAWN
        bra     frame
        nop

! Starts the DMA channel whose SAR is at r1 with CHCR r0 and waits for its end.
dmaGo:  mov.l   r0, @(12,r1)            ! CHCR: go
7:      mov.l   @(12,r1), r0
        tst     #2, r0                  ! TE
        bt      7b
        mov     #0, r0
        rts
        mov.l   r0, @(12,r1)

! A ramp of r9 pixels a byte each from r0, colours from r7 by r6.
        .align  2
kernel:
8:      mov.b   r7, @r0
kop:    add     r6, r7                  ! or SUB: DMA-written
kop3:   nop                             ! a long store's
        nop                             ! or ADD R6: the same long's
kop2:   nop                             ! or ADD #1: the slave's
        dt      r9
        bf/s    8b
        add     #1, r0
        rts
        nop

! --- slave ------------------------------------------------------------------

slave:  ! The cache routine into the data array, once.
        mov.l   cacheSrc, r1
        mov.l   cacheArray, r2
        mov     #(cacheCodeEnd - cacheCode) / 2, r3
9:      mov.w   @r1+, r0
        mov.w   r0, @r2
        dt      r3
        bf/s    9b
        add     #2, r2
        mov     #0, r8                  ! the last frame drawn
10:     mov.l   comm, r1
        mov.w   @(12,r1), r0
        extu.w  r0, r0
        cmp/eq  r0, r8
        bt      10b
        mov     r0, r8
        ! kop2 in frames 4k, kept for the next three: ADD #1 when bit 2 is
        ! set, else NOP.
        tst     #3, r0
        bf      12f
        tst     #4, r0
        mov.w   opNop, r0
        bt      11f
        mov.w   opAdd1, r0
11:     mov.l   kop2At, r1
        mov.w   r0, @r1
        ! The routine's shift in even frames, kept for the next: SHLR when
        ! bit 1 is set, else SHLL.
12:     mov     r8, r0
        tst     #1, r0
        bf      14f
        tst     #2, r0
        mov.w   opShll, r0
        bt      13f
        mov.w   opShlr, r0
13:     mov.l   copAt, r1
        mov.w   r0, @r1
14:
        ! Its ramps, from line 120, run in the array.
        mov.l   fbPix, r10
        mov.l   slaveLine, r0
        add     r0, r10
        mov     #LINES, r11
15:     mov     r10, r0
        mov     r11, r7
        add     r8, r7
        mov.w   span, r9
        mov.l   cacheArray, r1
        jsr     @r1
        nop
        mov.w   c320, r0
        dt      r11
        bf/s    15b
        add     r0, r10
        mov.l   comm, r1
        mov     r8, r0
        bra     10b
        mov.w   r0, @(14,r1)

! Copied to the data array and run there: a ramp of r9 pixels from r0,
! colours from r7 shifted.                              clobbers r2
        .align  2
cacheCode:
16:     mov     r7, r2
cop:    shll    r2                      ! or SHLR: rewritten every second frame
        mov.b   r2, @r0
        add     #3, r7
        dt      r9
        bf/s    16b
        add     #1, r0
        rts
        nop
        .align  2
cacheCodeEnd:

        .align  1
fmOn:   .word   0x8000
lines:  .word   224
c160:   .word   160
c256:   .word   256
c320:   .word   320
tint:   .word   0x0843
mask15: .word   0x7FFF
span:   .word   128
firstLine:
        .word   16 * 320
wordChcr:
        .word   0x5601                  ! both up, words, auto request, enabled
opNop:  nop
opAdd1: add     #1, r7
opShll: shll    r2
opShlr: shlr    r2
        .align  2
opAdd:  add     r6, r7                  ! kop's two forms, in frame order: even, odd
        sub     r6, r7
opNops: nop                             ! kop3's two forms
        nop
opNopAddR6:
        nop
        add     r6, r7
sysRegs:
        .long   0x20004000
vdpRegs:
        .long   0x20004100
pal:    .long   0x20004200
comm:   .long   COMM
fb:     .long   0x24000000
fbPix:  .long   0x24000200
dmaRegs:
        .long   0xFFFFFF80
dmaor:  .long   0xFFFFFFB0
zeroAddr:
        .long   zero + 0x20000000       ! through the cache
clearLongs:
        .long   224 * 320 / 4
clearChcr:
        .long   0x4A01                  ! destination up, longs, auto request, enabled
kopAt:  .long   kop
kop2At: .long   kop2
kop3At: .long   kop3
progStart:
        .long   master
cacheSrc:
        .long   cacheCode
cacheArray:
        .long   CACHE_ARRAY
copAt:  .long   CACHE_ARRAY + (cop - cacheCode)
opAddAt:
        .long   opAdd
slaveLine:
        .long   120 * 320
zero:   .long   0
