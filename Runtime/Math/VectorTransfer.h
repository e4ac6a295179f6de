/*
 * Describes to the serializer how the four float vector types are stored. Each type gets a
 * SerializeTraits specialization from one macro, and its Transfer hands the components to the
 * transfer object one at a time, in x, y, z, w order.
 */
#pragma once

// Stored forms of the float vector records: their components as named floats.
// Callers that store a vector as a math value pass its meta flag themselves.

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector.h"
#include "Runtime/Serialize/SerializeTraits.h"

// Transfer is only declared here. Its definitions below carry no template<> line because they are
// members of an explicit specialization, and they stay in the header so that any transfer type can
// instantiate them.
#define VR_VECTOR_RECORD_TRAITS(Type, name)                                   \
    template<>                                                                \
    struct SerializeTraits<Type>                                              \
    {                                                                         \
        static const char* GetTypeString() { return name; }                   \
        static constexpr bool kIsBasic = false;                               \
        static constexpr bool kIsContainer = false;                           \
        template<class TransferFunction>                                      \
        static void Transfer(Type& data, TransferFunction& transfer);         \
    };

VR_VECTOR_RECORD_TRAITS(Vector2f, "Vector2f")
VR_VECTOR_RECORD_TRAITS(Vector3f, "Vector3f")
VR_VECTOR_RECORD_TRAITS(Vector4f, "Vector4f")
VR_VECTOR_RECORD_TRAITS(Quaternionf, "Quaternionf")
#undef VR_VECTOR_RECORD_TRAITS

template<class TransferFunction>
void SerializeTraits<Vector2f>::Transfer(Vector2f& v, TransferFunction& transfer)
{
    // The record comes in by non-const reference, so the same function serves a transfer that
    // fills the components and one that reads them.
    transfer.Transfer(v.x, "x");
    transfer.Transfer(v.y, "y");
}

template<class TransferFunction>
void SerializeTraits<Vector3f>::Transfer(Vector3f& v, TransferFunction& transfer)
{
    transfer.Transfer(v.x, "x");
    transfer.Transfer(v.y, "y");
    transfer.Transfer(v.z, "z");
}

template<class TransferFunction>
void SerializeTraits<Vector4f>::Transfer(Vector4f& v, TransferFunction& transfer)
{
    transfer.Transfer(v.x, "x");
    transfer.Transfer(v.y, "y");
    transfer.Transfer(v.z, "z");
    transfer.Transfer(v.w, "w");
}

template<class TransferFunction>
void SerializeTraits<Quaternionf>::Transfer(Quaternionf& q, TransferFunction& transfer)
{
    // The four components pass through as they are; nothing here normalises the quaternion.
    transfer.Transfer(q.x, "x");
    transfer.Transfer(q.y, "y");
    transfer.Transfer(q.z, "z");
    transfer.Transfer(q.w, "w");
}
