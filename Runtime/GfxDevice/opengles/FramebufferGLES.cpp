/*
 * Decides which framebuffer object a set of render surfaces maps to, how a texture is attached to
 * one, and when cached framebuffers must be deleted. When a surface is released,
 * DeleteFramebuffersUsing removes the current context's framebuffers that hold it, while
 * ForgetSurfaceInOtherContexts queues its names for the other records. ProcessPendingReleases
 * works off such a queue once its context is current. Attaching is split in two:
 * ChooseTextureAttachment picks the call without touching GL, and AttachTextureGLES carries it
 * out.
 */
#include "Runtime/GfxDevice/opengles/FramebufferGLES.h"

#include <algorithm>
#include <tuple>

namespace
{
// hasDepth comes first so that this order agrees with the shorter comparison operator< makes for
// setups without depth; std::map needs one consistent ordering over both paths.
auto Fields(const FramebufferSetupGLES& s)
{
    return std::tie(s.hasDepth, s.depthRenderbuffer, s.depthTexture, s.stencilRenderbuffer, s.mipLevel, s.cubeFace, s.depthSlice);
}
} // namespace

// Two setups of which neither is less share one map entry. A setup with hasDepth false and
// depthTexture 5 equals one with hasDepth false and depthTexture 9 if the rest matches, so
// leftover depth names cause no second framebuffer.
bool FramebufferSetupGLES::operator<(const FramebufferSetupGLES& o) const
{
    if (colorCount != o.colorCount)
        return colorCount < o.colorCount;
    // Slots past colorCount are not compared, so stale names there do not matter. The second bound
    // keeps a count above kMaxColorTargets inside the arrays.
    for (uint32_t i = 0; i < colorCount && i < uint32_t(kMaxColorTargets); ++i)
    {
        if (colorTexture[i] != o.colorTexture[i])
            return colorTexture[i] < o.colorTexture[i];
        if (colorRenderbuffer[i] != o.colorRenderbuffer[i])
            return colorRenderbuffer[i] < o.colorRenderbuffer[i];
    }
    // Without depth the depth fields are not part of the key.
    if (hasDepth != o.hasDepth || !hasDepth)
        return std::tie(hasDepth, mipLevel, cubeFace, depthSlice) < std::tie(o.hasDepth, o.mipLevel, o.cubeFace, o.depthSlice);
    return Fields(*this) < Fields(o);
}

bool FramebufferSetupGLES::UsesTexture(int32_t textureID) const
{
    // An unused slot holds 0 by default, so without this test id 0 would match setups that have no
    // such texture.
    if (textureID == 0)
        return false;
    for (uint32_t i = 0; i < colorCount && i < uint32_t(kMaxColorTargets); ++i)
        if (colorTexture[i] == textureID)
            return true;
    return hasDepth && depthTexture == textureID;
}

bool FramebufferSetupGLES::UsesRenderbuffer(GLuint name) const
{
    if (name == 0)
        return false;
    for (uint32_t i = 0; i < colorCount && i < uint32_t(kMaxColorTargets); ++i)
        if (colorRenderbuffer[i] == name)
            return true;
    return hasDepth && (depthRenderbuffer == name || stencilRenderbuffer == name);
}

bool TargetSetupGLES::Uses(const RenderSurfaceBase* surface) const
{
    if (!surface)
        return false;
    for (uint32_t i = 0; i < setup.colorCount && i < uint32_t(kMaxColorTargets); ++i)
        if (setup.color[i] == surface)
            return true;
    return setup.depth == surface;
}

void TargetSetupGLES::TakeStoreActions(const RenderTargetSetup& from)
{
    storeColorMask = 0;
    // The mask is rebuilt from zero with one bit per target: action 1 on targets 0 and 2 gives 1 +
    // 4 = 5.
    for (uint32_t i = 0; i < from.colorCount && i < uint32_t(kMaxColorTargets); ++i)
        if (from.colorStoreAction[i] == 1)
            storeColorMask |= 1u << i;
    storeDepth = from.depth && from.depthStoreAction == 1;
}

void TargetSetupGLES::ForgetLoadActions(bool color, bool depth)
{
    for (uint32_t i = 0; color && i < setup.colorCount && i < uint32_t(kMaxColorTargets); ++i)
    {
        // The action is held twice, here and in the surface record the setup points to; clearing
        // one alone would leave the other still asking for it.
        setup.colorLoadAction[i] = 0;
        if (setup.color[i])
            setup.color[i]->loadAction = 0;
    }
    if (depth)
    {
        setup.depthLoadAction = 0;
        if (setup.depth)
            setup.depth->loadAction = 0;
    }
}

bool TargetSetupGLES::SameTargets(const RenderTargetSetup& other) const
{
    // Surfaces by record, not by texture: the device reports the records it was given.
    if (setup.colorCount != other.colorCount || setup.depth != other.depth || setup.mipLevel != other.mipLevel ||
        setup.cubeFace != other.cubeFace || setup.depthSlice != other.depthSlice)
        return false;
    for (uint32_t i = 0; i < setup.colorCount && i < uint32_t(kMaxColorTargets); ++i)
        if (setup.color[i] != other.color[i])
            return false;
    return true;
}

// The branches run in order of precedence: plain 2D, cube, multiview array, whole layered texture,
// single layer. A depthSlice of -1 asks for all slices, so a 2D array with -1 tries multiview,
// then layered attachment, and ends at layer 0.
TextureAttachmentGLES ChooseTextureAttachment(const AttachFeaturesGLES& features, int dimension, int samples, int layers,
    bool multiview, uint32_t mipLevel, int cubeFace, int depthSlice, bool stencilAttachment)
{
    TextureAttachmentGLES a;
    a.level = GLint(mipLevel);
    if (mipLevel != 0 && !features.hasMipRendering)
    {
        a.mipWarning = true;
        a.level = 0;
    }
    a.samples = samples > 1 ? samples : 1;
    if (dimension < 3 || dimension > 6)
    {
        // Without the extension the call stays kTexture2D even for samples above 1, and
        // AttachTextureGLES then does not read the samples field.
        if (samples > 1 && features.hasMultisampledRenderToTexture)
            a.call = AttachCallGLES::kTexture2DMultisample;
        return a;
    }
    if (dimension == 4)
    {
        if (depthSlice == -1 && features.hasLayeredAttach)
        {
            a.call = AttachCallGLES::kLayered;
            return a;
        }
        // The six face enums are consecutive from +X, so face 3 gives -Y. The clamp turns the
        // default face -1 into +X, and 7 into the last face, -Z.
        a.textureTarget = GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + std::clamp(cubeFace, 0, 5));
        return a;
    }
    if (dimension == 5 && depthSlice == -1 && multiview && features.hasMultiview)
    {
        a.call = samples > 1 && features.hasMultiviewMultisampledRenderToTexture ? AttachCallGLES::kMultiviewMultisample
                                                                                  : AttachCallGLES::kMultiview;
        a.views = layers;
        a.alsoDepthStencil = stencilAttachment;
        return a;
    }
    if (depthSlice == -1 && features.hasLayeredAttach)
    {
        a.call = AttachCallGLES::kLayered;
        return a;
    }
    a.call = AttachCallGLES::kLayer;
    // Slice -1 gets here when layered attachment is not available, and then only layer 0 is
    // attached.
    a.layer = depthSlice < 0 ? 0 : depthSlice;
    return a;
}

void AttachTextureGLES(GLWrapperGLES& api, GLenum target, GLenum attachment, GLuint texture, const TextureAttachmentGLES& how)
{
    auto& gl = api.gl;
    switch (how.call)
    {
    case AttachCallGLES::kTexture2D:
        gl.glFramebufferTexture2D(target, attachment, how.textureTarget, texture, how.level);
        break;
    case AttachCallGLES::kTexture2DMultisample:
        gl.glFramebufferTexture2DMultisampleEXT(target, attachment, how.textureTarget, texture, how.level, how.samples);
        break;
    case AttachCallGLES::kLayered:
        gl.glFramebufferTexture(target, attachment, texture, how.level);
        break;
    case AttachCallGLES::kLayer:
        gl.glFramebufferTextureLayer(target, attachment, texture, how.level, how.layer);
        break;
    case AttachCallGLES::kMultiview:
    case AttachCallGLES::kMultiviewMultisample:
        // The extension attaches to the draw framebuffer only.
        for (GLenum point : { attachment, GLenum(GL_DEPTH_STENCIL_ATTACHMENT) })
        {
            // The 0 is the base view index, so the views take layers 0 to views - 1.
            if (how.call == AttachCallGLES::kMultiview)
                gl.glFramebufferTextureMultiviewOVR(GL_DRAW_FRAMEBUFFER, point, texture, how.level, 0, how.views);
            else
                gl.glFramebufferTextureMultisampleMultiviewOVR(GL_DRAW_FRAMEBUFFER, point, texture, how.level, how.samples, 0,
                    how.views);
            // The second pass repeats the attachment at the depth-stencil point and is wanted only
            // for stencil.
            if (!how.alsoDepthStencil)
                break;
        }
        break;
    }
}

// Only the bookkeeping moves here; no native context call is made. If the first record was made
// under handle 77, a later kMainContextHandle returns that record instead of making a record 1.
// With no record yet, kMainContextHandle is handled like any other handle and its record becomes
// the main one.
ContextRecordGLES& ContextTableGLES::MakeContextCurrent(uint64_t handle)
{
    if (handle == kMainContextHandle && m_Main)
    {
        m_Current = m_Main;
        return *m_Current;
    }
    if (m_Current && m_Current->handle == handle)
        return *m_Current;
    // operator[] inserts an empty slot for a new handle. The records sit behind unique_ptr, so
    // m_Current and m_Main stay valid as the map grows.
    std::unique_ptr<ContextRecordGLES>& slot = m_Records[handle];
    if (!slot)
    {
        slot.reset(new ContextRecordGLES());
        slot->handle = handle;
        if (!m_Main)
            m_Main = slot.get();
    }
    m_Current = slot.get();
    return *m_Current;
}

// Framebuffer names belong to one context, so deleting another record's names from here could hit
// an unrelated object. The current record is skipped and needs its own DeleteFramebuffersUsing
// call.
void ContextTableGLES::ForgetSurfaceInOtherContexts(int32_t textureID, GLuint renderbuffer, GLuint stencilRenderbuffer)
{
    for (auto& entry : m_Records)
    {
        ContextRecordGLES& record = *entry.second;
        if (&record == m_Current)
            continue;
        if (textureID != 0)
            record.pendingTextures.push_back(textureID);
        for (GLuint name : { renderbuffer, stencilRenderbuffer })
            if (name != 0)
                record.pendingRenderbuffers.push_back(name);
    }
}

bool ContextTableGLES::DeleteFramebuffersUsing(GLWrapperGLES& api, int32_t textureID, GLuint renderbuffer,
    GLuint stencilRenderbuffer, GLObjectBinding defaultDraw)
{
    bool boundGone = false;
    if (!m_Current)
        return false;
    auto& cache = m_Current->framebuffers;
    for (auto it = cache.begin(); it != cache.end();)
    {
        const FramebufferSetupGLES& setup = it->first;
        if (setup.UsesTexture(textureID) || setup.UsesRenderbuffer(renderbuffer) || setup.UsesRenderbuffer(stencilRenderbuffer))
        {
            // Asked before the deletion, because GL drops the binding of a framebuffer that is
            // deleted.
            boundGone = boundGone || api.GetFramebufferBinding(0) == it->second;
            api.DeleteFramebuffer(it->second, defaultDraw);
            // erase returns the next entry. `setup` refers to the erased key and must not be used
            // after this.
            it = cache.erase(it);
        }
        else
            ++it;
    }
    return boundGone;
}

// Best run before this context looks up or adds framebuffers: GL may reuse a released renderbuffer
// name, and entries are matched by number alone.
void ContextTableGLES::ProcessPendingReleases(GLWrapperGLES& api, GLObjectBinding defaultDraw)
{
    if (!m_Current)
        return;
    std::vector<int32_t> textures;
    std::vector<GLuint> renderbuffers;
    textures.swap(m_Current->pendingTextures);
    renderbuffers.swap(m_Current->pendingRenderbuffers);
    for (int32_t id : textures)
        DeleteFramebuffersUsing(api, id, 0, 0, defaultDraw);
    for (GLuint name : renderbuffers)
        DeleteFramebuffersUsing(api, 0, name, 0, defaultDraw);
}

void ContextTableGLES::ReleaseAllContexts(GLWrapperGLES& api, GLObjectBinding defaultDraw)
{
    if (m_Current)
        for (auto& entry : m_Current->framebuffers)
            api.DeleteFramebuffer(entry.second, defaultDraw);
    // Clearing destroys the records both pointers refer to, so they are nulled along with it. The
    // next MakeContextCurrent makes a new main record.
    m_Records.clear();
    m_Current = m_Main = nullptr;
}
