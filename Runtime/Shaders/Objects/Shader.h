#pragma once

#include <vector>
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Shaders/ShaderFX.h"
#include "Runtime/Shaders/ShaderNameRegistry.h"
#include "Runtime/Shaders/ShaderRecord.h"

struct ModuleClassRegistrar;

// The hide flags of objects that are neither shown nor saved.
enum { kHideAndDontSave = 61 };

// A shader asset: its stored record until awake, then its runtime form. A
// shader the device cannot run shares the error shader's runtime form.
class Shader : public NamedObject
{
    VR_DECLARE_OBJECT_CLASS(Shader, NamedObject)
public:
    static constexpr const char* kReferenceTypeString = "PPtr<Shader>";
    Shader(MemLabel label, ObjectCreationMode mode);
    ~Shader() override;
    VR_DECLARE_OBJECT_TRANSFERS()

    void Awake(int awakeMode) override;
    void AwakeOnLoadingThread() override;
    void CleanupBeforeDestroy() override;
    const char* GetName() const override { return m_Record.m_Name.c_str(); }
    void SetName(const char* name) override;

    // The stored record; the parsed form is gone once the runtime form is built.
    ShaderRecord& GetRecord() { return m_Record; }
    ShaderFX::RuntimeShader* GetRuntimeShader() const { return m_Runtime; }
    bool IsSupported() const { return m_Runtime && m_Runtime != s_DefaultRuntime; }
    int GetActiveSubShaderIndex() const { return m_Runtime ? m_Runtime->activeSubShader : 0; }
    ShaderFX::Pass* GetShadowCasterPass(int& passIndex) const
    {
        passIndex = m_ShadowCasterPassIndex;
        return m_ShadowCasterPass;
    }

    void CreateRuntimeShader();
    void PostLoad();

    // The built-in error shader: from the built-in resources on first use,
    // or the one a caller made itself (tools, tests). Its runtime form is the
    // default runtime form of every unsupported shader.
    static Shader* GetErrorShader();
    static void SetErrorShader(Shader* shader);
    static Shader* GetClearShader();
    // At graphics start: the error shader (its message when the resources
    // file lacks it) and every other built-in shader.
    static void LoadBuiltinShaders();
    static ShaderFX::RuntimeShader* GetDefaultRuntimeShader() { return s_DefaultRuntime; }
    // At graphics shutdown.
    static void ReleaseDefaultRuntimeShader();

    static void ScheduleRevalidate(Shader* shader);
    static void ScheduleReset(Shader* shader);
    static void ProcessScheduledChanges();

    // Finds a shader for UsePass and Fallback: among the dependencies when
    // baked, else by the name registry (recording it as a dependency).
    static Shader* FindUsedShader(const core::string& name, std::vector<ShaderReference>& dependencies, bool baked);

private:
    void DeleteRuntimeShader();
    ShaderFX::RuntimeShader* m_Runtime;
    ShaderFX::Pass* m_ShadowCasterPass = nullptr;
    int32_t m_ShadowCasterPassIndex = 0;
    ShaderRecord m_Record;
    bool m_NeedsCreate = false;
    bool m_ParsedFormGone = false;

    static ShaderFX::RuntimeShader* s_DefaultRuntime;
};

// Every shader of the player data by name (the name registry the script
// call Shader.Find and the engine's own lookups use).
ShaderNameRegistry& GetShaderNameRegistry();
// Resolves through the object model; hidden-and-not-saved shaders are told apart.
Shader* FindShaderByName(const core::string& name);

// The shader time values at `time`, or at the time manager's current time
// when `time` is negative, with its frame delta times.
void SetShaderTimeParameters(float time);

// The last SetPass record of the script call Material.SetPass.
struct LastSetPassRecord
{
    int32_t shaderInstanceID = 0;
    int32_t result = -1;
};
LastSetPassRecord& GetLastSetPassRecord();

extern ModuleClassRegistrar gShaderObjectClasses;
