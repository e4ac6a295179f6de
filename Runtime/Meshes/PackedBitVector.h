#pragma once

// Values packed into a bit stream at a fixed width: value i occupies bits
// [i × width, (i + 1) × width), least significant bit first.

#include <cstddef>
#include <cstdint>
#include <vector>

class PackedBitVector
{
public:
    // The stored forms: floats over a range, unsigned integers, quaternions.
    enum Form
    {
        kFloatForm,
        kIntForm,
        kQuatForm,
    };
    enum : uint32_t
    {
        kMaxFloatBits = 24,
        kMaxIntBits = 32,
    };

    explicit PackedBitVector(Form form = kFloatForm) : m_Form(form) {}

    // `valuesPerItem` floats per item, items `stride` bytes apart.
    void PackFloats(const float* data, int valuesPerItem, size_t stride, uint32_t itemCount, int width, bool widenForRange);
    // Item count -1: every item.
    void UnpackFloats(float* destination, int valuesPerItem, size_t stride, uint32_t firstValue, int64_t itemCount) const;
    void PackInts(const uint32_t* values, uint32_t count);
    void PackInts(const uint16_t* values, uint32_t count);
    void UnpackInts(uint32_t* destination) const;
    void UnpackInts(uint16_t* destination) const;
    void PackQuats(const float (*quaternions)[4], uint32_t count);
    void UnpackQuats(float (*destination)[4]) const;

    // The width is within its form's limit and the stream holds every value.
    bool IsConsistent() const;

    uint32_t m_NumItems = 0;
    float m_Range = 0;
    float m_Start = 0;
    uint8_t m_BitSize = 0;
    std::vector<uint8_t> m_Data;
    Form m_Form;

    static const char* GetTypeString() { return "PackedBitVector"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    template<class T>
    void PackIntValues(const T* values, uint32_t count);
    template<class T>
    void UnpackIntValues(T* destination) const;
};
