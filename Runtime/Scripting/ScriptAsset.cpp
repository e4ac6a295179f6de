/*
 * Ties an asset's stored class, namespace and assembly names to the shared per-class cache. Init
 * only stores the names; RebuildCache resolves them to a class and takes a reference on its cache,
 * which ReleaseCache gives back. The names therefore have to be in place before an awake that
 * rebuilds.
 */
#include "Runtime/Scripting/ScriptAsset.h"

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/Scripting/ScriptRuntimeManager.h"
#include "Runtime/Scripting/ScriptingUtility.h"

ScriptAsset::ScriptAsset(MemLabel label, ObjectCreationMode mode) : TextAsset(label, mode) {}

ScriptAsset::~ScriptAsset()
{
    ReleaseCache();
}

ScriptAsset* ScriptAsset::FromObject(Object* object)
{
    return dynamic_object_cast<ScriptAsset>(object);
}

void ScriptAsset::Awake(int awakeMode)
{
    TextAsset::Awake(awakeMode);
    if ((awakeMode & 2) == 0)
        RebuildCache();
}

void ScriptAsset::Init(const char* scriptText, const char* className, const char* nameSpace, const char* assemblyName, bool isEditorScript)
{
    m_Script = scriptText ? scriptText : "";
    m_ClassName = className ? className : "";
    m_Namespace = nameSpace ? nameSpace : "";
    m_AssemblyName = assemblyName ? assemblyName : "";
    m_IsEditorScript = isEditorScript;
    m_PropertiesHash = Hash128();
    if (ScriptRuntimeManager* manager = GetScriptRuntimeManagerPtr())
        manager->AddScript(GetInstanceID());
}

core::string ScriptAsset::GetScriptFullClassName() const
{
    // Class Player in namespace Game gives Game.Player; without a namespace it is Player, with no
    // leading dot.
    if (m_Namespace.empty())
        return m_ClassName;
    return FormatString("%s.%s", m_Namespace.c_str(), m_ClassName.c_str());
}

void ScriptAsset::RebuildCache()
{
    // Despite its name the call yields a class, not an image. A null class still gets a cache,
    // typed as missing.
    ScriptingClassPtr klass = Scripting::FindImageByAssemblyName(m_AssemblyName.c_str(), m_Namespace.c_str(), m_ClassName.c_str());
    ReleaseCache();
    m_Cache = ScriptAssetCache::GetOrBuild(klass, this, m_ExecutionOrder);
    ScriptAssetCache::Retain(m_Cache);
}

void ScriptAsset::ReleaseCache()
{
    ScriptAssetCache* cache = m_Cache;
    // Cleared at once, and Release ignores null, so the cleanup before destruction and the
    // destructor can both come here and give back one reference.
    m_Cache = nullptr;
    ScriptAssetCache::Release(cache);
}

ScriptAsset* CreateScriptAssetForClass(ScriptingClassPtr klass)
{
    Object* object = Object::Produce(TypeOf<ScriptAsset>(), 0, kMemBaseObject, kCreateObjectDefault);
    ScriptAsset* asset = ScriptAsset::FromObject(object);
    if (asset == nullptr)
        return nullptr;
    asset->Reset();
    // Has to precede Awake, whose rebuild looks the class up by the names stored here.
    asset->Init("", ScriptRuntime::GetClassName(klass), ScriptRuntime::GetClassNamespace(klass),
                ScriptRuntime::GetImageName(ScriptRuntime::GetClassImage(klass)), false);
    asset->Awake(kAwakeCreated);
    return asset;
}

ModuleClassRegistrar gScriptAssetClass([] { RegisterNativeClass<ScriptAsset, TextAsset>("ScriptAsset", "", 115, false); });
