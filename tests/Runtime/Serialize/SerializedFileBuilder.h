/*
 * Assembles the bytes of a serialized file by hand, without the real writer. OlderFormatFile
 * collects object data and metadata in two ByteBuilders, then joins them behind a header whose
 * sizes and offset are filled in last, once the lengths are known. The header's 32-bit numbers are
 * big-endian in each version, while the numbers in the data and metadata follow the bigEndian
 * argument.
 */
#pragma once
// Hand-made serialized files of any format version, for the reader's tests.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Serialize/TypeTree.h"

class ByteBuilder
{
public:
    explicit ByteBuilder(bool bigEndian = false) : m_Big(bigEndian) {}
    // Copies the value's memory and reverses it for big-endian output, which presumes a
    // little-endian host. Put<int32_t>(1) appends 01 00 00 00, or 00 00 00 01 when m_Big is set. T
    // fixes the stored width, so callers spell it out.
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
        // A node's own fields come first, then its child count, then each child in the same form.
        // version is the file format's, f.version the node's own. Format 3 leaves out the index
        // and the meta flag; format 2 adds an int32 before the index.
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

// Overwrites four existing bytes, so out must already hold at least at + 4. 0x01020304 is stored
// as 01 02 03 04.
inline void PutBigEndian(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    out[at] = uint8_t(v >> 24);
    out[at + 1] = uint8_t(v >> 16);
    out[at + 2] = uint8_t(v >> 8);
    out[at + 3] = uint8_t(v);
}

// A file of an older format version (5 to 16) holding Holder-like objects:
// one type of class `classID` with the given tree, one object per value (an
// int32 each) at local IDs 1, 2, ..., an external, and, from version 11, a
// script reference. Before version 9 the metadata sits at the end.
inline std::vector<uint8_t> OlderFormatFile(int version, bool bigEndian, const TypeTree& tree, int32_t classID,
    const std::vector<int32_t>& values)
{
    ByteBuilder data(bigEndian);
    for (int32_t v : values)
    {
        data.Put<int32_t>(v);
        data.Put<int32_t>(0); // padding to 8
    }
    ByteBuilder meta(bigEndian);
    if (version < 9)
        meta.bytes.push_back(bigEndian ? 1 : 0);
    // Alignment counts from after the byte-order byte that leads the metadata before version 9.
    // The lambda is called from version 14 on, where metaStart is 0 and the 20-byte header keeps
    // the alignment valid for the whole file too.
    size_t metaStart = meta.bytes.size();
    auto align = [&] {
        while ((meta.bytes.size() - metaStart) % 4)
            meta.bytes.push_back(0);
    };
    if (version >= 7)
        meta.Text("5.6.3p4");
    if (version >= 8)
        meta.Put<int32_t>(9);
    if (version >= 13)
        meta.Put<uint8_t>(1);
    meta.Put<int32_t>(1);
    meta.Put<int32_t>(classID);
    if (version >= 16)
        meta.Put<uint8_t>(0);
    if (version >= 13)
    {
        // Class 114 and negative class IDs carry 16 extra bytes ahead of the 16 that the type has
        // from version 13 on.
        if (classID == 114 || classID < 0)
            for (int i = 0; i < 4; ++i)
                meta.Put<uint32_t>(0);
        for (int i = 0; i < 4; ++i)
            meta.Put<uint32_t>(0);
    }
    // Version 11 uses the recursive form again, although version 10 has the blob.
    if (version == 10 || version >= 12)
    {
        dynamic_array<uint8_t> blob;
        WriteTypeTreeBlob(tree, blob, bigEndian);
        meta.Raw(std::vector<uint8_t>(blob.begin(), blob.end()));
    }
    else
        meta.LegacyTree(tree.Root(), version);
    if (version >= 7 && version <= 13)
        meta.Put<int32_t>(0);
    meta.Put<int32_t>(static_cast<int32_t>(values.size()));
    for (size_t i = 0; i < values.size(); ++i)
    {
        if (version < 14)
            meta.Put<int32_t>(static_cast<int32_t>(i + 1));
        else
        {
            // Entries can end off a 4-byte boundary: one of version 15 takes 8 + 12 + 2 + 2 + 1 =
            // 25 bytes, so 3 bytes of padding precede the next ID.
            align();
            meta.Put<int64_t>(static_cast<int64_t>(i + 1));
        }
        // Before version 9 the data offset is 0 and the data follows the 16-byte header.
        meta.Put<uint32_t>(static_cast<uint32_t>((version < 9 ? 16 : 0) + 8 * i));
        // The size leaves out the padding: objects lie 8 bytes apart but count 4. In version 8 the
        // third value is at 16 + 8 * 2 = 32.
        meta.Put<uint32_t>(4);
        // In version 16 this is an index into the type list, 0 for the single type; before that it
        // is the class ID itself.
        meta.Put<uint32_t>(version >= 16 ? 0u : static_cast<uint32_t>(classID));
        if (version <= 15)
            meta.Put<int16_t>(static_cast<int16_t>(classID));
        if (version <= 10)
            meta.Put<int16_t>(0);
        if (version >= 11 && version <= 16)
            meta.Put<int16_t>(version >= 11 ? 0 : -1);
        if (version >= 15 && version <= 16)
            meta.Put<uint8_t>(0);
    }
    if (version >= 11)
    {
        meta.Put<int32_t>(1);
        meta.Put<int32_t>(1);
        if (version < 14)
            meta.Put<int32_t>(11500);
        else
        {
            align();
            meta.Put<int64_t>(11500);
        }
    }
    meta.Put<int32_t>(1);
    if (version >= 6)
        meta.Text("");
    if (version >= 5)
    {
        for (uint32_t w : {1u, 2u, 3u, 4u})
            meta.Put<uint32_t>(w);
        meta.Put<int32_t>(0);
    }
    meta.Text("sharedassets0.assets");
    if (version >= 5)
        meta.Text("");

    std::vector<uint8_t> file;
    if (version < 9)
    {
        file.assign(16, 0);
        file.insert(file.end(), data.bytes.begin(), data.bytes.end());
        file.insert(file.end(), meta.bytes.begin(), meta.bytes.end());
        // This size includes the leading byte-order byte, so the metadata starts at the file size
        // minus this number.
        PutBigEndian(file, 0, static_cast<uint32_t>(meta.bytes.size()));
        PutBigEndian(file, 4, static_cast<uint32_t>(file.size()));
        PutBigEndian(file, 8, static_cast<uint32_t>(version));
        PutBigEndian(file, 12, 0);
        return file;
    }
    file.assign(20, 0);
    file.insert(file.end(), meta.bytes.begin(), meta.bytes.end());
    // The data starts on a multiple of 16, so dataOffset is taken after this padding and before
    // the data is added: 100 bytes of metadata end at 120, and the data then starts at 128.
    while (file.size() % 16)
        file.push_back(0);
    uint32_t dataOffset = static_cast<uint32_t>(file.size());
    file.insert(file.end(), data.bytes.begin(), data.bytes.end());
    PutBigEndian(file, 0, static_cast<uint32_t>(meta.bytes.size()));
    PutBigEndian(file, 4, static_cast<uint32_t>(file.size()));
    PutBigEndian(file, 8, static_cast<uint32_t>(version));
    PutBigEndian(file, 12, dataOffset);
    file[16] = bigEndian ? 1 : 0;
    return file;
}
