/*
 * Finds, opens and decodes the GI files that are named after a hash. A reader passes its kind to
 * ReadOneFile, which builds the name, opens the file through OpenGIFile and wraps it in a
 * GIFileStream; the kit or one of the two local layouts then parses that stream. The stream keeps
 * a reference to the file and takes its length once, so the file must be open before the stream is
 * made and stay open while it reads. The local layouts compare their sizes with the bytes left
 * before allocating.
 */
#include "Runtime/GI/GIFiles.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/Logging/LogAssert.h"

// A hash whose digits begin "3fa9" with extension "vis" gives "3f/3fa9....vis", so files spread
// over subfolders by their first two digits.
core::string MakeGIFileName(const Hash128& hash, const core::string& extension)
{
    const core::string digits = Hash128ToString(hash);
    core::string name;
    name += digits[0];
    name += digits[1];
    name += "/";
    name += digits;
    name += ".";
    name += extension;
    return name;
}

bool IsAcceptableGIFolder(const core::string& folder)
{
    return !NamesParentFolder(folder);
}

namespace
{
bool StartsWith(const core::string& s, const char* prefix)
{
    return std::strncmp(s.c_str(), prefix, std::strlen(prefix)) == 0;
}

// Whether to make the path absolute is decided by the folder, since the file name is relative
// either way.
bool OpenAt(File& file, const core::string& folder, const core::string& fileName)
{
    core::string path = AppendPathName(folder, fileName);
    if (!IsAbsoluteFilePath(folder))
        path = PathToAbsolutePath(path);
    return file.Open(path, kFileRead);
}
} // namespace

bool OpenGIFile(File& file, const core::string& folder, const core::string& fileName, bool quiet)
{
    bool opened = false;
    // The file name is checked like the folder, because it is joined to it. A refusal takes the
    // same path as a failed open, message included.
    if (IsAcceptableGIFolder(folder) && IsAcceptableGIFolder(fileName))
    {
        opened = OpenAt(file, folder, fileName);
        if (!opened && StartsWith(folder, "archive:/"))
        {
            // For "archive:/a/b/c" the second try looks in "archive:/a/Lightmaps", with the same
            // file name.
            const core::string grandparent = DeleteLastPathNameComponent(DeleteLastPathNameComponent(folder));
            opened = OpenAt(file, AppendPathName(grandparent, "Lightmaps"), fileName);
        }
    }
    if (!opened && !quiet)
        LogFormat(kLogModeError, __LINE__, "Failed opening GI file: '%s'.\n", fileName.c_str());
    return opened;
}

const char* GISolverName(int index)
{
    static const char* const kNames[6] = { "ref", "sse", "nil", "nil", "nil", "neo" };
    // Has to precede the range test, which would turn -1 into "nil".
    if (index == -1)
        return "neo";
    if (index < 0 || index > 5)
        return "nil";
    return kNames[index];
}

// The field is unsigned, so 0xFFFF arrives as 65535 and gives "nil"; the special index -1 can't
// come from a block.
const char* GIBlockSolverName(const uint16_t* solverField)
{
    return solverField != nullptr ? GISolverName(int(*solverField)) : "ref";
}

// "iws" with index -1 becomes "iws.neo", so the file name ends in two extensions.
core::string GISolverExtension(const core::string& extension, int solverIndex)
{
    return AppendPathNameExtension(extension, GISolverName(solverIndex));
}

// ---- Stream ----

GIFileStream::GIFileStream(File& file) : m_File(file), m_Length(file.GetLength()) {}

// The position can be set past the end, where a plain subtraction would wrap round to a huge
// number.
uint64_t GIFileStream::BytesLeft() const
{
    return m_Position < m_Length ? m_Length - m_Position : 0;
}

// Returns the number of whole elements read. The position moves only after a complete read, and
// once a failure has cleared m_Good nothing sets it again.
size_t GIFileStream::Read(void* destination, size_t elementSize, size_t count)
{
    // Keeps the byte count below from overflowing.
    if (elementSize != 0 && count > std::numeric_limits<uint64_t>::max() / elementSize)
    {
        m_Good = false;
        return 0;
    }
    const uint64_t n = uint64_t(elementSize) * count;
    if (n == 0)
        return 0;
    // Asked twice: before loading a window, and again afterwards to see whether the request now
    // fits. It captures by reference, so the second call sees the new window.
    auto inWindow = [&] { return m_Position >= m_WindowStart && m_Position + n <= m_WindowStart + m_WindowLength; };
    if (!inWindow())
    {
        // Windows start at multiples of 4096. A read of 100 bytes at 5000 lies inside the block
        // from 4096 to 8192 and loads it; 4 bytes at 8190 cross the edge and go straight to the
        // file unless already buffered.
        const uint64_t block = m_Position / kWindow * kWindow;
        if (m_Position + n <= block + kWindow)
        {
            // The last block may be short: a 5000-byte file has 904 bytes left at 4096.
            const uint64_t wanted = std::min<uint64_t>(kWindow, m_Length > block ? m_Length - block : 0);
            const uint64_t got = wanted > 0 ? m_File.ReadAt(block, m_Window, wanted) : 0;
            if (got != wanted)
            {
                m_Good = false;
                // The buffer may be partly overwritten by now, so the old window must no longer
                // count as valid.
                m_WindowLength = 0;
                return 0;
            }
            m_WindowStart = block;
            m_WindowLength = got;
        }
    }
    if (!inWindow())
    {
        ++m_DirectReads;
        // Also reached by a request that runs past the file's end, which then comes up short and
        // fails here.
        const uint64_t got = m_File.ReadAt(m_Position, destination, n);
        if (got != n)
        {
            m_Good = false;
            return elementSize != 0 ? size_t(got / elementSize) : 0;
        }
    }
    else
        std::memcpy(destination, m_Window + (m_Position - m_WindowStart), size_t(n));
    m_Position += n;
    return count;
}

// ---- Blocks ----

GIImageBlock* GIImageBlock::Create(int32_t width, int32_t height)
{
    if (width < 0 || height < 0)
        return nullptr;
    GIImageBlock* b = new GIImageBlock();
    b->width = width;
    b->height = height;
    const uint64_t count = uint64_t(width) * uint64_t(height);
    if (count > 0)
    {
        // The limit is 2^30 values, or 4 GiB: 32768 by 32768 is still accepted.
        if (count > (uint64_t(1) << 30))
        {
            delete b;
            return nullptr;
        }
        // Aligned memory must go back through the aligned delete in FreeData; a plain delete[]
        // would not match.
        b->data = static_cast<uint32_t*>(::operator new[](size_t(count) * 4, std::align_val_t(16), std::nothrow));
        if (b->data == nullptr)
        {
            delete b;
            return nullptr;
        }
    }
    return b;
}

void GIImageBlock::FreeData()
{
    if (data != nullptr)
        ::operator delete[](data, std::align_val_t(16));
    // Resetting the pointer lets the destructor or a later Read call this again without a double
    // free. Width and height keep their values.
    data = nullptr;
}

bool GIImageBlock::Read(gikit::InputStream& stream)
{
    int32_t w = 0, h = 0;
    if (stream.Read(&w, 4, 1) != 1 || stream.Read(&h, 4, 1) != 1)
        return false;
    if (w < 0 || h < 0)
        return false;
    // Up to here a failure leaves the old contents alone. From here on they are gone, and a failed
    // read can leave a size without complete data, which ReadGITexelMap resets.
    FreeData();
    width = w;
    height = h;
    const uint64_t count = uint64_t(w) * uint64_t(h);
    if (count == 0)
        return true;
    // Checked before allocating, so a damaged header can't request more than the file holds. The
    // product can't wrap: even two sides of 2^31 - 1 times 4 stay below 2^64.
    if (count * 4 > stream.BytesLeft())
        return false;
    data = static_cast<uint32_t*>(::operator new[](size_t(count) * 4, std::align_val_t(16), std::nothrow));
    if (data == nullptr)
        return false;
    return stream.Read(data, 4, size_t(count)) == size_t(count);
}

bool ProbeSetPositions::Read(gikit::InputStream& stream)
{
    int32_t n = 0;
    // Each probe takes 16 bytes, so a count of 3 needs 48 bytes left and yields 12 floats.
    if (stream.Read(&n, 4, 1) != 1 || n < 0 || uint64_t(n) * 16 > stream.BytesLeft())
        return false;
    values.assign(size_t(n) * 4, 0.0f);
    return n == 0 || stream.Read(values.data(), 16, size_t(n)) == size_t(n);
}

// ---- Readers ----

core::string GIFileExtension(GIFileKind kind)
{
    switch (kind)
    {
        case kGIFileInputWorkspace: return GISolverExtension("iws", -1);
        case kGIFileVisibility: return "vis";
        case kGIFileRadSystemCore: return GISolverExtension("rsc", -1);
        case kGIFileMaterialData: return "caw";
        case kGIFileRGBX: return "rgb";
        case kGIFileTexelMap: return "ecm";
        case kGIFileRadProbeSetCore: return GISolverExtension("rpc", -1);
        case kGIFileProbePositions: return "pos";
        default: return "";
    }
}

namespace
{
// The texel map and probe position kinds have no kit type and would land in the default, so they
// must go through their own readers.
gikit::BlockKind KitKind(GIFileKind kind)
{
    switch (kind)
    {
        case kGIFileInputWorkspace: return gikit::kInputWorkspace;
        case kGIFileVisibility: return gikit::kVisibilityData;
        case kGIFileRadSystemCore: return gikit::kRadSystemCore;
        case kGIFileMaterialData: return gikit::kClusterAlbedoMaterialData;
        case kGIFileRadProbeSetCore: return gikit::kRadProbeSetCore;
        default: return gikit::kRGBXTexture;
    }
}

// Opens the file and runs `read` over it; the reader's result, after the
// "Failed reading from" message when it gave nothing.
template<class ReadFunction>
bool ReadOneFile(GIFileKind kind, const core::string& folder, const Hash128& hash, bool quiet, ReadFunction read)
{
    const core::string name = MakeGIFileName(hash, GIFileExtension(kind));
    File file;
    if (!OpenGIFile(file, folder, name, quiet))
        return false;
    GIFileStream stream(file);
    const bool ok = read(stream);
    file.Close();
    if (!ok && !quiet)
        LogFormat(kLogModeError, __LINE__, "Failed reading from: '%s'.\n", name.c_str());
    // With quiet set, a file that opened but could not be read still counts as success; a file
    // that didn't open gives false either way.
    return ok || quiet;
}
} // namespace

// Because of the quiet rule, ok can be true while the block is null, so test the pointer before
// using it.
gikit::Block* ReadGIKitFile(GIFileKind kind, const core::string& folder, const Hash128& hash, bool quiet, bool& ok)
{
    gikit::Block* block = nullptr;
    ok = ReadOneFile(kind, folder, hash, quiet, [&](GIFileStream& s) {
        block = gikit::GetKit().ReadBlock(KitKind(kind), s);
        return block != nullptr;
    });
    return block;
}

bool ReadGITexelMap(GIImageBlock& out, const core::string& folder, const Hash128& hash, bool quiet)
{
    return ReadOneFile(kGIFileTexelMap, folder, hash, quiet, [&](GIFileStream& s) {
        if (out.Read(s))
            return true;
        // Leaves an empty 0 by 0 block after a failed parse. If the file never opened, this
        // doesn't run and the output keeps what it held.
        out.FreeData();
        out.width = out.height = 0;
        return false;
    });
}

bool ReadGIProbePositions(ProbeSetPositions& out, const core::string& folder, const Hash128& hash, bool quiet)
{
    return ReadOneFile(kGIFileProbePositions, folder, hash, quiet, [&](GIFileStream& s) {
        if (out.Read(s))
            return true;
        // Drops partly read values, so the caller sees either the full set or none after a parse.
        out.values.clear();
        return false;
    });
}
