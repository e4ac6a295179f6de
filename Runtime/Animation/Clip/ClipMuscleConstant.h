/*
 * Lays out the data an animator samples from a clip and gives each record one templated Transfer
 * that serves every kind of transfer: describing the type, laying out the blob, remapping
 * references, reading and writing. ClipMuscleConstant is the root; it holds the poses and options
 * directly and reaches the Clip and the per-value arrays through offset pointers, each array
 * paired with its count. The order of calls inside a Transfer is the stored order, so members
 * cannot be reordered there without changing the format. Fixed arrays go through StaticVector,
 * which tolerates a stored count different from its capacity, and the root's Transfer converts
 * data of older versions after reading it.
 */
#pragma once

// The clip muscle constant: a clip's sampled curves (streamed, dense and
// constant sets), its root and foot transforms, speeds, per-value start and
// stop values, the table that finds the built-in values and its loop options.
// One blob in the clip's own chained allocator (see BlobTransfer.h).

#include <algorithm>
#include <cstring>

#include "Runtime/Animation/Data/ValueRecords.h"
#include "Runtime/Animation/SkeletonPose.h"

// Stores a transform as translation, rotation and scale: 3 + 4 + 3 floats, 40 bytes. The vectors
// pass through three-component temporaries, so a write leaves the transform itself untouched.
template<>
struct SerializeTraits<animation::xform>
{
    static const char* GetTypeString() { return "xform"; }
    static constexpr bool kIsBasic = false;
    static constexpr bool kIsContainer = false;
    template<class TransferFunction>
    static void Transfer(animation::xform& x, TransferFunction& transfer)
    {
        using animation::kMathVectorMetaFlag;
        // The translation and scale lanes store three components.
        animation::float3 t{ x.t.x, x.t.y, x.t.z, x.t.w };
        animation::float3 s{ x.s.x, x.s.y, x.s.z, x.s.w };
        transfer.Transfer(t, "t", kMathVectorMetaFlag);
        transfer.Transfer(x.q, "q", kMathVectorMetaFlag);
        transfer.Transfer(s, "s", kMathVectorMetaFlag);
        if constexpr (TransferFunction::IsReading())
        {
            // The fourth lanes are not stored, so reading sets them to the values IdentityXform
            // uses: 0 for translation and 1 for scale.
            x.t = animation::float4{ t.x, t.y, t.z, 0 };
            x.s = animation::float4{ s.x, s.y, s.z, 1 };
        }
    }
};

namespace animation
{
// A fixed-capacity array held inside its record: stored as its capacity as
// count and every element; reading takes at most the capacity from the front,
// skips a stored surplus and leaves elements past a shorter stored count alone.
template<class T, uint32_t N>
struct StaticVector
{
    // Has no initializer of its own: owners either brace-initialize the vector to zero or, like
    // m_IndexArray, fill it in a constructor.
    T data[N];

    static constexpr uint32_t kCapacity = N;
    // Does no range check; the index must be below N.
    T& operator[](size_t i) { return data[i]; }
    const T& operator[](size_t i) const { return data[i]; }
    static const char* GetTypeString() { return "staticvector"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The fewest bytes one stored element takes.
template<class T>
constexpr size_t StaticElementStoredSize()
{
    // Has to come before the basic case: a float3 carries a fourth lane in memory but stores three
    // floats, so sizeof would give too many bytes. Record types must supply their own kStoredSize.
    if constexpr (std::is_same_v<T, float3>)
        return 12;
    else if constexpr (SerializeTraits<T>::kIsBasic)
        return sizeof(T);
    else
        return T::kStoredSize;
}

// The neutral transform: no translation, the unit quaternion and a scale of one. Zero-filling
// would instead give a zero scale and an invalid rotation.
inline xform IdentityXform()
{
    return xform{ float4{ 0, 0, 0, 0 }, float4{ 0, 0, 0, 1 }, float4{ 1, 1, 1, 1 } };
}

struct HumanGoal
{
    xform m_X = IdentityXform();
    float m_WeightT = 0;
    float m_WeightR = 0;
    float3 m_HintT{ 0, 0, 0, 0 };
    float m_HintWeightT = 0;

    // The transform's 40 bytes, two weights of 4, the hint's 12 and its weight of 4 make 64. It
    // must follow any change to Transfer, because StaticVector uses it to check stored counts and
    // to skip surplus elements.
    static constexpr size_t kStoredSize = 64;
    static const char* GetTypeString() { return "HumanGoal"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_X, "m_X");
        transfer.Transfer(m_WeightT, "m_WeightT");
        transfer.Transfer(m_WeightR, "m_WeightR");
        transfer.Transfer(m_HintT, "m_HintT", kMathVectorMetaFlag);
        transfer.Transfer(m_HintWeightT, "m_HintWeightT");
    }
};

// Default state is an identity grab transform with every other value zero. It is held directly and
// not in a StaticVector, so it needs no kStoredSize.
struct HandPose
{
    xform m_GrabX = IdentityXform();
    StaticVector<float, 20> m_DoFArray{};
    float m_Override = 0;
    float m_CloseOpen = 0;
    float m_InOut = 0;
    float m_Grab = 0;

    static const char* GetTypeString() { return "HandPose"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_GrabX, "m_GrabX");
        transfer.Transfer(m_DoFArray, "m_DoFArray");
        transfer.Transfer(m_Override, "m_Override");
        transfer.Transfer(m_CloseOpen, "m_CloseOpen");
        transfer.Transfer(m_InOut, "m_InOut");
        transfer.Transfer(m_Grab, "m_Grab");
    }
};

// Combines the body's root, look-at, goals, hands and degrees of freedom in fixed arrays, so it
// needs no offset pointers and its size in memory never varies.
struct HumanPose
{
    xform m_RootX = IdentityXform();
    float3 m_LookAtPosition{ 0, 0, 0, 0 };
    float4 m_LookAtWeight{ 0, 0, 0, 0 };
    // Value-initialization still runs HumanGoal's member initializers, so each goal starts with an
    // identity transform and zero weights.
    StaticVector<HumanGoal, 4> m_GoalArray{};
    HandPose m_LeftHandPose;
    HandPose m_RightHandPose;
    StaticVector<float, 55> m_DoFArray{};
    StaticVector<float3, 8> m_TDoFArray{};

    static const char* GetTypeString() { return "HumanPose"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_RootX, "m_RootX");
        transfer.Transfer(m_LookAtPosition, "m_LookAtPosition", kMathVectorMetaFlag);
        transfer.Transfer(m_LookAtWeight, "m_LookAtWeight", kMathVectorMetaFlag);
        transfer.Transfer(m_GoalArray, "m_GoalArray");
        transfer.Transfer(m_LeftHandPose, "m_LeftHandPose");
        transfer.Transfer(m_RightHandPose, "m_RightHandPose");
        transfer.Transfer(m_DoFArray, "m_DoFArray");
        transfer.Transfer(m_TDoFArray, "m_TDoFArray");
    }
};

// The start and stop value of one animated value; the constant keeps these in m_ValueArrayDelta.
struct ValueDelta
{
    float m_Start = 0;
    float m_Stop = 0;

    static const char* GetTypeString() { return "ValueDelta"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Start, "m_Start");
        transfer.Transfer(m_Stop, "m_Stop");
    }
};

// Frames of (time, key count k, k × (curve index, four cubic coefficients)).
struct StreamedClip
{
    // Counts 32-bit words, not frames or keys, since frames vary in length with their key count.
    uint32_t dataCount = 0;
    OffsetPtr<uint32_t> data;
    uint32_t curveCount = 0;

    // Bytes of a frame's time and key count, and of one key.
    static constexpr uint32_t kFrameHeaderBytes = 8;
    // A curve index of 4 bytes and four coefficients of 4 bytes. A frame with 3 keys therefore
    // takes 8 + 3 × 20 = 68 bytes, or 17 words.
    static constexpr uint32_t kKeyBytes = 20;
    // The stream mixes integers and floats in one array of words; copying the bits reads a float
    // without breaking the aliasing rules. The index is in words and must be below dataCount,
    // which is not checked here.
    float FloatAt(size_t word) const
    {
        float f;
        std::memcpy(&f, data.Get() + word, 4);
        return f;
    }

    static const char* GetTypeString() { return "StreamedClip"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlobArray(transfer, dataCount, data, "data");
        transfer.Transfer(curveCount, "curveCount");
    }
};

struct DenseClip
{
    int32_t m_FrameCount = 0;
    uint32_t m_CurveCount = 0;
    float m_SampleRate = 0;
    float m_BeginTime = 0;
    // The number of floats in m_SampleArray, and so the bound for any access to it. The frame and
    // curve counts are stored separately.
    uint32_t m_SampleArraySize = 0;
    OffsetPtr<float> m_SampleArray;

    static const char* GetTypeString() { return "DenseClip"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_FrameCount, "m_FrameCount");
        transfer.Transfer(m_CurveCount, "m_CurveCount");
        transfer.Transfer(m_SampleRate, "m_SampleRate");
        transfer.Transfer(m_BeginTime, "m_BeginTime");
        TransferBlobArray(transfer, m_SampleArraySize, m_SampleArray, "m_SampleArray");
    }
};

// Holds plain floats with no time or rate beside them, because constant curves have the same value
// at any time.
struct ConstantClip
{
    uint32_t dataCount = 0;
    OffsetPtr<float> data;

    static const char* GetTypeString() { return "ConstantClip"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { TransferBlobArray(transfer, dataCount, data, "data"); }
};

// Groups the three curve sets with the value binding. Only the offset pointers lead out of the
// record, to data elsewhere in the blob.
struct alignas(8) Clip
{
    StreamedClip m_StreamedClip;
    DenseClip m_DenseClip;
    ConstantClip m_ConstantClip;
    OffsetPtr<ValueArrayConstant> m_Binding;

    static const char* GetTypeString() { return "Clip"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_StreamedClip, "m_StreamedClip");
        transfer.Transfer(m_DenseClip, "m_DenseClip");
        transfer.Transfer(m_ConstantClip, "m_ConstantClip");
        transfer.Transfer(m_Binding, "m_Binding");
    }
};

// The root of the blob. Its defaults form a usable empty constant: identity transforms, a range
// from 0 to 1 and no curves.
struct alignas(16) ClipMuscleConstant
{
    enum { kIndexCount = 161 };

    HumanPose m_DeltaPose;
    xform m_StartX = IdentityXform();
    xform m_StopX = IdentityXform();
    xform m_LeftFootStartX = IdentityXform();
    xform m_RightFootStartX = IdentityXform();
    float3 m_AverageSpeed{ 0, 0, 0, 0 };
    OffsetPtr<Clip> m_Clip;
    float m_StartTime = 0;
    float m_StopTime = 1;
    float m_OrientationOffsetY = 0;
    float m_Level = 0;
    float m_CycleOffset = 0;
    float m_AverageAngularSpeed = 0;
    // Maps a built-in value's number to its position; entries are signed so that -1 can stand for
    // no position.
    StaticVector<int32_t, kIndexCount> m_IndexArray;
    uint32_t m_ValueArrayDeltaCount = 0;
    OffsetPtr<ValueDelta> m_ValueArrayDelta;
    uint32_t m_ValueArrayReferencePoseCount = 0;
    OffsetPtr<float> m_ValueArrayReferencePose;
    bool m_Mirror = false;
    bool m_LoopTime = false;
    bool m_LoopBlend = false;
    bool m_LoopBlendOrientation = false;
    bool m_LoopBlendPositionY = false;
    bool m_LoopBlendPositionXZ = false;
    bool m_StartAtOrigin = true;
    bool m_KeepOriginalOrientation = false;
    bool m_KeepOriginalPositionY = true;
    bool m_KeepOriginalPositionXZ = false;
    bool m_HeightFromFeet = false;

    // Zero would be a valid position, so unset entries must be -1. Entries past a shorter stored
    // count also keep this value when read.
    ClipMuscleConstant() { std::fill(m_IndexArray.data, m_IndexArray.data + kIndexCount, -1); }

    static const char* GetTypeString() { return "ClipMuscleConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
// Chooses its branch at compile time by the kind of transfer. With capacity 20 and 25 stored
// floats, a reader takes the first 20 and moves past the other 5; with 15 stored, the last 5
// elements keep their values.
template<class T, uint32_t N>
template<class TransferFunction>
void StaticVector<T, N>::Transfer(TransferFunction& transfer)
{
    constexpr uint32_t kFlags = std::is_same_v<T, float3> || std::is_same_v<T, float4> ? kMathVectorMetaFlag : 0;
    if constexpr (TransferFunction::IsGeneratingTypeTree())
    {
        // A type description needs only one element, since all of them share a type.
        transfer.BeginArrayTransfer("Array", "Array", 0);
        transfer.Transfer(data[0], "data", kFlags);
        transfer.EndArrayTransfer();
    }
    else if constexpr (TransferFunction::IsRemapPPtrTransfer())
    {
    }
    else if constexpr (blob_detail::kIsBlobLayout<TransferFunction>)
    {
        // The capacity is part of the type, so the blob layout has the elements alone and no
        // count.
        for (uint32_t i = 0; i < N; ++i)
            transfer.Transfer(data[i], "data");
    }
    else if constexpr (std::is_same_v<TransferFunction, TypeTreeReader>)
    {
        // A stored surplus stays unread: the stored tree locates what follows.
        int32_t size = 0;
        // Without a matching array in the stored tree the defaults stay as they are.
        if (!transfer.BeginArrayTransfer("Array", "Array", size))
            return;
        // The unsigned cast turns a negative count into a huge one, which the minimum then limits
        // to the capacity.
        const uint32_t n = std::min(static_cast<uint32_t>(size), N);
        if (n > 0 && transfer.CheckCount(n, StaticElementStoredSize<T>()))
            transfer.TransferElements(data, n);
        // Runs even if the count check fails, because each successful begin needs its end.
        transfer.EndArrayTransfer();
    }
    else if constexpr (TransferFunction::IsReading())
    {
        int32_t size = 0;
        transfer.TransferBasicData(size);
        const uint32_t stored = static_cast<uint32_t>(size);
        // The whole stored count is checked, not just the part that fits, because the surplus is
        // skipped by that count as well.
        if (stored == 0 || !transfer.CheckCount(stored, StaticElementStoredSize<T>()))
            return;
        const uint32_t n = std::min(stored, N);
        // A block copy works only if memory and stored bytes agree: basic elements with no change
        // of byte order. Other elements are transferred one by one.
        if constexpr (SerializeTraits<T>::kIsBasic && !TransferFunction::ConvertEndianess())
            transfer.ReadDirect(data, n * sizeof(T));
        else
            for (uint32_t i = 0; i < n; ++i)
                transfer.Transfer(data[i], "data");
        // Every stored element has the same size, so the surplus is skipped whole.
        if (stored > n)
            transfer.GetCachedReader().Skip(static_cast<size_t>(stored - n) * StaticElementStoredSize<T>());
    }
    else
    {
        // Writing always stores the full capacity, including elements that were never set.
        int32_t count = static_cast<int32_t>(N);
        transfer.TransferBasicData(count);
        for (uint32_t i = 0; i < N; ++i)
            transfer.Transfer(data[i], "data");
    }
}

template<class TransferFunction>
void ClipMuscleConstant::Transfer(TransferFunction& transfer)
{
    // Names the layout written here. The conversions below compare the stored version with it, so
    // a change of layout or meaning needs a new number and its own conversion.
    transfer.SetVersion(3);
    transfer.Transfer(m_DeltaPose, "m_DeltaPose");
    transfer.Transfer(m_StartX, "m_StartX");
    transfer.Transfer(m_StopX, "m_StopX");
    transfer.Transfer(m_LeftFootStartX, "m_LeftFootStartX");
    transfer.Transfer(m_RightFootStartX, "m_RightFootStartX");
    transfer.Transfer(m_AverageSpeed, "m_AverageSpeed", kMathVectorMetaFlag);
    transfer.Transfer(m_Clip, "m_Clip");
    transfer.Transfer(m_StartTime, "m_StartTime");
    transfer.Transfer(m_StopTime, "m_StopTime");
    transfer.Transfer(m_OrientationOffsetY, "m_OrientationOffsetY");
    transfer.Transfer(m_Level, "m_Level");
    transfer.Transfer(m_CycleOffset, "m_CycleOffset");
    transfer.Transfer(m_AverageAngularSpeed, "m_AverageAngularSpeed");
    transfer.Transfer(m_IndexArray, "m_IndexArray");
    // The count travels with its offset pointer in one call, so the two must always describe the
    // same array.
    TransferBlobArray(transfer, m_ValueArrayDeltaCount, m_ValueArrayDelta, "m_ValueArrayDelta");
    TransferBlobArray(transfer, m_ValueArrayReferencePoseCount, m_ValueArrayReferencePose, "m_ValueArrayReferencePose");
    transfer.Transfer(m_Mirror, "m_Mirror");
    transfer.Transfer(m_LoopTime, "m_LoopTime");
    transfer.Transfer(m_LoopBlend, "m_LoopBlend");
    // Data up to version 1 takes its time looping from the blend flag. This has to follow both
    // transfers, or the value would be overwritten or copied too early. Only the tree reader
    // handles older layouts.
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReader>)
        if (transfer.IsVersionAtMost(1))
            m_LoopTime = m_LoopBlend;
    transfer.Transfer(m_LoopBlendOrientation, "m_LoopBlendOrientation");
    transfer.Transfer(m_LoopBlendPositionY, "m_LoopBlendPositionY");
    transfer.Transfer(m_LoopBlendPositionXZ, "m_LoopBlendPositionXZ");
    transfer.Transfer(m_StartAtOrigin, "m_StartAtOrigin");
    transfer.Transfer(m_KeepOriginalOrientation, "m_KeepOriginalOrientation");
    transfer.Transfer(m_KeepOriginalPositionY, "m_KeepOriginalPositionY");
    transfer.Transfer(m_KeepOriginalPositionXZ, "m_KeepOriginalPositionXZ");
    transfer.Transfer(m_HeightFromFeet, "m_HeightFromFeet");
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReader>)
        if (transfer.IsVersionAtMost(2))
        {
            // Three body muscles came in before entry 51: later entries move up,
            // 48 to 50 keep theirs and so name the same values as 51 to 53.
            for (int i = kIndexCount - 1; i >= 51; --i)
                m_IndexArray[i] = m_IndexArray[i - 3];
        }
    // Eleven one-byte flags come before this point, so padding is needed before whatever is
    // transferred next.
    transfer.Align();
}
} // namespace animation
