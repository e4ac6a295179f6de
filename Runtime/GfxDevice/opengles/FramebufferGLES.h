#pragma once

// Framebuffer objects of the OpenGL ES back end: the key that says which
// surfaces a framebuffer holds, how a texture is attached to it, and the
// per-context table (framebuffer objects are not shared between contexts).

#include <GLES3/gl32.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/GLWrapperGLES.h"

// The surfaces of one framebuffer object; two equal setups share it.
struct FramebufferSetupGLES
{
    uint32_t colorCount = 0;
    int32_t colorTexture[kMaxColorTargets] = {};
    GLuint colorRenderbuffer[kMaxColorTargets] = {};
    bool hasDepth = false;
    GLuint depthRenderbuffer = 0;
    int32_t depthTexture = 0;
    GLuint stencilRenderbuffer = 0;
    uint32_t mipLevel = 0;
    int32_t cubeFace = -1;
    int32_t depthSlice = -1;

    bool operator<(const FramebufferSetupGLES& o) const;
    bool UsesTexture(int32_t textureID) const;
    bool UsesRenderbuffer(GLuint name) const;
};

// How a texture goes onto an attachment point.
enum class AttachCallGLES
{
    kTexture2D,            // glFramebufferTexture2D
    kTexture2DMultisample, // glFramebufferTexture2DMultisampleEXT
    kLayered,              // glFramebufferTexture, every layer
    kLayer,                // glFramebufferTextureLayer
    kMultiview,            // glFramebufferTextureMultiviewOVR
    kMultiviewMultisample, // glFramebufferTextureMultisampleMultiviewOVR
};

struct AttachFeaturesGLES
{
    bool hasMipRendering = true;
    bool hasMultisampledRenderToTexture = false;
    bool hasLayeredAttach = false; // a glFramebufferTexture entry
    bool hasMultiview = false;
    bool hasMultiviewMultisampledRenderToTexture = false;
};

struct TextureAttachmentGLES
{
    AttachCallGLES call = AttachCallGLES::kTexture2D;
    GLenum textureTarget = GL_TEXTURE_2D; // for the 2D calls: the 2D target or the cube face
    GLint level = 0;
    GLint layer = 0;
    GLsizei samples = 1;
    GLsizei views = 0;
    // A mip level other than 0 was asked for where none can be rendered.
    bool mipWarning = false;
    // Multiview stencil goes on again as the depth-stencil attachment.
    bool alsoDepthStencil = false;
};

// dimension: 2 2D, 3 3D, 4 cube, 5 2D array, 6 cube array (anything else 2D).
TextureAttachmentGLES ChooseTextureAttachment(const AttachFeaturesGLES& features, int dimension, int samples, int layers,
    bool multiview, uint32_t mipLevel, int cubeFace, int depthSlice, bool stencilAttachment);
// Makes the call on the bound draw framebuffer (`target` is its binding point).
void AttachTextureGLES(GLWrapperGLES& api, GLenum target, GLenum attachment, GLuint texture, const TextureAttachmentGLES& how);

// A set of targets as the device holds it: what was asked for, its
// framebuffer, and the load and store actions not yet carried out.
struct TargetSetupGLES
{
    RenderTargetSetup setup{ {}, nullptr, 1, 0, -1, -1, {}, {}, 0, 0, 0 };
    GLObjectBinding framebuffer{ 0, kNoContextHandle };
    uint32_t storeColorMask = 0; // colour targets whose contents go when the next targets come
    bool storeDepth = false;
    bool valid = false;

    bool IsBackBuffer() const { return setup.colorCount == 0 || !setup.color[0] || setup.color[0]->isBackBuffer; }
    // The store actions of `from` (1: the contents go when the next targets come).
    void TakeStoreActions(const RenderTargetSetup& from);
    // The colour and/or depth load actions are settled: on the setup and on its surfaces.
    void ForgetLoadActions(bool color, bool depth);
    bool Uses(const RenderSurfaceBase* surface) const;
    // Whether `other` names the same targets (load and store actions aside).
    bool SameTargets(const RenderTargetSetup& other) const;
};

struct ContextRecordGLES
{
    uint64_t handle = kNoContextHandle;
    std::map<FramebufferSetupGLES, GLObjectBinding> framebuffers;
    // Surfaces released while another context was current: their
    // framebuffers here go when this context is current again.
    std::vector<int32_t> pendingTextures;
    std::vector<GLuint> pendingRenderbuffers;
};

class ContextTableGLES
{
public:
    // The record of a native context, made on first use; the first one made
    // is the main context, which kMainContextHandle returns to.
    enum : uint64_t { kMainContextHandle = 1 };
    ContextRecordGLES& MakeContextCurrent(uint64_t handle);
    ContextRecordGLES* Current() const { return m_Current; }
    ContextRecordGLES* Main() const { return m_Main; }
    size_t Count() const { return m_Records.size(); }

    // Queues the surface's framebuffers in every record but the current one.
    void ForgetSurfaceInOtherContexts(int32_t textureID, GLuint renderbuffer, GLuint stencilRenderbuffer);
    // Deletes the current record's framebuffers that use the texture id (when
    // not 0) or a renderbuffer (when not 0); true when the framebuffer bound
    // for drawing was one of them.
    bool DeleteFramebuffersUsing(GLWrapperGLES& api, int32_t textureID, GLuint renderbuffer, GLuint stencilRenderbuffer,
        GLObjectBinding defaultDraw);
    // The current record's queued releases.
    void ProcessPendingReleases(GLWrapperGLES& api, GLObjectBinding defaultDraw);
    // Deletes the current context's framebuffers and forgets every record
    // (the objects of other contexts go with those contexts).
    void ReleaseAllContexts(GLWrapperGLES& api, GLObjectBinding defaultDraw);

private:
    std::map<uint64_t, std::unique_ptr<ContextRecordGLES>> m_Records;
    ContextRecordGLES* m_Current = nullptr;
    ContextRecordGLES* m_Main = nullptr;
};
