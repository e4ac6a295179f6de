| Add-on picture in bitmap mode 3 (runs).
    .equ MODE, 3
    .include "picture.inc"
