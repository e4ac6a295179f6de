#pragma once

#include <cstdint>
#include <vector>
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/ShaderNames/ShaderPropertySheet.h"
#include "Runtime/Shaders/Objects/MaterialProperties.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Threads/ThreadSharedObject.h"

class Shader;
class Texture;
namespace ShaderFX
{
class Pass;
class SubProgram;
struct ShaderPassState;
}

// The built state of a material that renderers hold while a frame is in
// flight: every change to the material first makes it private (copy on write).
class SharedMaterialData : public ThreadSharedObject
{
public:
    enum Flags
    {
        kBuilt = 1,
        kInstancing = 2,
        kHashesStale = 4
    };
    SharedMaterialData() : sheet(kMemMaterial) {}
    SharedMaterialData(const SharedMaterialData& o);
    SharedMaterialData& operator=(const SharedMaterialData&) = delete;

    Shader* shader = nullptr;
    ShaderPropertySheet sheet;
    ShaderKeywordSet keywords;
    uint32_t shadowCasterHash = 0;
    uint32_t stateKey = 0;
    uint8_t flags = 0;
    int32_t ownerMaterial = 0;
    std::vector<int32_t> disabledPasses;
    ShaderTagMap tagOverrides;
};

class Material : public NamedObject
{
    VR_DECLARE_OBJECT_CLASS(Material, NamedObject)
public:
    static constexpr const char* kReferenceTypeString = "PPtr<Material>";
    Material(MemLabel label, ObjectCreationMode mode);
    ~Material() override;
    VR_DECLARE_OBJECT_TRANSFERS()

    void Awake(int awakeMode) override;
    void Reset() override;
    void CleanupBeforeDestroy() override;

    // A new registered material for the shader, built.
    static Material* CreateMaterial(Shader* shader, uint32_t hideFlags);
    static Material* CreateWithMaterial(Material& source, uint32_t hideFlags);
    // The copy behind "renderer.material": one per renderer, named
    // "<name> (Instance)".
    static Material* InstantiateForRenderer(Material* material, int32_t rendererInstanceID);
    // Materials built for `shader` (or for no shader) switch to the error shader.
    static void ResetMaterialsUsingShader(Shader* shader);

    Shader* GetShader() const;
    void SetShader(Shader* shader);
    int GetPassCount() const;
    bool HasProperty(int32_t name);
    float GetFloat(int32_t name);
    void GetColor(int32_t name, float out[4]);
    // kPropertyFlagGamma when the built sheet holds the property of this
    // sheet kind as a colour (stored linear in linear colour space), else 0.
    uint32_t GetPropertyFlags(int32_t name, int kind);
    void GetTextureScaleAndOffset(int32_t name, float out[4]);
    int32_t GetTextureInstanceID(int32_t name) const;
    void SetFloat(int32_t name, float value);
    void SetColor(int32_t name, const float value[4]);
    void SetMatrix(int32_t name, const float value[16]);
    // The device id of a compute buffer, 0 for none.
    void SetBuffer(int32_t name, int32_t bufferHandle);
    void SetTexture(int32_t name, Texture* texture);
    void SetTextureScaleAndOffset(int32_t name, const float scale[2], const float offset[2]);
    // Arrays keep the size they were first set with; a longer one is cut to it.
    void SetFloatArray(int32_t name, const float* values, int count);
    void SetVectorArray(int32_t name, const float* values, int count); // 4 floats each
    void SetMatrixArray(int32_t name, const float* values, int count); // 16 floats each
    // The array's stored values (nullptr when absent), its element count in `count`.
    const float* GetArray(int32_t name, int kind, int& count);
    void EnableKeyword(const char* name);
    void DisableKeyword(const char* name);
    void SetOverrideTag(ShaderTagID tag, ShaderTagID value);
    uint32_t ComputeHash() const;

    // Adds one reference for the caller, building and hashing first.
    SharedMaterialData* AcquireSharedMaterialData();
    const SharedMaterialData* PeekSharedMaterialData() const { return m_Shared; }
    void BuildProperties();
    void UnshareSharedData();

    // Applies a pass of a subshader of the shader (the error shader's when the
    // shader is gone) with the material's keywords added to the pass state's;
    // the vertex channels the programs read, or -1.
    int SetPass(int passIndex, ShaderFX::ShaderPassState& passState, int subShaderIndex, ShaderFX::SubProgram* out[6] = nullptr);
    int ApplyPass(ShaderFX::Pass& pass, ShaderFX::ShaderPassState& passState, int32_t shaderInstanceID,
        ShaderFX::SubProgram* out[6] = nullptr);

    // The script call Material.SetPass: false (after its message) for an
    // index outside the active subshader's passes.
    bool ScriptSetPass(int passIndex);

    const core::string& GetShaderKeywords() const { return m_ShaderKeywords; }
    int32_t GetCustomRenderQueue() const { return m_CustomRenderQueue; }
    void SetCustomRenderQueue(int32_t queue) { m_CustomRenderQueue = queue; }
    int32_t GetOwnerRenderer() const { return m_OwnerRenderer; }
    uint32_t GetLightmapFlags() const { return m_LightmapFlags; }
    void SetLightmapFlags(uint32_t flags) { m_LightmapFlags = flags; }
    VororPropertySheet& GetSavedProperties() { return m_SavedProperties; }

protected:
    // The blank object a renderer's instance starts from; a subclass makes its own kind.
    virtual Material* ProduceInstanceCopy();

private:
    SharedMaterialData& Shared();
    void EnsureBuilt();
    void SetArray(int32_t name, int kind, const float* values, int count);
    void UpdateStateHashes();
    void OnPropertyChanged(int32_t name);
    void ResetForShaderChange();
    void CopySettingsFromOther(const Material& source);
    void KeywordsToString();

    int32_t m_Shader = 0;
    int32_t m_CustomRenderQueue = -1;
    int32_t m_OwnerRenderer = 0;
    VororPropertySheet m_SavedProperties;
    core::string m_ShaderKeywords;
    bool m_EnableInstancingVariants = false;
    bool m_DoubleSidedGI = false;
    uint32_t m_LightmapFlags = 4;
    SharedMaterialData* m_Shared = nullptr;
};
