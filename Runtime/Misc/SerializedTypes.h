/*
 * Describes how a few basic values are stored, so that settings classes can transfer them like
 * their own fields. The GUID and hash types get their layout from outside, through SerializeTraits
 * specializations, while the reference and vector structs carry their own Transfer. In both cases
 * the field names and their order form the stored format.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include "Runtime/Hashing/Hash128.h"
#include "Runtime/Serialize/PersistentReference.h"
#include "Runtime/Serialize/SerializeTraits.h"

// Stored forms of the foundation's 128-bit values: a GUID as four words, a
// hash as its sixteen bytes in memory order.
template<>
struct SerializeTraits<VororGUID>
{
    static const char* GetTypeString() { return "GUID"; }
    // Neither basic nor a container: the value is stored as a structure with named fields.
    static constexpr bool kIsBasic = false;
    static constexpr bool kIsContainer = false;
    template<class TransferFunction>
    static void Transfer(VororGUID& guid, TransferFunction& transfer)
    {
        transfer.Transfer(guid.data[0], "data[0]");
        transfer.Transfer(guid.data[1], "data[1]");
        transfer.Transfer(guid.data[2], "data[2]");
        transfer.Transfer(guid.data[3], "data[3]");
    }
};

template<>
struct SerializeTraits<Hash128>
{
    static const char* GetTypeString() { return "Hash128"; }
    static constexpr bool kIsBasic = false;
    static constexpr bool kIsContainer = false;
    template<class TransferFunction>
    static void Transfer(Hash128& hash, TransferFunction& transfer)
    {
        static const char* const kNames[16] = { "bytes[0]", "bytes[1]", "bytes[2]", "bytes[3]", "bytes[4]", "bytes[5]", "bytes[6]",
            "bytes[7]", "bytes[8]", "bytes[9]", "bytes[10]", "bytes[11]", "bytes[12]", "bytes[13]", "bytes[14]", "bytes[15]" };
        // The copy is filled before the loop, so a byte that the transfer does not touch keeps its
        // old value when the buffer is copied back. On a write the same sixteen bytes return
        // unchanged.
        uint8_t bytes[16];
        std::memcpy(bytes, hash.u64, 16);
        for (int i = 0; i < 16; ++i)
            transfer.Transfer(bytes[i], kNames[i]);
        std::memcpy(hash.u64, bytes, 16);
    }
};

// A reference to an asset of any class, stored as "PPtr<Object>".
struct ObjectReference
{
    // Valid only in memory; TransferInstanceIDReference handles its stored form.
    int32_t instanceID = 0;
    static const char* GetTypeString() { return "PPtr<Object>"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { TransferInstanceIDReference(instanceID, transfer); }
};

struct Vector2fSetting
{
    float x = 0, y = 0;
    static const char* GetTypeString() { return "Vector2f"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
    }
};
