/*
 * Keeps a fixed table of set-up and clean-up callbacks, runs the set-ups in sorted order and the
 * clean-ups backwards through the same table. Global objects use it by registering themselves as
 * the callback's user data, so one pair of static functions serves them all. The table can be run
 * again after a clean-up, because the clean-up resets each entry's done flag. The rest parses
 * version texts into comparable numbers, moving one shared text pointer forward from step to step.
 */
#include "Runtime/Core/StaticInitializer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
struct Entry
{
    int order;
    void* userData;
    StaticInitializerFunction initialize;
    StaticInitializerFunction cleanup;
    bool done;
};

// Static storage only: registration runs before anything else is ready.
Entry gEntries[kMaxStaticInitializers];
// Initialised with a constant, so it already holds 0 when static constructors in other source
// files register their entries.
uint32_t gCount = 0;
// Entries before this index went through an earlier run and keep their
// place, so clean-ups always run in the reverse order of initialisation.
uint32_t gFirstUnsorted = 0;
}

void RegisterStaticInitializer(StaticInitializerFunction initialize, StaticInitializerFunction cleanup, int order, void* userData)
{
    if (gCount >= kMaxStaticInitializers)
    {
        // Nothing else is guaranteed to work this early: say why on stderr and stop.
        fprintf(stderr, "Static initializer registry is full (%d entries)\n", kMaxStaticInitializers);
        // `_Exit` runs no exit handlers or static destructors and need not flush streams, so the
        // message is flushed first.
        fflush(stderr);
        _Exit(-1);
    }
    Entry& e = gEntries[gCount];
    e.order = order;
    e.userData = userData;
    e.initialize = initialize;
    e.cleanup = cleanup;
    e.done = false;
    ++gCount;
}

int GetStaticInitializerCount()
{
    return static_cast<int>(gCount);
}

void RunStaticInitializers()
{
    // The sort is stable, so equal orders keep their registration order: orders 5, 0, 5 run as
    // second, first, third.
    std::stable_sort(gEntries + gFirstUnsorted, gEntries + gCount, [](const Entry& a, const Entry& b) { return a.order < b.order; });
    // The count is read again on each pass, so an entry registered by a running initialiser is
    // also run, after those already in the table.
    for (uint32_t i = 0; i < gCount; ++i)
    {
        Entry& e = gEntries[i];
        if (e.initialize && !e.done)
        {
            e.initialize(e.userData);
            gEntries[i].done = true;
        }
    }
    gFirstUnsorted = gCount;
}

void RunStaticCleanups()
{
    for (uint32_t i = gCount; i-- > 0;)
    {
        // The done flag is not consulted, so a clean-up must cope with a set-up that never ran;
        // `Destroy` does so by returning on a null object.
        if (gEntries[i].cleanup)
            gEntries[i].cleanup(gEntries[i].userData);
        // A later start in this process makes what went here again.
        gEntries[i].done = false;
    }
}

// The registry keeps a raw pointer to this object, so it must still exist when the clean-ups run.
StaticGlobalBase::StaticGlobalBase(const char* areaName, const char* objectName, bool deferred, int order, MemLabel label, size_t alignment,
    size_t size, Construct construct, Destruct destruct)
    : m_Object(nullptr), m_Label(label), m_Alignment(alignment), m_Size(size), m_Construct(construct), m_Destruct(destruct)
{
    // Names are cut to 31 characters plus the terminator.
    snprintf(m_AreaName, sizeof(m_AreaName), "%s", areaName ? areaName : "");
    snprintf(m_ObjectName, sizeof(m_ObjectName), "%s", objectName ? objectName : "");
    // An object that is not deferred is made right here, and its entry then carries only the
    // clean-up.
    if (!deferred)
        Create(this);
    RegisterStaticInitializer(deferred ? &Create : nullptr, &Destroy, order, this);
}

void StaticGlobalBase::Create(void* self)
{
    StaticGlobalBase* g = static_cast<StaticGlobalBase*>(self);
    // A second call must not build over a live object.
    if (g->m_Object)
        return;
    void* memory = AllocateMemory(g->m_Size, g->m_Alignment, g->m_Label, 0, __FILE__, __LINE__);
    g->m_Object = g->m_Construct(memory);
}

void StaticGlobalBase::Destroy(void* self)
{
    StaticGlobalBase* g = static_cast<StaticGlobalBase*>(self);
    if (!g->m_Object)
        return;
    g->m_Destruct(g->m_Object);
    FreeMemory(g->m_Object, g->m_Label);
    // Cleared so that a repeated clean-up does nothing and a later `Create` builds the object
    // anew.
    g->m_Object = nullptr;
}

// The first differing field decides, and the release type ranks above the incremental number:
// 5.6.3b9 sorts before 5.6.3f1 because beta is 1 and final is 2.
bool EngineVersion::operator<(const EngineVersion& o) const
{
    if (major != o.major)
        return major < o.major;
    if (minor != o.minor)
        return minor < o.minor;
    if (revision != o.revision)
        return revision < o.revision;
    if (type != o.type)
        return type < o.type;
    return incremental < o.incremental;
}

namespace
{
void LogVersionError(const char* expected, char got)
{
    LogFormat(kLogModeError, __LINE__, "Invalid version provided - %s or end of string expected, got %c", expected, got);
}

// A decimal number at `p`: false (after logging) when a character other than a digit stands there.
bool ReadNumber(const char*& p, int32_t& value)
{
    // The end of the text counts as 0, so "5." gives minor 0 without an error.
    if (*p == 0)
    {
        value = 0;
        return true;
    }
    if (*p < '0' || *p > '9')
    {
        LogVersionError("number digit(0 - 9)", *p);
        return false;
    }
    // Clamping after each digit keeps the 64-bit value from overflowing however long the number
    // is: 99999999999 becomes 2147483647.
    int64_t v = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        v = std::min<int64_t>(v * 10 + (*p - '0'), INT32_MAX);
    value = static_cast<int32_t>(v);
    return true;
}

bool ReadSeparatedNumber(const char*& p, int32_t& value)
{
    // A missing part is allowed and leaves the value as the caller set it.
    if (*p == 0)
        return true;
    if (*p != '.')
    {
        LogVersionError("separator (.)", *p);
        return false;
    }
    ++p;
    return ReadNumber(p, value);
}

}

// Parsed when the process starts; a valid text neither logs nor allocates.
static const EngineVersion gEngineVersion = ParseVersion("5.6.3p4");

// "5.6.3p4" gives 5, 6, 3, patch, 4. "5.6" ends early, so revision stays 0 and the empty type
// counts as final.
EngineVersion ParseVersion(const char* text, const char** end)
{
    EngineVersion v;
    const char* p = text;
    if (ReadNumber(p, v.major) && ReadSeparatedNumber(p, v.minor) && ReadSeparatedNumber(p, v.revision))
    {
        // Upper-case letters are folded, so "5.6.3P4" parses the same way.
        char c = (*p >= 'A' && *p <= 'Z') ? static_cast<char>(*p - 'A' + 'a') : *p;
        bool typeOk = true;
        switch (c)
        {
        case 0: v.type = EngineVersion::kFinal; break;
        case 'a': v.type = EngineVersion::kAlpha; ++p; break;
        case 'b': v.type = EngineVersion::kBeta; ++p; break;
        case 'f': v.type = EngineVersion::kFinal; ++p; break;
        case 'p': v.type = EngineVersion::kPatch; ++p; break;
        case 'x':
            v.type = EngineVersion::kExperimental;
            typeOk = false;
            // Parsing stops on the letter itself: no incremental number is read and `end` points
            // at the x.
            break;
        default:
            LogVersionError("release type(a|b|f|p|x)", *p);
            typeOk = false;
            break;
        }
        if (typeOk)
            ReadNumber(p, v.incremental);
    }
    if (end)
        *end = p;
    return v;
}

const EngineVersion& GetEngineVersion()
{
    return gEngineVersion;
}
