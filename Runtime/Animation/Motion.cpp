/*
 * Implements the controller base's teardown, its links to clips and its serialization entry
 * points. The transfer variants share one Transfer template, which handles just the named-object
 * data.
 */
#include "Runtime/Animation/Motion.h"

#include "Runtime/Animation/Clip/AnimationClip.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"

void RuntimeAnimatorController::CleanupBeforeDestroy()
{
    NotifyUsers(kOnDidModifyAnimatorController);
    m_ClipLinks.Clear();
    m_Users.Clear();
}

void RuntimeAnimatorController::RebuildClipLinks()
{
    // The base class returns an empty list, so for it a rebuild only drops the old links. Clips
    // that do not resolve are skipped.
    dynamic_array<PPtr<AnimationClip>> clips = GetAnimationClips();
    m_ClipLinks.Clear();
    m_ClipLinks.Reserve(clips.size());
    for (const PPtr<AnimationClip>& clip : clips)
        if (AnimationClip* live = clip.Resolve())
            live->GetUserList().AddUser(m_ClipLinks);
}

// Only the name: the root keeps the type name the stored data of every
// controller class shares.
template<class TransferFunction>
void RuntimeAnimatorController::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
}

void RuntimeAnimatorController::TransferWrite(BinaryStreamWriter& t) { Transfer(t); }
void RuntimeAnimatorController::TransferRead(BinaryStreamReader& t) { Transfer(t); }
void RuntimeAnimatorController::TransferRemap(ReferenceRemapTransfer& t) { Transfer(t); }
void RuntimeAnimatorController::TransferReadSwapped(SwappedBinaryStreamReader& t) { Transfer(t); }
void RuntimeAnimatorController::TransferTypeTree(TypeTreeGenerator& t)
{
    t.BeginTransfer("Base", "[UNREGISTERED]", this, 0);
    Transfer(t);
    t.EndTransfer();
}
void RuntimeAnimatorController::TransferCheckedRead(TypeTreeReader& t)
{
    ConversionFunction converter = nullptr;
    const int found = t.BeginTransfer("Base", "[UNREGISTERED]", &converter, false);
    if (found == TypeTreeReader::kNotFound)
        return;
    // A positive result reads the fields directly; otherwise a converter, if one was given, reads
    // the object. Both paths reach EndTransfer, which the not-found return skips.
    if (found > 0)
        Transfer(t);
    else if (converter)
        converter(this, t);
    t.EndTransfer();
}
