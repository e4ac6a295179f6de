/*
 * Moves a renderer's stored fields through a transfer object, with one template serving reading,
 * writing and reference remapping. Members that do not match their stored form go through wrappers
 * or temporaries: flag bits become single bytes, and object references become typed wrappers
 * around instance ids. The sequence of transfer and align calls is the stored order of the fields,
 * so moving one changes the layout for every direction at once.
 */
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Renderers/Renderer.h"

namespace
{
    // Holds a reference to the renderer's own id, so a read or a remap lands in the member
    // directly and nothing has to be copied back. T supplies only the type name.
    template<class T>
    struct StoredReference
    {
        int32_t& instanceID;
        static const char* GetTypeString() { return T::kTypeString; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer) { TransferInstanceIDReference(instanceID, transfer); }
    };
    struct MaterialName { static constexpr const char* kTypeString = "PPtr<Material>"; };
    struct TransformName { static constexpr const char* kTypeString = "PPtr<Transform>"; };
    struct GameObjectName { static constexpr const char* kTypeString = "PPtr<GameObject>"; };

    // Unlike StoredReference this owns its id, because a vector that grows while reading must be
    // able to default-construct its elements.
    struct MaterialSlot
    {
        int32_t instanceID = 0;
        static const char* GetTypeString() { return MaterialName::kTypeString; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer) { TransferInstanceIDReference(instanceID, transfer); }
    };

    struct StoredVector4
    {
        Vector4f& v;
        static const char* GetTypeString() { return "Vector4f"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(v.x, "x");
            transfer.Transfer(v.y, "y");
            transfer.Transfer(v.z, "z");
            transfer.Transfer(v.w, "w");
        }
    };

    struct StoredStaticBatchInfo
    {
        StaticBatchInfo& info;
        static const char* GetTypeString() { return "StaticBatchInfo"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(info.firstSubMesh, "firstSubMesh");
            transfer.Transfer(info.subMeshCount, "subMeshCount");
        }
    };

    // One settings byte stored for a field of the flags word; a stored value
    // wider than the field is cut to its width.
    template<class TransferFunction>
    void TransferFlagBits(TransferFunction& transfer, uint32_t& flags, const char* name, int shift, uint32_t mask, uint32_t metaFlags = 0)
    {
        // The field is unpacked, transferred and packed again in every direction; when writing,
        // the same bits simply go back. When reading, a stored 6 in a two-bit field becomes 6 & 3
        // = 2, and neighbouring flags are kept.
        uint8_t value = uint8_t((flags >> shift) & mask);
        transfer.Transfer(value, name, metaFlags);
        flags = (flags & ~(mask << shift)) | ((uint32_t(value) & mask) << shift);
    }
}

// Only fields are filled here. Scene registration and the sorting key are not refreshed by this
// function.
template<class TransferFunction>
void Renderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Enabled, "m_Enabled", kHideInEditorMask);
    TransferFlagBits(transfer, m_RendererFlags, "m_CastShadows", kCastShadowsShift, 3);
    TransferFlagBits(transfer, m_RendererFlags, "m_ReceiveShadows", 8, 1, 0x100);
    TransferFlagBits(transfer, m_RendererFlags, "m_MotionVectors", kMotionVectorsShift, 3);
    TransferFlagBits(transfer, m_RendererFlags, "m_LightProbeUsage", kLightProbeUsageShift, 3);
    TransferFlagBits(transfer, m_RendererFlags, "m_ReflectionProbeUsage", kReflectionProbeUsageShift, 3);
    // Closes the run of one-byte fields, m_Enabled and the five settings, before the wider
    // lightmap fields begin.
    transfer.Align();
    transfer.Transfer(m_LightmapIndex, "m_LightmapIndex", 0x800001);
    transfer.Transfer(m_LightmapIndexDynamic, "m_LightmapIndexDynamic", 0x800001);
    StoredVector4 tiling{ m_LightmapTilingOffset }, tilingDynamic{ m_LightmapTilingOffsetDynamic };
    transfer.Transfer(tiling, "m_LightmapTilingOffset", 0x800001);
    transfer.Transfer(tilingDynamic, "m_LightmapTilingOffsetDynamic", 0x800001);

    // The material list is transferred as a temporary vector of typed slots, filled from the
    // current ids so that writing and remapping see them.
    std::vector<MaterialSlot> slots(m_Materials.size());
    for (size_t i = 0; i < slots.size(); ++i)
        slots[i].instanceID = m_Materials[i];
    transfer.Transfer(slots, "m_Materials");
    // Remapping may change ids inside the temporary slots, so it needs the copy back just as
    // reading does. Other transfers leave the renderer's list untouched.
    if constexpr (TransferFunction::IsReading() || TransferFunction::IsRemapPPtrTransfer())
    {
        m_Materials.resize_uninitialized(slots.size(), true); // exactly the stored count
        for (size_t i = 0; i < slots.size(); ++i)
            m_Materials[i] = slots[i].instanceID;
    }

    // These wrappers refer to the members themselves, so unlike the materials they need no copy
    // back.
    StoredStaticBatchInfo batch{ m_StaticBatchInfo };
    transfer.Transfer(batch, "m_StaticBatchInfo", 1);
    StoredReference<TransformName> root{ m_StaticBatchRoot }, anchor{ m_ProbeAnchor };
    StoredReference<GameObjectName> volume{ m_LightProbeVolumeOverride };
    transfer.Transfer(root, "m_StaticBatchRoot", 1);
    transfer.Transfer(anchor, "m_ProbeAnchor");
    transfer.Transfer(volume, "m_LightProbeVolumeOverride");
    transfer.Align();
    transfer.Transfer(m_SortingLayerID, "m_SortingLayerID", 0x800001);
    transfer.Transfer(m_SortingLayer, "m_SortingLayer", 1);
    transfer.Transfer(m_SortingOrder, "m_SortingOrder", 1);
    transfer.Align();
}

VR_DEFINE_OBJECT_TRANSFERS(Renderer)
