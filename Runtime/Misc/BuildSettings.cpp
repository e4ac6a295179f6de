/*
 * Holds the build's record for the player and answers lookups in it: scenes by name or index,
 * hashes by class or script. Transfer fills the lists; on reading it turns stored class IDs into
 * type records and sorts them, which the binary search for class hashes needs. Awake then derives
 * the level names from the scene list, so it has to run after reading. Other code reaches the
 * object through its slot in the manager table.
 */
#include "Runtime/Misc/BuildSettings.h"

#include <algorithm>
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Core/StaticInitializer.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GameManager.h"

namespace
{
    const char kOldestReadableVersion[] = "5.0.0a1";

    // A class reference stored as its class ID (-1 for none).
    struct StoredClassHash
    {
        int32_t classID = -1;
        Hash128 hash;
        static const char* GetTypeString() { return "pair"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.TransferWithTypeString(classID, "first", "Type*");
            transfer.Transfer(hash, "second");
        }
    };

    // The sizes are compared first because StrNICmp looks at no more than the given count: without
    // that test "Main" would equal "MainMenu".
    bool EqualsIgnoreCase(const core::string& a, const core::string& b)
    {
        return a.size() == b.size() && StrNICmp(a.c_str(), b.c_str(), a.size()) == 0;
    }

    // The path without the text from the last '.' after the last '/'.
    core::string WithoutExtension(const core::string& path)
    {
        // slash ends up just past the last '/', and the search for a dot stops there, so a dot in
        // a folder name is not taken for an extension: "a.b/c" comes back whole, "a.b/c.d" gives
        // "a.b/c".
        size_t slash = 0;
        for (size_t i = 0; i < path.size(); ++i)
            if (path.c_str()[i] == '/')
                slash = i + 1;
        for (size_t i = path.size(); i > slash; --i)
            if (path.c_str()[i - 1] == '.')
                return path.substr(0, i - 1);
        return path;
    }

    core::string LastComponentWithoutExtension(const core::string& path)
    {
        core::string stem = WithoutExtension(path);
        size_t slash = 0;
        for (size_t i = 0; i < stem.size(); ++i)
            if (stem.c_str()[i] == '/')
                slash = i + 1;
        return stem.substr(slash);
    }

    bool BeginsWithAssetsDirectory(const core::string& path)
    {
        return PathBeginsWithIgnoringCase(path.c_str(), "Assets/");
    }
}

int CompareVersionTexts(const char* a, const char* b)
{
    EngineVersion va = ParseVersion(a), vb = ParseVersion(b);
    return va < vb ? -1 : (vb < va ? 1 : 0);
}

BuildSettings::BuildSettings(MemLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode), m_Version("1.6.0")
{
}

// One body serves both directions, so the order of the calls is the layout of the stored data:
// moving, adding or dropping a field changes what can be read back.
template<class TransferFunction>
void BuildSettings::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(scenes, "scenes");
    transfer.Transfer(preloadedPlugins, "preloadedPlugins");
    transfer.Transfer(enabledVRDevices, "enabledVRDevices");
    transfer.Transfer(buildTags, "buildTags");
    transfer.Transfer(buildGUID, "buildGUID");
    transfer.Transfer(enableDynamicBatching, "enableDynamicBatching");
    transfer.Transfer(isDebugBuild, "isDebugBuild");
    transfer.Transfer(usesOnMouseEvents, "usesOnMouseEvents");
    transfer.Align();
    transfer.Transfer(m_Version, "m_Version");
    transfer.Align();
    transfer.Transfer(m_AuthToken, "m_AuthToken");
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
    {
        // An older version sets the flag and logs an error, but reading goes on with the fields
        // that follow.
        m_IncompatibleVersion = CompareVersionTexts(m_Version.c_str(), kOldestReadableVersion) < 0;
        if (m_IncompatibleVersion)
            DebugLogMessage("Incompatible build settings.", 0, "", 0, kLogModeError, GetInstanceID());
    }

    // Type records are pointers, valid for this run alone, so the list travels as class IDs; a
    // null type is written as -1 and comes back as null.
    std::vector<StoredClassHash> classHashes;
    if constexpr (!TransferFunction::IsReading())
        for (const auto& entry : runtimeClassHashes)
            classHashes.push_back(StoredClassHash{ entry.first ? entry.first->classID : -1, entry.second });
    transfer.TransferWithTypeString(classHashes, "runtimeClassHashes", "map");
    if constexpr (TransferFunction::IsReading())
    {
        runtimeClassHashes.clear();
        for (const StoredClassHash& stored : classHashes)
            runtimeClassHashes.emplace_back(stored.classID == -1 ? nullptr : TypeRegistry::FindOrCreateTypeByClassID(stored.classID), stored.hash);
        // The order is by address, which can differ from run to run, so the list is sorted after
        // each read whatever order was stored. GetRuntimeClassHash would miss entries in an
        // unsorted list. Equal types fall back to the two hash words.
        std::sort(runtimeClassHashes.begin(), runtimeClassHashes.end(), [](const auto& a, const auto& b) {
            if (a.first != b.first)
                return a.first < b.first;
            if (a.second.u64[0] != b.second.u64[0])
                return a.second.u64[0] < b.second.u64[0];
            return a.second.u64[1] < b.second.u64[1];
        });
    }
    transfer.TransferWithTypeString(scriptHashes, "scriptHashes", "map");
    transfer.Transfer(m_GraphicsAPIs, "m_GraphicsAPIs");
}

VR_DEFINE_OBJECT_TRANSFERS(BuildSettings)

void BuildSettings::Awake(int)
{
    m_LevelNames.resize(scenes.size());
    for (size_t i = 0; i < scenes.size(); ++i)
        m_LevelNames[i] = FormatString("level%d", int(i));
}

// The bound is the list Awake builds, not scenes, so the result is an empty string until Awake has
// filled it, as it is for an index out of range.
core::string BuildSettings::GetLevelName(int index) const
{
    if (index < 0 || size_t(index) >= m_LevelNames.size())
        return core::string();
    return m_LevelNames[size_t(index)];
}

// Gives the scene's place in build order, or -1. For "Assets/Levels/Main.voror" the names "main",
// "levels/main" and the full path match; "Main.voror" does not, since a name without '/' is
// compared with the stem alone.
int32_t BuildSettings::FindSceneIndex(const core::string& name) const
{
    if (name.find('/') == core::string::npos)
    {
        for (size_t i = 0; i < scenes.size(); ++i)
            if (EqualsIgnoreCase(LastComponentWithoutExtension(scenes[i]), name))
                return int32_t(i);
        return -1;
    }
    // Full paths are tried over the whole list first, so an exact match late in the list wins over
    // a shortened match earlier.
    for (size_t i = 0; i < scenes.size(); ++i)
        if (EqualsIgnoreCase(scenes[i], name))
            return int32_t(i);
    for (size_t i = 0; i < scenes.size(); ++i)
    {
        core::string reduced = WithoutExtension(scenes[i]);
        if (BeginsWithAssetsDirectory(reduced))
            reduced = reduced.substr(reduced.find('/') + 1);
        if (EqualsIgnoreCase(reduced, name))
            return int32_t(i);
    }
    return -1;
}

Hash128 BuildSettings::GetRuntimeClassHash(const TypeRecord* type) const
{
    // lower_bound gives the first entry not below type, which may belong to another type, hence
    // the second comparison; no entry gives a default hash.
    auto it = std::lower_bound(runtimeClassHashes.begin(), runtimeClassHashes.end(), type,
        [](const std::pair<const TypeRecord*, Hash128>& e, const TypeRecord* t) { return e.first < t; });
    return it != runtimeClassHashes.end() && it->first == type ? it->second : Hash128();
}

Hash128 BuildSettings::GetScriptHash(const Hash128& key) const
{
    // The search relies on scriptHashes being in this order, first word and then second; Transfer
    // does not sort that list.
    auto less = [](const Hash128& a, const Hash128& b) { return a.u64[0] != b.u64[0] ? a.u64[0] < b.u64[0] : a.u64[1] < b.u64[1]; };
    auto it = std::lower_bound(scriptHashes.begin(), scriptHashes.end(), key,
        [&](const std::pair<Hash128, Hash128>& e, const Hash128& k) { return less(e.first, k); });
    return it != scriptHashes.end() && it->first == key ? it->second : Hash128();
}

BuildSettings* GetBuildSettingsPtr()
{
    // The cast gives null for a manager of another class, which the slot can hold because loading
    // stores the object before it acts on the class check.
    return static_cast<BuildSettings*>(dynamic_object_cast<BuildSettings>(GetManagerFromTable(kBuildSettingsIndex)));
}

BuildSettings& GetBuildSettings()
{
    return *GetBuildSettingsPtr();
}

ModuleClassRegistrar gBuildSettingsClass([] { RegisterNativeClass<BuildSettings, GlobalGameManager>("BuildSettings", "", 141, false); });

// "Levels/Main" becomes "Assets/Levels/Main.voror", and "assets/Main.VOROR" comes back unchanged.
core::string ScenePathFromName(const core::string& name)
{
    core::string path;
    if (!PathBeginsWithIgnoringCase(name.c_str(), "Assets/"))
        path = "Assets/";
    path += name;
    if (!EndsWithCaseInsensitive(path.c_str(), path.size(), ".voror", 6))
        path += ".voror";
    return path;
}
