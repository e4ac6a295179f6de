#pragma once

#include <cstdint>

// The 32-bit id of a shader property name. -1: not initialised. Otherwise
// the two top bits say where the name lives: 00 a user name (index into the
// global name table), 01 a built-in vector, 10 a built-in matrix, 11 a
// built-in texture; the low 30 bits are the index.
struct FastPropertyName
{
    int32_t index = -1;

    FastPropertyName() = default;
    explicit FastPropertyName(const char* name) { Init(name); }

    // Before the name table exists the request is queued (the text must stay
    // valid until start-up) and replayed in order when the table is made.
    void Init(const char* name);
    // Never null; "<noninit>" for an id that names nothing.
    const char* GetName() const;
    bool IsValid() const { return index != -1; }
    // Makes the name table when start-up has not yet.
    static int32_t IdOfName(const char* name);
    static const char* NameOf(int32_t id)
    {
        FastPropertyName n;
        n.index = id;
        return n.GetName();
    }
    // The id of a resolved name whose PropertyNameHash equals `hash`; the last
    // match in name order wins; -1 when none.
    static void FindByNameHash(int32_t& outId, uint32_t hash);

    bool operator==(const FastPropertyName& o) const { return index == o.index; }
    bool operator!=(const FastPropertyName& o) const { return index != o.index; }
    bool operator<(const FastPropertyName& o) const { return index < o.index; }
};

enum
{
    kPropertyNameBuiltinVector = 0x40000000,
    kPropertyNameBuiltinMatrix = (int32_t)0x80000000,
    kPropertyNameBuiltinTexture = (int32_t)0xC0000000,
    kPropertyNameIndexMask = 0x3FFFFFFF,
    kMaxQueuedPropertyNames = 500
};

// CRC-32 (zlib's) of the name's bytes, AND 0x0FFFFFFF.
uint32_t PropertyNameHash(const char* name);

// Start-up and shutdown of the global name table; registered as a static
// initialiser, callable directly by tests.
void InitializePropertyNames();
void CleanupPropertyNames();
bool PropertyNamesInitialized();
