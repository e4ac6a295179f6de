| The numbered lines in the console's 224-line mode.
    .include "common_head.inc"
    .equ LINES_R1, 0x44

    CART_VECTORS Start, Interrupt, Interrupt, Fault
    CART_HEADER "VIDEO LINES 224", "JUE"

    .include "lines.inc"
