| The 68000's vector block while the add-on is on (256 bytes at address 0),
| laid out for the cartridges' own convention:
|   vector 0       the stack, at the top of work RAM;
|   vector 1       reset: the cartridge's start-up code at ROM 0x3F0;
|   vectors 2..63  the cartridge's table of six-byte jumps at ROM 0x200, seen
|                  through the add-on's ROM window at 0x880000: vector n goes
|                  to 0x880200 + 6 * (n - 1), the table's first entry being
|                  the one for the reset.
        .text
        .long   0x01000000
        .long   0x000003F0
        .set    n, 2
        .rept   62
        .long   0x880200 + 6 * (n - 1)
        .set    n, n + 1
        .endr
