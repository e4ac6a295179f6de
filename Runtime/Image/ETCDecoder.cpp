/*
 * Turns 4×4 blocks of 8 or 16 bytes into RGBA pixels. The image decoders hand a per-block function
 * to one shared walker, which finds each block's address, clips it against the output and passes
 * on a pointer to its first pixel. A colour block is read as one 64-bit word whose bits select the
 * mode, and that mode yields the pixels from two base colours, a four-entry paint table or a
 * gradient. Where a block also has EAC alpha, colour is decoded first because it writes the alpha
 * byte as well. Nothing is remembered from one block to the next.
 */
#include "Runtime/Image/ETCDecoder.h"

#include <algorithm>

namespace
{
// Each row is a small and a large step. Index bit 0 picks between them and index bit 1 negates, so
// row 0 gives +2, +8, -2, -8 for indices 0 to 3.
const int kModifiers[8][2] = { { 2, 8 }, { 5, 17 }, { 9, 29 }, { 13, 42 }, { 18, 60 }, { 24, 80 }, { 33, 106 }, { 47, 183 } };
const int kDistances[8] = { 3, 6, 11, 16, 23, 32, 41, 64 };
// A block picks one row with four bits, and each pixel picks an entry with three. The first four
// entries are negative and the last four are not.
const int kEACModifiers[16][8] = {
    { -3, -6, -9, -15, 2, 5, 8, 14 }, { -3, -7, -10, -13, 2, 6, 9, 12 }, { -2, -5, -8, -13, 1, 4, 7, 12 },
    { -2, -4, -6, -13, 1, 3, 5, 12 }, { -3, -6, -8, -12, 2, 5, 7, 11 }, { -3, -7, -9, -11, 2, 6, 8, 10 },
    { -4, -7, -8, -11, 3, 6, 7, 10 }, { -3, -5, -8, -11, 2, 4, 7, 10 }, { -2, -6, -8, -10, 1, 5, 7, 9 },
    { -2, -5, -8, -10, 1, 4, 7, 9 }, { -2, -4, -8, -10, 1, 3, 7, 9 }, { -2, -5, -7, -10, 1, 4, 6, 9 },
    { -3, -4, -7, -10, 2, 3, 6, 9 }, { -1, -2, -3, -10, 0, 1, 2, 9 }, { -4, -6, -8, -9, 3, 5, 7, 8 },
    { -3, -5, -7, -9, 2, 4, 6, 8 } };

// The first byte lands in bits 63 to 56 whatever the machine's byte order, and the bit numbers
// used by the decoders below depend on that.
inline uint64_t ReadBigEndian64(const uint8_t* p)
{
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | p[i];
    return v;
}
// Both ends are inclusive: Bits(v, 39, 37) is a 3-bit value. A range of all 64 bits would shift by
// the full word width, so fields must stay narrower; the result holds 32 bits.
inline uint32_t Bits(uint64_t v, int high, int low) { return uint32_t((v >> low) & ((1ull << (high - low + 1)) - 1)); }
inline int Clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }
// Multiplying by 17 repeats the four bits: 0xA becomes 0xAA and 15 becomes 255.
inline int Extend4(uint32_t v) { return int(v * 17); }
// The top bits are repeated below the value so that full scale stays full scale: 31 gives 248 | 7
// = 255, and 16 gives 128 | 4 = 132.
inline int Extend5(uint32_t v) { return int((v << 3) | (v >> 2)); }
inline int Extend6(uint32_t v) { return int((v << 2) | (v >> 4)); }
inline int Extend7(uint32_t v) { return int((v << 1) | (v >> 6)); }
// Two's-complement 3-bit delta.
inline int Delta3(uint32_t v) { return v >= 4 ? int(v) - 8 : int(v); }

struct Rgb
{
    int r, g, b;
};

// The 2-bit index of pixel (x, y): most significant bit at 16 + x*4 + y.
inline int PixelIndex(uint64_t block, int x, int y)
{
    // Pixels are numbered down the columns, not along the rows: pixel (1, 2) is number 6, with its
    // low bit at 6 and its high bit at 22.
    const int bit = x * 4 + y;
    return int(((block >> (16 + bit)) & 1) << 1 | ((block >> bit) & 1));
}

inline void Put(uint8_t* pixels, int rowBytes, int x, int y, int r, int g, int b, int a)
{
    uint8_t* p = pixels + y * rowBytes + x * 4;
    p[0] = uint8_t(r);
    p[1] = uint8_t(g);
    p[2] = uint8_t(b);
    p[3] = uint8_t(a);
}

// Individual and differential modes: two base colours, one per half of the
// block (flip bit 32: top and bottom halves instead of left and right), each
// with its modifier table. Punch-through blocks without the opaque flag make
// index 2 transparent and give index 0 no modifier.
void DecodeSubBlocks(uint64_t v, const Rgb bases[2], bool transparentAllowed, uint8_t* pixels, int rowBytes, int columns, int rows)
{
    const int tables[2] = { int(Bits(v, 39, 37)), int(Bits(v, 36, 34)) };
    const bool flip = (v >> 32) & 1;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x)
        {
            // Positions are relative to the whole block, so a block clipped at the image edge
            // still splits at 2.
            const int sub = flip ? (y >= 2) : (x >= 2);
            const int index = PixelIndex(v, x, y);
            if (transparentAllowed && index == 2)
            {
                // Transparent pixels get zero colour as well as zero alpha.
                Put(pixels, rowBytes, x, y, 0, 0, 0, 0);
                continue;
            }
            int m = (index & 1) ? kModifiers[tables[sub]][1] : kModifiers[tables[sub]][0];
            if (index & 2)
                m = -m;
            if (transparentAllowed && index == 0)
                m = 0;
            const Rgb& c = bases[sub];
            Put(pixels, rowBytes, x, y, Clamp255(c.r + m), Clamp255(c.g + m), Clamp255(c.b + m), 255);
        }
}

// Shared by the opaque and punch-through colour blocks.
void DecodeColourBlock(uint64_t v, bool punchThrough, uint8_t* pixels, int rowBytes, int columns, int rows)
{
    const bool diffBit = (v >> 33) & 1;
    const bool transparentAllowed = punchThrough && !diffBit; // bit 33 is the opaque flag
    // Punch-through blocks use bit 33 for opacity, so they have no individual mode and are taken
    // as differential whatever that bit says.
    const bool differential = punchThrough || diffBit;
    if (differential)
    {
        const int r1 = int(Bits(v, 63, 59)), g1 = int(Bits(v, 55, 51)), b1 = int(Bits(v, 47, 43));
        const int r2 = r1 + Delta3(Bits(v, 58, 56)), g2 = g1 + Delta3(Bits(v, 50, 48)), b2 = b1 + Delta3(Bits(v, 42, 40));
        // A sum outside 0 to 31 is not an error but the signal for another mode: r1 = 30 with a
        // delta of +3 gives 33 and selects T mode. Red is tested before green and green before
        // blue, so the order of the branches decides when several overflow.
        if (r2 < 0 || r2 > 31 || g2 < 0 || g2 > 31 || b2 < 0 || b2 > 31)
        {
            Rgb paint[4];
            if (r2 < 0 || r2 > 31)
            {
                // T mode.
                const Rgb c1 = { Extend4(Bits(v, 60, 59) << 2 | Bits(v, 57, 56)), Extend4(Bits(v, 55, 52)), Extend4(Bits(v, 51, 48)) };
                const Rgb c2 = { Extend4(Bits(v, 47, 44)), Extend4(Bits(v, 43, 40)), Extend4(Bits(v, 39, 36)) };
                // Bit 33 is skipped because it is the differential or opaque flag; bits 35, 34 and
                // 32 form the 3-bit index.
                const int d = kDistances[Bits(v, 35, 34) << 1 | Bits(v, 32, 32)];
                paint[0] = c1;
                paint[1] = { Clamp255(c2.r + d), Clamp255(c2.g + d), Clamp255(c2.b + d) };
                paint[2] = c2;
                paint[3] = { Clamp255(c2.r - d), Clamp255(c2.g - d), Clamp255(c2.b - d) };
            }
            else if (g2 < 0 || g2 > 31)
            {
                // H mode.
                const uint32_t R1 = Bits(v, 62, 59), G1 = Bits(v, 58, 56) << 1 | Bits(v, 52, 52),
                               B1 = Bits(v, 51, 51) << 3 | Bits(v, 49, 47);
                const uint32_t R2 = Bits(v, 46, 43), G2 = Bits(v, 42, 39), B2 = Bits(v, 38, 35);
                // The lowest bit of the distance index is not stored but follows from comparing
                // the base colours as 12-bit numbers. 0x123 against 0x122 gives 1, and swapping
                // the two gives 0.
                const uint32_t order = ((R1 << 8 | G1 << 4 | B1) >= (R2 << 8 | G2 << 4 | B2)) ? 1 : 0;
                const int d = kDistances[Bits(v, 34, 34) << 2 | Bits(v, 32, 32) << 1 | order];
                const Rgb c1 = { Extend4(R1), Extend4(G1), Extend4(B1) }, c2 = { Extend4(R2), Extend4(G2), Extend4(B2) };
                paint[0] = { Clamp255(c1.r + d), Clamp255(c1.g + d), Clamp255(c1.b + d) };
                paint[1] = { Clamp255(c1.r - d), Clamp255(c1.g - d), Clamp255(c1.b - d) };
                paint[2] = { Clamp255(c2.r + d), Clamp255(c2.g + d), Clamp255(c2.b + d) };
                paint[3] = { Clamp255(c2.r - d), Clamp255(c2.g - d), Clamp255(c2.b - d) };
            }
            else
            {
                // Planar mode: always opaque.
                const int ro = Extend6(Bits(v, 62, 57)), go = Extend7(Bits(v, 56, 56) << 6 | Bits(v, 54, 49)),
                          bo = Extend6(Bits(v, 48, 48) << 5 | Bits(v, 44, 43) << 3 | Bits(v, 41, 39));
                // Planar blocks use the low 32 bits for colour too, so they hold no pixel indices.
                const int rh = Extend6(Bits(v, 38, 34) << 1 | Bits(v, 32, 32)), gh = Extend7(Bits(v, 31, 25)), bh = Extend6(Bits(v, 24, 19));
                const int rv = Extend6(Bits(v, 18, 13)), gv = Extend7(Bits(v, 12, 6)), bv = Extend6(Bits(v, 5, 0));
                // The three colours belong to x = 0, y = 0, to x = 4 and to y = 4, and the +2
                // rounds the division by 4. With ro = rv = 0 and rh = 255, pixel (3, 0) gets (765
                // + 2) >> 2 = 191.
                for (int y = 0; y < rows; ++y)
                    for (int x = 0; x < columns; ++x)
                        Put(pixels, rowBytes, x, y, Clamp255((x * (rh - ro) + y * (rv - ro) + 4 * ro + 2) >> 2),
                            Clamp255((x * (gh - go) + y * (gv - go) + 4 * go + 2) >> 2),
                            Clamp255((x * (bh - bo) + y * (bv - bo) + 4 * bo + 2) >> 2), 255);
                return;
            }
            // T and H modes differ just in how they fill the paint table; the lookup by pixel
            // index is the same.
            for (int y = 0; y < rows; ++y)
                for (int x = 0; x < columns; ++x)
                {
                    const int index = PixelIndex(v, x, y);
                    if (transparentAllowed && index == 2)
                        Put(pixels, rowBytes, x, y, 0, 0, 0, 0);
                    else
                        Put(pixels, rowBytes, x, y, paint[index].r, paint[index].g, paint[index].b, 255);
                }
            return;
        }
        // The sums are known to lie in 0 to 31 here, so the casts to unsigned lose nothing.
        const Rgb bases[2] = { { Extend5(uint32_t(r1)), Extend5(uint32_t(g1)), Extend5(uint32_t(b1)) },
            { Extend5(uint32_t(r2)), Extend5(uint32_t(g2)), Extend5(uint32_t(b2)) } };
        DecodeSubBlocks(v, bases, transparentAllowed, pixels, rowBytes, columns, rows);
        return;
    }
    // Individual mode: two 4-bit base colours.
    const Rgb bases[2] = { { Extend4(Bits(v, 63, 60)), Extend4(Bits(v, 55, 52)), Extend4(Bits(v, 47, 44)) },
        { Extend4(Bits(v, 59, 56)), Extend4(Bits(v, 51, 48)), Extend4(Bits(v, 43, 40)) } };
    DecodeSubBlocks(v, bases, false, pixels, rowBytes, columns, rows);
}

// Takes the block decoder as a template argument so that each format shares the same addressing
// and clipping.
template<class BlockFunction>
void DecodeImage(uint8_t* output, const uint8_t* blocks, int width, int height, int outputWidth, int outputHeight, int blockBytes,
    BlockFunction decodeBlock)
{
    // Partial blocks count as whole ones: a width of 5 needs two blocks per row.
    const int bw = (width + 3) / 4, bh = (height + 3) / 4;
    const int rowBytes = outputWidth * 4;
    for (int by = 0; by < bh; ++by)
        for (int bx = 0; bx < bw; ++bx)
        {
            // These fall to zero or below when the output is smaller than the coded image: with
            // outputWidth 4, block column 1 gets 0 columns and is skipped.
            const int columns = std::min(4, outputWidth - 4 * bx), rows = std::min(4, outputHeight - 4 * by);
            // The block stride follows from the coded width, not the output width, so skipped
            // blocks still count in the address.
            const uint8_t* block = blocks + (size_t(by) * bw + bx) * blockBytes;
            if (columns > 0 && rows > 0)
                decodeBlock(block, output + size_t(4 * by) * rowBytes + size_t(4 * bx) * 4, rowBytes, columns, rows);
        }
}
} // namespace

void DecodeETC2RGBBlock(const uint8_t* block, uint8_t* pixels, int rowBytes, int columns, int rows)
{
    DecodeColourBlock(ReadBigEndian64(block), false, pixels, rowBytes, columns, rows);
}

void DecodeETC2RGBA1Block(const uint8_t* block, uint8_t* pixels, int rowBytes, int columns, int rows)
{
    DecodeColourBlock(ReadBigEndian64(block), true, pixels, rowBytes, columns, rows);
}

void DecodeEACAlphaBlock(const uint8_t* block, uint8_t* alpha, int rowBytes, int columns, int rows)
{
    const uint64_t v = ReadBigEndian64(block);
    // A multiplier of 0 makes all pixels equal to the base.
    const int base = int(Bits(v, 63, 56)), multiplier = int(Bits(v, 55, 52));
    const int* table = kEACModifiers[Bits(v, 51, 48)];
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x)
        {
            // Indices run down the columns from the top: pixel (0, 0) starts at bit 45, (0, 1) at
            // 42 and (3, 3) at 0.
            const int low = 45 - 3 * y - 12 * x;
            // With base 100, multiplier 2 and table entry -15 the alpha is 70. The 4-byte step
            // leaves the colour bytes between alphas untouched.
            alpha[y * rowBytes + x * 4] = uint8_t(Clamp255(base + table[Bits(v, low + 2, low)] * multiplier));
        }
}

void DecodeETC2RGBImage(uint8_t* output, const uint8_t* blocks, int width, int height, int outputWidth, int outputHeight)
{
    DecodeImage(output, blocks, width, height, outputWidth, outputHeight, 8, DecodeETC2RGBBlock);
}

void DecodeETC2RGBA1Image(uint8_t* output, const uint8_t* blocks, int width, int height, int outputWidth, int outputHeight)
{
    DecodeImage(output, blocks, width, height, outputWidth, outputHeight, 8, DecodeETC2RGBA1Block);
}

void DecodeETC2RGBA8Image(uint8_t* output, const uint8_t* blocks, int width, int height, int outputWidth, int outputHeight)
{
    DecodeImage(output, blocks, width, height, outputWidth, outputHeight, 16,
        [](const uint8_t* block, uint8_t* pixels, int rowBytes, int columns, int rows) {
            // Colour must come first: it stores 255 in the alpha byte of each pixel, which the EAC
            // half then replaces. In the other order the decoded alpha would be lost.
            DecodeETC2RGBBlock(block + 8, pixels, rowBytes, columns, rows);
            DecodeEACAlphaBlock(block, pixels + 3, rowBytes, columns, rows);
        });
}
