/*
 * Gives GI tests an in-memory kit that does no lighting work and logs what it is asked to do.
 * FakeKitScope installs a FakeKit globally, the code under test creates its update manager through
 * that kit, and tests inspect it through the kit's manager pointer. ReadBlock keeps the stream's
 * bytes unparsed, and the GUID and size queries decode them later at fixed offsets.
 */
#pragma once

#include <cmath>

// A stand-in for the realtime GI kit that records what the glue asks of it.
// Its blocks are the file's bytes: a core starts with its 16-byte GUID, then
// two int32 sizes (output width and height, or the probe count).

#include <cstring>
#include <string>
#include <vector>
#include "shims/GIKit/GIKit.h"

namespace gitest
{
struct FakeBlock : gikit::Block
{
    gikit::BlockKind kind;
    std::vector<uint8_t> bytes;
};

class FakeUpdateManager final : public gikit::UpdateManager
{
public:
    // Call names in order, for Count. Update, UpdateLight and RemoveLight don't appear here
    // because they have their own records, so a check that the kit was left alone must look at
    // those too.
    std::vector<std::string> calls;
    std::vector<gikit::LightCommand> lights;
    std::vector<Hash128> removedLights;
    std::vector<Hash128> systems;
    gikit::UpdateProperties properties;
    int updates = 0;
    bool queueFull = false;
    // Sets how long systems stay pending: SetSystemUpdateCounter loads this into counters in place
    // of the value passed, and each Update takes one off. With 2, counters goes 2, 1, 0 over two
    // updates.
    int32_t pendingUpdatesPerSystem = 0;
    int32_t counters = 0;

    void Flush() override { calls.push_back("Flush"); }
    bool IsQueueFull() const override { return queueFull; }
    void Update() override
    {
        ++updates;
        // Stops at zero, so further updates can't make the counter negative.
        if (counters > 0)
            --counters;
    }
    void SetProperties(const gikit::UpdateProperties& p) override
    {
        properties = p;
        calls.push_back("SetProperties");
    }
    void SetAllUpdateCounters(int32_t) override {}
    void MarkProbeSetsAndCubeMapsForSolving() override { calls.push_back("MarkForSolving"); }
    bool IsSystemKnown(const Hash128& guid) const override
    {
        for (const Hash128& s : systems)
            if (s == guid)
                return true;
        return false;
    }
    int32_t GetSystemUpdateCounter(const Hash128&) const override { return counters; }
    void SetSystemUpdateCounter(const Hash128&, int32_t) override { counters = pendingUpdatesPerSystem; }
    bool AddSystem(const Hash128& guid, const gikit::Block*, const gikit::Block*, const gikit::Block*, const gikit::OutputTarget outputs[2],
        int32_t) override
    {
        // Duplicates are kept, so adding a system twice shows up as two entries.
        systems.push_back(guid);
        outputTexels.push_back(outputs[0].texels);
        calls.push_back("AddSystem");
        return true;
    }
    void RemoveSystem(const Hash128& guid) override
    {
        for (size_t i = 0; i < systems.size(); ++i)
            if (systems[i] == guid)
                systems.erase(systems.begin() + ptrdiff_t(i));
        calls.push_back("RemoveSystem");
    }
    bool AddProbeSet(const Hash128&, const gikit::Block*, const float*, int32_t, void* output, size_t bytes) override
    {
        probeOutputs.push_back({ output, bytes });
        calls.push_back("AddProbeSet");
        return true;
    }
    void RemoveProbeSet(const Hash128&) override { calls.push_back("RemoveProbeSet"); }
    int32_t GetProbeSetOutputVersion(const Hash128&) const override { return 0; }
    void SetEnvironmentGuid(const Hash128&, const Hash128&) override {}
    // Appends without looking for the same light, so lights is a history of sends and not the
    // current set: two lights plus one resend make three entries.
    void UpdateLight(const gikit::LightCommand& light) override { lights.push_back(light); }
    void RemoveLight(const Hash128& guid) override { removedLights.push_back(guid); }
    void UpdateEnvironment(const Hash128&, int32_t, const float*) override { calls.push_back("UpdateEnvironment"); }
    void ClearEnvironment(const Hash128&) override { calls.push_back("ClearEnvironment"); }
    bool SubmitAlbedo(const Hash128&, const uint8_t*, const uint8_t*, int32_t, int32_t) override
    {
        calls.push_back("SubmitAlbedo");
        return true;
    }

    // Filled in AddSystem order and not trimmed by RemoveSystem, so its indices match those of
    // systems only until the first removal.
    std::vector<void*> outputTexels;
    std::vector<std::pair<void*, size_t>> probeOutputs;
    size_t Count(const char* name) const
    {
        size_t n = 0;
        // The comparison yields 0 or 1 and matches whole names only.
        for (const std::string& c : calls)
            n += c == name;
        return n;
    }
};

class FakeKit final : public gikit::Kit
{
public:
    FakeUpdateManager* manager = nullptr;
    int managersMade = 0;
    int reads = 0;

    bool IsRunning() const override { return true; }
    gikit::Block* ReadBlock(gikit::BlockKind kind, gikit::InputStream& stream) override
    {
        ++reads;
        FakeBlock* b = new FakeBlock();
        b->kind = kind;
        // Takes what the stream has left, up to 4096 bytes. A 24-byte core therefore becomes a
        // 24-byte block, and an empty stream gives an empty block, not null.
        b->bytes.resize(size_t(std::min<uint64_t>(stream.BytesLeft(), 4096)));
        if (!b->bytes.empty() && stream.Read(b->bytes.data(), 1, b->bytes.size()) != b->bytes.size())
        {
            // A read that comes up short releases the block here, since the caller gets only null
            // and could not free it.
            delete b;
            return nullptr;
        }
        return b;
    }
    void FreeBlock(gikit::Block* block) override { delete block; }
    Hash128 GetCoreGuid(const gikit::Block* core) const override
    {
        Hash128 h;
        const FakeBlock* b = static_cast<const FakeBlock*>(core);
        // A null or too short core leaves the hash at its default.
        if (b != nullptr && b->bytes.size() >= 16)
            std::memcpy(h.u64, b->bytes.data(), 16);
        return h;
    }
    static int32_t IntAt(const gikit::Block* block, size_t at)
    {
        const FakeBlock* b = static_cast<const FakeBlock*>(block);
        int32_t v = 0;
        // Copying avoids an unaligned read, and the length test turns missing data into 0: a
        // 20-byte core still has its width at offset 16, but its height at offset 20 reads as 0.
        if (b != nullptr && b->bytes.size() >= at + 4)
            std::memcpy(&v, b->bytes.data() + at, 4);
        return v;
    }
    void GetOutputSize(const gikit::Block* core, int32_t& w, int32_t& h) const override
    {
        w = IntAt(core, 16);
        h = IntAt(core, 20);
    }
    void GetAlbedoSize(const gikit::Block* core, int32_t& w, int32_t& h) const override { GetOutputSize(core, w, h); }
    int32_t GetProbeCount(const gikit::Block* core) const override { return IntAt(core, 16); }
    // Fills the emission with the colour in 8 bits per channel (clamped); the
    // zero hash stands for an instance the material data lacks.
    bool SetDynamicEmissiveColour(const gikit::Block*, const Hash128& instance, const float colour[4], uint8_t* texels, int32_t width,
        int32_t height) override
    {
        // Recorded before the refusal below, so a test can tell a rejected instance from a request
        // that never reached the kit.
        emissiveInstances.push_back(instance);
        if (instance == Hash128())
            return false;
        // Clamping comes before scaling, so 2.0 is stored as 255 and cannot wrap in the byte; 0.5
        // gives 127.5, which rounds to 128. lastEmissive keeps the unclamped values.
        for (int32_t i = 0; i < width * height; ++i)
            for (int c = 0; c < 4; ++c)
                texels[size_t(i) * 4 + size_t(c)] = uint8_t(std::lround(std::min(1.0f, std::max(0.0f, colour[c])) * 255));
        lastEmissive.assign(colour, colour + 4);
        return true;
    }
    std::vector<Hash128> emissiveInstances;
    std::vector<float> lastEmissive;
    gikit::UpdateManager* CreateUpdateManager(const gikit::UpdateProperties& p) override
    {
        ++managersMade;
        // The pointer moves to the newest manager, whose logs start empty, so a reference taken
        // before a recreation still names the former one.
        manager = new FakeUpdateManager();
        manager->properties = p;
        return manager;
    }
};

// Installs the fake kit for a scope.
struct FakeKitScope
{
    FakeKit kit;
    FakeKitScope() { gikit::SetKit(&kit); }
    // The destructor body runs before the kit member is destroyed, so the global pointer is
    // cleared while the kit is still alive.
    ~FakeKitScope() { gikit::SetKit(nullptr); }
};
} // namespace gitest
