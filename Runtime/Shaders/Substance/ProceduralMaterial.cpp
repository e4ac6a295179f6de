#include "Runtime/Shaders/Substance/ProceduralMaterial.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <type_traits>

#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GameManager.h"
#include "Runtime/Misc/SerializedTypes.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Shaders/Substance/SubstanceSystem.h"

namespace
{
SubstanceSystem* gSystem = nullptr;
std::mutex gPackagesMutex;
std::map<int32_t, std::shared_ptr<SubstancePackageData>> gPackages;
// Every live procedural material (the class has no registered type to search by).
std::set<ProceduralMaterial*> gMaterials;

// Procedural outputs follow the texture limit like every texture.
struct TextureLimitHook
{
    TextureLimitHook() { SetTextureLimitReloadHook(&ProceduralMaterial::ReloadAll); }
} gTextureLimitHook;

struct OutputTextureReference
{
    int32_t instanceID = 0;
    static const char* GetTypeString() { return "PPtr<ProceduralTexture>"; }
    template<class T>
    void Transfer(T& transfer) { TransferInstanceIDReference(instanceID, transfer); }
};
struct SubstancePackageReference
{
    int32_t instanceID = 0;
    static const char* GetTypeString() { return "PPtr<SubstanceArchive>"; }
    template<class T>
    void Transfer(T& transfer) { TransferInstanceIDReference(instanceID, transfer); }
};

bool IsLinkerConstant(const SubstanceInput& input)
{
    return input.name == "$outputsize" || input.name == "$randomseed";
}

ProceduralTexture* ResolveTexture(int32_t id)
{
    return id ? dynamic_cast<ProceduralTexture*>(Object::IDToPointerMaybeLoad(id, false)) : nullptr;
}
} // namespace

SubstanceSystem* GetSubstanceSystem()
{
    return gSystem;
}
void SetSubstanceSystem(SubstanceSystem* system)
{
    gSystem = system;
}
bool IsProceduralPlayMode()
{
    return IsPlayMode();
}

std::shared_ptr<SubstancePackageData> FindSubstancePackageData(int32_t packageInstanceID)
{
    std::lock_guard<std::mutex> lock(gPackagesMutex);
    auto found = gPackages.find(packageInstanceID);
    return found == gPackages.end() ? nullptr : found->second;
}

void SetSubstancePackageData(int32_t packageInstanceID, std::shared_ptr<SubstancePackageData> data)
{
    std::lock_guard<std::mutex> lock(gPackagesMutex);
    if (data)
        gPackages[packageInstanceID] = std::move(data);
    else
        gPackages.erase(packageInstanceID);
}

void ProceduralMaterialData::Release()
{
    linkedData.reset();
    packageData.reset();
}

ProceduralMaterial::ProceduralMaterial(MemLabel label, ObjectCreationMode mode) : Material(label, mode)
{
    gMaterials.insert(this);
}

ProceduralMaterial::~ProceduralMaterial()
{
    gMaterials.erase(this);
    m_Data.Release();
}

// ---- Stored form ----

void ProceduralMaterial::FillEmptyPrototypeName()
{
    if (m_Data.prototypeName.empty())
        m_Data.prototypeName = GetName();
}

template<class T>
void ProceduralMaterial::Transfer(T& transfer)
{
    constexpr bool kChecked = std::is_same_v<T, TypeTreeReader>;
    constexpr bool kRemap = T::IsRemapPPtrTransfer();
    Material::Transfer(transfer);

    if constexpr (kChecked)
    {
        if (transfer.IsVersionAtMost(2))
        {
            int32_t size = m_Width;
            transfer.Transfer(size, "m_MaximumSize");
            m_Width = m_Height = size;
        }
        else
        {
            transfer.Transfer(m_Width, "m_Width");
            transfer.Transfer(m_Height, "m_Height");
        }
        transfer.Transfer(m_GenerateMipmaps, "m_GenerateMipmaps");
        if (!transfer.DidReadLastField())
            m_GenerateMipmaps = true;
    }
    else
    {
        transfer.Transfer(m_Width, "m_Width");
        transfer.Transfer(m_Height, "m_Height");
        transfer.Transfer(m_GenerateMipmaps, "m_GenerateMipmaps");
    }
    transfer.Align();

    std::vector<OutputTextureReference> textures(m_Textures.size());
    for (size_t i = 0; i < m_Textures.size(); ++i)
        textures[i].instanceID = m_Textures[i];
    transfer.Transfer(textures, "m_Textures");
    if constexpr (T::IsReading() || kRemap)
    {
        m_Textures.resize(textures.size());
        for (size_t i = 0; i < textures.size(); ++i)
            m_Textures[i] = textures[i].instanceID;
    }

    if constexpr (!kRemap)
    {
        transfer.Transfer(m_Data.flags, "m_Flags");
        if constexpr (T::IsReading())
        {
            // Older files kept the loading choice in bit 0.
            int32_t behavior = int32_t(m_Data.flags & kProceduralLegacyLoading);
            m_Data.flags &= ~uint32_t(kProceduralLegacyLoading | kProceduralCacheStale);
            transfer.Transfer(behavior, "m_LoadingBehavior");
            m_Data.loadingBehavior = behavior;
        }
        else
        {
            m_Data.flags &= ~uint32_t(kProceduralCacheStale);
            transfer.Transfer(m_Data.loadingBehavior, "m_LoadingBehavior");
        }
    }

    SubstancePackageReference package;
    package.instanceID = m_SubstancePackage;
    transfer.Transfer(package, "m_SubstancePackage");
    m_SubstancePackage = package.instanceID;

    if constexpr (kRemap)
    {
        // Every input's texture, whatever its type.
        for (SubstanceInput& input : m_Data.inputs)
            transfer.Transfer(input.value.texture, "texture");
        FillEmptyPrototypeName();
        return;
    }
    else
    {
        transfer.Transfer(m_Data.inputs, "m_Inputs");
        if constexpr (T::IsReading())
            for (SubstanceInput& input : m_Data.inputs)
                input.flags = (input.flags & ~uint32_t(kSubstanceInputHint | kSubstanceInputPushAlways)) | kSubstanceInputPushAlways;
        transfer.Transfer(m_Data.prototypeName, "m_PrototypeName");
        FillEmptyPrototypeName();
        transfer.Transfer(m_AnimationUpdateRate, "m_AnimationUpdateRate");
        transfer.Transfer(m_Data.hash, "m_Hash");
    }
}
VR_DEFINE_OBJECT_TRANSFERS(ProceduralMaterial)

// ---- Life ----

ProceduralMaterial* ProceduralMaterial::Create(int awakeMode, MemLabel label)
{
    ProceduralMaterial* material = static_cast<ProceduralMaterial*>(ConstructObjectOfClass<ProceduralMaterial>(label, kCreateObjectDefault));
    Object::AllocateInstanceIDAndRegister(material);
    material->Reset();
    material->Awake(awakeMode);
    return material;
}

bool ProceduralMaterial::PlayingBakeAndDiscard() const
{
    return m_Data.loadingBehavior == kProceduralBakeAndDiscard && IsProceduralPlayMode();
}

void ProceduralMaterial::QueueComputation()
{
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->QueueSubstance(*this, SubstanceSystem::kComputationRequest);
}

void ProceduralMaterial::Awake(int awakeMode)
{
    Material::Awake(awakeMode);
    m_Data.materialInstanceID = GetInstanceID();
    RefreshRuntimeData();
    m_Data.flags |= kProceduralRegenerateAll;
    ResolveAlphaSources();
    const int b = m_Data.loadingBehavior;
    if (b != kProceduralDoNothing && b != kProceduralBakeAndKeep && b != kProceduralBakeAndDiscard && b != kProceduralDoNothingAndCache &&
        !m_Data.IsBroken())
    {
        m_PendingGenerations = 1;
        QueueComputation();
    }
    if (m_Data.flags & kProceduralAnimated)
        if (SubstanceSystem* system = GetSubstanceSystem())
            system->AddAnimated(GetInstanceID());
}

void ProceduralMaterial::RefreshRuntimeData()
{
    if (m_Textures.empty())
    {
        m_Data.flags |= kProceduralBroken;
        return;
    }
    std::shared_ptr<SubstancePackageData> package =
        m_SubstancePackage && Object::IDToPointerMaybeLoad(m_SubstancePackage, false) ? FindSubstancePackageData(m_SubstancePackage) : nullptr;
    if (!package)
    {
        m_SubstancePackage = 0;
        if (m_Data.loadingBehavior != kProceduralBakeAndDiscard)
        {
            m_Data.flags |= kProceduralBroken;
            return;
        }
    }
    m_Data.packageData = package;

    size_t image = 0;
    for (SubstanceInput& input : m_Data.inputs)
    {
        if (input.internalType != kSubstanceInternalImage)
            continue;
        if (image >= m_Data.inputImages.size())
            m_Data.inputImages.emplace_back();
        Object* texture = input.value.texture.instanceID ? Object::IDToPointerMaybeLoad(input.value.texture.instanceID, false) : nullptr;
        if (!dynamic_cast<Texture*>(texture))
            input.value.texture.instanceID = 0;
        m_Data.inputImages[image++].textureInstanceID = input.value.texture.instanceID;
    }

    m_Data.outputs.resize(m_Textures.size());
    for (size_t i = 0; i < m_Textures.size(); ++i)
    {
        ProceduralTexture* texture = ResolveTexture(m_Textures[i]);
        if (!texture)
        {
            m_Textures[i] = 0;
            m_Data.outputs[i] = ProceduralTextureOutput::FromTexture(nullptr);
            m_Data.flags |= kProceduralBroken;
            return;
        }
        m_Data.outputs[i] = ProceduralTextureOutput::FromTexture(texture);
        if (!texture->GetOwner())
            texture->SetOwnerMaterial(GetInstanceID());
    }
}

void ProceduralMaterial::ResolveAlphaSources()
{
    for (ProceduralTextureOutput& output : m_Data.outputs)
    {
        if (output.alphaSource == 0 || output.alphaSourceUID[1] != 0)
            continue;
        for (const ProceduralTextureOutput& source : m_Data.outputs)
            if (source.type == output.alphaSource)
            {
                output.alphaSourceUID[1] = source.textureUID[1];
                break;
            }
    }
}

void ProceduralMaterial::RebuildTextures()
{
    if (m_Data.flags & kProceduralClonedOutputs)
    {
        CloneTextures();
        return;
    }
    if (PlayingBakeAndDiscard())
        return;
    ++m_PendingGenerations;
    QueueComputation();
}

void ProceduralMaterial::CloneTextures()
{
    m_Data.flags &= ~uint32_t(kProceduralClonedOutputs);
    if (PlayingBakeAndDiscard())
        return;
    for (int32_t& id : m_Textures)
    {
        ProceduralTexture* source = ResolveTexture(id);
        ProceduralTexture* copy = source ? ProceduralTexture::CloneFor(*source, this) : nullptr;
        id = copy ? copy->GetInstanceID() : 0;
        if (copy)
            copy->SetName(FormatString("%s (Clone)", source->GetName()).c_str());
    }
    for (SubstanceInput& input : m_Data.inputs)
        input.flags |= kSubstanceInputPushAlways;
    m_Data.flags |= kProceduralRegenerateAll;
    RefreshRuntimeData();
    if (m_Data.loadingBehavior == kProceduralDoNothing || m_Data.loadingBehavior == kProceduralDoNothingAndCache)
        m_Data.flags |= kProceduralGenerateRequested;
    SubstanceSystem* system = GetSubstanceSystem();
    if (!system || !system->QueuePack(*this))
        ++m_PendingGenerations;
}

ProceduralMaterial* ProceduralMaterial::Clone(ProceduralMaterial& source)
{
    ProceduralMaterial* m = Create(4, kMemBaseObject);
    m->m_SubstancePackage = source.m_SubstancePackage;
    m->m_Data.prototypeName = source.m_Data.prototypeName;
    m->m_Width = source.m_Width;
    m->m_Height = source.m_Height;
    m->m_GenerateMipmaps = source.m_GenerateMipmaps;
    m->m_Textures = source.m_Textures;
    m->m_AnimationUpdateRate = source.m_AnimationUpdateRate;
    m->m_Data.inputs = source.m_Data.inputs;
    m->m_Data.packageData = source.m_Data.packageData;
    m->m_Data.loadingBehavior = source.m_Data.loadingBehavior;
    m->m_Data.hash = source.m_Data.hash;
    m->m_Data.flags = (source.m_Data.flags & ~uint32_t(0xA8)) | kProceduralClonedOutputs | kProceduralSharedBlock;
    if (!(source.m_Data.flags & kProceduralFrozen))
        m->RefreshRuntimeData();
    return m;
}

void ProceduralMaterial::SetInputValue(const char* name, const float value[4], int32_t textureID)
{
    if (PlayingBakeAndDiscard())
    {
        DebugLogMessage(FormatString("ProceduralMaterial %s is in 'BakeAndDiscard' mode and its inputs cannot be set.", GetName()).c_str(),
            0, "", 0, kLogModeWarning, GetInstanceID());
        return;
    }
    SubstanceInput* input = FindInput(name);
    if (!input || m_Data.IsBroken())
        return;
    if (ApplySubstanceInputValue(*input, value, textureID) &&
        (m_Data.loadingBehavior == kProceduralCache || m_Data.loadingBehavior == kProceduralDoNothingAndCache))
    {
        m_Data.flags |= kProceduralCacheStale | kProceduralRegenerateAll;
        for (SubstanceInput& each : m_Data.inputs)
            each.flags |= kSubstanceInputPushAlways;
    }
    if ((m_Data.flags & kProceduralLinkerConstants) && IsLinkerConstant(*input))
    {
        // A new linker constant: the next generation links again.
        m_Data.flags &= ~uint32_t(kProceduralLinkerConstants);
        ReleaseSubstanceData();
        if (m_SubstancePackage)
            m_Data.packageData = FindSubstancePackageData(m_SubstancePackage);
    }
}

void ProceduralMaterial::UpdateAnimation(float time)
{
    if (m_AnimationUpdateRate <= 0)
        return;
    if (!(time < m_LastAnimationTime || time > m_LastAnimationTime + float(m_AnimationUpdateRate) / 1000.0f))
        return;
    m_LastAnimationTime = time;
    const float value[4] = { time, 0, 0, 0 };
    SetInputValue("$time", value, 0);
    RebuildTextures();
}

void ProceduralMaterial::ReleaseSubstanceData()
{
    if (m_Data.linkedData)
        if (SubstanceSystem* system = GetSubstanceSystem())
            system->RemoveMaterialOfHandle(m_Data.linkedData->engineHandle, GetInstanceID());
    m_Data.Release();
    for (SubstanceInput& input : m_Data.inputs)
        input.flags |= kSubstanceInputPushAlways;
    m_Data.flags |= kProceduralRegenerateAll;
}

void ProceduralMaterial::CleanupBeforeDestroy()
{
    Material::CleanupBeforeDestroy();
    ReleaseSubstanceData();
    if (SubstanceSystem* system = GetSubstanceSystem())
        if (m_Data.flags & kProceduralAnimated)
            system->RemoveAnimated(GetInstanceID());
}

void ProceduralMaterial::ApplyData(const ProceduralMaterialData& processed)
{
    const std::vector<SubstanceInput> saved = m_Data.inputs;
    m_Data = processed;
    // Values set while the worker held its copy win over the worker's.
    for (size_t i = 0; i < std::min(saved.size(), m_Data.inputs.size()); ++i)
        m_Data.inputs[i].value = saved[i].value;
    for (const ProceduralTextureOutput& output : m_Data.outputs)
        if (ProceduralTexture* texture = ResolveTexture(output.textureInstanceID))
            texture->UpdateOutputFrom(output);
}

void ProceduralMaterial::CopyDataTo(ProceduralMaterialData& record) const
{
    record = m_Data;
    for (ProceduralTextureOutput& output : record.outputs)
        if (std::find(m_Textures.begin(), m_Textures.end(), output.textureInstanceID) != m_Textures.end())
            output.present = Object::IDToPointer(output.textureInstanceID) != nullptr;
}

void ProceduralMaterial::ReloadAll(bool unload, bool load)
{
    if (gMaterials.empty())
        return;
    SubstanceSystem* system = GetSubstanceSystem();
    if (system)
        system->WaitForAll();
    const std::vector<ProceduralMaterial*> materials(gMaterials.begin(), gMaterials.end());
    for (ProceduralMaterial* m : materials)
    {
        bool excluded = false;
        if (unload)
            for (int32_t id : m->m_Textures)
                if (ProceduralTexture* texture = ResolveTexture(id))
                {
                    const int state = texture->GetOutput().uploadState;
                    if (state == kProceduralUploadBaked || state == kProceduralUploadGenerated)
                    {
                        texture->ForgetGeneratedContent();
                        texture->ReleaseGpuTexture();
                    }
                    else
                        excluded = true;
                }
        m->m_Data.flags |= kProceduralReloaded;
        if (!load || excluded)
            continue;
        if (m->m_Data.loadingBehavior == kProceduralBakeAndDiscard)
        {
            for (int32_t id : m->m_Textures)
                if (ProceduralTexture* texture = ResolveTexture(id))
                    texture->UploadToGpu();
            continue;
        }
        for (SubstanceInput& input : m->m_Data.inputs)
            input.flags |= kSubstanceInputPushAlways;
        m->m_Data.flags |= kProceduralRegenerateAll | kProceduralReloaded;
        m->RebuildTextures();
    }
    if (system)
        system->WaitForAll();
}

core::string ProceduralMaterial::FrozenMessage(const char* operation) const
{
    if (!(m_Data.flags & kProceduralFrozen))
        return core::string();
    return FormatString("ProceduralMaterial %s has been frozen with FreezeAndReleaseSourceData() and %s() cannot be used anymore.", GetName(),
        operation);
}

bool ProceduralMaterial::CheckNotFrozen(const char* operation) const
{
    const core::string message = FrozenMessage(operation);
    if (!message.empty())
        Scripting::RaiseInvalidOperationException("%s", message.c_str());
    return true;
}
