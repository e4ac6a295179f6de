| Add-on picture in bitmap mode 2 (direct).
    .equ MODE, 2
    .include "picture.inc"
