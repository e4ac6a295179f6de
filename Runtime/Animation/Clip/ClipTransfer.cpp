/*
 * Moves a clip between memory and a serialized stream, upgrades data stored by older versions, and
 * refuses a muscle constant that fails validation. One templated function serves reading, writing
 * and the other transfer kinds, so the order of its calls is the order of the fields in the
 * stream. Rotation curves take one of two routes, chosen by the compression flag read just before
 * them. Upgrades run only after the fields they patch have been read, and the damage check runs
 * last because it compares the muscle constant with the bindings.
 */
#include "Runtime/Animation/Clip/AnimationClip.h"

#include "Runtime/Animation/AnimationStandIns.h"
#include "Runtime/Animation/Clip/ClipMuscleConstant.h"
#include "Runtime/Animation/Clip/ClipValidation.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/VectorTransfer.h"
#include "Runtime/Meshes/CompressedMesh.h"
#include "Runtime/Meshes/MeshTransferTraits.h"

namespace
{
// Stored names of the root motion curves before version 5.
const char* const kOldRootMotionNames[7][2] = { { "MotionT.x", "RootT.x" }, { "MotionT.y", "RootT.y" }, { "MotionT.z", "RootT.z" },
    { "MotionQ.x", "RootQ.x" }, { "MotionQ.y", "RootQ.y" }, { "MotionQ.z", "RootQ.z" }, { "MotionQ.w", "RootQ.w" } };

// Reads the compressed list when the stored data has it; false when absent.
template<class TransferFunction>
bool TransferCompressedCurves(TransferFunction& transfer, std::vector<CompressedAnimationCurve>& curves)
{
    // Only this reader can find that the field is absent. The other transfers handle the list as a
    // plain field and report true.
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReader>)
    {
        ConversionFunction converter = nullptr;
        const int found = transfer.BeginTransfer("m_CompressedRotationCurves", "vector", &converter, false);
        if (found == TypeTreeReader::kNotFound)
            return false;
        // A result that is neither absent nor positive leaves the list empty, yet the field is
        // still closed by EndTransfer before false is returned.
        if (found > 0)
            SerializeTraits<std::vector<CompressedAnimationCurve>>::Transfer(curves, transfer);
        transfer.EndTransfer();
        return found > 0;
    }
    else
    {
        transfer.Transfer(curves, "m_CompressedRotationCurves", kHideInEditorMask);
        return true;
    }
}
} // namespace

template<class TransferFunction>
void AnimationClip::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.SetVersion(6);
    transfer.Transfer(m_Legacy, "m_Legacy");
    transfer.Transfer(m_Compressed, "m_Compressed", 0x10);
    transfer.Transfer(m_UseHighQualityCurve, "m_UseHighQualityCurve", 0x10);
    transfer.Align();

    // In memory the rotation curves are always decoded; the compressed form
    // exists only in the stream.
    if (m_Compressed)
    {
        // The plain field keeps its place in the stream but carries an empty list when writing.
        // When reading, its content is discarded and m_RotationCurves is filled by the decoder
        // instead.
        std::vector<QuaternionCurve> unused;
        transfer.Transfer(unused, "m_RotationCurves", kHideInEditorMask);
        if ((transfer.GetFlags() & kOmitCompressedRotationCurves) == 0)
        {
            std::vector<CompressedAnimationCurve> compressed;
            // Transfers that do not write pass an empty list, so the encoder runs only when its
            // result is stored.
            if constexpr (TransferFunction::IsWriting())
                EncodeRotationCurves(compressed);
            // Decoding needs both a stored list and an intact read; otherwise m_RotationCurves
            // keeps what it held.
            const bool stored = TransferCompressedCurves(transfer, compressed);
            if constexpr (TransferFunction::IsReading())
                if (stored && !transfer.HasFailed())
                    DecodeRotationCurves(compressed);
        }
    }
    else
    {
        transfer.Transfer(m_RotationCurves, "m_RotationCurves", kHideInEditorMask);
        // The compressed field is transferred here too, as an empty list, so that the fields after
        // it are found at the expected place.
        std::vector<CompressedAnimationCurve> unused;
        TransferCompressedCurves(transfer, unused);
    }

    transfer.Transfer(m_EulerCurves, "m_EulerCurves", kHideInEditorMask);
    transfer.Transfer(m_PositionCurves, "m_PositionCurves", kHideInEditorMask);
    transfer.Transfer(m_ScaleCurves, "m_ScaleCurves", kHideInEditorMask);
    transfer.Transfer(m_FloatCurves, "m_FloatCurves", kHideInEditorMask);
    transfer.Transfer(m_PPtrCurves, "m_PPtrCurves", kHideInEditorMask);
    transfer.Transfer(m_SampleRate, "m_SampleRate");
    transfer.Transfer(m_WrapMode, "m_WrapMode");
    transfer.Transfer(m_Bounds, "m_Bounds");

    if constexpr (std::is_same_v<TransferFunction, TypeTreeReader>)
    {
        // Needs m_FloatCurves to be loaded already. An Animator curve stored as "MotionQ.w"
        // becomes "RootQ.w", while a curve of the same name on another class is left alone.
        if (transfer.IsVersionAtMost(4) && !HasHumanoidCurves())
        {
            const TypeRecord* animator = TypeOf<Animator>();
            for (FloatCurve& element : m_FloatCurves)
                if (element.classID.type == animator)
                    for (const auto& names : kOldRootMotionNames)
                        if (element.attribute == names[0])
                        {
                            element.attribute = names[1];
                            break;
                        }
        }
        if (transfer.IsVersionAtMost(5))
        {
            // For these versions the stored type overrides the m_Legacy value read above: 1 sets
            // the flag, any other number such as 2 clears it.
            int32_t animationType = 1;
            transfer.Transfer(animationType, "m_AnimationType");
            m_Legacy = animationType == 1;
        }
    }

    animation::TransferBlobRoot(transfer, m_MuscleClipSize, m_MuscleClip, "m_MuscleClipSize", "m_MuscleClip", m_ClipAllocator);
    transfer.Transfer(m_ClipBindingConstant, "m_ClipBindingConstant");
    transfer.Transfer(m_Events, "m_Events", kHideInEditorMask);
    // Runs after both the constant and its bindings are in place, and not after a failed read,
    // whose content may be partial.
    if constexpr (TransferFunction::IsReading())
        if (!transfer.HasFailed())
            DropDamagedMuscleClip();
}

// Sampling trusts the constant's indices and sizes: a constant that breaks
// them is dropped whole, so the clip plays nothing rather than reading
// outside its data.
void AnimationClip::DropDamagedMuscleClip()
{
    // A null reason means the constant passed. The reasons are string literals, so the text does
    // not depend on the data cleared below.
    if (const char* reason = animation::CheckClipConstant(*this))
    {
        DebugLogMessage(FormatString("AnimationClip '%s' is damaged and plays nothing: %s", GetName(), reason).c_str(), 0, "", 0,
            kLogModeError, GetInstanceID());
        ClearMuscleClip();
    }
}

VR_DEFINE_OBJECT_TRANSFERS(AnimationClip)
