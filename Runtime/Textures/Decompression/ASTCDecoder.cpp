#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <memory>

#include <astcenc.h>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Textures/Decompression/TextureDecompression.h"

namespace
{
// One decode-only context per block size, made on first use and kept for the
// process. A context serves one decode at a time, so decodes of a block size
// take turns under its lock; different block sizes decode in parallel.
struct ASTCContextSlot
{
    std::mutex lock;
    astcenc_context* context = nullptr;
    bool failed = false;
};

const int kSides[6] = { 4, 5, 6, 8, 10, 12 };
ASTCContextSlot gSlots[6][6];
std::mutex gInitMutex;
std::atomic<bool> gReady{ false };

int SideIndex(int side)
{
    for (int i = 0; i < 6; ++i)
        if (kSides[i] == side)
            return i;
    return -1;
}

void ReportError(astcenc_error error)
{
    ConsolePrintf("ASTCenc: Internal error: %s\n", astcenc_get_error_string(error));
}

astcenc_context* ContextFor(ASTCContextSlot& slot, int blockWidth, int blockHeight)
{
    if (slot.context || slot.failed)
        return slot.context;
    astcenc_config config;
    astcenc_error error = astcenc_config_init(ASTCENC_PRF_LDR, unsigned(blockWidth), unsigned(blockHeight), 1, ASTCENC_PRE_FASTEST,
        ASTCENC_FLG_DECOMPRESS_ONLY, &config);
    if (error == ASTCENC_SUCCESS)
        error = astcenc_context_alloc(&config, 1, &slot.context);
    if (error != ASTCENC_SUCCESS)
    {
        ReportError(error);
        slot.failed = true;
        slot.context = nullptr;
    }
    return slot.context;
}
} // namespace

void InitASTCDecoder()
{
    if (gReady.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> guard(gInitMutex);
    // The library builds its tables per context, and a context costs a good
    // fraction of a second: each block size gets its own on first use instead.
    gReady.store(true, std::memory_order_release);
}

bool DecompressASTC(const uint8_t* source, size_t sourceSize, int width, int height, int destinationWidth,
    int destinationHeight, uint8_t* destination, int blockWidth, int blockHeight)
{
    const int wi = SideIndex(blockWidth), hi = SideIndex(blockHeight);
    if (wi < 0 || hi < 0 || width <= 0 || height <= 0 || !source || !destination)
        return false;
    const size_t blocks = size_t((width + blockWidth - 1) / blockWidth) * size_t((height + blockHeight - 1) / blockHeight);
    if (sourceSize < blocks * 16)
        return false;
    InitASTCDecoder();
    // Rows that line up with the destination are decoded in place; otherwise
    // through one intermediate image and a row copy.
    const bool direct = destinationWidth == width && destinationHeight >= height;
    std::unique_ptr<uint8_t[]> decoded(direct ? nullptr : new uint8_t[size_t(width) * size_t(height) * 4]);
    void* slice = direct ? destination : decoded.get();
    astcenc_image image{ unsigned(width), unsigned(height), 1, ASTCENC_TYPE_U8, &slice };
    const astcenc_swizzle identity{ ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A };
    {
        ASTCContextSlot& slot = gSlots[wi][hi];
        std::lock_guard<std::mutex> guard(slot.lock);
        astcenc_context* context = ContextFor(slot, blockWidth, blockHeight);
        if (!context)
            return false;
        const astcenc_error error = astcenc_decompress_image(context, source, blocks * 16, &image, &identity, 0);
        astcenc_decompress_reset(context);
        if (error != ASTCENC_SUCCESS)
        {
            ReportError(error);
            return false;
        }
    }
    if (direct)
        return true;
    const int rows = std::min(height, destinationHeight);
    const size_t rowBytes = size_t(std::min(width, destinationWidth)) * 4;
    for (int y = 0; y < rows; ++y)
        std::memcpy(destination + size_t(y) * destinationWidth * 4, decoded.get() + size_t(y) * width * 4, rowBytes);
    return true;
}
