/*
 * Turns PVRTC blocks of 8 bytes into RGBA32 pixels. Each block carries two colours and a set of
 * modulation values; the colours of all blocks form two small images, which are enlarged
 * bilinearly and then mixed pixel by pixel. Decode finds the four blocks around a pixel, keeps
 * them unpacked in a one-quad cache, interpolates both colours and blends them by the pixel's
 * weight. That cache is member state changed while decoding, so one PVRTCImage must not be used by
 * two threads at once. Block and pixel coordinates wrap at the edges with bit masks, which is why
 * the sizes must be powers of two.
 */
#include <algorithm>
#include <cstring>

#include "Runtime/Textures/Decompression/TextureDecompression.h"

namespace
{
inline bool IsPowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }
// Repeats the top bit at the bottom so the full range is reached: 15 becomes 30 | 1 = 31, and 0
// stays 0.
inline int Widen4To5(int v) { return (v << 1) | (v >> 3); }
// Same idea for three bits: 7 becomes 28 | 3 = 31, and 4 becomes 16 | 2 = 18.
inline int Widen3To5(int v) { return (v << 2) | (v >> 1); }

struct Colour
{
    int r, g, b, a; // 5-bit colour, 4-bit alpha
};

// One block, unpacked: its two colours, mode flag and the per-pixel modulation
// values (-1 for the pixels of an interpolating 2-bit block that take their
// neighbours' weights), and how those pixels interpolate.
struct UnpackedBlock
{
    Colour a, b;
    bool modeFlag;
    int interpolation; // 0 none, 1 all four neighbours, 2 left and right, 3 above and below
    // A 4-bit block fills the first four columns only; a 2-bit block fills all eight.
    int8_t values[4][8];
};

class PVRTCImage
{
public:
    // Block counts never drop below 2 per axis, so even a 4x4 level in 4-bit mode is read as 2x2
    // blocks and needs 32 source bytes.
    PVRTCImage(const uint8_t* source, int width, int height, bool twoBit)
        : m_Source(source), m_Width(width), m_Height(height), m_TwoBit(twoBit), m_BlockWidth(twoBit ? 8 : 4),
          m_BlocksX(std::max(width / (twoBit ? 8 : 4), 2)), m_BlocksY(std::max(height / 4, 2))
    {
    }

    void Decode(uint8_t* destination, int destinationWidth, int destinationHeight)
    {
        const int rows = std::min(m_Height, destinationHeight), columns = std::min(m_Width, destinationWidth);
        const int half = m_BlockWidth / 2;
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < columns; ++x)
            {
                // Block colours sit at block centres, so the pixel is moved back half a block to
                // find the upper left one of its four. With 4-bit blocks and width 16, x = 1 gives
                // (1 - 2) & 15 = 15, block 3, and its right neighbour wraps to block 0.
                const int px = ((x - half) & (m_Width - 1)) / m_BlockWidth, py = ((y - 2) & (m_Height - 1)) / 4;
                const int qx = (px + 1) & (m_BlocksX - 1), ry = (py + 1) & (m_BlocksY - 1);
                FetchQuad(px, py, qx, ry);
                // Distance from the upper left block's centre: for 4-pixel blocks x = 2 gives 0
                // and x = 1 gives 3.
                const int fx = (x + half) % m_BlockWidth, fy = (y + 2) % 4;
                const Colour ca = Interpolate(&UnpackedBlock::a, fx, fy), cb = Interpolate(&UnpackedBlock::b, fx, fy);
                const int bx = (x / m_BlockWidth) & (m_BlocksX - 1), by = (y / 4) & (m_BlocksY - 1);
                // The pixel's own block is one of the four just fetched, so this reference stays
                // valid when Weight overwrites the scratch entry.
                const UnpackedBlock& own = Block(bx, by);
                const int value = own.values[y & 3][x % m_BlockWidth];
                const int w = Weight(x, y);
                uint8_t* out = destination + (size_t(y) * destinationWidth + x) * 4;
                // Weights are eighths, 0 being pure colour a and 8 pure colour b: 255 against 0 at
                // weight 3 gives 1275 >> 3 = 159.
                out[0] = uint8_t((ca.r * (8 - w) + cb.r * w) >> 3);
                out[1] = uint8_t((ca.g * (8 - w) + cb.g * w) >> 3);
                out[2] = uint8_t((ca.b * (8 - w) + cb.b * w) >> 3);
                out[3] = uint8_t((ca.a * (8 - w) + cb.a * w) >> 3);
                // In a flagged 4-bit block the value 2 means a half mix that is also fully
                // transparent; the colour is kept.
                if (!m_TwoBit && own.modeFlag && value == 2)
                    out[3] = 0;
            }
    }

private:
    uint32_t MortonAddress(int bx, int by) const
    {
        // Blocks are stored in Morton order: the bits of by and bx alternate, by lowest, for as
        // many bits as the shorter axis has. In an 8x4 block grid, bx = 5 and by = 2 interleave to
        // 6, and the leftover bx bit adds 16, giving 22.
        const int smaller = std::min(m_BlocksX, m_BlocksY);
        uint32_t address = 0;
        int pairs = 0;
        for (int k = 0; (1 << k) < smaller; ++k, ++pairs)
        {
            address |= uint32_t((by >> k) & 1) << (2 * k);
            address |= uint32_t((bx >> k) & 1) << (2 * k + 1);
        }
        address |= uint32_t(m_BlocksY >= m_BlocksX ? (by >> pairs) : (bx >> pairs)) << (2 * pairs);
        return address;
    }

    static Colour UnpackA(uint32_t word)
    {
        // The top bit of each half marks an opaque colour. Colour a has one blue bit fewer than
        // colour b because bit 0 of the word is the mode flag.
        if (word & 0x8000)
            return { int((word >> 10) & 31), int((word >> 5) & 31), Widen4To5(int((word >> 1) & 15)), 15 };
        // Three alpha bits doubled reach at most 14, so 15 is left to opaque colours.
        return { Widen4To5(int((word >> 8) & 15)), Widen4To5(int((word >> 4) & 15)), Widen3To5(int((word >> 1) & 7)),
            int((word >> 12) & 7) * 2 };
    }
    static Colour UnpackB(uint32_t word)
    {
        if (word & 0x80000000u)
            return { int((word >> 26) & 31), int((word >> 21) & 31), int((word >> 16) & 31), 15 };
        return { Widen4To5(int((word >> 24) & 15)), Widen4To5(int((word >> 20) & 15)), Widen4To5(int((word >> 16) & 15)),
            int((word >> 28) & 7) * 2 };
    }

    void Unpack(int bx, int by, UnpackedBlock& out) const
    {
        const uint8_t* p = m_Source + size_t(MortonAddress(bx, by)) * 8;
        // Assembled byte by byte, so the result does not depend on the machine's byte order or on
        // the alignment of the source.
        uint32_t modulation = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        const uint32_t colour = uint32_t(p[4]) | uint32_t(p[5]) << 8 | uint32_t(p[6]) << 16 | uint32_t(p[7]) << 24;
        out.a = UnpackA(colour);
        out.b = UnpackB(colour);
        out.modeFlag = colour & 1;
        out.interpolation = 0;
        if (!m_TwoBit)
        {
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x, modulation >>= 2)
                    out.values[y][x] = int8_t(modulation & 3);
            return;
        }
        if (!out.modeFlag)
        {
            // One bit per pixel, stored as 0 or 3 so that the shared weight table yields 0 or 8.
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 8; ++x, modulation >>= 1)
                    out.values[y][x] = int8_t((modulation & 1) ? 3 : 0);
            return;
        }
        // Interpolating block: the low bit of the first stored value chooses the
        // neighbours, the low bit of the eleventh chooses between the two axes;
        // both values then read their high bit in its place.
        if (modulation & 1)
        {
            // Bit 20 must be read before the next line overwrites it with bit 21.
            out.interpolation = (modulation & (1u << 20)) ? 3 : 2;
            modulation = (modulation & (1u << 21)) ? (modulation | (1u << 20)) : (modulation & ~(1u << 20));
        }
        else
            out.interpolation = 1;
        modulation = (modulation & 2) ? (modulation | 1u) : (modulation & ~1u);
        // Only 16 of the 32 pixels are stored, in a checkerboard, so the direct neighbours of a -1
        // pixel inside the block hold real values.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x)
                if (((x ^ y) & 1) == 0)
                {
                    out.values[y][x] = int8_t(modulation & 3);
                    modulation >>= 2;
                }
                else
                    out.values[y][x] = -1;
    }

    const UnpackedBlock& Block(int bx, int by)
    {
        // The result may point to the scratch entry, which the next miss overwrites; take what is
        // needed from it before calling again.
        for (int i = 0; i < 4; ++i)
            if (m_QuadKeys[i][0] == bx && m_QuadKeys[i][1] == by)
                return m_Quad[i];
        // Pixels of a neighbouring quad (interpolation) fall back to a scratch entry.
        Unpack(bx, by, m_Scratch);
        return m_Scratch;
    }

    void FetchQuad(int px, int py, int qx, int ry)
    {
        const int keys[4][2] = { { px, py }, { qx, py }, { px, ry }, { qx, ry } };
        // Neighbouring pixels mostly share a quad, so the unpacking is skipped while the keys are
        // unchanged.
        if (std::memcmp(keys, m_QuadKeys, sizeof(keys)) == 0)
            return;
        std::memcpy(m_QuadKeys, keys, sizeof(keys));
        for (int i = 0; i < 4; ++i)
            Unpack(keys[i][0], keys[i][1], m_Quad[i]);
    }

    Colour Interpolate(Colour UnpackedBlock::*which, int fx, int fy) const
    {
        const Colour P = m_Quad[0].*which, Q = m_Quad[1].*which, R = m_Quad[2].*which, S = m_Quad[3].*which;
        const int bw = m_BlockWidth;
        auto channel = [&](int p, int q, int r, int s, bool alpha) {
            // The sums are scaled by block width times 4, that is 16 or 32. The shifts below bring
            // colour to 248 at most and alpha to 240, and adding the top bits again gives 255: 31
            // * 16 = 496, 496 >> 1 = 248, 248 + 7 = 255.
            const int top = p * bw + (q - p) * fx, bottom = r * bw + (s - r) * fx;
            int v = top * 4 + (bottom - top) * fy;
            if (alpha)
            {
                if (m_TwoBit)
                    v >>= 1;
                return v + (v >> 4);
            }
            v >>= m_TwoBit ? 2 : 1;
            return v + (v >> 5);
        };
        return { channel(P.r, Q.r, R.r, S.r, false), channel(P.g, Q.g, R.g, S.g, false), channel(P.b, Q.b, R.b, S.b, false),
            channel(P.a, Q.a, R.a, S.a, true) };
    }

    int StoredWeight(int x, int y)
    {
        x &= m_Width - 1;
        y &= m_Height - 1;
        const UnpackedBlock& block = Block((x / m_BlockWidth) & (m_BlocksX - 1), (y / 4) & (m_BlocksY - 1));
        const int value = block.values[y & 3][x % m_BlockWidth];
        static const int kWeights[4] = { 0, 3, 5, 8 };
        // With a height of 1 the rows above and below wrap to the pixel itself, which can be a -1
        // entry and then counts as 0.
        return value < 0 ? 0 : kWeights[value];
    }

    int Weight(int x, int y)
    {
        const UnpackedBlock& own = Block((x / m_BlockWidth) & (m_BlocksX - 1), (y / 4) & (m_BlocksY - 1));
        const int value = own.values[y & 3][x % m_BlockWidth];
        if (!m_TwoBit && own.modeFlag)
        {
            // Values 1 and 2 both mix half and half here; Decode clears the alpha for 2.
            static const int kPunchWeights[4] = { 0, 4, 4, 8 };
            return kPunchWeights[value];
        }
        if (value >= 0)
        {
            static const int kWeights[4] = { 0, 3, 5, 8 };
            return kWeights[value];
        }
        const int mode = own.interpolation;
        // The added 1, or 2 for four neighbours, rounds to nearest: 3 and 8 give 12 / 2 = 6.
        if (mode == 2)
            return (StoredWeight(x - 1, y) + StoredWeight(x + 1, y) + 1) / 2;
        if (mode == 3)
            return (StoredWeight(x, y - 1) + StoredWeight(x, y + 1) + 1) / 2;
        return (StoredWeight(x - 1, y) + StoredWeight(x + 1, y) + StoredWeight(x, y - 1) + StoredWeight(x, y + 1) + 2) / 4;
    }

    const uint8_t* m_Source;
    int m_Width, m_Height;
    bool m_TwoBit;
    int m_BlockWidth, m_BlocksX, m_BlocksY;
    // No block has a negative index, so the first FetchQuad always unpacks.
    int m_QuadKeys[4][2] = { { -1, -1 }, { -1, -1 }, { -1, -1 }, { -1, -1 } };
    UnpackedBlock m_Quad[4];
    UnpackedBlock m_Scratch;
};
} // namespace

bool DecompressPVRTC(const uint8_t* source, int width, int height, bool twoBitsPerPixel, int destinationWidth,
    int destinationHeight, uint8_t* destination)
{
    // An empty level counts as decoded, even with null pointers. A width of 0 with a positive
    // height fails below instead.
    if (height < 1)
        return true;
    if (!IsPowerOfTwo(width) || !IsPowerOfTwo(height) || !source || !destination)
        return false;
    PVRTCImage(source, width, height, twoBitsPerPixel).Decode(destination, destinationWidth, destinationHeight);
    return true;
}
