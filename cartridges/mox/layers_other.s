| mox_layers with the console header a real add-on game carries: a system
| name that is not this project's and the image's exact end. Only its layout
| (the start at 0x3F0 comparing the add-on's identification) tells it is
| made for the add-on.
    .equ OTHER_SYSTEM, 1
    .include "layers.s"
RomEnd:
