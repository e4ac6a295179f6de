| The numbered lines in the console's 240-line mode (display on, mode 5, 30 cell rows).
    .include "common_head.inc"
    .equ LINES_R1, 0x4C

    CART_VECTORS Start, Interrupt, Interrupt, Fault
    CART_HEADER "VIDEO LINES 240", "E"

    .include "lines.inc"
