| A platform game's frame loop: the busy line-scroll cartridge
| (linescroll_busy.s: both planes and the window of random tiles, line and
| 2-cell column scroll, 80 sprites) without its H-interrupt, its main loop
| waiting for the V-blank on the status port and sending the frame's tables
| by DMA itself (motion.inc with STATUS_WAIT). (For the speed benchmark.)
    .equ STATUS_WAIT, 1
    .include "linescroll_busy.s"
