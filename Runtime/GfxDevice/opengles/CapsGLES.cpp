/*
 * Turns a context level, driver strings and extension tests into the capability answers the
 * renderer works with. Level 1 is ES 2, levels 2 to 4 are ES 3, and higher ones are desktop GL;
 * most rules first ask which of these groups applies. The code makes no GL calls itself: extension
 * lookups and render tests come in as callbacks. Results feed each other, since the swizzle mode
 * is an input to the sampled formats and the render texture table is an input to the deferred
 * check. Where a `forced` flag is passed, many extension-based answers are switched off, leaving
 * what the level alone guarantees.
 */
#include "Runtime/GfxDevice/opengles/CapsGLES.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <sstream>
#include <vector>

namespace
{
bool IsES(int level) { return level >= 1 && level <= 4; }
bool IsES3Plus(int level) { return level >= 2 && level <= 4; }
bool IsDesktop(int level) { return level > 4; }

bool AnyOf(const GLExtensionTest& has, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        if (has(n))
            return true;
    return false;
}

// Accepts null text, so a missing driver string matches nothing.
bool Contains(const char* text, const char* part) { return text && std::strstr(text, part) != nullptr; }
} // namespace

// Lowers the requested level to what the reported version supports and does not raise it. A
// desktop request of 12 on GL 4.1 gives 1 + 7 = 8, and on 3.3 gives 6. Versions outside the table
// map to 12, which leaves requests up to 12 unchanged.
int ContextLevelForVersion(int requested, int major, int minor)
{
    if (requested == 1)
        return 1;
    int mapped;
    if (IsDesktop(requested))
        mapped = major == 4 ? minor + 7 : major == 3 ? (minor <= 2 ? 5 : 6) : 12;
    else
        mapped = major == 2 ? 1 : major == 3 && minor == 0 ? 2 : 12;
    return requested < mapped ? requested : mapped;
}

// The result does not rise steadily with the level: 4 gives 50 while 5 gives 40, because desktop
// numbering starts over after ES. Unknown levels give 0.
int ShaderCapsLevelForLevel(int level)
{
    switch (level)
    {
    case 1: return 30;
    case 2: return 40;
    case 3: case 4: return 50;
    case 5: case 6: case 7: return 40;
    case 8: case 9: return 41;
    case 10: case 11: case 12: return 50;
    default: return 0;
    }
}

GLVersionText ParseGLVersionText(const char* version)
{
    GLVersionText out;
    out.driverVersion = "n/a";
    const std::string text = version ? version : "";
    std::vector<std::string> words;
    std::istringstream split(text);
    // The count is tested before the read, so at most four words are taken. "OpenGL ES 3.2 build7"
    // yields driver version "build7", and the number is 3 because atoi stops at the dot.
    for (std::string w; words.size() < 4 && split >> w;)
        words.push_back(w);
    if (words.size() > 2 && words[0] == "OpenGL" && words[1] == "ES")
    {
        out.glesVersionNumber = std::atoi(words[2].c_str());
        if (words.size() > 3)
            out.driverVersion = words[3];
    }
    // Desktop strings begin with the number, so "4.6.0" becomes "OpenGL 4.6.0" while an ES string
    // stays as it is.
    out.fullVersion = !words.empty() && words[0] == "OpenGL" ? text : "OpenGL " + text;
    return out;
}

GLVendorClasses ClassifyGLVendor(const char* renderer, const char* vendor, int level)
{
    // The flags are independent, case-sensitive substring tests, so more than one can be set.
    // Vivante is looked up in the vendor string, the others in the renderer string.
    GLVendorClasses c;
    c.isVideoCore = Contains(renderer, "VideoCore");
    c.isPowerVR = Contains(renderer, "PowerVR");
    c.isMali = Contains(renderer, "Mali");
    c.isAdreno = Contains(renderer, "Adreno");
    c.isTegra = Contains(renderer, "Tegra");
    c.isIntel = Contains(renderer, "Intel");
    c.isNVIDIA = Contains(renderer, "NVIDIA");
    c.isAMD = Contains(renderer, "AMD") || Contains(renderer, "ATI");
    c.isVivante = Contains(vendor, "Vivante");
    static const char* const kLowEnd[] = { "Mali-200", "Mali-300", "Mali-400", "Mali-450", "Mali-470", "PowerVR SGX",
        "Adreno (TM) 2", "Tegra 3", "Tegra 4", "Vivante GC1000", "VideoCore IV", "Bluestacks" };
    // Entries match as parts of the renderer name, so "Adreno (TM) 2" also covers "Adreno (TM)
    // 205". Above level 1 the flag stays at its default.
    if (level == 1)
        for (const char* name : kLowEnd)
            c.isLowEndES2GPU = c.isLowEndES2GPU || Contains(renderer, name);
    // Every renderer stays what its name says: marking all of them PowerVR
    // would put one vendor's workarounds on every GPU.
    return c;
}

int TextureSwizzleModeForContext(int level, bool forced, const char* renderer, const GLExtensionTest& has)
{
    // Has to come first, because these renderers get 0 even on levels that would otherwise return
    // 2. "Radeon HD 4" also matches longer names such as "Radeon HD 4800".
    if (Contains(renderer, "Radeon HD 2") || Contains(renderer, "Radeon HD 3") || Contains(renderer, "Radeon HD 4"))
        return 0;
    if (IsES3Plus(level) || level >= 6)
        return 2;
    // Level 5 is GL 3.2, and texture swizzle became core in 3.3, so this level falls back to mode
    // 1.
    if (level == 5)
        return 1;
    if (forced)
        return 0;
    if (AnyOf(has, { "GL_ARB_texture_swizzle", "GL_EXT_texture_swizzle" }))
        return 2;
    if (AnyOf(has, { "GL_APPLE_texture_format_BGRA8888", "GL_EXT_texture_format_BGRA8888" }))
        return 1;
    return has("GL_IMG_texture_format_BGRA8888") ? 1 : 0;
}

// Writes just the entries named below. Entries such as 0, 23, 28, 29 and 37 to 40 keep the
// caller's values, so the array must be initialised beforehand.
void FillSampledTextureFormats(int level, bool forced, int swizzleMode, bool isAMD, const GLExtensionTest& has,
    bool supports[kSampledTextureFormatCount])
{
    const bool desktop = IsDesktop(level), es3 = IsES3Plus(level), es2 = level == 1;
    const bool s3tc = desktop ||
        (!forced && AnyOf(has, { "GL_EXT_texture_compression_s3tc", "WEBGL_compressed_texture_s3tc", "WEBKIT_WEBGL_compressed_texture_s3tc" }));
    const bool rgtc = desktop || (!forced && AnyOf(has, { "GL_ARB_texture_compression_rgtc", "GL_EXT_texture_compression_rgtc" }));
    const bool bptc = (level >= 9 && level <= 12) || (!forced && has("GL_ARB_texture_compression_bptc"));
    const bool pvrtc = !forced && AnyOf(has, { "GL_IMG_texture_compression_pvrtc", "WEBGL_compressed_texture_pvrtc" });
    const bool atc =
        !forced && AnyOf(has, { "GL_AMD_compressed_ATC_texture", "GL_ATI_texture_compression_atitc", "WEBGL_compressed_texture_atc" });
    // Level 4 consults the extension list even when forced; other levels then report no ASTC.
    const bool astc = (level == 4 || !forced) && AnyOf(has, { "GL_KHR_texture_compression_astc_ldr", "WEBGL_compressed_texture_astc_ldr" });
    // The AMD exclusion outranks both the level and the extensions, so entries 41 to 47 are false
    // there. Entry 34 can still be true through the ETC1 extension.
    const bool etc2 = !isAMD &&
        ((level >= 10 && level <= 12) || es3 || (!forced && AnyOf(has, { "GL_ARB_ES3_compatibility", "WEBGL_compressed_texture_es3" })));
    const bool etc1 = !forced && AnyOf(has, { "GL_OES_compressed_ETC1_RGB8_texture", "WEBGL_compressed_texture_etc1" });
    const bool rg = desktop || es3 || (!(es2 && forced) && AnyOf(has, { "GL_EXT_texture_rg", "GL_ARB_texture_rg" }));
    const bool floats = desktop || es3 || (es2 && !forced && AnyOf(has, { "GL_OES_texture_float", "GL_ARB_texture_float" }));
    const bool halves = desktop || es3 || (es2 && !forced && AnyOf(has, { "GL_OES_texture_half_float", "GL_ARB_texture_float" }));
    // On ES the extension decides at each level, forced or not. Entry 9 additionally needs swizzle
    // mode 2.
    const bool norm16 = IsES(level) ? has("GL_EXT_texture_norm16") : true;

    auto set = [&](std::initializer_list<int> formats, bool value) {
        for (int f : formats)
            supports[f] = value;
    };
    // Both ends are included: 30 to 33 sets four entries.
    auto range = [&](int first, int last, bool value) {
        for (int f = first; f <= last; ++f)
            supports[f] = value;
    };
    set({ 1, 3, 4, 7, 13, 21 }, true);
    set({ 2, 5, 6 }, false);
    set({ 8 }, desktop);
    set({ 9 }, norm16 && swizzleMode == 2);
    set({ 10, 11, 12 }, s3tc);
    set({ 14 }, swizzleMode != 0);
    set({ 15, 16 }, halves && rg);
    set({ 17 }, halves);
    set({ 18, 19 }, floats && rg);
    set({ 20 }, floats);
    set({ 22 }, level != 1);
    set({ 24, 25 }, bptc);
    set({ 26, 27 }, rgtc);
    range(30, 33, pvrtc);
    set({ 34 }, etc2 || etc1);
    set({ 35, 36 }, atc);
    range(41, 47, etc2);
    range(48, 59, astc);
}

// Combines two stages: rules from the level and extensions, then `renderable` for the formats they
// allow. On a forced level 1 context colorFloat is false, so format 11 is rejected without a test.
// Entries 7, 9, 20 and 21 are not written and keep the caller's values.
void FillRenderTextureFormats(int level, bool forced, bool hasShadowSamplers, const GLExtensionTest& has,
    const std::function<bool(int format)>& renderable, bool supports[kRenderTextureFormatRuleCount])
{
    const bool desktop = IsDesktop(level), es3 = IsES3Plus(level), es2 = level == 1;
    const bool rg = desktop || es3 || (!(es2 && forced) && AnyOf(has, { "GL_EXT_texture_rg", "GL_ARB_texture_rg" }));
    const bool colorFloat = desktop || es3 ||
        (es2 && !forced && AnyOf(has, { "GL_EXT_color_buffer_float", "GL_ARB_texture_float", "WEBGL_color_buffer_float" }));
    const bool colorHalf = desktop || es3 || (es2 && !forced && AnyOf(has, { "GL_EXT_color_buffer_half_float", "GL_ARB_texture_float" }));
    // On ES 2 both APPLE extensions are needed together, one for rendering and one for the texture
    // format; the EXT one is enough alone.
    const bool packedFloat = desktop || es3 ||
        (es2 && !forced &&
            ((has("GL_APPLE_color_buffer_packed_float") && has("GL_APPLE_texture_packed_float")) || has("GL_EXT_packed_float")));
    // True here only opens the way: entry 8 still has to pass the render test on all levels.
    const bool rgb10a2 = es2 ? has("GL_EXT_texture_type_2_10_10_10_REV") : true;
    const bool depthTextures = !es2 ||
        AnyOf(has, { "GL_OES_depth_texture", "GL_GOOGLE_depth_texture", "WEBGL_depth_texture", "GL_WEBGL_depth_texture", "GL_ARB_depth_texture" });
    const bool norm16 = desktop || has("GL_EXT_texture_norm16");
    // Each test makes GL objects: only formats the rules leave open are tested.
    auto test = [&](bool first, int format) { return first && renderable(format); };
    supports[0] = true;
    supports[1] = depthTextures;
    supports[2] = test(colorHalf, 2);
    supports[3] = hasShadowSamplers;
    for (int f : { 4, 5, 6 })
        supports[f] = test(true, f);
    supports[8] = test(rgb10a2, 8);
    // Set from the rule alone, without a render test. ES 3 contexts need the extension too.
    supports[10] = supports[23] = norm16;
    supports[11] = test(colorFloat, 11);
    for (int f : { 12, 14 })
        supports[f] = test(rg && colorFloat, f);
    for (int f : { 13, 15 })
        supports[f] = test(rg && colorHalf, f);
    supports[16] = rg;
    for (int f : { 17, 18, 19 })
        supports[f] = test(level != 1, f);
    supports[22] = test(packedFloat, 22);
    supports[24] = level != 1;
    // The 32-bit integer red format's test stands for it.
    supports[25] = test(rg, 19);
}

bool HoldsDeferredGBuffer(int level, int colorAttachments, const bool supports[kRenderTextureFormatRuleCount])
{
    // Reads entries 0 and 8, so the render texture table has to be filled first. Level 1 fails
    // whatever the table says.
    return (IsES3Plus(level) || IsDesktop(level)) && colorAttachments >= 4 && supports[0] && supports[8];
}

void FillRandomWriteRenderTextureFormats(int level, bool hasCompute, bool supports[kRenderTextureFormatRuleCount])
{
    // Clears the whole table first, so the caller need not initialise it, and without compute it
    // stays all false.
    for (int f = 0; f < kRenderTextureFormatRuleCount; ++f)
        supports[f] = false;
    if (!hasCompute)
        return;
    // The set shared by ES and desktop; desktop adds six more below. No render test is made here.
    for (int f : { 0, 2, 11, 14, 17, 19 })
        supports[f] = true;
    if (IsDesktop(level))
        for (int f : { 8, 12, 13, 15, 16, 18 })
            supports[f] = true;
}

bool ExtensionListHasWord(const char* list, const char* name)
{
    if (!list || !name || !*name)
        return false;
    // The length locates the character after a match, which must be a space or the end of the
    // list. The character before it is read only when the match is not at the list's start.
    const size_t length = std::strlen(name);
    // A name may first appear inside a longer one ("GL_EXT_sRGB" in
    // "GL_EXT_sRGB_write_control"): keep looking for it as a word.
    for (const char* at = std::strstr(list, name); at; at = std::strstr(at + 1, name))
        if ((at == list || at[-1] == ' ') && (at[length] == ' ' || at[length] == '\0'))
            return true;
    return false;
}

// `glesVersion` counts in tens, so 30 means ES 3.0. From there on, and on desktop, multisampling
// and blits are core and the extensions are not consulted.
FramebufferMultisampleCaps FramebufferMultisampleCapsForContext(bool desktop, int glesVersion, bool forced,
    bool hasRenderToTextureMultisample, const GLExtensionTest& has)
{
    FramebufferMultisampleCaps c;
    if (desktop || glesVersion >= 30)
    {
        c.hasMultiSample = c.hasFramebufferBlit = true;
        return c;
    }
    // When forced, the render-to-texture flag is the whole answer; otherwise that flag is enough
    // by itself and the extension names are tried after it.
    if (forced || hasRenderToTextureMultisample)
        c.hasMultiSample = hasRenderToTextureMultisample;
    else if (has("GL_ARB_framebuffer_object") || has("GL_APPLE_framebuffer_multisample"))
        c.hasMultiSample = true;
    else
        c.hasMultiSample = has("GL_NV_framebuffer_multisample") && has("GL_NV_framebuffer_blit");
    // Decided separately from multisampling, so a context can have one without the other and
    // callers need to check both. The NV blit counts only together with NV_read_buffer.
    c.hasFramebufferBlit = !forced && ((has("GL_NV_framebuffer_blit") && has("GL_NV_read_buffer")) || has("GL_ARB_framebuffer_blit"));
    return c;
}
