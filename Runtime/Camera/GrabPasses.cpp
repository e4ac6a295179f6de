/*
 * Copies what has been drawn so far into temporary textures that later shader passes sample.
 * ApplyGrabPass picks one of two routes. Without a record map, the texture is taken and filled on
 * the spot; with one, PrepareGrabPass has set up texture and record beforehand, and
 * ApplyGrabPassDeferred makes the copy when the pass is reached. Both routes share the file-level
 * texture ids, which last until ReleaseGrabPassTextures or ForgetGrabPassTextures. A grab under
 * the default name is copied afresh each time, while a named one is copied once and shared.
 */
#include "Runtime/Camera/GrabPasses.h"

#include <algorithm>
#include <vector>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/RenderTargets/RenderTexture.h"
#include "Runtime/RenderTargets/TempBufferPool.h"
#include "Runtime/ShaderNames/FastPropertyName.h"
#include "Runtime/ShaderNames/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderFX.h"
#include "Runtime/Textures/TextureSheet.h"

// The surface pointer belongs to the grab texture, so a record must not be applied after that
// texture is gone.
struct GrabPassRecord
{
    explicit GrabPassRecord(MemLabel label) : sheet(label) {}
    ShaderPropertySheet sheet;
    RenderSurfaceBase* color = nullptr;
    RectInt rect{};
    uint8_t flags = 0;
};

namespace
{
enum GrabRecordFlags : uint8_t
{
    kGrabDefaultName = 1,
    kGrabCopied = 2,
};

// Keeps an id rather than a pointer, so a texture that no longer resolves is noticed and replaced
// in GetGrabPassTexture.
struct NamedGrab
{
    int32_t name;
    int32_t textureID;
};

// One camera rendering's grab textures (main thread only).
int32_t s_DefaultTexture = 0;
std::vector<NamedGrab> s_Named;
int s_CopyCount = 0;

RenderTexture* GrabTexture(int32_t id)
{
    return id != 0 ? dynamic_object_cast<RenderTexture>(Object::IDToPointer(id)) : nullptr;
}

void ClipToTexture(const RenderTexture& texture, RectInt& r)
{
    // A negative origin is cut off the size as well: x -10 with width 100 becomes x 0 with width
    // 90.
    if (r.x < 0)
    {
        r.width += r.x;
        r.x = 0;
    }
    if (r.y < 0)
    {
        r.height += r.y;
        r.y = 0;
    }
    r.width = std::min(r.width, texture.GetDataWidth());
    r.height = std::min(r.height, texture.GetDataHeight());
}

// The copy count rises only when there is a device to do the copy.
void GrabInto(RenderSurfaceBase* color, RenderSurfaceBase* depth, const RectInt& r)
{
    if (GfxDevice* device = GetGfxDevice())
    {
        device->GrabIntoRenderTexture(color, depth, r.x, r.y, r.width, r.height);
        ++s_CopyCount;
    }
}

void SetGrabTexture(ShaderPropertySheet& sheet, int32_t name, const RenderTexture* texture)
{
    const float scale[2] = { 1, 1 }, offset[2] = { 0, 0 };
    SetSheetTextureFromTexture(sheet, name, texture, scale, offset);
}

// The camera's pixel rectangle, or the whole target when it renders into a texture.
RectInt GetRenderRectangle(const Camera& camera)
{
    if (const RenderTexture* target = camera.GetCurrentTargetTexture())
        return RectInt{ 0, 0, target->GetDataWidth(), target->GetDataHeight() };
    return RectfToRectInt(camera.GetCameraRect());
}

void ApplyGrabPass(int32_t name, ShaderPropertySheet& context, GrabPassRecordMap* records)
{
    if (records)
        ApplyGrabPassDeferred(name, context, *records);
    else
        ApplyGrabPassImmediate(name, context);
}

// Installed with the camera classes: the shader layer reaches grab passes through it.
[[maybe_unused]] const bool s_Installed = (ShaderFX::SetApplyGrabPassFunction(&ApplyGrabPass), true);
} // namespace

// The map owns its records, which PrepareGrabPass allocates and hands over through Add.
GrabPassRecordMap::~GrabPassRecordMap()
{
    for (auto& entry : m_Records)
        delete entry.second;
}

// Null means that no grab was prepared under this name.
GrabPassRecord* GrabPassRecordMap::Find(int32_t name) const
{
    auto it = m_Records.find(name);
    return it == m_Records.end() ? nullptr : it->second;
}

// The id is looked up on the first call and kept for the life of the program.
int32_t GetDefaultGrabTextureName()
{
    static const int32_t name = FastPropertyName::IdOfName("_GrabTexture");
    return name;
}

RectInt GetGrabRectangle(Camera& camera)
{
    if (const RenderTexture* active = RenderTexture::GetActive(0))
        return RectInt{ 0, 0, active->GetDataWidth(), active->GetDataHeight() };
    return RectfToRectInt(camera.GetCameraRect());
}

// Returns null when no texture can be had. When alreadyGrabbed comes back true, the texture holds
// an earlier named grab and nothing is copied, even with copyNow set.
RenderTexture* GetGrabPassTexture(Camera& camera, int32_t name, bool isDefaultName, bool copyNow, bool& alreadyGrabbed)
{
    const RectInt rect = GetGrabRectangle(camera);
    alreadyGrabbed = false;
    const int format = GetCameraRenderTextureFormat(camera.GetHDR());
    TempBufferPool* pool = GetTempBufferPool();
    auto take = [&]() -> RenderTexture* {
        RenderTexture* texture = pool ? pool->GetTempBuffer(rect.width, rect.height, 0, format) : nullptr;
        if (texture)
            texture->SetName("GrabPass Temp");
        return texture;
    };
    RenderTexture* texture = nullptr;
    if (isDefaultName)
    {
        // The previous default texture goes back before another is taken, so at most one is held
        // at a time.
        if (pool)
            pool->ReleaseTempBuffer(GrabTexture(s_DefaultTexture));
        texture = take();
        s_DefaultTexture = texture ? texture->GetInstanceID() : 0;
    }
    else
    {
        // An entry whose texture is gone, or whose id is 0 after a failed attempt, is refilled
        // rather than added again, so each name has one entry.
        auto found = std::find_if(s_Named.begin(), s_Named.end(), [name](const NamedGrab& g) { return g.name == name; });
        if (found != s_Named.end())
            if (RenderTexture* existing = GrabTexture(found->textureID))
            {
                alreadyGrabbed = true;
                return existing;
            }
        texture = take();
        if (found != s_Named.end())
            found->textureID = texture ? texture->GetInstanceID() : 0;
        else
            s_Named.push_back({ name, texture ? texture->GetInstanceID() : 0 });
    }
    if (!texture)
        return nullptr;
    texture->Create();
    if (copyNow && texture->GetColorSurface())
    {
        // The texture keeps the full rectangle's size; only the copied area is clipped, since a
        // camera's rectangle may start at a negative position.
        RectInt r = rect;
        ClipToTexture(*texture, r);
        GrabInto(texture->GetColorSurface(), texture->GetDepthSurface(), r);
    }
    texture->SetFilterMode(1);
    return texture;
}

// A grabTextureID of -1 stands for the default name. Several passes with one name share a single
// record, so only the first of them takes a texture. False means that no texture or colour surface
// was available, and no record is added.
bool PrepareGrabPass(GrabPassRecordMap& records, const ShaderFX::Pass& pass, Camera& camera)
{
    const bool isDefault = pass.grabTextureID == -1;
    const int32_t name = isDefault ? GetDefaultGrabTextureName() : pass.grabTextureID;
    if (records.Find(name))
        return true;
    bool alreadyGrabbed = false;
    RenderTexture* texture = GetGrabPassTexture(camera, name, isDefault, false, alreadyGrabbed);
    if (!texture || !texture->GetColorSurface())
        return false;
    GrabPassRecord* record = new GrabPassRecord(records.GetLabel());
    record->color = texture->GetColorSurface();
    record->rect = GetRenderRectangle(camera);
    ClipToTexture(*texture, record->rect);
    SetGrabTexture(record->sheet, name, texture);
    // A named texture found from an earlier grab is marked as copied, so ApplyGrabPassDeferred
    // binds it without overwriting its content.
    record->flags = uint8_t((isDefault ? kGrabDefaultName : 0) | (alreadyGrabbed ? kGrabCopied : 0));
    records.Add(name, record);
    // The texture is also published in the global properties here, ahead of the copy that fills
    // it.
    ShaderFX::GetShaderPassState().globals->CopyTexturePropertyFrom(record->sheet, name);
    return true;
}

// With no record under the name, the context is left untouched.
void ApplyGrabPassDeferred(int32_t name, ShaderPropertySheet& context, GrabPassRecordMap& records)
{
    if (name == -1)
        name = GetDefaultGrabTextureName();
    GrabPassRecord* record = records.Find(name);
    if (!record)
        return;
    // Three passes using the default name make three copies, each showing what was drawn up to
    // then; three passes sharing one name make a single copy, kept by the flag set below.
    const bool copiedNamed = (record->flags & kGrabCopied) && !(record->flags & kGrabDefaultName);
    if (!copiedNamed)
    {
        GrabInto(record->color, nullptr, record->rect);
        record->flags |= kGrabCopied;
    }
    context.CopyTexturePropertyFrom(record->sheet, name);
}

void ApplyGrabPassImmediate(int32_t name, ShaderPropertySheet& context)
{
    Camera* camera = GetCameraRegistry().GetCurrentCamera();
    if (!camera)
        return;
    // Read before the name is replaced, as the real id no longer tells a default grab apart.
    const bool isDefault = name == -1;
    if (isDefault)
        name = GetDefaultGrabTextureName();
    bool alreadyGrabbed = false;
    if (RenderTexture* texture = GetGrabPassTexture(*camera, name, isDefault, true, alreadyGrabbed))
        SetGrabTexture(context, name, texture);
}

// The ids are forgotten even without a pool, so the next grab starts from nothing.
void ReleaseGrabPassTextures()
{
    if (TempBufferPool* pool = GetTempBufferPool())
    {
        pool->ReleaseTempBuffer(GrabTexture(s_DefaultTexture));
        for (const NamedGrab& g : s_Named)
            pool->ReleaseTempBuffer(GrabTexture(g.textureID));
    }
    ForgetGrabPassTextures();
}

// Drops the ids without giving the textures back to the pool; use ReleaseGrabPassTextures for
// that.
void ForgetGrabPassTextures()
{
    s_DefaultTexture = 0;
    s_Named.clear();
    s_Named.shrink_to_fit();
}

// A running total, which neither releasing nor forgetting the textures resets; compare two
// readings to count the copies between them.
int GetGrabCopyCount()
{
    return s_CopyCount;
}
