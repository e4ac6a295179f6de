#pragma once
// Hand-made serialized files of any format version, for the reader's tests.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Serialize/TypeTree.h"

class ByteBuilder
{
public:
    explicit ByteBuilder(bool bigEndian = false) : m_Big(bigEndian) {}
    template<class T>
    void Put(T value)
    {
        uint8_t raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof(T));
        for (size_t i = 0; i < sizeof(T); ++i)
            bytes.push_back(m_Big ? raw[sizeof(T) - 1 - i] : raw[i]);
    }
    void Text(const std::string& text)
    {
        bytes.insert(bytes.end(), text.begin(), text.end());
        bytes.push_back(0);
    }
    void Raw(const std::vector<uint8_t>& raw) { bytes.insert(bytes.end(), raw.begin(), raw.end()); }
    void Align()
    {
        while (bytes.size() % 4)
            bytes.push_back(0);
    }
    // The recursive form of older files, node by node.
    void LegacyTree(const TypeTreeIterator& node, int version)
    {
        Text(node.Type());
        Text(node.Name());
        const TypeTreeField& f = node.GetNode();
        Put<int32_t>(f.byteSize);
        if (version != 3)
        {
            if (version == 2)
                Put<int32_t>(0);
            Put<int32_t>(f.index);
        }
        Put<int32_t>(f.typeFlags);
        Put<int32_t>(f.version);
        if (version != 3)
            Put<uint32_t>(f.metaFlag);
        int32_t children = 0;
        for (TypeTreeIterator c = node.FirstChild(); !c.IsNull(); c = c.Next())
            ++children;
        Put<int32_t>(children);
        for (TypeTreeIterator c = node.FirstChild(); !c.IsNull(); c = c.Next())
            LegacyTree(c, version);
    }

    std::vector<uint8_t> bytes;

private:
    bool m_Big;
};

inline void PutBigEndian(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    out[at] = uint8_t(v >> 24);
    out[at + 1] = uint8_t(v >> 16);
    out[at + 2] = uint8_t(v >> 8);
    out[at + 3] = uint8_t(v);
}
