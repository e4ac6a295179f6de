/*
 * Keeps typed values by key in one process-wide Store and turns them into file bytes and back.
 * Each getter, setter and delete locks the Store and calls Load first, so the file is read on the
 * first access and again once the path differs. Changes touch only memory and set the dirty flag;
 * Sync does the writing, and nothing while the flag is clear. DeleteAll does not call the
 * delete-all listeners; that is a separate step.
 */
#include "Classes/Voror/PlayerPrefs.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "Classes/Voror/HostFolders.h"
#include "Classes/Voror/PrivateFiles.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
constexpr char kMagic[8] = {'V', 'R', 'P', 'R', 'E', 'F', 'S', '1'};
constexpr const char* kIntegerCodes = "cCiIsSlLqQ";
constexpr size_t kMaxListeners = 64;

struct Listener
{
    PlayerPrefsDeleteAllListener function;
    void* userData;
};

// Every field is guarded by lock. It is recursive because PlayerPrefsSetPath calls
// PlayerPrefsForget while already holding it; a plain mutex could deadlock there.
struct Store
{
    std::recursive_mutex lock;
    // Set even when no file was found, so a missing file is not looked for on every access.
    bool loaded = false;
    bool dirty = false;
    std::string path;
    // The path the entries belong to: Load compares it with the current path, and Sync writes
    // there.
    std::string loadedFrom;
    PlayerPrefsEntries entries;
    PlayerPrefsWriteFunction write = &::write;
    // A failed save is told once, until one succeeds: the app saves often, and a full disk stays full.
    bool failureTold = false;
    std::vector<Listener> listeners;
};

Store& TheStore()
{
    static Store store;
    return store;
}

std::string KeyOf(const char* key)
{
    // A null key counts as the empty key. Since "a@b" and "a_b" both become "a_b", they name one
    // entry.
    std::string k = key ? key : "";
    for (char& c : k)
        if (c == '@')
            c = '_';
    return k;
}

std::string FilePath(const Store& s)
{
    if (!s.path.empty())
        return s.path;
    const char* folder = HostGetLibraryFolder();
    return folder ? std::string(folder) + "/playerprefs" : std::string();
}

void Load(Store& s)
{
    // Another application's preferences (its identity came with the player settings) are read afresh.
    const std::string path = FilePath(s);
    if (s.loaded && path == s.loadedFrom)
        return;
    s.loaded = true;
    s.dirty = false;
    s.entries.clear();
    s.loadedFrom = path;
    if (path.empty())
        return;
    // The parser fills s.entries directly, so a file that fails at its third entry has already
    // left two there; the clear below drops them.
    if (!LoadPrivateFile(path, "PlayerPrefs", "the preferences start empty", [&](const std::vector<uint8_t>& bytes, std::string* reason) {
            return ParsePlayerPrefs(bytes.data(), bytes.size(), s.entries, reason);
        }))
        s.entries.clear();
}

void PutU32(std::string& out, uint32_t v)
{
    // Lowest byte first whatever the machine's byte order: 258 becomes 02 01 00 00.
    for (int i = 0; i < 4; ++i)
        out.push_back(char((v >> (8 * i)) & 0xFF));
}

void PutU64(std::string& out, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        out.push_back(char((v >> (8 * i)) & 0xFF));
}

// A cursor over bytes it does not own; p and left move together. Each read checks left first and
// returns false instead of running past the end.
struct Reader
{
    const uint8_t* p;
    size_t left;

    bool Take(void* out, size_t n)
    {
        if (n > left)
            return false;
        std::memcpy(out, p, n);
        p += n;
        left -= n;
        return true;
    }
    bool U32(uint32_t& v)
    {
        uint8_t b[4];
        if (!Take(b, 4))
            return false;
        // The casts come before the shifts because a byte would otherwise widen to a signed int,
        // and 0x80 or more shifted by 24 does not fit one.
        v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        return true;
    }
    bool U64(uint64_t& v)
    {
        uint32_t lo, hi;
        if (!U32(lo) || !U32(hi))
            return false;
        v = uint64_t(lo) | uint64_t(hi) << 32;
        return true;
    }
    bool Text(std::string& out)
    {
        uint32_t n;
        // The length is compared with the bytes left before any text is copied, so a damaged
        // length cannot ask for gigabytes.
        if (!U32(n) || n > left)
            return false;
        out.assign(reinterpret_cast<const char*>(p), n);
        p += n;
        left -= n;
        return true;
    }
};

bool WriteFile(Store& s, const std::string& path, std::string* error)
{
    return WritePrivateFile(path, SerializePlayerPrefs(s.entries), s.write, error);
}

// The pointer leads into the map, so the caller must hold the lock while calling and for as long
// as it uses the result.
const PlayerPrefsEntry* Find(Store& s, const char* key)
{
    Load(s);
    auto it = s.entries.find(KeyOf(key));
    return it == s.entries.end() ? nullptr : &it->second;
}

// The setters never fail: the entry is kept in memory until the next Sync.
bool Put(const char* key, PlayerPrefsEntry entry)
{
    Store& s = TheStore();
    std::lock_guard<std::recursive_mutex> lock(s.lock);
    Load(s);
    // Replaces the whole entry, its kind included: a text stored over an integer makes GetInt
    // return its default.
    s.entries[KeyOf(key)] = std::move(entry);
    s.dirty = true;
    return true;
}
} // namespace

bool PlayerPrefsEntry::IsInteger() const
{
    // strchr also matches the terminating zero, so without the first test a type code of 0 would
    // pass as an integer.
    return typeCode != 0 && std::strchr(kIntegerCodes, typeCode) != nullptr;
}

bool PlayerPrefsEntry::IsNumber() const
{
    return typeCode == 'f' || typeCode == 'd';
}

std::string SerializePlayerPrefs(const PlayerPrefsEntries& entries)
{
    // Layout: magic, entry count, then per entry the type code, key length, key and value. An
    // integer under "ab" takes 1 + 4 + 2 + 8 = 15 bytes. The map's key order makes equal entries
    // give equal bytes.
    std::string out(kMagic, sizeof kMagic);
    PutU32(out, uint32_t(entries.size()));
    for (const auto& [key, e] : entries)
    {
        out.push_back(e.typeCode);
        PutU32(out, uint32_t(key.size()));
        out += key;
        if (e.IsText())
        {
            PutU32(out, uint32_t(e.text.size()));
            out += e.text;
        }
        else if (e.IsNumber())
        {
            uint64_t bits;
            std::memcpy(&bits, &e.number, 8);
            PutU64(out, bits);
        }
        else
            PutU64(out, uint64_t(e.integer));
    }
    return out;
}

bool ParsePlayerPrefs(const uint8_t* data, size_t size, PlayerPrefsEntries& out, std::string* error)
{
    auto fail = [error](const char* why) {
        if (error)
            *error = why;
        return false;
    };
    // Earlier contents are dropped even when parsing fails, and a failure part way leaves the
    // entries read so far in out.
    out.clear();
    Reader r{data, size};
    char magic[sizeof kMagic];
    if (!r.Take(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof kMagic) != 0)
        return fail("not a preferences file");
    uint32_t count;
    if (!r.U32(count))
        return fail("cut short");
    // Every entry takes at least 13 bytes: no count can outgrow the file.
    if (count > r.left / 13)
        return fail("more entries than the file holds");
    for (uint32_t i = 0; i < count; ++i)
    {
        PlayerPrefsEntry e;
        std::string key;
        if (!r.Take(&e.typeCode, 1) || !r.Text(key))
            return fail("cut short");
        if (e.IsText())
        {
            if (!r.Text(e.text))
                return fail("cut short");
        }
        else if (e.IsNumber() || e.IsInteger())
        {
            uint64_t bits;
            if (!r.U64(bits))
                return fail("cut short");
            if (e.IsNumber())
                std::memcpy(&e.number, &bits, 8);
            else
                e.integer = int64_t(bits);
        }
        else
            return fail("an entry of unknown kind");
        if (!out.emplace(std::move(key), std::move(e)).second)
            return fail("a key stored twice");
    }
    if (r.left != 0)
        return fail("bytes after the last entry");
    return true;
}

namespace PlayerPrefs
{
bool TrySetInt(const char* key, int32_t value)
{
    PlayerPrefsEntry e;
    e.typeCode = 'q';
    e.integer = value;
    return Put(key, std::move(e));
}

bool TrySetFloat(const char* key, float value)
{
    PlayerPrefsEntry e;
    e.typeCode = 'f';
    e.number = value;
    return Put(key, std::move(e));
}

bool TrySetSetString(const char* key, const char* value)
{
    PlayerPrefsEntry e;
    e.typeCode = '@';
    e.text = value ? value : "";
    return Put(key, std::move(e));
}

int32_t GetInt(const char* key, int32_t defaultValue)
{
    Store& s = TheStore();
    std::lock_guard<std::recursive_mutex> lock(s.lock);
    const PlayerPrefsEntry* e = Find(s, key);
    // There is no conversion between kinds: a stored float or text gives the default.
    return e && e->IsInteger() ? int32_t(e->integer) : defaultValue;
}

float GetFloat(const char* key, float defaultValue)
{
    Store& s = TheStore();
    std::lock_guard<std::recursive_mutex> lock(s.lock);
    const PlayerPrefsEntry* e = Find(s, key);
    return e && e->IsNumber() ? float(e->number) : defaultValue;
}

std::string GetString(const char* key, const char* defaultValue)
{
    Store& s = TheStore();
    std::lock_guard<std::recursive_mutex> lock(s.lock);
    const PlayerPrefsEntry* e = Find(s, key);
    return e && e->IsText() ? e->text : std::string(defaultValue ? defaultValue : "");
}

bool HasKey(const char* key)
{
    Store& s = TheStore();
    std::lock_guard<std::recursive_mutex> lock(s.lock);
    return Find(s, key) != nullptr;
}

void DeleteKey(const char* key)
{
    Store& s = TheStore();
    std::lock_guard<std::recursive_mutex> lock(s.lock);
    Load(s);
    if (s.entries.erase(KeyOf(key)) != 0)
        s.dirty = true;
}

void DeleteAll()
{
    Store& s = TheStore();
    std::lock_guard<std::recursive_mutex> lock(s.lock);
    Load(s);
    // Checked before the clear, which would hide whether there was anything to delete. The file
    // keeps its old entries until Sync.
    if (!s.entries.empty())
        s.dirty = true;
    s.entries.clear();
}

bool Sync()
{
    Store& s = TheStore();
    std::lock_guard<std::recursive_mutex> lock(s.lock);
    if (!s.loaded || !s.dirty)
        return true;
    // The entries go back to the file they were read from.
    const std::string path = s.loadedFrom;
    std::string error = path.empty() ? "no config folder (neither XDG_CONFIG_HOME nor HOME is set)" : "";
    if (path.empty() || !WriteFile(s, path, &error))
    {
        const std::string message = "PlayerPrefs: the preferences were not saved: " + error;
        if (!s.failureTold)
            DebugLogMessage(message.c_str(), 0, __FILE__, __LINE__, kLogModeError);
        // The dirty flag stays set after a failure, so the next Sync tries again, though without
        // logging a second time.
        s.failureTold = true;
        return false;
    }
    s.failureTold = false;
    s.dirty = false;
    return true;
}
} // namespace PlayerPrefs

void PlayerPrefsSetPath(const std::string& path)
{
    Store& s = TheStore();
    std::lock_guard<std::recursive_mutex> lock(s.lock);
    s.path = path;
    PlayerPrefsForget();
}

std::string PlayerPrefsPath()
{
    Store& s = TheStore();
    std::lock_guard<std::recursive_mutex> lock(s.lock);
    return FilePath(s);
}

void PlayerPrefsForget()
{
    Store& s = TheStore();
    std::lock_guard<std::recursive_mutex> lock(s.lock);
    // This alone makes the next Load read the file, even with an unchanged path. The set path,
    // write function and listeners stay.
    s.loaded = false;
    s.dirty = false;
    s.entries.clear();
}

void PlayerPrefsSetWriteFunction(PlayerPrefsWriteFunction write)
{
    Store& s = TheStore();
    std::lock_guard<std::recursive_mutex> lock(s.lock);
    s.write = write ? write : &::write;
}

bool PlayerPrefsAddDeleteAllListener(PlayerPrefsDeleteAllListener listener, void* userData)
{
    Store& s = TheStore();
    std::lock_guard<std::recursive_mutex> lock(s.lock);
    if (listener == nullptr || s.listeners.size() >= kMaxListeners)
        return false;
    // The same pair may be added twice; it is then called twice and needs two removals.
    s.listeners.push_back({listener, userData});
    return true;
}

void PlayerPrefsRemoveDeleteAllListener(PlayerPrefsDeleteAllListener listener, void* userData)
{
    Store& s = TheStore();
    std::lock_guard<std::recursive_mutex> lock(s.lock);
    for (auto it = s.listeners.begin(); it != s.listeners.end(); ++it)
        if (it->function == listener && it->userData == userData)
        {
            s.listeners.erase(it);
            return;
        }
}

void PlayerPrefsCallDeleteAllListeners(int phase)
{
    // The list is copied under the lock and called without it, so a listener may add or remove
    // listeners. One removed during the round is still called from the copy, so its userData must
    // live until the round ends.
    std::vector<Listener> listeners;
    {
        Store& s = TheStore();
        std::lock_guard<std::recursive_mutex> lock(s.lock);
        listeners = s.listeners;
    }
    for (const Listener& l : listeners)
        l.function(phase, l.userData);
}
