| Both SH-2s fill moving polygons every frame and the slave mixes PWM sound
| (poly.s) while the 68000 plays FM and PSG music on the Z80: an add-on game's
| load, for the add-on benchmark.
    .equ MODE, 1
    .equ POLYGONS, 1
    .equ MUSIC, 1
    .include "picture.inc"
