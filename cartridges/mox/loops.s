| The add-on loops cartridge (tight.s): both SH-2s run tight loops of code
| they rewrite between its runs, in SDRAM and in the slave's cache data
| array, and a new buffer is shown every frame (for the add-on benchmark and
| the decoded-instruction tests).
    .equ MODE, 1
    .equ LOOPS, 1
    .include "picture.inc"
