| The save chip (serial EEPROM, 7-bit word addresses: save-chip type 2,
| mapped at 0x200000; clock is bit 1 and data bit 0 of a write). Reads the
| counter at word 0, writes it back plus one, writes "SAVE" at words
| 0x10-0x13 and reads them back. Results in work RAM and on screen.
    .equ EEPROM_PORT, 0x200001
    .equ RESULT_COUNT, 0xFF0000     | byte: the counter as read
    .equ RESULT_DATA, 0xFF0004      | long: the four bytes read back
    .equ RESULT_DONE, 0xFF0008      | byte: 1 when finished
    .include "common_head.inc"

    CART_VECTORS Start, Interrupt, Interrupt, Fault
    CART_HEADER "VIDEO SAVE CHIP", "JUE"

Start:
    .include "common_start.inc"
    clr.l   RESULT_DATA
    clr.b   RESULT_DONE
    move.b  #3, EEPROM_PORT         | both lines high: idle

    | Counter: read word 0, write it back incremented.
    bsr     I2cStart
    move.b  #0x01, d0               | address 0, read
    bsr     I2cSendByte
    moveq   #1, d0                  | no acknowledge: one byte only
    bsr     I2cReadByte
    bsr     I2cStop
    move.b  d1, RESULT_COUNT
    move.b  d1, d4
    addq.b  #1, d4
    bsr     I2cStart
    move.b  #0x00, d0               | address 0, write
    bsr     I2cSendByte
    move.b  d4, d0
    bsr     I2cSendByte
    bsr     I2cStop

    | "SAVE" at 0x10.
    bsr     I2cStart
    move.b  #0x10 << 1, d0
    bsr     I2cSendByte
    lea     SaveText, a2
    moveq   #4 - 1, d5
1:  move.b  (a2)+, d0
    bsr     I2cSendByte
    dbra    d5, 1b
    bsr     I2cStop

    | Read the four bytes back.
    bsr     I2cStart
    move.b  #(0x10 << 1) + 1, d0
    bsr     I2cSendByte
    moveq   #0, d4
    moveq   #4 - 1, d5
2:  moveq   #0, d0
    tst.w   d5
    bne     3f
    moveq   #1, d0                  | the last byte is not acknowledged
3:  bsr     I2cReadByte
    lsl.l   #8, d4
    move.b  d1, d4
    dbra    d5, 2b
    bsr     I2cStop
    move.l  d4, RESULT_DATA
    move.b  #1, RESULT_DONE

    lea     Labels, a1
    bsr     DrawLabels
    moveq   #0, d1
    move.b  RESULT_COUNT, d1
    moveq   #2, d2
    move.w  #0xC000 + (6 * 64 + 12) * 2, d0
    bsr     DrawHex
    move.l  RESULT_DATA, d1
    moveq   #8, d2
    move.w  #0xC000 + (8 * 64 + 12) * 2, d0
    bsr     DrawHex
Idle:
    bra     Idle

| Line changes: SDA may change only while SCL is low.
I2cStart:
    move.b  #1, EEPROM_PORT         | SCL low, SDA high
    move.b  #3, EEPROM_PORT         | SCL high
    move.b  #2, EEPROM_PORT         | SDA falls: start
    move.b  #0, EEPROM_PORT
    rts

I2cStop:
    move.b  #0, EEPROM_PORT
    move.b  #2, EEPROM_PORT
    move.b  #3, EEPROM_PORT         | SDA rises: stop
    rts

| d0.b = byte, most significant bit first; d1.b = the acknowledge bit.  clobbers d1-d3
I2cSendByte:
    moveq   #7, d2
1:  moveq   #0, d3
    btst    d2, d0
    beq     2f
    moveq   #1, d3
2:  move.b  d3, EEPROM_PORT
    ori.b   #2, d3
    move.b  d3, EEPROM_PORT
    andi.b  #1, d3
    move.b  d3, EEPROM_PORT
    dbra    d2, 1b
    move.b  #1, EEPROM_PORT         | release SDA for the acknowledge
    move.b  #3, EEPROM_PORT
    move.b  EEPROM_PORT, d1
    andi.b  #1, d1
    move.b  #1, EEPROM_PORT
    rts

| d0.b = acknowledge to send (0 more, 1 last); d1.b = byte read.  clobbers d2-d3
I2cReadByte:
    moveq   #0, d1
    moveq   #7, d2
1:  move.b  #1, EEPROM_PORT
    move.b  #3, EEPROM_PORT
    move.b  EEPROM_PORT, d3
    andi.b  #1, d3
    add.b   d1, d1
    or.b    d3, d1
    move.b  #1, EEPROM_PORT
    dbra    d2, 1b
    move.b  d0, EEPROM_PORT
    move.b  d0, d3
    ori.b   #2, d3
    move.b  d3, EEPROM_PORT
    move.b  d0, EEPROM_PORT
    move.b  #1, EEPROM_PORT
    rts

    .include "common_end.inc"

Regs:
    STD_REGS r7=0x01

Labels:
    PLANE_CELL 4, 2
    .long Title
    PLANE_CELL 4, 6
    .long CountText
    PLANE_CELL 4, 8
    .long DataText
    .word 0
SaveText:
    .ascii "SAVE"
Title:
    .asciz "SAVE CHIP"
CountText:
    .asciz "COUNT"
DataText:
    .asciz "DATA"
    .align 2
