/*
 * Quantises floats, integers and quaternions into a byte stream and expands them again, all
 * through one bit-level writer and reader. Packing sizes and zeroes m_Data before the first write;
 * unpacking depends on the item count and, except for quaternions, the width that packing stored,
 * with m_Start and m_Range added for floats. The packing methods leave m_Form as constructed and
 * IsConsistent goes by it, so the form has to match the methods used.
 */
#include "Runtime/Meshes/PackedBitVector.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    // Appends values of up to 32 bits to a zeroed byte stream.
    struct BitWriter
    {
        std::vector<uint8_t>& bytes;
        uint64_t bit = 0;
        // Only sets bits, so the target bytes must already exist and be zero. A value may straddle
        // bytes.
        void Write(uint32_t value, int width)
        {
            for (int i = 0; i < width; ++i, ++bit)
                if ((value >> i) & 1u)
                    bytes[size_t(bit >> 3)] |= uint8_t(1u << (bit & 7));
        }
    };

    // Reads values of up to 32 bits; past the end of the stream reads zeros.
    struct BitReader
    {
        const std::vector<uint8_t>& bytes;
        uint64_t bit;
        uint32_t Read(int width)
        {
            uint32_t value = 0;
            for (int i = 0; i < width; ++i, ++bit)
            {
                size_t byte = size_t(bit >> 3);
                if (byte < bytes.size() && ((bytes[byte] >> (bit & 7)) & 1u))
                    value |= 1u << i;
            }
            return value;
        }
    };

    // Rounds up to whole bytes: three 3-bit values take 9 bits, so 2 bytes. The product is 64-bit,
    // so a 32-bit count cannot overflow it.
    size_t StreamBytes(uint64_t items, uint32_t width) { return size_t((items * width + 7) / 8); }
    // Shifting a 32-bit one by 32 is undefined, hence the separate case.
    uint32_t MaxValue(int width) { return width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1; }
}

void PackedBitVector::PackFloats(const float* data, int valuesPerItem, size_t stride, uint32_t itemCount, int width, bool widenForRange)
{
    float lo = std::numeric_limits<float>::infinity(), hi = -std::numeric_limits<float>::infinity();
    auto value = [&](uint32_t item, int k) {
        return reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(data) + stride * item)[k];
    };
    for (uint32_t i = 0; i < itemCount; ++i)
        for (int k = 0; k < valuesPerItem; ++k)
        {
            lo = std::min(lo, value(i, k));
            hi = std::max(hi, value(i, k));
        }
    m_NumItems = itemCount * uint32_t(valuesPerItem);
    m_Range = m_NumItems ? hi - lo : 0;
    m_Start = m_NumItems ? lo : 0;
    // Here the requested width is bits per unit of range, which keeps the step size roughly
    // constant: 10 bits become 12 over a range of 4, and 8 over a range of 0.25.
    if (widenForRange && m_Range > 0)
        // A range below 2^-width would leave no bits; one bit at least.
        width = std::max(1, width + int(std::ceil(std::log2(m_Range))));
    width = std::min(width, int(kMaxFloatBits));
    // Equal values need no bits, as m_Start alone restores them.
    if (m_NumItems == 0 || lo == hi)
        width = 0;
    m_BitSize = uint8_t(width);
    m_Data.assign(StreamBytes(m_NumItems, m_BitSize), 0);
    if (width == 0)
        return;
    BitWriter writer{ m_Data };
    float maxValue = float(MaxValue(width));
    float scale = m_Range > 0 ? 1.0f / m_Range : 0.0f;
    for (uint32_t i = 0; i < itemCount; ++i)
        for (int k = 0; k < valuesPerItem; ++k)
        {
            uint32_t q = uint32_t(maxValue * std::clamp((value(i, k) - m_Start) * scale, 0.0f, 1.0f) + 0.5f);
            // At 24 bits, 16777215 + 0.5 rounds to 16777216 in float, one past the largest code.
            // Without the cap its low 24 bits, all zero, would be written and the maximum would
            // decode as the minimum.
            writer.Write(std::min(q, MaxValue(width)), width);
        }
}

void PackedBitVector::UnpackFloats(float* destination, int valuesPerItem, size_t stride, uint32_t firstValue, int64_t itemCount) const
{
    // At width 0 MaxValue is 0, so the division is bypassed; every value then decodes to m_Start.
    double step = m_BitSize ? double(m_Range) / double(MaxValue(m_BitSize)) : double(m_Range);
    // m_NumItems and firstValue count single floats, while itemCount counts groups of
    // valuesPerItem.
    uint64_t items = itemCount < 0 ? m_NumItems / uint32_t(valuesPerItem) : uint64_t(itemCount);
    BitReader reader{ m_Data, uint64_t(firstValue) * m_BitSize };
    uint8_t* out = reinterpret_cast<uint8_t*>(destination);
    for (uint64_t i = 0; i < items; ++i, out += stride)
        for (int k = 0; k < valuesPerItem; ++k)
        {
            double q = m_BitSize ? double(reader.Read(m_BitSize)) : 0.0;
            reinterpret_cast<float*>(out)[k] = float(step * q + double(m_Start));
        }
}

template<class T>
void PackedBitVector::PackIntValues(const T* values, uint32_t count)
{
    uint32_t maxValue = 0;
    for (uint32_t i = 0; i < count; ++i)
        maxValue = std::max<uint32_t>(maxValue, values[i]);
    // The smallest width that holds the largest value: 5 takes 3 bits, 256 takes 9. All zeros take
    // none and leave an empty stream, which unpacks to zeros again.
    int width = 0;
    while (width < 32 && (maxValue >> width) != 0)
        ++width;
    m_NumItems = count;
    m_BitSize = uint8_t(width);
    m_Data.assign(StreamBytes(count, m_BitSize), 0);
    BitWriter writer{ m_Data };
    for (uint32_t i = 0; i < count && width; ++i)
        writer.Write(values[i], width);
}

template<class T>
void PackedBitVector::UnpackIntValues(T* destination) const
{
    BitReader reader{ m_Data, 0 };
    for (uint32_t i = 0; i < m_NumItems; ++i)
        destination[i] = T(reader.Read(m_BitSize));
}

void PackedBitVector::PackInts(const uint32_t* values, uint32_t count) { PackIntValues(values, count); }
void PackedBitVector::PackInts(const uint16_t* values, uint32_t count) { PackIntValues(values, count); }
void PackedBitVector::UnpackInts(uint32_t* destination) const { UnpackIntValues(destination); }
void PackedBitVector::UnpackInts(uint16_t* destination) const { UnpackIntValues(destination); }

namespace
{
    // A 3-bit header plus 9 + 10 + 10 bits fills exactly four bytes per quaternion. The component
    // after the largest, wrapping from 3 to 0, gets the narrower field.
    int QuatComponentWidth(int largest, int j) { return j == (largest + 1) % 4 ? 9 : 10; }
}

// Expects unit quaternions, since the largest component is dropped and rebuilt from the other
// three.
void PackedBitVector::PackQuats(const float (*q)[4], uint32_t count)
{
    m_NumItems = count;
    m_Data.assign(size_t(count) * 4, 0);
    BitWriter writer{ m_Data };
    for (uint32_t n = 0; n < count; ++n)
    {
        const float* v = q[n];
        float ax = std::fabs(v[0]), ay = std::fabs(v[1]), az = std::fabs(v[2]), aw = std::fabs(v[3]);
        int largest = aw > std::max(az, std::max(ax, ay)) ? 3 : az > std::max(ax, ay) ? 2 : ax >= ay ? 0 : 1;
        // The low two bits name the dropped component and bit 2 holds its sign: a negative,
        // largest v[3] writes 7.
        writer.Write(uint32_t(largest + (v[largest] < 0 ? 4 : 0)), 3);
        for (int j = 0; j < 4; ++j)
        {
            if (j == largest)
                continue;
            int width = QuatComponentWidth(largest, j);
            writer.Write(uint32_t(float(MaxValue(width)) * std::clamp((v[j] + 1.0f) * 0.5f, 0.0f, 1.0f)), width);
        }
    }
}

void PackedBitVector::UnpackQuats(float (*out)[4]) const
{
    BitReader reader{ m_Data, 0 };
    for (uint32_t n = 0; n < m_NumItems; ++n)
    {
        uint32_t h = reader.Read(3);
        int largest = int(h % 4);
        double sum = 0;
        for (int j = 0; j < 4; ++j)
        {
            if (j == largest)
                continue;
            int width = QuatComponentWidth(largest, j);
            double c = double(reader.Read(width)) / (double(MaxValue(width)) * 0.5) - 1.0;
            out[n][j] = float(c);
            sum += double(out[n][j]) * out[n][j];
        }
        // If the stored squares sum to more than 1, the clamp gives 0 where the root would give
        // NaN.
        float w = float(std::sqrt(std::max(0.0, 1.0 - sum)));
        out[n][largest] = (h & 4) ? -w : w;
    }
}

bool PackedBitVector::IsConsistent() const
{
    if (m_Form == kQuatForm)
        return m_Data.size() >= size_t(m_NumItems) * 4;
    // The reader shifts within 32 bits, so a wider field must be rejected before anything is
    // unpacked.
    if (m_BitSize > (m_Form == kFloatForm ? kMaxFloatBits : kMaxIntBits))
        return false;
    return m_Data.size() >= StreamBytes(m_NumItems, m_BitSize);
}
