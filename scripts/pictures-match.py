"""Whether two PNG pictures match: the same size, each channel of each pixel
within a tolerance (the software rasteriser may round a filtered pixel apart
on another processor). Usage: pictures-match.py A.png B.png [TOLERANCE]."""
import struct
import sys
import zlib


def read_png(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG picture")
    at, chunks, header = 8, [], None
    while at + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[at : at + 8])
        body = data[at + 8 : at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            chunks.append(body)
        at += 12 + length
    if header is None:
        raise ValueError(f"{path}: no header")
    width, height, depth, colour, _, _, interlace = header
    channels = {0: 1, 2: 3, 4: 2, 6: 4}.get(colour)
    if depth != 8 or channels is None or interlace != 0:
        raise ValueError(f"{path}: only 8-bit, non-interlaced grey or RGB(A) pictures are read")
    raw = zlib.decompress(b"".join(chunks))
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1 : (y + 1) * (stride + 1)])
        for x in range(stride):
            left = line[x - channels] if x >= channels else 0
            up = previous[x]
            corner = previous[x - channels] if x >= channels else 0
            if kind == 1:
                line[x] = (line[x] + left) & 0xFF
            elif kind == 2:
                line[x] = (line[x] + up) & 0xFF
            elif kind == 3:
                line[x] = (line[x] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[x] = (line[x] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 0xFF
        rows.append(line)
        previous = line
    return width, height, channels, rows


a, b = read_png(sys.argv[1]), read_png(sys.argv[2])
tolerance = int(sys.argv[3]) if len(sys.argv) > 3 else 0
if a[:3] != b[:3]:
    sys.exit(f"{sys.argv[1]} is {a[0]}x{a[1]} ({a[2]} channels), {sys.argv[2]} {b[0]}x{b[1]} ({b[2]} channels)")
apart = sum(1 for ra, rb in zip(a[3], b[3]) for x, y in zip(ra, rb) if abs(x - y) > tolerance)
if apart:
    sys.exit(f"{apart} channel values of {sys.argv[1]} lie more than {tolerance} from {sys.argv[2]}'s")
