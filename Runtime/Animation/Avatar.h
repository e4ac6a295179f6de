#pragma once

// The avatar asset: an avatar constant (the skeleton an animator animates, its
// poses and, for a humanoid, the human that maps the muscle space onto it)
// stored as one blob in the asset's own chained allocator. A constant that
// fails the avatar checks when the asset wakes is dropped with one error
// naming the asset; an animator on it then binds nothing. The animators bound
// to it are its users: they let go of its constant ("OnDidModifyAvatar")
// before it changes or goes.

#include "Runtime/Animation/Memory/AnimationAllocator.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/UserList.h"

namespace animation
{
struct AvatarConstant;
}

class Avatar : public NamedObject
{
    VR_DECLARE_OBJECT_CLASS(Avatar, NamedObject)
public:
    Avatar(MemLabel label, ObjectCreationMode mode);
    ~Avatar() override;
    VR_DECLARE_OBJECT_TRANSFERS()

    // Checks the stored constant and builds its index maps.
    void Awake(int awakeMode) override;
    void CleanupBeforeDestroy() override;

    // The checked constant, or null while there is none (not awake, or damaged).
    const animation::AvatarConstant* GetAvatarConstant() const { return m_Constant; }
    UserList& GetUserList() { return m_Users; }

    // For writers of avatars: the constant to store, made in GetBlobAllocator,
    // and its size as a blob.
    roduziz::memory::ChainedAllocator& GetBlobAllocator() { return m_Allocator; }
    void SetStoredConstant(animation::AvatarConstant* constant, uint32_t blobSize);

private:
    void Clear();

    UserList m_Users{ this };
    roduziz::memory::ChainedAllocator m_Allocator;
    uint32_t m_AvatarSize = 0;
    animation::AvatarConstant* m_Stored = nullptr;   // as read or given
    animation::AvatarConstant* m_Constant = nullptr; // checked, with its maps
};
