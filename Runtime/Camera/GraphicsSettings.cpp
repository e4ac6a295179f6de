/*
 * Holds the project-wide graphics choices, moves them to and from stored data, and answers lookups
 * on them. One templated Transfer serves reading and writing: small adapters present plain fields
 * under their stored type names, and asset references, kept in memory as bare instance IDs, pass
 * through a typed wrapper and are copied back. Feature records stay in stored order, so a lookup
 * by BuiltinShaderType goes through an index table. The two methods that walk the shader lists
 * resolve the IDs at the time of the call, so they do nothing while the lists are empty.
 */
#include "Runtime/Camera/GraphicsSettings.h"

#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Shaders/Objects/Shader.h"
#include "Runtime/Shaders/Objects/ShaderVariantCollection.h"
#include "Runtime/Misc/GameManager.h"

namespace
{
    // Stored position of each feature's record.
    constexpr int kStoredIndexOfType[kBuiltinShaderTypeCount] = { 0, 1, 3, 2, 4, 5, 6, 7 };
    // Listed in stored order, not enum order: Transfer pairs entry i with m_Builtin[i]. Entry 2 is
    // the screen-space shadows record, while enum value 2 is legacy deferred, so this list and the
    // index table must change together.
    const char* const kStoredNames[kBuiltinShaderTypeCount] = { "m_Deferred", "m_DeferredReflections", "m_ScreenSpaceShadows", "m_LegacyDeferred",
        "m_DepthNormals", "m_MotionVectors", "m_LightHalo", "m_LensFlare" };

    // Gives a bare instance ID the type string of a typed reference. It holds a copy of the ID, so
    // the caller has to assign the result back after a transfer.
    template<const char* TypeName>
    struct StoredReference
    {
        int32_t instanceID = 0;
        static const char* GetTypeString() { return TypeName; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer) { TransferInstanceIDReference(instanceID, transfer); }
    };
    // Named arrays are needed here because a string literal cannot be a template argument.
    constexpr char kShaderRef[] = "PPtr<Shader>";
    constexpr char kCollectionRef[] = "PPtr<ShaderVariantCollection>";
    constexpr char kMaterialRef[] = "PPtr<Material>";
    constexpr char kBehaviourRef[] = "PPtr<ScriptBehaviour>";

    struct StoredBuiltin
    {
        // A reference, so that a read lands directly in the settings record; the adapter must not
        // outlive that record.
        BuiltinShaderSettings& s;
        static const char* GetTypeString() { return "BuiltinShaderSettings"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(s.m_Mode, "m_Mode");
            // Unlike the mode, the shader ID travels in a temporary; without the assignment below,
            // a value that was read would be lost.
            StoredReference<kShaderRef> shader{ s.m_Shader };
            transfer.Transfer(shader, "m_Shader");
            s.m_Shader = shader.instanceID;
        }
    };

    struct StoredTier
    {
        TierGraphicsSettings& t;
        static const char* GetTypeString() { return "TierGraphicsSettings"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(t.renderingPath, "renderingPath");
            transfer.Transfer(t.hdrMode, "hdrMode");
            transfer.Transfer(t.realtimeGICPUUsage, "realtimeGICPUUsage");
            transfer.Transfer(t.useCascadedShadowMaps, "useCascadedShadowMaps");
            transfer.Transfer(t.enableLPPV, "enableLPPV");
            transfer.Transfer(t.useHDR, "useHDR");
            // Comes after the last of the three flags, so that whatever follows the record starts
            // aligned.
            transfer.Align();
        }
    };

    struct StoredVector3
    {
        Vector3f& v;
        static const char* GetTypeString() { return "Vector3f"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(v.x, "x");
            transfer.Transfer(v.y, "y");
            transfer.Transfer(v.z, "z");
        }
    };

    template<const char* TypeName, class TransferFunction>
    void TransferReferenceArray(TransferFunction& transfer, std::vector<int32_t>& ids, const char* name)
    {
        // Sized from the current list for writing; the list is then rebuilt from whatever the
        // transfer left in refs, so a read may make it longer or shorter.
        std::vector<StoredReference<TypeName>> refs(ids.size());
        for (size_t i = 0; i < ids.size(); ++i)
            refs[i].instanceID = ids[i];
        transfer.Transfer(refs, name);
        ids.clear();
        for (const StoredReference<TypeName>& r : refs)
            ids.push_back(r.instanceID);
    }
}

GraphicsSettings::GraphicsSettings(MemLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode), m_TransparencySortAxis(0, 0, 1)
{
}

template<class TransferFunction>
void GraphicsSettings::TransferLightFlag(TransferFunction& transfer, bool& flag, const char* name)
{
    // Taken before the transfer overwrites the flag. Reading true over false adds one refresh;
    // reading the same value again adds none.
    const bool before = flag;
    transfer.Transfer(flag, name);
    // A changed flag changes every light's colour: each change refreshes them once.
    if constexpr (TransferFunction::IsReading())
        if (flag != before)
            ++m_LightRefreshes;
}

template<class TransferFunction>
void GraphicsSettings::Transfer(TransferFunction& transfer)
{
    // The manager base stores nothing of its own.
    transfer.SetVersion(12);
    // Runs over stored positions directly, without the enum table, because m_Builtin is already in
    // stored order.
    for (int stored = 0; stored < kBuiltinShaderTypeCount; ++stored)
    {
        StoredBuiltin s{ m_Builtin[stored] };
        transfer.Transfer(s, kStoredNames[stored]);
    }
    TransferReferenceArray<kShaderRef>(transfer, m_AlwaysIncludedShaders, "m_AlwaysIncludedShaders");
    TransferReferenceArray<kCollectionRef>(transfer, m_PreloadedShaders, "m_PreloadedShaders");
    StoredReference<kMaterialRef> sprites{ m_SpritesDefaultMaterial };
    transfer.Transfer(sprites, "m_SpritesDefaultMaterial");
    m_SpritesDefaultMaterial = sprites.instanceID;
    StoredReference<kBehaviourRef> pipeline{ m_CustomRenderPipeline };
    transfer.Transfer(pipeline, "m_CustomRenderPipeline");
    m_CustomRenderPipeline = pipeline.instanceID;
    transfer.Transfer(m_TransparencySortMode, "m_TransparencySortMode");
    StoredVector3 axis{ m_TransparencySortAxis };
    transfer.Transfer(axis, "m_TransparencySortAxis");
    const char* tierNames[3] = { "m_TierSettings_Tier1", "m_TierSettings_Tier2", "m_TierSettings_Tier3" };
    for (int i = 0; i < 3; ++i)
    {
        StoredTier tier{ m_Tiers[i] };
        transfer.Transfer(tier, tierNames[i]);
    }
    TransferLightFlag(transfer, m_LightsUseLinearIntensity, "m_LightsUseLinearIntensity");
    TransferLightFlag(transfer, m_LightsUseColorTemperature, "m_LightsUseColorTemperature");
    // Must follow both flag transfers, since it overrides what they read: data of version 10 or
    // lower ends with both flags off, while version 11 keeps the stored values.
    if constexpr (TransferFunction::IsReading())
        if (transfer.IsVersionAtMost(10))
            m_LightsUseLinearIntensity = m_LightsUseColorTemperature = false;
}

VR_DEFINE_OBJECT_TRANSFERS(GraphicsSettings)

void GraphicsSettings::WarmUpPreloadedShaders() const
{
    // An entry that resolves to no collection is skipped, and the rest of the list still warms up.
    for (int32_t id : m_PreloadedShaders)
        if (ShaderVariantCollection* collection = PPtr<ShaderVariantCollection>(id).Resolve())
            collection->WarmUp();
}

void GraphicsSettings::PrepareAlwaysIncludedShaders() const
{
    for (int32_t id : m_AlwaysIncludedShaders)
        PPtr<Shader>(id).Resolve();
}

// Clears the preloaded list but leaves the always-included shaders, the shader ID of each feature,
// the sprite material and the custom pipeline as they are. The refresh count does not move either.
void GraphicsSettings::ResetWithScripts()
{
    Super::ResetWithScripts();
    for (BuiltinShaderSettings& b : m_Builtin)
        b.m_Mode = 1;
    m_PreloadedShaders.clear();
    for (TierGraphicsSettings& t : m_Tiers)
        t = TierGraphicsSettings();
    m_TransparencySortMode = 0;
    m_TransparencySortAxis = Vector3f(0, 0, 1);
    m_LightsUseLinearIntensity = m_LightsUseColorTemperature = false;
}

const BuiltinShaderSettings& GraphicsSettings::GetBuiltinShaderSettings(int type) const
{
    // Type 2 (legacy deferred) reads m_Builtin[3], and type 3 reads m_Builtin[2]. The range test
    // comes first, so -1 or 8 never indexes the table and gives record 0.
    return m_Builtin[type >= 0 && type < kBuiltinShaderTypeCount ? kStoredIndexOfType[type] : 0];
}

BuiltinShaderSettings& GraphicsSettings::GetBuiltinShaderSettings(int type)
{
    return m_Builtin[type >= 0 && type < kBuiltinShaderTypeCount ? kStoredIndexOfType[type] : 0];
}

GraphicsSettings* GetGraphicsSettingsPtr()
{
    return dynamic_object_cast<GraphicsSettings>(GetManagerFromTable(kGraphicsSettingsIndex));
}
