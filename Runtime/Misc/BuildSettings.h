#pragma once

#include <utility>
#include <vector>
#include "Runtime/BaseClasses/ClassStandIns.h"
#include "Runtime/Core/String.h"
#include "Runtime/Misc/SerializedTypes.h"
#include "Runtime/Serialize/PersistentManager/ObjectSerialization.h"

// The record the build wrote for the player: scenes in build order, build
// identity and flags, and the class and script hashes of the build.
class BuildSettings : public GlobalGameManager
{
    VR_DECLARE_OBJECT_CLASS(BuildSettings, GlobalGameManager)
public:
    BuildSettings(MemLabel label, ObjectCreationMode mode);

    void Awake(int awakeMode) override;
    VR_DECLARE_OBJECT_TRANSFERS()

    core::string GetLevelName(int index) const;
    int32_t FindSceneIndex(const core::string& name) const;
    Hash128 GetRuntimeClassHash(const TypeRecord* type) const;
    Hash128 GetScriptHash(const Hash128& key) const;
    int GetSceneCount() const { return int(scenes.size()); }
    // True when the stored version is older than the oldest this player reads.
    bool IsIncompatibleVersion() const { return m_IncompatibleVersion; }

    std::vector<core::string> scenes;
    std::vector<core::string> m_LevelNames;
    std::vector<core::string> preloadedPlugins;
    std::vector<core::string> enabledVRDevices;
    std::vector<core::string> buildTags;
    VororGUID buildGUID;
    std::vector<std::pair<const TypeRecord*, Hash128>> runtimeClassHashes;
    std::vector<std::pair<Hash128, Hash128>> scriptHashes;
    bool enableDynamicBatching = true;
    bool isDebugBuild = true;
    bool usesOnMouseEvents = true;
    core::string m_AuthToken;
    core::string m_Version;
    std::vector<int32_t> m_GraphicsAPIs;

private:
    bool m_IncompatibleVersion = false;
};

BuildSettings* GetBuildSettingsPtr();
BuildSettings& GetBuildSettings();

// "Assets/" in front and ".voror" behind unless already there (letter case ignored).
core::string ScenePathFromName(const core::string& name);
// Compares engine version texts: negative, 0 or positive.
int CompareVersionTexts(const char* a, const char* b);

// The name the class had while it filled a stand-in; callers still move over.
using BuildSettingsImpl = BuildSettings;

// The class registration; RegisterAllClasses runs it wherever it is linked in.
struct ModuleClassRegistrar;
extern ModuleClassRegistrar gBuildSettingsClass;
