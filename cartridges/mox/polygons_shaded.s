| The add-on polygon load with shaded spans (poly_shaded.s): both SH-2s
| compute every pixel they store, meet in the communication ports, the
| slave mixes PWM, the 68000 plays FM and PSG music on the Z80 (for the
| add-on benchmark).
    .equ MODE, 1
    .equ POLYGONS, 1
    .equ SHADED, 1
    .equ MUSIC, 1
    .include "picture.inc"
