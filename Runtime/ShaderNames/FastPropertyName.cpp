/*
 * Turns shader property names into 32-bit ids and back. Names asked for before the table exists
 * wait in a fixed queue, which InitializePropertyNames replays. After that, Init looks for a known
 * name under a read lock and enters a new one under the write lock, with a built-in id if the
 * built-in tables have it, else the next user index. Ids stay fixed until CleanupPropertyNames.
 */
#include "Runtime/ShaderNames/FastPropertyName.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Runtime/Core/StaticInitializer.h"
#include "Runtime/Hashing/CRC32.h"
#include "Runtime/ShaderNames/BuiltinParamNames.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"

namespace
{
struct CStringLess
{
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};

struct PropertyNameTable
{
    // The other two containers point at these same copies, so a copy may only be freed when all
    // three go.
    std::map<const char*, int32_t, CStringLess> byName; // owns the key copies
    // The same names hashed: the lookup of every script property call.
    std::unordered_map<std::string_view, int32_t> byText;
    std::vector<const char*> userNames;                 // entry i: text of user id i
    int32_t nextUserIndex = 0;
};

// Null means that Init queues its request instead of resolving it.
PropertyNameTable* gNames = nullptr;
ReadWriteSpinLock gNamesLock;

struct QueuedName
{
    // Written at replay, so the object must still exist at this address then.
    FastPropertyName* target;
    const char* name;
};
QueuedName gQueue[kMaxQueuedPropertyNames];
int gQueueCount = 0;

const char kNonInit[] = "<noninit>";

// Combines the slot with the bits of its kind: "_Time" is vector slot 73, so its id is 0x40000049.
// Vectors are tried first, then matrices, then textures; -1 means the name is not built in.
int32_t FindBuiltin(const char* name)
{
    int slot;
    if (FindBuiltinVector(name, slot))
        return slot | kPropertyNameBuiltinVector;
    if (FindBuiltinMatrix(name, slot))
        return slot | kPropertyNameBuiltinMatrix;
    if (FindBuiltinTexture(name, slot))
        return slot | kPropertyNameBuiltinTexture;
    return -1;
}

void InitializeCallback(void*) { InitializePropertyNames(); }
void CleanupCallback(void*) { CleanupPropertyNames(); }
StaticInitializerRegistration gRegistration(InitializeCallback, CleanupCallback, 0);
} // namespace

void FastPropertyName::Init(const char* name)
{
    if (name == nullptr)
    {
        index = -1;
        return;
    }
    if (gNames == nullptr)
    {
        // Static initialisers run on one thread before start-up; the queue
        // is sized for them, and running past it would lose a name silently.
        if (gQueueCount == kMaxQueuedPropertyNames)
        {
            std::fprintf(stderr, "Too many shader property names (%d) before start-up; '%s' cannot be queued\n", kMaxQueuedPropertyNames + 1,
                name);
            std::abort();
        }
        gQueue[gQueueCount++] = QueuedName{ this, name };
        return;
    }
    // Known names first: "<noninit>" is never entered, so it is only tested on a miss.
    {
        ReadWriteSpinLock::AutoReadLock lock(gNamesLock);
        auto it = gNames->byText.find(std::string_view(name));
        if (it != gNames->byText.end())
        {
            index = it->second;
            return;
        }
    }
    // Mirrors GetName, which gives this text for -1.
    if (std::strcmp(name, kNonInit) == 0)
    {
        index = -1;
        return;
    }
    // The lookup and the copy are done before the write lock is taken, to keep the locked part
    // short.
    const int32_t builtin = FindBuiltin(name);
    const size_t length = std::strlen(name);
    char* copy = static_cast<char*>(std::malloc(length + 1));
    std::memcpy(copy, name, length + 1);

    ReadWriteSpinLock::AutoWriteLock lock(gNamesLock);
    // Another thread may have entered the name between the two locks; its id is used and the spare
    // copy freed, so one name never gets two ids.
    auto it = gNames->byName.find(name);
    if (it != gNames->byName.end())
    {
        index = it->second;
        std::free(copy);
        return;
    }
    if (builtin == -1)
    {
        index = gNames->nextUserIndex++;
        gNames->userNames.push_back(copy);
    }
    else
        index = builtin;
    gNames->byName.emplace(copy, index);
    gNames->byText.emplace(std::string_view(copy, length), index);
}

const char* FastPropertyName::GetName() const
{
    // Tested first because -1 has both top bits set and would be taken for a texture.
    if (index == -1)
        return kNonInit;
    const int32_t slot = index & kPropertyNameIndexMask;
    // The cast keeps the shift from carrying the sign: 0x80000006 gives 2, and slot 6 is
    // "voror_WorldToShadow0".
    switch (static_cast<uint32_t>(index) >> 30)
    {
    case 1: return GetBuiltinVectorName(slot);
    case 2: return GetBuiltinMatrixName(slot);
    case 3: return GetBuiltinTextureName(slot);
    default: break;
    }
    if (gNames == nullptr)
        return kNonInit;
    ReadWriteSpinLock::AutoReadLock lock(gNamesLock);
    // The returned text stays valid after the lock is released, until CleanupPropertyNames frees
    // it.
    if (static_cast<size_t>(slot) < gNames->userNames.size())
        return gNames->userNames[slot];
    return kNonInit;
}

int32_t FastPropertyName::IdOfName(const char* name)
{
    // The caller needs the id now, and a queued request would point at this
    // temporary, so the table is made here if start-up has not made it yet.
    if (gNames == nullptr)
        InitializePropertyNames();
    FastPropertyName id;
    id.Init(name);
    return id.index;
}

uint32_t PropertyNameHash(const char* name)
{
    // Only 28 bits remain, so different names can share a hash: 0x12345678 and 0xA2345678 both
    // become 0x02345678.
    return CRC32::OfString(name) & 0x0FFFFFFFu;
}

void FastPropertyName::FindByNameHash(int32_t& outId, uint32_t hash)
{
    outId = -1;
    if (gNames == nullptr)
        return;
    ReadWriteSpinLock::AutoReadLock lock(gNamesLock);
    // Hashes every entered name on each call, and does not stop at a match. Built-in names that
    // nobody has asked for yet are not in this map and are not found.
    for (const auto& entry : gNames->byName)
        if (PropertyNameHash(entry.first) == hash)
            outId = entry.second;
}

void InitializePropertyNames()
{
    if (gNames != nullptr)
        return;
    CreateBuiltinParamNames();
    gNames = new PropertyNameTable();
    // Entered ahead of the queue, so its id does not depend on which names were queued.
    FastPropertyName empty;
    empty.Init("");
    for (int i = 0; i < gQueueCount; ++i)
        gQueue[i].target->Init(gQueue[i].name);
    // Keeps a later start-up after a cleanup from replaying these requests.
    gQueueCount = 0;
}

void CleanupPropertyNames()
{
    if (gNames == nullptr)
        return;
    // userNames holds some of these same pointers, so they are freed only through this map.
    for (auto& entry : gNames->byName)
        std::free(const_cast<char*>(entry.first));
    delete gNames;
    gNames = nullptr;
}

bool PropertyNamesInitialized() { return gNames != nullptr; }
