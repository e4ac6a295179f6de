/*
 * Teaches the transfer classes to read and write a ChannelInfo as a record of four named fields.
 */
#pragma once

// Serialization of the vertex records; include only where transfers run.

#include <type_traits>
#include "Runtime/Meshes/VertexData.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Runtime/Serialize/TypeTreeReader.h"

template<>
struct SerializeTraits<ChannelInfo>
{
    static const char* GetTypeString() { return "ChannelInfo"; }
    static constexpr bool kIsBasic = false;
    static constexpr bool kIsContainer = false;
    template<class TransferFunction>
    static void Transfer(ChannelInfo& c, TransferFunction& transfer)
    {
        // The order and names of these fields are the stored form; changing either breaks data
        // already written, since readers that go by position would misplace the values.
        transfer.Transfer(c.stream, "stream");
        transfer.Transfer(c.offset, "offset");
        transfer.Transfer(c.format, "format");
        transfer.Transfer(c.dimension, "dimension");
    }
};
