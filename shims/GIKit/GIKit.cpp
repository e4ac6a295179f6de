/*
 * Holds the process's current global-illumination kit: a built-in one that answers with null, zero
 * or false, until SetKit installs another.
 */
#include "shims/GIKit/GIKit.h"

namespace gikit
{
namespace
{
// No kit on this platform: nothing reads, nothing solves.
class NotRunningKit final : public Kit
{
public:
    bool IsRunning() const override { return false; }
    Block* ReadBlock(BlockKind, InputStream&) override { return nullptr; }
    // ReadBlock above gives only null, and deleting null does nothing.
    void FreeBlock(Block* block) override { delete block; }
    Hash128 GetCoreGuid(const Block*) const override { return Hash128(); }
    void GetOutputSize(const Block*, int32_t& width, int32_t& height) const override { width = height = 0; }
    void GetAlbedoSize(const Block*, int32_t& width, int32_t& height) const override { width = height = 0; }
    int32_t GetProbeCount(const Block*) const override { return 0; }
    UpdateManager* CreateUpdateManager(const UpdateProperties&) override { return nullptr; }
    bool SetDynamicEmissiveColour(const Block*, const Hash128&, const float[4], uint8_t*, int32_t, int32_t) override { return false; }
};

NotRunningKit s_NotRunning;
Kit* s_Kit = &s_NotRunning;
} // namespace

Kit& GetKit()
{
    return *s_Kit;
}

void SetKit(Kit* kit)
{
    // The pointer is never null, so GetKit can dereference it unchecked. An installed kit is
    // borrowed and has to outlive its use.
    s_Kit = kit != nullptr ? kit : &s_NotRunning;
}
} // namespace gikit
