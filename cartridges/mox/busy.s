| Both SH-2s busy all the time: the master redraws packed pictures without
| pause (for the add-on frame benchmark).
    .equ MODE, 1
    .equ REPEAT, 1
    .include "picture.inc"
