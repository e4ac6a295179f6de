#pragma once

#include <cstdint>
#include <vector>
#include "Runtime/Core/String.h"
#include "Runtime/Files/File.h"
#include "Runtime/Hashing/Hash128.h"
#include "shims/GIKit/GIKit.h"

// The precomputed GI data of a scene: one small file per block and system,
// named after the block's 128-bit hash.

// "<first two digits>/<32 digits>.<extension>".
core::string MakeGIFileName(const Hash128& hash, const core::string& extension);
inline core::string GIFilePath(const Hash128& hash, const core::string& extension)
{
    return MakeGIFileName(hash, extension);
}

// A folder that names a parent ("..") is refused: GI data never reaches outside its scene's folder.
bool IsAcceptableGIFolder(const core::string& folder);

// Opens folder/fileName for reading, falling back to "<grandparent>/Lightmaps"
// for an "archive:/" folder; logs unless quiet.
bool OpenGIFile(File& file, const core::string& folder, const core::string& fileName, bool quiet);

// The kit's solver names: 0 "ref", 1 "sse", 2–4 "nil", 5 and -1 "neo", anything else "nil".
const char* GISolverName(int index);
// The solver a block reports by its 16-bit solver field; no block gives "ref".
const char* GIBlockSolverName(const uint16_t* solverField);
// "<extension>.<solver>".
core::string GISolverExtension(const core::string& extension, int solverIndex);

// Buffered reads through a 4096-byte window over an opened file.
class GIFileStream final : public gikit::InputStream
{
public:
    explicit GIFileStream(File& file);
    size_t Read(void* destination, size_t elementSize, size_t count) override;
    bool IsOk() const override { return m_Good; }
    uint64_t BytesLeft() const override;
    uint64_t GetPosition() const { return m_Position; }
    bool SetPosition(uint64_t position)
    {
        m_Position = position;
        return true;
    }
    // Reads that went to the file around the window (tests watch the window rule).
    int DirectReads() const { return m_DirectReads; }

private:
    static constexpr uint64_t kWindow = 4096;
    File& m_File;
    bool m_Good = true;
    uint64_t m_Position = 0;
    uint64_t m_WindowStart = 0;
    uint64_t m_WindowLength = 0;
    uint64_t m_Length;
    int m_DirectReads = 0;
    uint8_t m_Window[kWindow];
};

// A width × height block of 32-bit values.
struct GIImageBlock
{
    int32_t width = 0;
    int32_t height = 0;
    uint32_t* data = nullptr;

    GIImageBlock() = default;
    GIImageBlock(const GIImageBlock&) = delete;
    GIImageBlock& operator=(const GIImageBlock&) = delete;
    ~GIImageBlock() { FreeData(); }

    static GIImageBlock* Create(int32_t width, int32_t height);
    static void Free(GIImageBlock* block) { delete block; }
    // Refuses negative sizes, sizes whose values would overflow or run past the
    // stream's end, and short data; a zero-size block reads with no data.
    bool Read(gikit::InputStream& stream);
    void FreeData();
};

// "pos": a count, then four floats per probe.
struct ProbeSetPositions
{
    std::vector<float> values; // 4 per probe
    bool Read(gikit::InputStream& stream);
};

// What the readers give back: kit blocks, or the glue's own two layouts.
enum GIFileKind
{
    kGIFileInputWorkspace = 0, // "iws" + solver
    kGIFileVisibility,         // "vis"
    kGIFileRadSystemCore,      // "rsc" + solver
    kGIFileMaterialData,       // "caw"
    kGIFileRGBX,               // "rgb"
    kGIFileTexelMap,           // "ecm"
    kGIFileRadProbeSetCore,    // "rpc" + solver
    kGIFileProbePositions,     // "pos"
    kGIFileKindCount
};

core::string GIFileExtension(GIFileKind kind);

// Opens and reads one file; the block (owned by the caller, freed through the
// kit) or null. A file that opened but gave nothing logs "Failed reading from".
gikit::Block* ReadGIKitFile(GIFileKind kind, const core::string& folder, const Hash128& hash, bool quiet, bool& ok);
bool ReadGITexelMap(GIImageBlock& out, const core::string& folder, const Hash128& hash, bool quiet);
bool ReadGIProbePositions(ProbeSetPositions& out, const core::string& folder, const Hash128& hash, bool quiet);
