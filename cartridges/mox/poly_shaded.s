! The polygon program with shaded spans: a colour ramp a byte a pixel, as
! games fill, not runs of one word.
        .equ    SHADED, 1
        .include "poly.s"
