// The save tests' scene: the emulator driver's scene with a slot store the
// driver is given, a recorder of completions, and the slot folders' paths.
#pragma once

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "scripts/app/frontend/SaveSlotStore.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"
#include "tests/scripts/app/DriverTestScene.h"

namespace savetest
{
// A completion's target: how often it was called and with what.
struct Completion : ScriptRuntime::Object
{
    int32_t calls;
    bool last;
    int32_t changes;
    void OnDone(bool written)
    {
        ++calls;
        last = written;
    }
    void OnChanged() { ++changes; }
};

// Every file and folder under a root, relative, for "nothing was touched".
inline std::set<std::string> Tree(const std::filesystem::path& root)
{
    std::set<std::string> entries;
    std::error_code ignored;
    for (std::filesystem::recursive_directory_iterator it(root, ignored), end; !ignored && it != end; it.increment(ignored))
        entries.insert(it->path().lexically_relative(root).string() + (it->is_directory() ? "/" : ""));
    return entries;
}

// A write that cannot happen: the slot folder made read-only, and (since root
// may write anyway) mounted over itself read-only.
class BlockedWrite
{
public:
    explicit BlockedWrite(const std::string& statePath) : m_Folder(std::filesystem::path(statePath).parent_path().string())
    {
        ::chmod(m_Folder.c_str(), 0555);
        if (::geteuid() == 0 && ::mount(m_Folder.c_str(), m_Folder.c_str(), nullptr, MS_BIND, nullptr) == 0)
        {
            m_Mounted = true;
            ::mount(nullptr, m_Folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr);
        }
    }
    ~BlockedWrite()
    {
        if (m_Mounted) ::umount2(m_Folder.c_str(), MNT_DETACH);
        ::chmod(m_Folder.c_str(), 0755);
    }
    BlockedWrite(const BlockedWrite&) = delete;
    BlockedWrite& operator=(const BlockedWrite&) = delete;

private:
    std::string m_Folder;
    bool m_Mounted = false;
};

class SaveScene : public drivertest::DriverScene
{
public:
    void DefineTestClasses(ScriptRuntime::ModuleBuilder& m) override
    {
        m.DefineClass<Completion>("SaveTests", "Completion")
            .Field("calls", &Completion::calls)
            .Field("last", &Completion::last)
            .Field("changes", &Completion::changes)
            .Method<&Completion::OnDone>("OnDone", {"written"})
            .Method<&Completion::OnChanged>("OnChanged");
    }

protected:
    // A running game on the main thread with a slot store the driver knows.
    void StartPlaying(int frames = 30)
    {
        Make(Kavrim::kPlayOneDevice, 0);
        store = NewStore();
        driver->saveSlots = store;
        Start();
        StartGame();
        ASSERT_EQ(driver->get_State(), Kavrim::kEmuRunning);
        RunFrames(frames);
    }
    // A store after its awake.
    Kavrim::SaveSlotStore* NewStore()
    {
        auto* s = static_cast<Kavrim::SaveSlotStore*>(world.AddComponent(world.NewGameObject("Slots"), AppClass("SaveSlotStore")));
        EngineDouble::Send(s, "Awake");
        return s;
    }
    // A new completion and the delegate that reports to it.
    ScriptRuntime::DelegateObject* Recorder(Completion*& target)
    {
        ScriptRuntime::Class* k = AppClass("Completion", "SaveTests");
        target = static_cast<Completion*>(ScriptRuntime::NewObject(k));
        ScriptRuntime::Class* action = ScriptRuntime::FindClassByTypeName(k, "System.Action`1[System.Boolean]");
        return ScriptRuntime::NewDelegate(action, target, ScriptRuntime::FindMethod(k, "OnDone", 1));
    }
    std::string SaveFolder() const { return platform.persistentDataPath + "/Saves"; }
    std::string SlotArea() const { return SaveFolder() + "/Slots"; }
    std::string SlotFile(int slot) const { return SlotArea() + "/" + std::to_string(slot) + "/" + std::to_string(slot) + ".sav"; }
    std::string Entry(int index) { return ScriptRuntime::StringToUtf8(ScriptRuntime::ArrayAt<ScriptRuntime::String*>(store->slots, index)); }
    std::string StoredList() const
    {
        const auto it = platform.prefs.find("SaveSlotList");
        return it == platform.prefs.end() ? "(none)" : std::get<std::string>(it->second);
    }

    Kavrim::SaveSlotStore* store = nullptr;
};

inline ScriptRuntime::String* Text(const std::string& s) { return ScriptRuntime::NewString(s.c_str()); }
inline std::string Utf8(const ScriptRuntime::String* s) { return s ? ScriptRuntime::StringToUtf8(s) : std::string("(null)"); }
} // namespace savetest
