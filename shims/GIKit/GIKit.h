#pragma once

// The realtime global-illumination kit as the engine's GI glue calls it. The
// kit itself (its block formats, its solver and its worker tasks) is
// proprietary and absent from this system: the player's implementation reports
// GI as not running, so every block reader gives nothing and no update manager
// exists. Tests install a double that drives the glue's paths.

#include <cstddef>
#include <cstdint>
#include "Runtime/Hashing/Hash128.h"

namespace gikit
{
// The glue's stream over one opened GI file.
class InputStream
{
public:
    virtual ~InputStream() = default;
    // Whole elements read.
    virtual size_t Read(void* destination, size_t elementSize, size_t count) = 0;
    virtual bool IsOk() const = 0;
    // Bytes between the position and the end; readers check sizes against it.
    virtual uint64_t BytesLeft() const = 0;
};

// A data block the kit read; the glue only passes it back.
struct Block
{
    virtual ~Block() = default;
};

enum BlockKind
{
    kInputWorkspace = 0,
    kVisibilityData,
    kRadSystemCore,
    kClusterAlbedoMaterialData,
    kRadProbeSetCore,
    kRGBXTexture,
    kBlockKindCount
};

struct UpdateProperties
{
    int32_t outputMode = 5; // 5 shared-exponent irradiance, 6 RGBM
    int32_t directionalOption = 0;
    int32_t threadCount = 1;
    // Pushed on top of the construction values.
    int32_t maxQueuedUpdates = 1;
    float indirectOutputScale = 1.0f, bounceScale = 0.9f, temporalCoherenceThreshold = 1.0f, fourth = 0.0625f, fifth = 1.0f, sixth = 0.0f;
    uint16_t flags = 0x78;
};

// The kit's light commands.
enum LightKind
{
    kSpotLight = 0,
    kDirectionalLight = 1,
    kPointLight = 2
};

struct LightCommand
{
    LightKind kind;
    Hash128 guid;
    float position[4];
    float direction[3];
    float color[4];
    float range;
    float cone;
    float innerCone;
    const float* falloffTable; // sixteen floats; null for directional lights
};

// The output of one system: where the kit writes its texels.
struct OutputTarget
{
    void* texels = nullptr;
    int32_t rowPitch = 0;
    int32_t width = 0, height = 0;
    int32_t kitFormat = 0;
    int32_t kind = 0;
};

class UpdateManager
{
public:
    virtual ~UpdateManager() = default;
    // Returns once every command enqueued before has run.
    virtual void Flush() = 0;
    virtual bool IsQueueFull() const = 0;
    virtual void Update() = 0;
    virtual void SetProperties(const UpdateProperties& properties) = 0;
    virtual void SetAllUpdateCounters(int32_t value) = 0;
    virtual void MarkProbeSetsAndCubeMapsForSolving() = 0;
    virtual bool IsSystemKnown(const Hash128& guid) const = 0;
    // The system's pending update count; 0 when it has finished.
    virtual int32_t GetSystemUpdateCounter(const Hash128& guid) const = 0;
    virtual void SetSystemUpdateCounter(const Hash128& guid, int32_t value) = 0;

    // Systems: allocated from their blocks, then added; outputs attached to a solution space.
    virtual bool AddSystem(const Hash128& guid, const Block* inputWorkspace, const Block* visibility, const Block* radSystemCore,
        const OutputTarget outputs[2], int32_t outputMode) = 0;
    virtual void RemoveSystem(const Hash128& guid) = 0;
    virtual bool AddProbeSet(const Hash128& guid, const Block* radProbeSetCore, const float* positions, int32_t coefficientCount,
        void* output, size_t outputBytes) = 0;
    virtual void RemoveProbeSet(const Hash128& guid) = 0;
    // The probe set's output version, advanced each time the kit writes it.
    virtual int32_t GetProbeSetOutputVersion(const Hash128& guid) const = 0;
    virtual void SetEnvironmentGuid(const Hash128& objectGuid, const Hash128& environmentGuid) = 0;

    virtual void UpdateLight(const LightCommand& light) = 0;
    virtual void RemoveLight(const Hash128& guid) = 0;
    virtual void UpdateEnvironment(const Hash128& guid, int32_t resolution, const float* texels) = 0;
    virtual void ClearEnvironment(const Hash128& guid) = 0;
    // Hands the system's albedo and emissive buffers to it.
    virtual bool SubmitAlbedo(const Hash128& guid, const uint8_t* albedo, const uint8_t* emissive, int32_t width, int32_t height) = 0;
};

class Kit
{
public:
    virtual ~Kit() = default;
    virtual bool IsRunning() const = 0;
    // Null when the block cannot be read.
    virtual Block* ReadBlock(BlockKind kind, InputStream& stream) = 0;
    virtual void FreeBlock(Block* block) = 0;
    // The first 16 bytes of a system or probe-set core.
    virtual Hash128 GetCoreGuid(const Block* core) const = 0;
    // Output size of a system core; probe count of a probe-set core.
    virtual void GetOutputSize(const Block* radSystemCore, int32_t& width, int32_t& height) const = 0;
    virtual void GetAlbedoSize(const Block* radSystemCore, int32_t& width, int32_t& height) const = 0;
    virtual int32_t GetProbeCount(const Block* radProbeSetCore) const = 0;
    // Null without a running kit.
    virtual UpdateManager* CreateUpdateManager(const UpdateProperties& properties) = 0;
    // Makes the material of one renderer instance (by its hash in the system's
    // material data) emit `linearColour` (RGBA, linear) and rewrites the
    // system's emission texels (`width` x `height`, 4 bytes each) from it, as
    // the next albedo hand-over sends them; false when the kit cannot.
    virtual bool SetDynamicEmissiveColour(const Block* materialData, const Hash128& instanceHash, const float linearColour[4],
        uint8_t* emissiveTexels, int32_t width, int32_t height) = 0;
};

// The kit in use: the not-running one unless a test installed another.
Kit& GetKit();
// Null restores the not-running kit.
void SetKit(Kit* kit);
} // namespace gikit
