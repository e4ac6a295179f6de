/*
 * Measures how many graphics device calls one copy blit makes, by running real blits on a GLES
 * device whose overrides count each call before forwarding it. The benchmark opens an offscreen
 * context, installs that device, loads the packed copy shader and creates a source and a target
 * texture. It then reads the running counter before and after each blit, and the average becomes
 * the reported result. Once the context is open, success and failed setup share one teardown,
 * which has to release objects, device and context in that order.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "Runtime/Camera/ImageBlit.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/RenderTargets/RenderTexture.h"
#include "Runtime/Shaders/Objects/Material.h"
#include "Runtime/Shaders/Objects/Shader.h"
#include "Runtime/Shaders/ShaderFX.h"
#include "Runtime/Textures/Texture2D.h"
#include "tests/Runtime/Camera/CameraTestSupport.h"
#include "tests/Runtime/Shaders/PackedShaders.h"
#include "tests/support/OffscreenGLES.h"

// Target: a plain copy blit (BM_BlitCopyDeviceCalls) reaches the device in at most 20 calls; the "device_calls"
// counter is per blit, and the run is marked as failed when it is over.
//
// A device call is one that reaches the graphics API: state objects, targets, viewport and scissor, shaders
// and their properties, textures, buffer writes and draws. Immediate-mode vertices and matrices are gathered
// on the CPU and leave as one buffer write and one draw, which are counted.

namespace
{
// Compared with the average per blit, and only a larger value fails: 20.0 passes, 20.5 does not.
constexpr int kMaxBlitDeviceCalls = 20;

// Arguments go to the base class unchanged, so the blits render as they would on the plain device.
// Only methods overridden here are counted; a new device method that reaches the graphics API
// needs its own override, or its calls go unnoticed. If the base implementation calls another
// overridden method virtually, that call counts as well.
class CountingGLESDevice : public GfxDeviceGLES
{
public:
    // Running total since construction, setup included. It is never reset, so readers take
    // differences.
    long calls = 0;

    void Clear(uint32_t f, const float c[4], float d, uint32_t s) override { ++calls; GfxDeviceGLES::Clear(f, c, d, s); }
    void SetBlendState(const DeviceBlendState* s) override { ++calls; GfxDeviceGLES::SetBlendState(s); }
    void SetRasterState(const DeviceRasterState* s) override { ++calls; GfxDeviceGLES::SetRasterState(s); }
    void SetDepthState(const DeviceDepthState* s) override { ++calls; GfxDeviceGLES::SetDepthState(s); }
    void SetStencilState(const DeviceStencilState* s, int ref) override { ++calls; GfxDeviceGLES::SetStencilState(s, ref); }
    void SetSRGBWrite(bool e) override { ++calls; GfxDeviceGLES::SetSRGBWrite(e); }
    void SetUserBackfaceMode(bool e) override { ++calls; GfxDeviceGLES::SetUserBackfaceMode(e); }
    void SetForceCullMode(int m) override { ++calls; GfxDeviceGLES::SetForceCullMode(m); }
    void SetBackfaceMode(bool b) override { ++calls; GfxDeviceGLES::SetBackfaceMode(b); }
    void SetViewport(const RectInt& r) override { ++calls; GfxDeviceGLES::SetViewport(r); }
    void SetScissorRect(const RectInt& r) override { ++calls; GfxDeviceGLES::SetScissorRect(r); }
    void DisableScissor() override { ++calls; GfxDeviceGLES::DisableScissor(); }
    // One call counts once however many textures it binds.
    void SetTextures(int stage, int count, const GfxTextureBinding* b) override { ++calls; GfxDeviceGLES::SetTextures(stage, count, b); }
    void SetTextureParams(uint32_t id, int dim, int filter, int wrap, int aniso, float bias) override
    {
        ++calls;
        GfxDeviceGLES::SetTextureParams(id, dim, filter, wrap, aniso, bias);
    }
    void SetShaderPropertiesCopied(const ShaderPropertySheet& s) override { ++calls; GfxDeviceGLES::SetShaderPropertiesCopied(s); }
    void SetShaderPropertiesFromSheets(const ShaderPropertySheet* m, const ShaderPropertySheet* g) override
    {
        ++calls;
        GfxDeviceGLES::SetShaderPropertiesFromSheets(m, g);
    }
    void SetShadersMainThread(GpuProgram* const programs[6], const ShaderPropertySheet* s) override
    {
        ++calls;
        GfxDeviceGLES::SetShadersMainThread(programs, s);
    }
    void UpdateConstantBuffer(int id, size_t size, const void* data) override { ++calls; GfxDeviceGLES::UpdateConstantBuffer(id, size, data); }
    void UpdateBuffer(GfxBuffer* b, const void* data, size_t size) override { ++calls; GfxDeviceGLES::UpdateBuffer(b, data, size); }
    void EndBufferWrite(GfxBuffer* b, size_t n) override { ++calls; GfxDeviceGLES::EndBufferWrite(b, n); }
    // Counts one per call, not per range: a draw with three ranges still adds 1.
    void DrawBuffers(GfxBuffer* ib, const VertexStreamSource* streams, int streamCount, const DrawBuffersRange* ranges, int rangeCount,
        VertexDeclaration* declaration, uint32_t channelMask) override
    {
        ++calls;
        GfxDeviceGLES::DrawBuffers(ib, streams, streamCount, ranges, rangeCount, declaration, channelMask);
    }
    void SetRenderTargetsImpl(const RenderTargetSetup& setup) override { ++calls; GfxDeviceGLES::SetRenderTargetsImpl(setup); }
};

// The built-in copy shader as the build packed it; null when the resources file lacks it.
Shader* LoadBlitCopyShader()
{
    constexpr int64_t kBlitCopyLocalID = 20005;
    Shader* shader = MakeObject<Shader>();
    if (!ReadPackedShader("voror default resources", kBlitCopyLocalID, *shader))
    {
        // The object exists before the read is tried, so a failed read must destroy it here; the
        // caller sees only null. On success the caller owns the shader and destroys it.
        Object::DestroySingle(shader);
        return nullptr;
    }
    shader->Awake(0);
    return shader;
}

// Has no effect at run time. It only names the registration globals of the classes used here, and
// is handed to the object model's startup.
void RegisterBlitClasses()
{
    (void)&gCameraClasses;
    (void)&gTextureClasses;
    (void)&gRenderTargetClasses;
    (void)&gShaderObjectClasses;
}

void BM_BlitCopyDeviceCalls(benchmark::State& state)
{
    OffscreenGLES context;
    std::string error;
    if (!context.Open(64, error))
    {
        // Returning directly is fine only at this point, because nothing that needs teardown has
        // been created yet.
        state.SkipWithError(error.c_str());
        return;
    }
    auto* device = new CountingGLESDevice();
    // These start as null so that the check after setup and the teardown can tell what was created
    // when Init fails.
    Shader* shader = nullptr;
    Texture2D* source = nullptr;
    RenderTexture* target = nullptr;
    if (device->Init(kGLLevelES31AEP))
    {
        StartObjectModel(nullptr, &RegisterBlitClasses);
        InitializeShaderData();
        // The device is installed before the shader and textures are made, so their graphics
        // resources belong to the counting device.
        SetGfxDevice(device);
        shader = LoadBlitCopyShader();
        source = Texture2D::CreateFromScript(64, 64, 4, false, true, nullptr);
        target = MakeObject<RenderTexture>();
        target->SetWidth(64);
        target->SetHeight(64);
    }
    // The order of the tests matters: target is assigned in the same block as shader, so a
    // non-null shader means Create is not called through a null pointer.
    if (shader == nullptr || source == nullptr || !target->Create())
        state.SkipWithError("no device, copy shader or textures");
    else
    {
        source->Apply(false, false);
        // The first blit makes the cached material and compiles the pass.
        ImageBlit::BlitCopy(source, target);
        // Completes the work of the first blit before counting begins. Its calls stay in the
        // counter but drop out of the differences.
        device->FinishCommands();
        long total = 0, blits = 0;
        for (auto _ : state)
        {
            // With 130 calls before a blit and 142 after it, 12 are added to the total.
            const long before = device->calls;
            ImageBlit::BlitCopy(source, target);
            total += device->calls - before;
            ++blits;
            // Submits each blit's commands so they do not pile up over many iterations. It comes
            // after the counter is read and so is not part of the blit's cost.
            device->FlushCommands();
        }
        const double perBlit = blits > 0 ? double(total) / double(blits) : 0.0;
        state.counters["device_calls"] = perBlit;
        if (perBlit > kMaxBlitDeviceCalls)
            state.SkipWithError("a copy blit took more than 20 device calls");
    }
    // The material uses the shader destroyed below, so it goes first; the cache is then told to
    // forget it and keeps no pointer to a destroyed object.
    if (Material* material = ImageBlit::GetBlitCopyMaterial(false); material != nullptr && shader != nullptr)
        Object::DestroySingle(material);
    ImageBlit::ForgetCachedMaterials();
    // The target must not remain the active render texture when it is destroyed.
    RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
    // The casts give the braced list one element type, which a range-for over it requires. Null
    // entries come from a failed setup.
    for (Object* o : { static_cast<Object*>(target), static_cast<Object*>(source), static_cast<Object*>(shader) })
        if (o != nullptr)
            Object::DestroySingle(o);
    // Pass state is released while the device is still installed. The device is then detached
    // before it is deleted, and the context closes last so that it is still open while the device
    // is destroyed.
    ShaderFX::ReleaseShaderPassState();
    SetGfxDevice(nullptr);
    delete device;
    context.Close();
}
// No iteration count is fixed, so the library may run the function several times with growing
// counts. Each run repeats the full setup, which is why teardown must leave no global state
// behind.
BENCHMARK(BM_BlitCopyDeviceCalls);
} // namespace
