#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include "Runtime/Allocator/MemoryLabels.h"

typedef void (*StaticInitializerFunction)(void* userData);

enum { kMaxStaticInitializers = 400 };

// Registers a set-up/tear-down pair; lower orders run first. Called while the
// process loads; a full registry is reported and ends the process.
void RegisterStaticInitializer(StaticInitializerFunction initialize, StaticInitializerFunction cleanup, int order, void* userData);
// Runs every registered initialiser that has not run yet, sorted by order.
void RunStaticInitializers();
// Runs every clean-up from the last registration back to the first.
void RunStaticCleanups();
int GetStaticInitializerCount();

struct StaticInitializerRegistration
{
    StaticInitializerRegistration(StaticInitializerFunction initialize, StaticInitializerFunction cleanup, int order = 0, void* userData = nullptr)
    {
        RegisterStaticInitializer(initialize, cleanup, order, userData);
    }
};

// A global object made and destroyed through the registry. T is a container
// type that is constructed empty.
class StaticGlobalBase
{
public:
    void* GetRawObject() const { return m_Object; }
    const char* GetAreaName() const { return m_AreaName; }
    const char* GetObjectName() const { return m_ObjectName; }

protected:
    typedef void* (*Construct)(void* memory);
    typedef void (*Destruct)(void* object);

    StaticGlobalBase(const char* areaName, const char* objectName, bool deferred, int order, MemLabel label, size_t alignment, size_t size,
        Construct construct, Destruct destruct);

private:
    static void Create(void* self);
    static void Destroy(void* self);

    void* m_Object;
    MemLabel m_Label;
    size_t m_Alignment;
    char m_AreaName[32];
    char m_ObjectName[32];
    size_t m_Size;
    Construct m_Construct;
    Destruct m_Destruct;
};

template<class T>
class StaticGlobal : public StaticGlobalBase
{
public:
    StaticGlobal(const char* areaName, const char* objectName, bool deferred, int order, MemLabel label, size_t alignment = 16)
        : StaticGlobalBase(areaName, objectName, deferred, order, label, alignment, sizeof(T), &ConstructT, &DestructT) {}

    // Null before the registry created it and after the clean-ups.
    T* Get() const { return static_cast<T*>(GetRawObject()); }

private:
    static void* ConstructT(void* memory) { return new (memory) T(); }
    static void DestructT(void* object) { static_cast<T*>(object)->~T(); }
};

struct EngineVersion
{
    enum Type { kAlpha = 0, kBeta = 1, kFinal = 2, kPatch = 3, kExperimental = 4 };

    int32_t major = 0;
    int32_t minor = 0;
    int32_t revision = 0;
    int32_t type = 0;
    int32_t incremental = 0;

    bool operator<(const EngineVersion& other) const;
    bool operator==(const EngineVersion& other) const = default;
};

// Parses texts such as "5.6.3p4"; errors are logged and keep what was parsed.
// `end` (may be null) receives where parsing stopped.
EngineVersion ParseVersion(const char* text, const char** end = nullptr);
// The engine's own version, parsed at start-up.
const EngineVersion& GetEngineVersion();
