/*
 * Compresses a slot file into a gzip copy beside it and inflates it back, with both held whole in
 * memory between one read and one write. The path calls convert through GzipBytes or GunzipBytes
 * and replace the target after the conversion has succeeded, so a failed read or conversion leaves
 * it untouched. The script calls add logging, and the background call runs the inflation on its
 * own thread, its future kept in a list under a mutex.
 */
#include "scripts/app/menus/SaveFileCompressor.h"

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <mutex>
#include <vector>

#include "scripts/app/AppModule.h"
#include "utils/RegularFile.h"
#include "scripts/app/framework/EmulatorBase.h"
#include "scripts/app/frontend/SaveSlotStore.h"
#include "scripts/app/platform/VelmoraDebug.h"
#include "scripts/app/services/ServiceText.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
namespace
{
constexpr size_t kOutBuffer = 16384;
// gzip framing: 15 window bits plus 16.
constexpr int kGzipWindow = 15 + 16;

// A state file and its compressed copy: both below 1 MiB, the copy at its worst too.
bool ReadWhole(const std::string& path, std::string& out, std::string& error)
{
    // The sum bounds deflate's growth on data that does not compress: 1000000 bytes would count as
    // 1000000 + 1000 + 1024 = 1002024, below 1048576. If kStateFileMaxBytes grows too large for
    // the shared read limit, the build stops here.
    static_assert(kStateFileMaxBytes + kStateFileMaxBytes / 1000 + 1024 < (1 << 20));
    if (ReadRegularFile(path, 1 << 20, "1 MiB", out, error)) return true;
    error = "cannot read " + path + ": " + error;
    return false;
}

std::mutex g_JobsMutex;
// The futures must be kept: the destructor of one from std::async waits for its thread, so
// dropping it at once would make the background call block.
std::vector<std::future<void>> g_Jobs;
} // namespace

bool GzipBytes(const void* data, size_t size, std::string& out, std::string& error)
{
    z_stream z{};
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindow, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    {
        error = "deflate cannot start";
        return false;
    }
    // deflateBound gives the worst size for this stream's settings, gzip framing included, so the
    // single Z_FINISH call has room to end the stream. It has to follow deflateInit2, whose
    // settings it reads.
    out.resize(deflateBound(&z, uLong(size)));
    z.next_in = static_cast<Bytef*>(const_cast<void*>(data));
    z.avail_in = uInt(size);
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    const int result = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    // Z_OK would mean output is still pending, so it counts as a failure too.
    if (result != Z_STREAM_END)
    {
        error = "deflate failed";
        return false;
    }
    return true;
}

bool GunzipBytes(const void* data, size_t size, size_t maxBytes, std::string& out, std::string& error)
{
    z_stream z{};
    if (inflateInit2(&z, kGzipWindow) != Z_OK)
    {
        error = "inflate cannot start";
        return false;
    }
    // Straight into the result, one byte past the limit so that a copy that
    // inflates further shows itself without being written out.
    out.resize(std::min(maxBytes, std::max<size_t>(size * 4, kOutBuffer)) + 1);
    z.next_in = static_cast<Bytef*>(const_cast<void*>(data));
    z.avail_in = uInt(size);
    int result = Z_OK;
    while (result == Z_OK)
    {
        // A full buffer doubles, 16385 bytes to 32770 for example, capped at maxBytes + 1. One
        // already past maxBytes ends the loop with result still Z_OK, and the size test below
        // reports it.
        if (z.total_out == out.size())
        {
            if (out.size() > maxBytes) break;
            out.resize(std::min(out.size() * 2, maxBytes + 1));
        }
        // resize may move the bytes, so the output pointer is worked out again from total_out on
        // each round.
        z.next_out = reinterpret_cast<Bytef*>(out.data()) + z.total_out;
        z.avail_out = uInt(out.size() - z.total_out);
        result = inflate(&z, Z_NO_FLUSH);
        if (result == Z_BUF_ERROR && z.avail_in == 0) break; // cut short
        if (result == Z_BUF_ERROR) result = Z_OK;             // room for more output follows
    }
    const size_t produced = z.total_out;
    // inflate stops at the end of the first gzip stream, so input left over means something was
    // appended to the copy.
    const bool whole = result == Z_STREAM_END && z.avail_in == 0;
    inflateEnd(&z);
    // Tested before `whole`: a copy stopped at the limit is not whole either and would otherwise
    // be reported as damaged.
    if (produced > maxBytes)
    {
        error = "the copy inflates past " + std::to_string(maxBytes) + " bytes";
        return false;
    }
    out.resize(produced);
    if (!whole)
    {
        error = result == Z_STREAM_END ? "bytes follow the compressed copy" : "the compressed copy is damaged or cut short";
        return false;
    }
    return true;
}

bool SaveFileCompressor::CompressPath(const std::string& path, std::string& error)
{
    std::string plain, packed;
    if (!ReadWhole(path, plain, error) || !GzipBytes(plain.data(), plain.size(), packed, error)) return false;
    const std::string target = path + kCompressedSuffix;
    if (std::string why; !ReplaceRegularFile(target, packed.data(), packed.size(), why))
    {
        error = "cannot write " + target + ": " + why;
        return false;
    }
    return true;
}

bool SaveFileCompressor::DecompressPath(const std::string& compressedPath, size_t maxBytes, std::string& error)
{
    const std::string suffix = kCompressedSuffix;
    // The <= also refuses a bare ".gz", which would leave an empty target name. "a.gz" has length
    // 4 against 3 and gives the target "a".
    if (compressedPath.size() <= suffix.size() || compressedPath.compare(compressedPath.size() - suffix.size(), suffix.size(), suffix) != 0)
    {
        error = compressedPath + " is no compressed copy";
        return false;
    }
    std::string packed, plain;
    if (!ReadWhole(compressedPath, packed, error) || !GunzipBytes(packed.data(), packed.size(), maxBytes, plain, error)) return false;
    const std::string target = compressedPath.substr(0, compressedPath.size() - suffix.size());
    if (std::string why; !ReplaceRegularFile(target, plain.data(), plain.size(), why))
    {
        error = "cannot write " + target + ": " + why;
        return false;
    }
    return true;
}

bool SaveFileCompressor::CompressFile(ScriptRuntime::String* path)
{
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    if (CompressPath(Utf8(path), error))
    {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        VelmoraDebug::Log(Text("compressed " + Utf8(path) + " in " + std::to_string(ms) + " ms"));
        return true;
    }
    VelmoraDebug::Log(Text("compress failed: " + error));
    return false;
}

bool SaveFileCompressor::DecompressFile(ScriptRuntime::String* compressedPath)
{
    std::string error;
    if (DecompressPath(Utf8(compressedPath), size_t(kStateFileMaxBytes), error)) return true;
    VelmoraDebug::Log(Text("decompress failed: " + error));
    return false;
}

void SaveFileCompressor::DecompressInBackground(const std::string& compressedPath, size_t maxBytes)
{
    std::lock_guard<std::mutex> lock(g_JobsMutex);
    // Finished jobs are dropped when the next one starts, so the list does not keep growing. The
    // zero wait just asks whether a job is done.
    std::erase_if(g_Jobs, [](std::future<void>& job) { return job.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    // Path and limit are captured by value because the thread can outlive the caller's string.
    g_Jobs.push_back(std::async(std::launch::async, [compressedPath, maxBytes] {
        std::string error;
        // Not the script log: this is no script thread.
        if (!DecompressPath(compressedPath, maxBytes, error)) std::fprintf(stderr, "decompress failed: %s\n", error.c_str());
    }));
}

void SaveFileCompressor::WaitForBackgroundWork()
{
    std::vector<std::future<void>> jobs;
    {
        // The list is taken over under the lock and waited for outside it, so new jobs can be
        // added meanwhile; those added after the swap are not waited for.
        std::lock_guard<std::mutex> lock(g_JobsMutex);
        jobs.swap(g_Jobs);
    }
    for (auto& job : jobs) job.wait();
}

void DefineSaveFileCompressor(ScriptRuntime::ModuleBuilder& m)
{
    struct Holder : ScriptRuntime::Object
    {
    };
    m.DefineClass<Holder>(kAppNamespace, "SaveFileCompressor")
        .Method<&SaveFileCompressor::CompressFile>("CompressFile", {"path"})
        .Method<&SaveFileCompressor::DecompressFile>("DecompressFile", {"compressedPath"});
}
} // namespace Kavrim
