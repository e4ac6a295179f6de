#pragma once

// The base of every particle module: its `enabled` flag and a virtual
// destructor. Modules are plain parameter records living by value in the
// system's module set; what they do are operations the system calls in order.

#include <cstdint>
#include "Runtime/Serialize/PersistentReference.h"

class ParticleSystemModule
{
public:
    virtual ~ParticleSystemModule() = default;

    // `enabled` as one byte, then the stream aligned to 4 before the module's own fields.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(enabled, "enabled");
        transfer.Align();
    }

    bool enabled = false;
};

// An object reference a module keeps as an instance ID (0 for none), stored
// under the referenced class's "PPtr<…>" type name.
template<class Tag>
struct ModuleReference
{
    int32_t instanceID = 0;

    static const char* GetTypeString() { return Tag::kReferenceTypeString; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { TransferInstanceIDReference(instanceID, transfer); }
};

struct MeshReferenceTag { static constexpr const char* kReferenceTypeString = "PPtr<Mesh>"; };
struct MeshRendererReferenceTag { static constexpr const char* kReferenceTypeString = "PPtr<MeshRenderer>"; };
struct SkinnedMeshRendererReferenceTag { static constexpr const char* kReferenceTypeString = "PPtr<SkinnedMeshRenderer>"; };
struct ComponentReferenceTag { static constexpr const char* kReferenceTypeString = "PPtr<Component>"; };
struct ParticleSystemReferenceTag { static constexpr const char* kReferenceTypeString = "PPtr<ParticleSystem>"; };
