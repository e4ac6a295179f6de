/*
 * Holds the list of quality levels with the index of the current one, and hands the current
 * level's values to the texture and LOD code. Reset fills the list from a built-in table, and
 * Transfer reads or writes it, converting older layouts. Awake then repairs the values, lets a
 * stored preference override the index and applies the result. Everything that indexes the list
 * relies on CheckConsistency having left it non-empty with the index in range. Registering the
 * class also installs hooks, one of which runs asynchronous uploads with the current level's
 * limits.
 */
#include "Runtime/Graphics/QualitySettings.h"

#include <algorithm>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/CommandBuffer.h"
#include "Runtime/Graphics/LODSelection.h"
#include "Runtime/Meshes/MeshTransferTraits.h" // the vector of the cascade splits
#include "Runtime/Misc/GameManager.h"
#include "Runtime/SceneManager/PreloadManager.h"
#include "Runtime/Textures/Texture.h"

namespace
{
    std::vector<QualitySetting> MakeDefaultLevels()
    {
        // The rows are filled by position, so a new column must go in at the same place in the
        // struct and in each row. Settings without a column, such as shadowProjection and the
        // cascade splits, keep the defaults of QualitySetting.
        struct Row
        {
            const char* name;
            int pixelLights, shadows, shadowResolution, cascades;
            float shadowDistance;
            int blendWeights, textureQuality, anisotropic, antiAliasing, vSync;
            bool flagsOn, softParticles;
            float lodBias;
            int raycastBudget;
        };
        static const Row kRows[] = {
            {"Fastest", 0, 0, 0, 1, 15, 1, 1, 0, 0, 0, false, false, 0.3f, 4},
            {"Fast", 0, 0, 0, 1, 20, 2, 0, 0, 0, 0, false, false, 0.4f, 16},
            {"Simple", 1, 1, 0, 1, 20, 2, 0, 1, 0, 1, false, false, 0.7f, 64},
            {"Good", 2, 2, 1, 2, 40, 2, 0, 1, 0, 1, true, false, 1.0f, 256},
            {"Beautiful", 3, 2, 2, 2, 70, 4, 0, 2, 2, 1, true, true, 1.5f, 1024},
            {"Fantastic", 4, 2, 2, 4, 150, 4, 0, 2, 2, 1, true, true, 2.0f, 4096},
        };
        std::vector<QualitySetting> levels;
        for (const Row& row : kRows)
        {
            QualitySetting q;
            q.name = row.name;
            q.pixelLightCount = row.pixelLights;
            q.shadows = row.shadows;
            q.shadowResolution = row.shadowResolution;
            q.shadowCascades = row.cascades;
            q.shadowDistance = row.shadowDistance;
            q.blendWeights = row.blendWeights;
            q.textureQuality = row.textureQuality;
            q.anisotropicTextures = row.anisotropic;
            q.antiAliasing = row.antiAliasing;
            q.vSyncCount = row.vSync;
            q.softParticles = row.softParticles;
            // One column drives these three switches; softParticles has its own because the Good
            // row turns it off while the others are on.
            q.softVegetation = q.realtimeReflectionProbes = q.billboardsFaceCameraPosition = row.flagsOn;
            q.lodBias = row.lodBias;
            q.particleRaycastBudget = row.raycastBudget;
            levels.push_back(q);
        }
        return levels;
    }

    // These are also the field names under which old data stored its levels, so they must keep
    // their spelling and the order of the table above.
    const char* const kLevelNames[QualitySettings::kDefaultLevelCount] = {"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"};

    // While this is null, Awake keeps the index it already has.
    int (*g_PreferenceReader)(const char*, int) = nullptr;

    // Brings one level into the ranges the rest of the code expects. Values between two supported
    // steps go down to the lower one, so three cascades or three blend weights become 2.
    void ClampLevel(QualitySetting& q)
    {
        q.pixelLightCount = std::max(q.pixelLightCount, 0);
        q.shadows = std::clamp(q.shadows, 0, 2);
        q.shadowResolution = std::clamp(q.shadowResolution, 0, 3);
        q.shadowProjection = std::clamp(q.shadowProjection, 0, 1);
        q.shadowCascades = std::clamp(q.shadowCascades, 1, 4);
        if (q.shadowCascades == 3)
            q.shadowCascades = 2;
        // Only 0, 2, 4 and 8 come out: 1 gives 0, 3 gives 2, 6 gives 4 and 16 gives 8.
        q.antiAliasing = q.antiAliasing <= 1 ? 0 : q.antiAliasing < 4 ? 2 : q.antiAliasing < 8 ? 4 : 8;
        if (q.shadowDistance < 0)
            q.shadowDistance = 0;
        if (q.shadowNearPlaneOffset < 0)
            q.shadowNearPlaneOffset = 0;
        q.blendWeights = std::clamp(q.blendWeights, 1, 4);
        if (q.blendWeights == 3)
            q.blendWeights = 2;
        q.textureQuality = std::clamp(q.textureQuality, 0, 10);
        q.anisotropicTextures = std::clamp(q.anisotropicTextures, 0, 2);
        q.vSyncCount = std::clamp(q.vSyncCount, 0, 2);
        // The LOD selection divides by the bias, so it has to stay above zero.
        if (!(q.lodBias > 0.01f)) // NaN too
            q.lodBias = 0.01f;
        // The LOD selection knows eight levels, 0 to 7.
        q.maximumLODLevel = std::clamp(q.maximumLODLevel, 0, 7);
    }
}

// The table is built on the first call and shared from then on; callers that change levels work on
// a copy.
const std::vector<QualitySetting>& GetDefaultQualityLevels()
{
    static const std::vector<QualitySetting> levels = MakeDefaultLevels();
    return levels;
}

// One function serves both reading and writing, so adding, renaming or moving a field changes the
// stored form in both directions. A layout change needs a new version number and a branch like the
// one at the end.
template<class TransferFunction>
void QualitySetting::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(name, "name");
    transfer.Align();
    transfer.Transfer(pixelLightCount, "pixelLightCount");
    transfer.Transfer(shadows, "shadows");
    transfer.Transfer(shadowResolution, "shadowResolution");
    transfer.Transfer(shadowProjection, "shadowProjection");
    transfer.Transfer(shadowCascades, "shadowCascades");
    transfer.Transfer(shadowDistance, "shadowDistance");
    transfer.Transfer(shadowNearPlaneOffset, "shadowNearPlaneOffset");
    transfer.Transfer(shadowCascade2Split, "shadowCascade2Split");
    transfer.Transfer(shadowCascade4Split, "shadowCascade4Split");
    transfer.Transfer(blendWeights, "blendWeights");
    transfer.Transfer(textureQuality, "textureQuality");
    transfer.Transfer(anisotropicTextures, "anisotropicTextures");
    transfer.Transfer(antiAliasing, "antiAliasing");
    transfer.Transfer(softParticles, "softParticles");
    transfer.Transfer(softVegetation, "softVegetation");
    transfer.Transfer(realtimeReflectionProbes, "realtimeReflectionProbes");
    transfer.Transfer(billboardsFaceCameraPosition, "billboardsFaceCameraPosition");
    transfer.Align();
    transfer.Transfer(vSyncCount, "vSyncCount");
    transfer.Transfer(lodBias, "lodBias");
    transfer.Transfer(maximumLODLevel, "maximumLODLevel");
    transfer.Transfer(particleRaycastBudget, "particleRaycastBudget");
    transfer.Transfer(asyncUploadTimeSlice, "asyncUploadTimeSlice");
    transfer.Transfer(asyncUploadBufferSize, "asyncUploadBufferSize");
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
    {
        // Version 1 had a yes/no switch in place of the count, so true becomes 1 and false becomes
        // 0, replacing whatever vSyncCount held.
        if (transfer.IsOldVersion(1))
        {
            bool syncToVBL = false;
            transfer.Transfer(syncToVBL, "syncToVBL");
            vSyncCount = syncToVBL ? 1 : 0;
        }
    }
}

QualitySettings::QualitySettings(MemLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

void QualitySettings::Reset()
{
    GlobalGameManager::Reset();
    m_QualitySettings = GetDefaultQualityLevels();
    m_CurrentQuality = kFantasticLevel;
}

void QualitySettings::CheckConsistency()
{
    // This must come before the clamp of the index below, whose upper bound would be -1 for an
    // empty list.
    if (m_QualitySettings.empty())
        m_QualitySettings.push_back(GetDefaultQualityLevels()[kGoodLevel]);
    for (QualitySetting& q : m_QualitySettings)
        ClampLevel(q);
    m_CurrentQuality = std::clamp(m_CurrentQuality, 0, int(m_QualitySettings.size()) - 1);
}

void QualitySettings::Awake(int awakeMode)
{
    GlobalGameManager::Awake(awakeMode);
    CheckConsistency(); // a manager that was never loaded must not index past its list
    // The reader gets the current index as its default. Its answer comes from outside and may name
    // a level that this list does not have, so it is clamped again.
    if (g_PreferenceReader)
        m_CurrentQuality = std::clamp(g_PreferenceReader("VororGraphicsQuality", m_CurrentQuality), 0, int(m_QualitySettings.size()) - 1);
    ApplySettings();
}

// Needs a valid index, so CheckConsistency has to run first. Only anisotropic filtering, the
// texture limit and the two LOD values are pushed from here; a change to one of those fields takes
// effect with the next call.
void QualitySettings::ApplySettings()
{
    const QualitySetting& q = GetCurrent();
    SetAnisotropicFiltering(q.anisotropicTextures);
    SetMasterTextureLimit(q.textureQuality, true);
    int maximumLevel = q.maximumLODLevel;
    // The higher of the two limits wins in play mode: a level that allows 0 with a stripped level
    // of 2 starts at 2. Outside play mode the level's own value stands.
    if (IsPlayMode())
        maximumLevel = std::max(maximumLevel, int(m_StrippedMaximumLODLevel));
    if (LODSelectionManager* lod = GetLODSelectionManager())
    {
        lod->SetLODBias(q.lodBias);
        lod->SetMaximumLODLevel(maximumLevel);
    }
}

// Changes the current level only, and the new distance stays in the list when another level
// becomes current. Negative distances become 0.
void QualitySettings::SetShadowDistance(float distance)
{
    m_QualitySettings[size_t(m_CurrentQuality)].shadowDistance = std::max(distance, 0.0f);
}

// The conversion steps build on each other: the list is settled first, from either layout, because
// the step for version 4 and below looks at its size. Indices read here are not range-checked;
// CheckConsistency does that in Awake.
template<class TransferFunction>
void QualitySettings::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(5);
    transfer.Transfer(m_CurrentQuality, "m_CurrentQuality");
    bool sixFields = false;
    // Data up to version 3 has no list, so reading it is skipped and the list is put together from
    // the six fields below.
    if constexpr (TransferFunction::IsReading())
        sixFields = transfer.IsVersionAtMost(3);
    if (!sixFields)
        transfer.Transfer(m_QualitySettings, "m_QualitySettings");
    if constexpr (TransferFunction::IsReading())
    {
        if (sixFields)
        {
            // The levels were six fields named after the built-in ones.
            std::vector<QualitySetting> levels = GetDefaultQualityLevels();
            // Each level is read over its built-in counterpart, so a field that the read leaves
            // alone has the built-in value.
            for (int i = 0; i < kDefaultLevelCount; ++i)
                transfer.Transfer(levels[size_t(i)], kLevelNames[i]);
            // Up to version 2 the projection is set to 0 on all levels, whatever the built-in ones
            // hold.
            if (transfer.IsVersionAtMost(2))
                for (QualitySetting& q : levels)
                    q.shadowProjection = 0;
            m_QualitySettings = levels;
        }
        if (transfer.IsVersionAtMost(4))
        {
            // Up to version 4 there was a default index per platform. The mobile one becomes the
            // current level, replacing both values read into m_CurrentQuality; the initial numbers
            // stand if a read leaves them alone.
            int32_t standalone = 3, web = 3, mobile = 2;
            transfer.Transfer(standalone, "m_DefaultStandaloneQuality");
            transfer.Transfer(web, "m_DefaultWebPlayerQuality");
            transfer.Transfer(mobile, "m_DefaultMobileQuality");
            transfer.Transfer(m_CurrentQuality, "m_EditorQuality");
            m_CurrentQuality = mobile;
            // Six levels are taken to be the built-in ones and get their names by position; a list
            // of another size keeps the names it has.
            if (m_QualitySettings.size() == kDefaultLevelCount)
                for (int i = 0; i < kDefaultLevelCount; ++i)
                    m_QualitySettings[size_t(i)].name = kLevelNames[i];
        }
    }
    transfer.Transfer(m_StrippedMaximumLODLevel, "m_StrippedMaximumLODLevel");
}

VR_DEFINE_OBJECT_TRANSFERS(QualitySettings)

void SetQualityPreferenceReader(int (*reader)(const char* key, int defaultValue))
{
    g_PreferenceReader = reader;
}

QualitySettings* GetQualitySettingsPtr()
{
    // Null while the table holds another class.
    return dynamic_cast<QualitySettings*>(GetManagerFromTable(kQualitySettingsIndex));
}

void RunAsyncUploadTimeSlice()
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    const QualitySettings* quality = GetQualitySettingsPtr();
    // Stands in when there is no quality manager, so uploads still run with the default limits. It
    // is declared before the reference below, which may bind to it and must not outlive it.
    const QualitySetting defaults{};
    const QualitySetting& level = quality != nullptr ? quality->GetCurrent() : defaults;
    // Through the device: a threaded one runs the pass on its render thread.
    device->AsyncResourceUpload(level.asyncUploadTimeSlice, level.asyncUploadBufferSize, 0);
}

// The upload pass can be hooked up here before a device or a manager exists, since it looks up
// both on each run.
ModuleClassRegistrar gQualitySettingsClass([] {
    RegisterNativeClass<QualitySettings, GlobalGameManager>("QualitySettings", "", 47, false);
    // Cameras run their command buffers through the graphics module.
    InstallCameraEventHooks();
    SetBuiltinTexturesHooks(&BuiltinTextures::Create, &BuiltinTextures::Forget);
    SetPreloadUploadPass(&RunAsyncUploadTimeSlice);
});
