/*
 * Turns a stored shader record into its runtime form and finds shaders by name. Loading marks a
 * shader as needing creation; Awake then builds the runtime form, picks the subshader and shadow
 * caster pass, and registers the name, and a build may first wake the shaders it refers to.
 * Shaders that fail to build share the error shader's runtime form, so a shader compares against
 * that shared pointer before deleting its own. Scheduled changes wait in two queues of instance
 * IDs until ProcessScheduledChanges runs.
 */
#include "Runtime/Shaders/Objects/Shader.h"

#include <algorithm>
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/Serialize/PersistentManager/PersistentManager.h"
#include "Runtime/Shaders/Objects/Material.h"
#include "Runtime/Shaders/Objects/ScriptMapper.h"

// Borrowed from the error shader the first time that shader has a runtime form, and from then on
// owned by the class: ReleaseDefaultRuntimeShader deletes it.
ShaderFX::RuntimeShader* Shader::s_DefaultRuntime = nullptr;

namespace
{
int32_t gErrorShaderID = 0;
int32_t gClearShaderID = 0;
bool gMaximumLODSet = false;
// The queues hold IDs, not pointers, so an entry whose shader no longer resolves when the queue is
// processed is skipped.
std::vector<int32_t> gRevalidateQueue;
std::vector<int32_t> gResetQueue;

Shader* FromID(int32_t id)
{
    return id ? dynamic_cast<Shader*>(Object::IDToPointer(id)) : nullptr;
}

Shader* LoadBuiltin(int32_t& cachedID, const char* file)
{
    // The cached ID is resolved again on each call; once it stops resolving, the resource is
    // fetched anew and the ID replaced, with 0 for a failed load.
    if (Shader* cached = FromID(cachedID))
        return cached;
    Shader* shader = dynamic_cast<Shader*>(GetBuiltinResourceManager().GetResource(TypeOf<Shader>(), file));
    cachedID = shader ? shader->GetInstanceID() : 0;
    return shader;
}

// The lookup keeps a reference to the dependency list, so it must not outlive that list. A null
// result has two meanings, told apart by `found`: false when no such shader exists, true when it
// exists but has no runtime form of its own.
ShaderFX::UsedShaderLookup LookupFor(std::vector<ShaderReference>& dependencies, bool baked)
{
    ShaderFX::UsedShaderLookup lookup;
    lookup.find = [&dependencies, baked](const core::string& name, bool& found) -> ShaderFX::RuntimeShader* {
        Shader* shader = Shader::FindUsedShader(name, dependencies, baked);
        found = shader != nullptr;
        if (!shader || !shader->IsSupported())
            return nullptr;
        return shader->GetRuntimeShader();
    };
    return lookup;
}
ShaderFX::Pass* ErrorShaderFirstPass()
{
    Shader* error = Shader::GetErrorShader();
    const ShaderFX::RuntimeShader* runtime = error ? error->GetRuntimeShader() : nullptr;
    if (!runtime || runtime->subShaders.empty())
        return nullptr;
    // An active index outside the list falls back to the first subshader: with 2 subshaders, both
    // -1 and 2 give 0.
    const int active = runtime->activeSubShader >= 0 && size_t(runtime->activeSubShader) < runtime->subShaders.size()
        ? runtime->activeSubShader
        : 0;
    const ShaderFX::SubShader* sub = runtime->subShaders[size_t(active)];
    return sub->passes.empty() ? nullptr : sub->passes[0];
}

void ScheduleShaderByID(int32_t instanceID, bool reset)
{
    Shader* shader = FromID(instanceID);
    if (reset)
        Shader::ScheduleReset(shader);
    else
        Shader::ScheduleRevalidate(shader);
}

// The constructor of this static object installs the hooks during static initialization, so no
// start-up code has to call anything here.
const struct InstallPassHooks
{
    InstallPassHooks()
    {
        ShaderFX::PassFallbackHooks hooks;
        hooks.errorShaderPass = &ErrorShaderFirstPass;
        hooks.scheduleShader = &ScheduleShaderByID;
        ShaderFX::SetPassFallbackHooks(hooks);
    }
} gInstallPassHooks;
} // namespace

void SetShaderTimeParameters(float time)
{
    TimeManager* clock = GetTimeManagerPtr();
    const float dt = clock ? clock->GetDeltaTime() : 0.0f;
    const float sdt = clock ? clock->m_ActiveClock.m_SmoothDeltaTime : 0.0f;
    // A negative time asks for the clock's current time; without a time manager the time and both
    // deltas become 0.
    if (time < 0)
        time = clock ? float(clock->GetCurTime()) : 0.0f;
    ShaderFX::SetShaderTimeParameters(time, dt, sdt);
}

ShaderNameRegistry& GetShaderNameRegistry()
{
    // Built on first use, so static initializers elsewhere can call this whatever order they run
    // in.
    static ShaderNameRegistry registry;
    return registry;
}

Shader* FindShaderByName(const core::string& name)
{
    // The player data's stored map first; then the shaders awake that it does
    // not list (the built-in resources' own, and data without a script mapper).
    if (const ScriptMapper* mapper = GetScriptMapperPtr())
        if (Shader* stored = mapper->FindShader(name))
            return stored;
    const int32_t id = GetShaderNameRegistry().Find(name, [](int32_t instanceID, bool& hidden) {
        Shader* shader = FromID(instanceID);
        if (!shader)
            return false;
        // Every bit of the mask must be set: flags of 1 share a bit with 61 but do not make the
        // shader hidden.
        hidden = (shader->GetHideFlags() & kHideAndDontSave) == kHideAndDontSave;
        return true;
    });
    return FromID(id);
}

LastSetPassRecord& GetLastSetPassRecord()
{
    static LastSetPassRecord record;
    return record;
}

Shader::Shader(MemLabel label, ObjectCreationMode mode) : NamedObject(label, mode), m_Runtime(s_DefaultRuntime)
{
    // The first shader made while there is no default form lifts the LOD limit. The flag keeps
    // later shaders from overwriting a limit set since then.
    if (!s_DefaultRuntime && !gMaximumLODSet)
    {
        GlobalMaximumShaderLOD() = INT32_MAX;
        gMaximumLODSet = true;
    }
}

Shader::~Shader()
{
    // A registered shader forgot its ID in the clean-up (its ID is 0 here).
    if (GetInstanceID() != 0 && gErrorShaderID == GetInstanceID())
        gErrorShaderID = 0;
    // After CleanupBeforeDestroy the pointer is null and nothing is deleted here; a shader that
    // skipped the clean-up frees its own form.
    if (m_Runtime != s_DefaultRuntime)
        delete m_Runtime;
}

template<class T>
void Shader::Transfer(T& transfer)
{
    m_Record.Transfer(transfer);
    // GetName answers from the record, so after a read the base class's own copy of the name has
    // to be brought in line.
    if constexpr (T::IsReading())
        NamedObject::SetName(m_Record.m_Name.c_str());
}
VR_DEFINE_OBJECT_TRANSFERS(Shader)

void Shader::SetName(const char* name)
{
    m_Record.m_Name = name ? name : "";
    NamedObject::SetName(name);
}

void Shader::AwakeOnLoadingThread()
{
    // The constructor left the shared form here, which may be null. Dropping it makes IsSupported
    // false until Awake, or an earlier FindUsedShader, builds the real one.
    if (m_Runtime == s_DefaultRuntime)
    {
        m_Runtime = nullptr;
        m_ShadowCasterPass = nullptr;
        m_ShadowCasterPassIndex = 0;
        m_NeedsCreate = true;
    }
}

void Shader::Awake(int)
{
    // FindUsedShader may already have woken this shader as a dependency of another; its regular
    // Awake then ends here.
    if (!m_NeedsCreate && m_Runtime && m_ParsedFormGone)
        return;
    CreateRuntimeShader();
    PostLoad();
    // Read after the build, because CreateRuntimeShader may replace the name with that of the
    // parsed form.
    const core::string name(GetName());
    if (!name.empty())
        GetShaderNameRegistry().Add(GetInstanceID(), name);
}

void Shader::DeleteRuntimeShader()
{
    if (m_Runtime != s_DefaultRuntime)
    {
        LastSetPassRecord& last = GetLastSetPassRecord();
        // The record refers to a pass of the form about to go, so its result is made invalid
        // first.
        if (last.shaderInstanceID == GetInstanceID())
            last.result = -1;
        delete m_Runtime;
    }
    m_Runtime = nullptr;
}

void Shader::CreateRuntimeShader()
{
    // Cleared before Build so that shaders naming each other do not recurse: if A falls back to B
    // and B to A, B's lookup sees A's flag already off and does not wake it again.
    m_NeedsCreate = false;
    DeleteRuntimeShader();
    if (!m_Record.m_ParsedForm.m_Name.empty())
        SetName(m_Record.m_ParsedForm.m_Name.c_str());
    m_Runtime = ShaderFX::RuntimeShader::Build(m_Record.m_ParsedForm, LookupFor(m_Record.m_Dependencies, m_Record.m_ShaderIsBaked),
        GetInstanceID(), &m_Record.m_ProgramBlob);
    // The parsed form and program blob are released whether or not the build succeeded, so the
    // record serves for one build.
    m_Record.m_ParsedForm = SerializedShader();
    m_ParsedFormGone = true;
    ShaderProgramBlob().swap(m_Record.m_ProgramBlob);
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
    if (!m_Runtime)
    {
        ConsolePrintf("WARNING: Shader ");
        ConsolePrintf("Unsupported: '%s' - Setting to default shader.\n", GetName());
        m_Runtime = s_DefaultRuntime;
    }
}

void Shader::PostLoad()
{
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
    if (!m_Runtime)
        return;
    m_Runtime->SelectSubShader(GetInstanceID());
    // All subshaders are searched in order, not just the active one. The index counts within the
    // subshader where the pass was found: if the first gives -1 and the second 2, the result is
    // the second's passes[2] with index 2.
    for (const ShaderFX::SubShader* sub : m_Runtime->subShaders)
    {
        const int32_t index = sub->FindShadowCasterPassIndex();
        if (index >= 0)
        {
            m_ShadowCasterPass = sub->passes[size_t(index)];
            m_ShadowCasterPassIndex = index;
            return;
        }
    }
}

void Shader::CleanupBeforeDestroy()
{
    // Runs while the instance ID is still set; this comparison and the one in DeleteRuntimeShader
    // depend on it.
    if (gErrorShaderID != 0 && gErrorShaderID == GetInstanceID())
        gErrorShaderID = 0;
    DeleteRuntimeShader();
    m_Record.m_ParsedForm = SerializedShader();
    Material::ResetMaterialsUsingShader(this);
}

Shader* Shader::GetErrorShader()
{
    Shader* shader = LoadBuiltin(gErrorShaderID, "Internal-ErrorShader.shader");
    // From here on the error shader's own form is the shared one, so IsSupported is false for it
    // too and its destruction leaves the form alive. If it has no form yet, a later call tries
    // again.
    if (shader && !s_DefaultRuntime)
        s_DefaultRuntime = shader->m_Runtime;
    return shader;
}

void Shader::SetErrorShader(Shader* shader)
{
    gErrorShaderID = shader ? shader->GetInstanceID() : 0;
    if (shader && !s_DefaultRuntime)
        s_DefaultRuntime = shader->m_Runtime;
}

void Shader::LoadBuiltinShaders()
{
    // Comes first so that a built-in shader that fails to build already has a default form to
    // take.
    GetErrorShader();
    // The other built-in shaders of the resources file (tools/mkplayerdata
    // writes them at these local IDs); loaded so lookups by name find them.
    static const int64_t kOtherBuiltinShaders[] = { 68, 20001, 20002, 20003, 20004, 20005, 20006, 20007, 20101, 20102, 20160, 20161, 20110, 20120, 20130, 20131, 20132 };
    PersistentManager* pm = GetPersistentManagerPtr();
    if (!pm)
        return;
    for (int64_t localID : kOtherBuiltinShaders)
        if (const int32_t id = pm->GetInstanceIDForPath(GetBuiltinResourceManager().GetResourcePath(), localID))
            Object::LoadByInstanceID(id);
}

Shader* Shader::GetClearShader()
{
    return LoadBuiltin(gClearShaderID, "Internal-Clear.shader");
}

void Shader::ReleaseDefaultRuntimeShader()
{
    if (Shader* error = FromID(gErrorShaderID))
        if (error->m_Runtime == s_DefaultRuntime)
            error->m_Runtime = nullptr;
    // Other shaders still pointing at it must not keep a dangling form.
    dynamic_array<Object*> shaders;
    // The pointers must be cleared before the delete, since the comparison with s_DefaultRuntime
    // is what finds the sharers.
    Object::FindObjectsOfType(TypeOf<Shader>(), shaders);
    for (Object* o : shaders)
    {
        Shader* s = static_cast<Shader*>(o);
        if (s->m_Runtime == s_DefaultRuntime)
        {
            s->m_Runtime = nullptr;
            s->m_ShadowCasterPass = nullptr;
        }
    }
    delete s_DefaultRuntime;
    s_DefaultRuntime = nullptr;
    gMaximumLODSet = false;
}

void Shader::ScheduleRevalidate(Shader* shader)
{
    gRevalidateQueue.push_back(shader ? shader->GetInstanceID() : 0);
}

void Shader::ScheduleReset(Shader* shader)
{
    gResetQueue.push_back(shader ? shader->GetInstanceID() : 0);
}

void Shader::ProcessScheduledChanges()
{
    if (gRevalidateQueue.empty() && gResetQueue.empty())
        return;
    // Revalidation goes before the resets because a shader left without subshaders is appended to
    // the reset queue and handled in this same call.
    for (int32_t id : gRevalidateQueue)
    {
        Shader* shader = FromID(id);
        if (!shader || !shader->m_Runtime || shader->m_Runtime == s_DefaultRuntime)
            continue;
        shader->m_Runtime->DeleteRemovedSubShaders();
        if (shader->m_Runtime->subShaders.empty())
            gResetQueue.push_back(id);
        else
            shader->PostLoad();
    }
    gRevalidateQueue.clear();
    for (int32_t id : gResetQueue)
    {
        Shader* shader = FromID(id);
        // This also absorbs duplicates: after the first reset the shader holds the default form,
        // or null, and a second entry is skipped.
        if (!shader || !shader->m_Runtime || shader->m_Runtime == s_DefaultRuntime)
            continue;
        shader->DeleteRuntimeShader();
        shader->m_Runtime = s_DefaultRuntime;
        shader->m_ShadowCasterPass = nullptr;
        shader->m_ShadowCasterPassIndex = 0;
    }
    gResetQueue.clear();
    Material::ResetMaterialsUsingShader(nullptr);
}

Shader* Shader::FindUsedShader(const core::string& name, std::vector<ShaderReference>& dependencies, bool baked)
{
    Shader* found = nullptr;
    if (baked)
    {
        const char* alias = GetAliasedShaderName(name.c_str());
        for (const ShaderReference& d : dependencies)
        {
            Shader* s = FromID(d.instanceID);
            if (!s)
                continue;
            // Must precede the name comparison, as waking can change the name, and the caller
            // needs the runtime form anyway.
            if (s->m_NeedsCreate)
                s->Awake(0);
            if (name == s->GetName() || (alias && core::string(alias) == s->GetName()))
                return s;
        }
        return nullptr;
    }
    found = FindShaderByName(name);
    if (!found)
        return nullptr;
    if (found->m_NeedsCreate)
        found->Awake(0);
    const int32_t id = found->GetInstanceID();
    // Each shader is recorded once, however many passes or fallbacks name it.
    if (std::none_of(dependencies.begin(), dependencies.end(), [id](const ShaderReference& r) { return r.instanceID == id; }))
        dependencies.push_back(ShaderReference{ id });
    return found;
}
