#pragma once

#include <cstdint>
#include "Runtime/BaseClasses/ObjectTransfer.h"

// A reference field held as a bare instance ID and stored under its
// "PPtr<Class>" type name, for classes whose headers the holder need not see.
template<const char* TypeName>
struct StoredReference
{
    int32_t& instanceID;
    static const char* GetTypeString() { return TypeName; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { TransferInstanceIDReference(instanceID, transfer); }
};

template<const char* TypeName, class TransferFunction>
void TransferStoredReference(int32_t& instanceID, const char* name, TransferFunction& transfer)
{
    StoredReference<TypeName> reference{ instanceID };
    transfer.Transfer(reference, name);
}

inline constexpr char kPPtrTexture[] = "PPtr<Texture>";
inline constexpr char kPPtrTexture2D[] = "PPtr<Texture2D>";
inline constexpr char kPPtrCubemap[] = "PPtr<Cubemap>";
inline constexpr char kPPtrMaterial[] = "PPtr<Material>";
inline constexpr char kPPtrLight[] = "PPtr<Light>";
inline constexpr char kPPtrFlare[] = "PPtr<Flare>";
