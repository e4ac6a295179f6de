#pragma once

// The font asset: a texture font (glyph rectangles stored over a prepared
// texture) or a dynamic font (a font file, or only family names, rendered on
// demand into a texture the font owns).

#include <cstdint>
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/TextRendering/FontImpl.h"

struct ModuleClassRegistrar;
class Texture2D;

namespace TextRendering
{
class Font : public NamedObject
{
    VR_DECLARE_OBJECT_CLASS(Font, NamedObject)
public:
    static constexpr const char* kReferenceTypeString = "PPtr<Font>";
    Font(MemLabel label, ObjectCreationMode mode);
    ~Font() override;
    VR_DECLARE_OBJECT_TRANSFERS()

    void Awake(int awakeMode) override;
    void Reset() override;
    void CleanupBeforeDestroy() override;

    FontImpl& GetImpl() { return *m_Impl; }
    const FontImpl& GetImpl() const { return *m_Impl; }
    bool IsDynamic() const { return m_Impl->IsDynamic(); }
    int32_t GetFontSize() const { return m_Impl->m_FontSize; }
    float GetLineSpacing() const { return m_Impl->m_LineSpacing; }
    float GetAscent() const { return m_Impl->m_Ascent; }

    // The glyph texture's instance ID: the font's own texture, else the one its
    // material binds to "_MainTex", else 0.
    int32_t GetTexture() const;
    int32_t GetMaterial() const { return m_DefaultMaterial; }
    void SetTexture(int32_t textureInstanceID) { m_Texture = textureInstanceID; }
    void SetMaterial(int32_t materialInstanceID) { m_DefaultMaterial = materialInstanceID; }

    // Drops every glyph of a dynamic font and starts its texture anew.
    bool ResetCachedTexture();

private:
    Texture2D* GlyphTexture();
    FontImpl* m_Impl;
    int32_t m_DefaultMaterial = 0;
    int32_t m_Texture = 0;
    int32_t m_OwnTexture = 0; // made by the font when it had none to render into
};

// Called with a dynamic font whose glyph texture was rebuilt; the script layer
// fills it to raise the font's rebuilt event.
typedef void (*FontTextureRebuiltHandler)(Font& font);
void SetFontTextureRebuiltHandler(FontTextureRebuiltHandler handler);
void NotifyFontTextureRebuilt(Font& font);
// Resets the texture of every loaded dynamic font (the device lost its textures).
void RebuildAllFontTextures();

extern ModuleClassRegistrar gFontClass;
} // namespace TextRendering
