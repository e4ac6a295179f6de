/*
 * Turns tag texts into small integer ids and back, ignoring ASCII letter case. One map, guarded by
 * a read-write spin lock, owns a heap copy of each text; a second array holds the id for each pass
 * type. InitializeShaderTags has to run first, since without the map each lookup gives 0.
 */
#include "Runtime/Shaders/ShaderTags.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "Runtime/Threads/ReadWriteSpinLock.h"

namespace
{
struct CaseFoldLess
{
    // Only ASCII letters fold; other bytes compare as unsigned.
    bool operator()(const char* a, const char* b) const
    {
        for (;; ++a, ++b)
        {
            unsigned ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
            if (ca >= 'A' && ca <= 'Z')
                ca += 32;
            if (cb >= 'A' && cb <= 'Z')
                cb += 32;
            // Stops at the first difference or at the shared terminator. A prefix sorts first
            // because its 0 is below any other byte, and equal texts give false both ways, which
            // makes "Vertex" and "VERTEX" one key.
            if (ca != cb || ca == 0)
                return ca < cb;
        }
    }
};

typedef std::map<const char*, ShaderTagID, CaseFoldLess> TagTable;
TagTable* gTags = nullptr;
ReadWriteSpinLock gTagsLock;
ShaderTagID gPassTypeTags[kPassTypeCount];

// The index of a text becomes its id, so the order must match BuiltinShaderTag: "QUEUE" is entry 8
// and kTagQueue is 8. Two entries differing only in case would share an id and shift the ones
// after them.
const char* const kBuiltinTags[kBuiltinShaderTagCount] = { "<invalid>", "LIGHTMODE", "SHADOWCASTER", "SHADOWCOLLECTOR", "Vertex",
    "VertexLM", "VertexLMRGBM", "true", "QUEUE", "REQUIREOPTIONS", "FORCENOSHADOWCASTING", "IGNOREPROJECTOR", "SHADOWSUPPORT", "PASSFLAGS",
    "RenderType", "DisableBatching", "LodFading", "RenderPipeline", "ALWAYS", "FORWARDBASE", "FORWARDADD", "PREPASSBASE", "PREPASSFINAL",
    "DEFERRED", "META", "MOTIONVECTORS", "NEVEREXECUTED" };
// Indexed by ShaderPassType. Each text is already in kBuiltinTags apart from case, so none takes a
// new id: "VERTEX" resolves to 4, the id of "Vertex".
const char* const kPassTypeTexts[kPassTypeCount] = { "ALWAYS", "VERTEX", "VERTEXLM", "VERTEXLMRGBM", "FORWARDBASE", "FORWARDADD",
    "PREPASSBASE", "PREPASSFINAL", "SHADOWCASTER", "SHADOWCOLLECTOR", "DEFERRED", "META", "MOTIONVECTORS", "NEVEREXECUTED" };
} // namespace

ShaderTagID GetShaderTagID(const char* text)
{
    if (text == nullptr || text[0] == 0 || gTags == nullptr)
        return 0;
    {
        ReadWriteSpinLock::AutoReadLock lock(gTagsLock);
        auto it = gTags->find(text);
        if (it != gTags->end())
            return it->second;
    }
    // The copy is made before the write lock is taken, which keeps the allocation out of the
    // locked section.
    const size_t length = std::strlen(text);
    char* copy = static_cast<char*>(std::malloc(length + 1));
    std::memcpy(copy, text, length + 1);
    ReadWriteSpinLock::AutoWriteLock lock(gTagsLock);
    // Another thread may have added the text between the two locks, so look again and drop the
    // spare copy if it did.
    auto it = gTags->find(text);
    if (it != gTags->end())
    {
        std::free(copy);
        return it->second;
    }
    // Entries are not removed one by one, so the size is the next free id. With the 27 built-ins
    // in place, the first new text gets 27.
    const ShaderTagID id = static_cast<ShaderTagID>(gTags->size());
    gTags->emplace(copy, id);
    return id;
}

ShaderTagID GetShaderTagID(const core::string& text) { return GetShaderTagID(text.c_str()); }

core::string GetShaderTagName(ShaderTagID id)
{
    if (id == 0)
        return core::string();
    if (gTags != nullptr)
    {
        ReadWriteSpinLock::AutoReadLock lock(gTagsLock);
        // The map is ordered by text, so finding an id means walking all of it.
        for (const auto& entry : *gTags)
            if (entry.second == id)
                return core::string(entry.first);
    }
    return core::string("<unknown tag>");
}

ShaderTagID GetPassTypeTag(int passType) { return passType >= 0 && passType < kPassTypeCount ? gPassTypeTags[passType] : 0; }

int PassTypeFromLightMode(ShaderTagID value)
{
    // After start-up no entry is 0, so an absent tag falls through to kPassNeverExecuted.
    for (int i = 0; i < kPassTypeCount; ++i)
        if (gPassTypeTags[i] == value)
            return i;
    return kPassNeverExecuted;
}

void InitializeShaderTags()
{
    if (gTags != nullptr)
        return;
    gTags = new TagTable();
    // "<invalid>" takes id 0 so that the first real text gets 1.
    {
        const size_t length = std::strlen(kBuiltinTags[0]);
        char* copy = static_cast<char*>(std::malloc(length + 1));
        std::memcpy(copy, kBuiltinTags[0], length + 1);
        gTags->emplace(copy, 0);
    }
    for (int i = 1; i < kBuiltinShaderTagCount; ++i)
        GetShaderTagID(kBuiltinTags[i]);
    for (int i = 0; i < kPassTypeCount; ++i)
        gPassTypeTags[i] = GetShaderTagID(kPassTypeTexts[i]);
}

void CleanupShaderTags()
{
    if (gTags == nullptr)
        return;
    // The table owns its keys. Destroying the map does not compare them, so they can be freed
    // first. No lock is taken here, so no other thread may be using the tags.
    for (auto& entry : *gTags)
        std::free(const_cast<char*>(entry.first));
    delete gTags;
    gTags = nullptr;
    std::memset(gPassTypeTags, 0, sizeof(gPassTypeTags));
}
