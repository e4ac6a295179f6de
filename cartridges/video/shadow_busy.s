| Shadow/highlight as games draw with it: the operators cartridge
| (operators.s: both planes of random tiles, a window band, highlight and
| shadow operator sprites among plain ones) with 80 sprites, more than a
| line can show, its main loop waiting for the V-blank on the status port
| and sending the frame's tables by DMA itself (motion.inc with
| STATUS_WAIT). (For the speed benchmark.)
    .equ STATUS_WAIT, 1
    .equ MOVERS, 80
    .include "operators.s"
