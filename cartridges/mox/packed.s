| Add-on picture in bitmap mode 1 (packed).
    .equ MODE, 1
    .include "picture.inc"
