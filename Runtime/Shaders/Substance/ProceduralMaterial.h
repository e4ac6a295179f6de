#pragma once

// A material whose textures the procedural kit generates from a package: its
// stored inputs, the generation record that travels to the processing system,
// and its reactions to awake, input changes, cloning, animation and reloads.
// The class is not entered in the type registry of this player and no
// processing system exists, so stored data never makes one here.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "Runtime/Hashing/Hash128.h"
#include "Runtime/Shaders/Objects/Material.h"
#include "Runtime/Shaders/Substance/ProceduralTexture.h"
#include "Runtime/Shaders/Substance/SubstanceInput.h"

class SubstanceSystem;

enum ProceduralMaterialFlags : uint32_t
{
    kProceduralLegacyLoading = 0x1,
    kProceduralAnimated = 0x4,
    kProceduralClonedOutputs = 0x8,
    kProceduralLinkerConstants = 0x20,
    kProceduralGenerateRequested = 0x40,
    kProceduralSharedBlock = 0x80,
    kProceduralReloaded = 0x200,
    kProceduralBroken = 0x800,
    kProceduralReadable = 0x1000,
    kProceduralCountedUser = 0x8000,
    kProceduralInCache = 0x10000,
    kProceduralCacheStale = 0x20000,
    kProceduralFrozen = 0x40000,
    kProceduralRegenerateAll = 0x80000,
};

enum ProceduralLoadingBehavior
{
    kProceduralDoNothing = 0,
    kProceduralGenerate = 1,
    kProceduralBakeAndKeep = 2,
    kProceduralBakeAndDiscard = 3,
    kProceduralCache = 4,
    kProceduralDoNothingAndCache = 5,
};

// A package's shared data: its assembly and the linked blocks stored under
// prototype names. Counted: records share it.
struct SubstancePackageData
{
    std::vector<uint8_t> assembly;
    bool assemblyPushed = false;
    std::set<core::string> pushedPrototypes;
    // A stored block keeps its length: the engine reading it is told how long it is.
    std::map<core::string, std::vector<uint8_t>> storedBlocks;
};

// A linked block and the kit's engine handle over it, shared by the records
// of one linking batch; the last holder's release lets the handle go.
struct SubstanceLinkedData
{
    std::atomic<int32_t> users { 0 };
    void* engineHandle = nullptr;
    const uint8_t* block = nullptr; // the own copy, or a package's stored block
    size_t blockSize = 0;
    std::vector<uint8_t> ownBlock;
    bool packageOwned = false;
    int budgetCounter = 0;
    int cacheSizeIndex = 4;
};

// An image input's pixels as handed to the kit.
struct SubstanceInputImage
{
    int32_t textureInstanceID = 0;
    int32_t width = 0, height = 0;
    std::shared_ptr<std::vector<uint8_t>> pixels;
    void Release() { pixels.reset(); }
};

// Everything the processing system needs of a material. Copies share the
// linked and package data.
struct ProceduralMaterialData
{
    int32_t materialInstanceID = 0;
    std::shared_ptr<SubstanceLinkedData> linkedData;
    std::shared_ptr<SubstancePackageData> packageData;
    core::string prototypeName;
    uint32_t flags = 0;
    std::vector<SubstanceInput> inputs;
    std::vector<SubstanceInputImage> inputImages;
    std::vector<ProceduralTextureOutput> outputs;
    Hash128 hash;
    int32_t loadingBehavior = kProceduralGenerate;

    bool IsBroken() const { return (flags & kProceduralBroken) != 0; }
    // Drops the linked and package data.
    void Release();
};

class ProceduralMaterial : public Material
{
    VR_DECLARE_OBJECT_CLASS(ProceduralMaterial, Material)
public:
    ProceduralMaterial(MemLabel label, ObjectCreationMode mode);
    ~ProceduralMaterial() override;
    VR_DECLARE_OBJECT_TRANSFERS()

    static ProceduralMaterial* Create(int awakeMode, MemLabel label);
    static ProceduralMaterial* Clone(ProceduralMaterial& source);
    // After the textures were reloaded: every procedural material unloads
    // and/or generates again.
    static void ReloadAll(bool unload, bool load);

    void Awake(int awakeMode) override;
    void AwakeOnLoadingThread() override {}
    void CleanupBeforeDestroy() override;

    void RefreshRuntimeData();
    void ResolveAlphaSources();
    void RebuildTextures();
    void CloneTextures();
    // The value is four scalars and a texture instance ID.
    void SetInputValue(const char* name, const float value[4], int32_t textureID);
    void UpdateAnimation(float time);
    void ReleaseSubstanceData();
    void ApplyData(const ProceduralMaterialData& processed);
    // Copies the record for a command: outputs whose texture is gone are not present.
    void CopyDataTo(ProceduralMaterialData& record) const;
    SubstanceInput* FindInput(const char* name) { return FindSubstanceInput(m_Data.inputs, name); }
    // Raises the frozen error when frozen; true otherwise.
    bool CheckNotFrozen(const char* operation) const;
    // The frozen error's text for an operation (empty when not frozen).
    core::string FrozenMessage(const char* operation) const;

    ProceduralMaterialData& GetData() { return m_Data; }
    const ProceduralMaterialData& GetData() const { return m_Data; }
    uint32_t GetFlags() const { return m_Data.flags; }
    void SetFlags(uint32_t flags) { m_Data.flags = flags; }
    bool IsReadable() const { return (m_Data.flags & kProceduralReadable) != 0; }
    int GetLoadingBehavior() const { return m_Data.loadingBehavior; }
    void SetLoadingBehavior(int behavior) { m_Data.loadingBehavior = behavior; }
    std::vector<int32_t>& GetTextures() { return m_Textures; }
    int32_t GetPackage() const { return m_SubstancePackage; }
    void SetPackage(int32_t package) { m_SubstancePackage = package; }
    int32_t GetPendingGenerations() const { return m_PendingGenerations; }
    void AddPendingGenerations(int32_t delta) { m_PendingGenerations += delta; }
    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    bool GetGenerateMipmaps() const { return m_GenerateMipmaps; }
    int32_t GetAnimationUpdateRate() const { return m_AnimationUpdateRate; }
    void SetAnimationUpdateRate(int32_t rate) { m_AnimationUpdateRate = rate; }

protected:
    Material* ProduceInstanceCopy() override { return Clone(*this); }

private:
    bool PlayingBakeAndDiscard() const;
    void QueueComputation();
    void FillEmptyPrototypeName();

    int32_t m_PendingGenerations = 0;
    int32_t m_SubstancePackage = 0;
    int32_t m_Width = 9, m_Height = 9;
    bool m_GenerateMipmaps = true;
    std::vector<int32_t> m_Textures;
    ProceduralMaterialData m_Data;
    int32_t m_AnimationUpdateRate = 42;
    float m_LastAnimationTime = 0;
};

// The package object's shared data by instance ID. The package class is
// absent from this player: tests and a future package loader register it.
std::shared_ptr<SubstancePackageData> FindSubstancePackageData(int32_t packageInstanceID);
void SetSubstancePackageData(int32_t packageInstanceID, std::shared_ptr<SubstancePackageData> data);

// The processing system; none in this player.
SubstanceSystem* GetSubstanceSystem();
void SetSubstanceSystem(SubstanceSystem* system);
// Whether the engine is in play mode; the loading behaviours depend on it.
bool IsProceduralPlayMode();
