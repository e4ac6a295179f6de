#pragma once

// The WebM reader's byte source: a data provider chosen by the path (a URL
// other than "file:" downloads, anything else reads a local file window).

#include <cstdint>

#include "Runtime/Core/String.h"

class VideoDataProvider;

namespace vp8_types
{
class VororVP8Reader
{
public:
    VororVP8Reader() = default;
    ~VororVP8Reader();
    VororVP8Reader(const VororVP8Reader&) = delete;
    VororVP8Reader& operator=(const VororVP8Reader&) = delete;

    // -1 for a null path; else 1 when the provider opened, 0 when not.
    int Open(const char* path, uint64_t offset, uint64_t size);
    // Takes an opened provider (Video label) in place of the current one.
    void Adopt(VideoDataProvider* provider);
    // 0 when exactly `length` bytes came back; -1 otherwise (or for a bad position or no provider).
    int Read(int64_t position, int32_t length, uint8_t* buffer);
    // 0 with the window's length in both; -1 without a provider.
    int Length(int64_t* total, int64_t* available) const;
    // True when the path would go through the web provider.
    static bool IsWebPath(const char* path);
    const VideoDataProvider* GetProvider() const { return m_Provider; }

private:
    VideoDataProvider* m_Provider = nullptr;
};
} // namespace vp8_types
