/*
 * Picks the matching pair of header and payload calls at compile time, so only the branch for the
 * given transfer type is instantiated. The header always comes first, because it settles the count
 * that the payload uses.
 */
#pragma once

#include <type_traits>
#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Runtime/Serialize/TypeTreeReader.h"

// A block of bytes without element type ("TypelessData"): a 32-bit count,
// the bytes, then alignment; one call for every transfer kind.
template<class TransferFunction>
void TransferTypelessBytes(TransferFunction& transfer, const char* name, dynamic_array<uint8_t>& bytes, uint32_t metaFlags = 0)
{
    // The two exact types are tested first: TypeTreeReader also reports IsReading, but its header
    // call needs the field name.
    if constexpr (std::is_same_v<TransferFunction, TypeTreeGenerator>)
    {
        // This call adds all the nodes; the one after it adds none.
        transfer.TransferTypelessData(name, metaFlags);
        transfer.TransferTypelessDataPayload();
    }
    else if constexpr (std::is_same_v<TransferFunction, TypeTreeReader>)
    {
        uint32_t count = 0;
        transfer.TransferTypelessDataHeader(count, name);
        // An absent field gives a count of 0, which empties the array instead of keeping old
        // bytes.
        bytes.resize_uninitialized(count);
        transfer.TransferTypelessDataPayload(count, bytes.data());
    }
    else if constexpr (TransferFunction::IsRemapPPtrTransfer())
    {
    }
    else if constexpr (TransferFunction::IsReading())
    {
        uint32_t count = 0;
        transfer.TransferTypelessDataHeader(count);
        bytes.resize_uninitialized(count);
        transfer.TransferTypelessDataPayload(count, bytes.data());
    }
    else
    {
        transfer.TransferTypelessDataHeader(static_cast<uint32_t>(bytes.size()));
        transfer.TransferTypelessDataPayload(static_cast<uint32_t>(bytes.size()), bytes.data());
    }
}
