| The 68000's vector block while the add-on is on (256 bytes at address 0).
| The cartridge keeps a jump table at ROM 0x200, six bytes (a JMP) per vector:
| vector n goes to 0x200 + 6 * n, the reset entry being the one for vector 1.
        .text
        .long   0x00FFFE00
        .set    n, 1
        .rept   63
        .long   0x200 + 6 * n
        .set    n, n + 1
        .endr
