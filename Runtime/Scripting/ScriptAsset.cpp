#include "Runtime/Scripting/ScriptAsset.h"

#include "Runtime/Core/StringUtility.h"
#include "Runtime/Scripting/ScriptRuntimeManager.h"
#include "Runtime/Scripting/ScriptingUtility.h"

ScriptAssetImpl::ScriptAssetImpl(MemLabel label, ObjectCreationMode mode) : ScriptAsset(label, mode) {}

ScriptAssetImpl::~ScriptAssetImpl()
{
    ReleaseCache();
}

ScriptAssetImpl* ScriptAssetImpl::FromObject(Object* object)
{
    // Every ScriptAsset is made by the bridge's factory once the bridge runs.
    ScriptAsset* asset = dynamic_object_cast<ScriptAsset>(object);
    return asset && TypeOf<ScriptAsset>()->size == int32_t(sizeof(ScriptAssetImpl)) ? static_cast<ScriptAssetImpl*>(asset) : nullptr;
}

void ScriptAssetImpl::Awake(int awakeMode)
{
    ScriptAsset::Awake(awakeMode);
    if ((awakeMode & 2) == 0)
        RebuildCache();
}

void ScriptAssetImpl::Init(const char* scriptText, const char* className, const char* nameSpace, const char* assemblyName, bool isEditorScript)
{
    m_Script = scriptText ? scriptText : "";
    m_ClassName = className ? className : "";
    m_Namespace = nameSpace ? nameSpace : "";
    m_AssemblyName = assemblyName ? assemblyName : "";
    m_IsEditorScript = isEditorScript;
    m_PropertiesHash = Hash128();
    if (ScriptRuntimeManagerImpl* manager = GetScriptRuntimeManagerPtr())
        manager->AddScript(GetInstanceID());
}

core::string ScriptAssetImpl::GetScriptFullClassName() const
{
    if (m_Namespace.empty())
        return m_ClassName;
    return FormatString("%s.%s", m_Namespace.c_str(), m_ClassName.c_str());
}

void ScriptAssetImpl::RebuildCache()
{
    ScriptingClassPtr klass = Scripting::FindImageByAssemblyName(m_AssemblyName.c_str(), m_Namespace.c_str(), m_ClassName.c_str());
    ReleaseCache();
    m_Cache = ScriptAssetCache::GetOrBuild(klass, this, m_ExecutionOrder);
    ScriptAssetCache::Retain(m_Cache);
}

void ScriptAssetImpl::ReleaseCache()
{
    ScriptAssetCache* cache = m_Cache;
    m_Cache = nullptr;
    ScriptAssetCache::Release(cache);
}

ScriptAssetImpl* CreateScriptAssetForClass(ScriptingClassPtr klass)
{
    Object* object = Object::Produce(TypeOf<ScriptAsset>(), 0, kMemBaseObject, kCreateObjectDefault);
    ScriptAssetImpl* asset = ScriptAssetImpl::FromObject(object);
    if (asset == nullptr)
        return nullptr;
    asset->Reset();
    asset->Init("", ScriptRuntime::GetClassName(klass), ScriptRuntime::GetClassNamespace(klass),
                ScriptRuntime::GetImageName(ScriptRuntime::GetClassImage(klass)), false);
    asset->Awake(kAwakeCreated);
    return asset;
}
