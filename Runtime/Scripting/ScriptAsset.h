// The asset that names a script class (class, namespace, assembly) and holds
// the class's shared cache.
#pragma once

#include "Runtime/BaseClasses/ClassStandIns.h"
#include "Runtime/Core/String.h"
#include "Runtime/Hashing/Hash128.h"
#include "Runtime/Scripting/ScriptAssetCache.h"

class ScriptAsset : public TextAsset
{
    VR_DECLARE_OBJECT_CLASS(ScriptAsset, TextAsset)
public:
    ScriptAsset(MemLabel label, ObjectCreationMode mode);
    ~ScriptAsset() override;
    VR_DECLARE_OBJECT_TRANSFERS()

    void CleanupBeforeDestroy() override { ReleaseCache(); }
    void Awake(int awakeMode) override;
    void AwakeOnLoadingThread() override { RebuildCache(); }
    bool IgnoreInDependencyTracking() const override { return true; }

    void Init(const char* scriptText, const char* className, const char* nameSpace, const char* assemblyName, bool isEditorScript);
    void RebuildCache();
    void ReleaseCache();

    ScriptAssetCache* GetCache() const { return m_Cache; }
    ScriptingClassPtr GetClass() const { return m_Cache ? m_Cache->klass : nullptr; }
    int GetScriptType() const { return m_Cache ? m_Cache->scriptType : kScriptTypeNotInitialized; }
    const core::string& GetScriptClassName() const { return m_ClassName; }
    const core::string& GetNameSpace() const { return m_Namespace; }
    const core::string& GetAssemblyName() const { return m_AssemblyName; }
    bool IsEditorScript() const { return m_IsEditorScript; }
    core::string GetScriptFullClassName() const;
    int GetExecutionOrder() const { return m_ExecutionOrder; }
    void SetExecutionOrder(int order) { m_ExecutionOrder = order; }

    static ScriptAsset* FromObject(Object* object);

private:
    int32_t m_ExecutionOrder = 0;
    Hash128 m_PropertiesHash;
    ScriptAssetCache* m_Cache = nullptr;
    core::string m_ClassName;
    core::string m_Namespace;
    core::string m_AssemblyName;
    core::string m_Script;
    bool m_IsEditorScript = false;
};

// A run-time asset for a class that has none (AddComponent of a script class).
ScriptAsset* CreateScriptAssetForClass(ScriptingClassPtr klass);

// The name the class had while it filled a stand-in; callers still move over.
using ScriptAssetImpl = ScriptAsset;
