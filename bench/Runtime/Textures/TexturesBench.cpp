// The front end's per-frame picture upload against a bare copy and device
// upload, and the ASTC decoding wrapper against the bare library call.

#include <benchmark/benchmark.h>

#include <GLES3/gl32.h>
#include <astcenc.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Textures/Decompression/TextureDecompression.h"
#include "Runtime/Textures/SharedTextureData.h"
#include "Runtime/Textures/Texture2D.h"
#include "shims/GfxHost/GfxHost.h"
#include "tests/Runtime/BaseClasses/ObjectModelStartup.h"

namespace
{
constexpr int kWidth = 320, kHeight = 240;
// Three bytes per pixel: 320 * 240 * 3 = 230,400.
constexpr size_t kPictureBytes = size_t(kWidth) * kHeight * 3;

// A GLES device on the surfaceless display, installed as the current device.
GfxDeviceGLES* Device()
{
    // The lambda runs once. A failure is remembered as a null pointer, so later calls return null
    // without another try and each caller has to check for it.
    static std::unique_ptr<GfxDeviceGLES> device = [] {
        std::string error;
        if (!GfxHostOpenDisplay(GfxHostPlatform::Surfaceless, nullptr, &error))
            return std::unique_ptr<GfxDeviceGLES>();
        void* context = GfxHostCreateContext(3, nullptr, &error);
        // The context is made current before the device is created and initialised, because GL
        // calls act on the thread's current context.
        if (!context || !GfxHostMakeCurrent(context, nullptr))
            return std::unique_ptr<GfxDeviceGLES>();
        std::unique_ptr<GfxDeviceGLES> made(new GfxDeviceGLES());
        if (!made->Init(kGLLevelES31AEP))
            return std::unique_ptr<GfxDeviceGLES>();
        // Installed only after Init has succeeded, so a half-made device does not become the
        // current one.
        SetGfxDevice(made.get());
        return made;
    }();
    return device.get();
}

// Noise from a fixed seed, so both upload benchmarks work on the same bytes.
std::vector<uint8_t> Picture()
{
    std::vector<uint8_t> picture(kPictureBytes);
    std::mt19937 random(3);
    for (uint8_t& b : picture)
        b = uint8_t(random());
    return picture;
}

// Handed to StartObjectModel as a callback; the body only refers to gTextureClasses and does no
// work of its own.
void RegisterClasses()
{
    (void)&gTextureClasses;
}

void BM_FrontEndFrame(benchmark::State& state)
{
    if (!Device())
    {
        // SkipWithError does not leave the function, so the return is needed to keep the null
        // device out of the code below.
        state.SkipWithError("no GLES device");
        return;
    }
    StartObjectModel(nullptr, &RegisterClasses);
    Texture2D* texture = Texture2D::CreateFromScript(kWidth, kHeight, 3, false, true, nullptr);
    const std::vector<uint8_t> picture = Picture();
    for (auto _ : state)
    {
        // The frame has two steps: the picture goes into the texture, then Apply sends it on to
        // the device. BM_MemcpyPlusUpload mirrors them with a memcpy and UploadTexture2D.
        texture->LoadRawTextureData(picture.data(), picture.size());
        texture->Apply(false, false);
    }
    // Waits until the GL has finished the queued uploads, before the texture is destroyed and so
    // that no work runs on into the next benchmark. It stands outside the loop, so this wait is
    // not timed.
    glFinish();
    Object::DestroySingle(texture);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPictureBytes));
}
BENCHMARK(BM_FrontEndFrame);

// The floor the frame is measured against: one copy of the picture and the device upload.
void BM_MemcpyPlusUpload(benchmark::State& state)
{
    GfxDeviceGLES* device = Device();
    if (!device)
    {
        state.SkipWithError("no GLES device");
        return;
    }
    const std::vector<uint8_t> picture = Picture();
    std::vector<uint8_t> buffer(kPictureBytes);
    // One texture takes all uploads, which keeps its creation and deletion out of the loop.
    const uint32_t id = device->CreateTextureID();
    for (auto _ : state)
    {
        std::memcpy(buffer.data(), picture.data(), kPictureBytes);
        benchmark::ClobberMemory();
        device->UploadTexture2D(id, 2, buffer.data(), buffer.size(), kWidth, kHeight, 3, 1, 3, 0);
    }
    glFinish();
    device->DeleteTexture(id);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPictureBytes));
}
BENCHMARK(BM_MemcpyPlusUpload);

// Makes the input for both decoders: a square RGBA picture of the given size, compressed to 6x6
// LDR blocks. The caller's size must be positive.
std::vector<uint8_t> ASTCBlocks(int size)
{
    std::vector<uint8_t> picture(size_t(size) * size * 4);
    std::mt19937 random(9);
    // i / 4 % size is the pixel's column. Each channel gets twice the column plus noise of 0 to
    // 31, so column 10 gives 20 to 51; larger sums wrap to a byte.
    for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = uint8_t((i / 4 % size) * 2 + random() % 32);
    astcenc_config config;
    astcenc_config_init(ASTCENC_PRF_LDR, 6, 6, 1, ASTCENC_PRE_FASTEST, 0, &config);
    astcenc_context* context = nullptr;
    astcenc_context_alloc(&config, 1, &context);
    // The library takes an array of slice pointers, one per depth layer; with a depth of 1, the
    // address of a single pointer will do.
    void* slice = picture.data();
    astcenc_image image{ unsigned(size), unsigned(size), 1, ASTCENC_TYPE_U8, &slice };
    const astcenc_swizzle swizzle{ ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A };
    // Partial blocks at the edges count as whole ones, and an ASTC block takes 16 bytes. Size 64
    // gives 11 * 11 * 16 = 1936 bytes, and 256 gives 43 * 43 * 16 = 29,584.
    std::vector<uint8_t> blocks(size_t((size + 5) / 6) * size_t((size + 5) / 6) * 16);
    // The last argument is the thread index; the context was allocated for one thread, so it is 0.
    astcenc_compress_image(context, &image, &swizzle, blocks.data(), blocks.size(), 0);
    astcenc_context_free(context);
    return blocks;
}

void BM_ASTCWrapper(benchmark::State& state)
{
    const int size = int(state.range(0));
    const std::vector<uint8_t> blocks = ASTCBlocks(size);
    std::vector<uint8_t> out(size_t(size) * size * 4);
    DecompressImage(56, size, size, blocks.data(), blocks.size(), size, size, out.data()); // the block size's context, made once
    for (auto _ : state)
        benchmark::DoNotOptimize(DecompressImage(56, size, size, blocks.data(), blocks.size(), size, size, out.data()));
}
BENCHMARK(BM_ASTCWrapper)->Arg(64)->Arg(256);

// The library alone: a decode-only context made once, one image decoded per pass.
void BM_ASTCBare(benchmark::State& state)
{
    const int size = int(state.range(0));
    const std::vector<uint8_t> blocks = ASTCBlocks(size);
    std::vector<uint8_t> out(size_t(size) * size * 4);
    astcenc_config config;
    astcenc_config_init(ASTCENC_PRF_LDR, 6, 6, 1, ASTCENC_PRE_FASTEST, ASTCENC_FLG_DECOMPRESS_ONLY, &config);
    astcenc_context* context = nullptr;
    astcenc_context_alloc(&config, 1, &context);
    // Here the image describes the output: the decoder writes through this pointer into out, which
    // must outlive the loop.
    void* slice = out.data();
    astcenc_image image{ unsigned(size), unsigned(size), 1, ASTCENC_TYPE_U8, &slice };
    const astcenc_swizzle swizzle{ ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A };
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(astcenc_decompress_image(context, blocks.data(), blocks.size(), &image, &swizzle, 0));
        // Readies the context for the next image, so that one context serves all passes; its cost
        // is part of the timing.
        astcenc_decompress_reset(context);
    }
    astcenc_context_free(context);
}
BENCHMARK(BM_ASTCBare)->Arg(64)->Arg(256);
} // namespace
