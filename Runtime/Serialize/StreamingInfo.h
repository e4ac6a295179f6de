#pragma once

#include <cstdint>
#include "Runtime/Core/String.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TypeTreeReader.h"

// Where bulk data of an object lies in a companion file.
struct StreamingInfo
{
    uint32_t offset = 0;
    uint32_t size = 0;
    core::string path;

    static const char* GetTypeString() { return "StreamingInfo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(offset, "offset");
        transfer.Transfer(size, "size");
        transfer.Transfer(path, "path");
    }
    bool operator==(const StreamingInfo& o) const { return offset == o.offset && size == o.size && path == o.path; }
};

// Stored under any type name, it is still read field by field.
template<>
struct AcceptsAnyStoredType<StreamingInfo>
{
    static constexpr bool value = true;
};

// A byte range of another file that a media asset plays from.
struct StreamedResource
{
    core::string m_Source;
    uint64_t m_Offset = 0;
    uint64_t m_Size = 0;

    static const char* GetTypeString() { return "StreamedResource"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Source, "m_Source", kHideInEditorMask);
        transfer.Align();
        transfer.Transfer(m_Offset, "m_Offset", kHideInEditorMask);
        transfer.Transfer(m_Size, "m_Size", kHideInEditorMask);
    }
    bool operator==(const StreamedResource& o) const { return m_Source == o.m_Source && m_Offset == o.m_Offset && m_Size == o.m_Size; }
};
