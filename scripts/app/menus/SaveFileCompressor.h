// SaveFileCompressor: a slot file and its gzip copy (the slot file's path
// followed by kCompressedSuffix), through zlib with a 4096-byte read buffer.
// Either direction writes a partial file beside its target and renames it
// over the target once whole, so a failure keeps what was there. Inflating
// stops with an error past the caller's limit (a state file's size for the
// copies the server sends), and a damaged or cut copy is an error, never a
// partial slot.
#pragma once

#include <cstddef>
#include <string>

#include "shims/ScriptRuntime/ScriptRuntime.h"

namespace Kavrim
{
inline constexpr const char* kCompressedSuffix = ".gz";

// In memory, for the files' work and for measuring it: false with `error` said.
bool GzipBytes(const void* data, size_t size, std::string& out, std::string& error);
bool GunzipBytes(const void* data, size_t size, size_t maxBytes, std::string& out, std::string& error);

// The path calls touch no script object: any thread, and programs without a script domain.
struct SaveFileCompressor
{
    // path -> path + suffix.
    static bool CompressPath(const std::string& path, std::string& error);
    // path + suffix -> path; the compressed path must end with the suffix.
    static bool DecompressPath(const std::string& compressedPath, size_t maxBytes, std::string& error);

    // The script calls: a failure is logged and reported as false.
    static bool CompressFile(ScriptRuntime::String* path);
    static bool DecompressFile(ScriptRuntime::String* compressedPath);
    // Background inflations started so far, waited for (tests, shutdown).
    static void WaitForBackgroundWork();
    // Inflates on a thread of its own; the copy and its slot file are all it touches.
    static void DecompressInBackground(const std::string& compressedPath, size_t maxBytes);
};

void DefineSaveFileCompressor(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
