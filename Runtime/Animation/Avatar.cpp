/*
 * Holds avatar data twice: as transferred or handed in, and as the checked constant derived from
 * it. Transfer and SetStoredConstant fill only the stored side, so Awake has to run afterwards
 * before animators get a constant. Each method that replaces or drops the checked constant
 * messages the users first, while the old pointer is still set.
 */
#include "Runtime/Animation/Avatar.h"

#include "Runtime/Animation/Data/BlobTransfer.h"
#include "Runtime/Animation/Evaluation/AvatarConstant.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/Logging/LogAssert.h"

using namespace animation;

Avatar::Avatar(MemLabel label, ObjectCreationMode mode) : NamedObject(label, mode), m_Allocator(label) {}

Avatar::~Avatar() = default;

template<class TransferFunction>
void Avatar::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    TransferBlobRoot(transfer, m_AvatarSize, m_Stored, "m_AvatarSize", "m_Avatar", m_Allocator);
}

VR_DEFINE_OBJECT_TRANSFERS(Avatar)

void Avatar::SetStoredConstant(AvatarConstant* constant, uint32_t blobSize)
{
    m_Users.SendMessage(kOnDidModifyAvatar);
    m_Constant = nullptr;
    m_Stored = constant;
    m_AvatarSize = blobSize;
}

void Avatar::Awake(int awakeMode)
{
    NamedObject::Awake(awakeMode);
    m_Users.SendMessage(kOnDidModifyAvatar);
    m_Constant = nullptr;
    if (m_Stored == nullptr)
        return;
    // The stored index maps are not trusted: they are built again from the
    // skeletons, which the build checks first.
    const AvatarConstant& s = *m_Stored;
    // A human that HumanIsPresent turns down is passed on as null, so the build treats it like an
    // avatar without one.
    HumanConstant* human = HumanIsPresent(s.m_Human.Get()) ? const_cast<HumanConstant*>(s.m_Human.Get()) : nullptr;
    const char* error = nullptr;
    // The build is given the allocator that also holds the stored blob, so one Reset in Clear
    // covers both.
    m_Constant = CreateAvatarConstant(const_cast<Skeleton*>(s.m_AvatarSkeleton.Get()), const_cast<SkeletonPose*>(s.m_AvatarSkeletonPose.Get()),
                                      const_cast<SkeletonPose*>(s.m_DefaultPose.Get()), human, const_cast<Skeleton*>(s.m_RootMotionSkeleton.Get()),
                                      s.m_RootMotionBoneIndex, s.m_RootMotionBoneX, m_Allocator, &error);
    if (m_Constant == nullptr)
        DebugLogMessage(FormatString("Avatar '%s' is damaged and animates nothing: %s", GetName(), error != nullptr ? error : "out of memory").c_str(),
                        0, "", 0, kLogModeError, GetInstanceID());
}

void Avatar::Clear()
{
    // Order matters: users let go first, then the pointers are nulled, and the memory behind them
    // is released last.
    m_Users.SendMessage(kOnDidModifyAvatar);
    m_Users.Clear();
    m_Constant = nullptr;
    m_Stored = nullptr;
    m_AvatarSize = 0;
    m_Allocator.Reset();
}

void Avatar::CleanupBeforeDestroy()
{
    Clear();
    NamedObject::CleanupBeforeDestroy();
}
