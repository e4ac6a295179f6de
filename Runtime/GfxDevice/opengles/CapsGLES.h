#pragma once

// Capability rules of the OpenGL ES back end that depend only on the
// context's answers (version, strings, extensions), kept apart from the GL
// calls so each rule can be checked against a table.

#include <functional>
#include <string>

// Answers whether the context advertises an extension.
using GLExtensionTest = std::function<bool(const char* name)>;

// The level the device runs at: the smaller of the level asked for and what
// the context's version provides (an ES2 request takes 2.0 unasked).
int ContextLevelForVersion(int requested, int major, int minor);
// The shader capability level of a context level (30, 40, 41 or 50).
int ShaderCapsLevelForLevel(int level);

struct GLVersionText
{
    std::string fullVersion;   // "OpenGL ..." whatever the driver wrote
    std::string driverVersion; // the word after "OpenGL ES <n>", else "n/a"
    int glesVersionNumber = 0; // the <n> of "OpenGL ES <n>", else 0
};
GLVersionText ParseGLVersionText(const char* version);

struct GLVendorClasses
{
    bool isVideoCore = false, isPowerVR = false, isMali = false, isAdreno = false, isTegra = false;
    bool isIntel = false, isNVIDIA = false, isAMD = false, isVivante = false, isLowEndES2GPU = false;
};
GLVendorClasses ClassifyGLVendor(const char* renderer, const char* vendor, int level);

// 0 none, 1 BGRA formats, 2 texture swizzle.
int TextureSwizzleModeForContext(int level, bool forced, const char* renderer, const GLExtensionTest& has);

enum { kSampledTextureFormatCount = 64 };
// Which texture formats the context can sample, by texture format number;
// entries the rules do not decide are left as they are.
void FillSampledTextureFormats(int level, bool forced, int swizzleMode, bool isAMD, const GLExtensionTest& has,
    bool supports[kSampledTextureFormatCount]);

enum { kRenderTextureFormatRuleCount = 26 };
// Which render texture formats the context can render to, by render texture
// format number; `renderable` answers whether a test framebuffer with a
// texture of that format is complete. Entries the rules do not decide are
// left as they are.
void FillRenderTextureFormats(int level, bool forced, bool hasShadowSamplers, const GLExtensionTest& has,
    const std::function<bool(int format)>& renderable, bool supports[kRenderTextureFormatRuleCount]);
// Whether the context holds the deferred path's G-buffer: an ES 3 or desktop
// context drawing into four colour targets at once, in the 8-bit (0) and
// ten-bit (8) formats the G-buffer uses.
bool HoldsDeferredGBuffer(int level, int colorAttachments, const bool supports[kRenderTextureFormatRuleCount]);
// The render texture formats compute can write: all false without compute.
void FillRandomWriteRenderTextureFormats(int level, bool hasCompute, bool supports[kRenderTextureFormatRuleCount]);

struct FramebufferMultisampleCaps
{
    bool hasMultiSample = false, hasFramebufferBlit = false;
};
// Multisampled targets and framebuffer blits: core from ES 3.0 (and on
// desktop), from extensions on ES 2.0. `hasRenderToTextureMultisample` is
// the context's multisampled render-to-texture answer.
FramebufferMultisampleCaps FramebufferMultisampleCapsForContext(bool desktop, int glesVersion, bool forced,
    bool hasRenderToTextureMultisample, const GLExtensionTest& has);

// Whether a space-separated extension list holds the name as a whole word,
// wherever it first appears as a word.
bool ExtensionListHasWord(const char* list, const char* name);
