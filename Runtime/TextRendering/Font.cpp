/*
 * Loads, stores and wakes font assets, and gives each dynamic font a texture to render into.
 * Transfer moves the fields to or from storage and brings older layouts up to date, but leaves
 * whatever depends on the texture's size to Awake, which runs once references can be resolved.
 * Awake finishes the character records and, for a dynamic font, loads its faces and resets its
 * texture. The glyph state lives in a FontImpl owned by the font, which must be handed the current
 * texture before each reset. A single global handler hears of rebuilt textures.
 */
#include "Runtime/TextRendering/Font.h"

#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/EngineModules.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/PersistentReference.h"
#include "Runtime/Serialize/TypeTreeReader.h"
#include "Runtime/ShaderNames/FastPropertyName.h"
#include "Runtime/Shaders/Objects/Material.h"
#include "Runtime/TextRendering/TextRenderingModule.h"
#include "Runtime/Textures/Texture2D.h"

namespace TextRendering
{
namespace
{
// A reference field stored under its class's "PPtr<...>" name.
struct StoredReference
{
    // A C++ reference to the font's own field, so that reading writes the ID straight into it.
    int32_t& instanceID;
    const char* typeString;
    static const char* GetTypeString() { return "PPtr"; }
    template<class T>
    void Transfer(T& transfer) { TransferInstanceIDReference(instanceID, transfer); }
};
template<class T>
void TransferReference(T& transfer, int32_t& instanceID, const char* name, const char* typeString)
{
    StoredReference reference{ instanceID, typeString };
    transfer.TransferWithTypeString(reference, name, typeString);
}

struct FallbackFontReference
{
    int32_t instanceID = 0;
    static const char* GetTypeString() { return Font::kReferenceTypeString; }
    template<class T>
    void Transfer(T& transfer) { TransferInstanceIDReference(instanceID, transfer); }
};

// A character code and its advance, as old grid fonts stored them.
struct PerCharacterKerning
{
    int32_t first = 0;
    float second = 0;
    static const char* GetTypeString() { return "pair"; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
};

// Upper bound in texels for both the spacing and the padding; Awake applies it.
const int32_t kMaxGlyphMargin = 32;

// Bounds the grid of an old grid font: each cell becomes a character record.
const int32_t kMaxGridCells = 65536;

// One handler serves all fonts; while it is null, rebuilds go unannounced.
FontTextureRebuiltHandler gRebuiltHandler = nullptr;
} // namespace

Font::Font(MemLabel label, ObjectCreationMode mode) : NamedObject(label, mode), m_Impl(new FontImpl())
{
    // The back pointer lets FontImpl name this font when it announces a rebuilt texture.
    m_Impl->m_Owner = this;
}

Font::~Font()
{
    delete m_Impl;
}

void Font::Reset()
{
    NamedObject::Reset();
    m_Impl->m_LineSpacing = 0.1f;
    m_Impl->m_Tracking = 1.f;
    m_Impl->m_AsciiStartOffset = 0;
    m_Impl->m_ConvertCase = 0;
}

// Destroys only the texture that the font made for itself; one assigned from outside is left
// alone. The ID is looked up first because the texture may already be gone, and m_GlyphTexture is
// cleared so that it doesn't dangle.
void Font::CleanupBeforeDestroy()
{
    if (Object* own = m_OwnTexture ? Object::IDToPointer(m_OwnTexture) : nullptr)
        Object::DestroySingle(own);
    m_OwnTexture = 0;
    m_Impl->m_GlyphTexture = nullptr;
    NamedObject::CleanupBeforeDestroy();
}

// The order of the calls is the stored order, so fields and alignments can't be moved without
// changing the format. Corrections for older versions come after the last field, as they combine
// several values.
template<class T>
void Font::Transfer(T& transfer)
{
    FontImpl& f = *m_Impl;
    transfer.SetVersion(5);
    core::string name(GetName(), kMemString);
    transfer.Transfer(name, "m_Name");
    if constexpr (T::IsReading())
        SetName(name.c_str());

    transfer.Transfer(f.m_LineSpacing, "m_LineSpacing");
    TransferReference(transfer, m_DefaultMaterial, "m_DefaultMaterial", "PPtr<Material>");
    float fontSize = float(f.m_FontSize);
    transfer.Transfer(fontSize, "m_FontSize");
    // The bound is the largest float below 2^31, so the conversion to int can't overflow.
    if constexpr (T::IsReading())
        f.m_FontSize = std::fabs(fontSize) < 2147483520.f ? int32_t(fontSize) : 0; // NaN and out of range read as 0
    TransferReference(transfer, m_Texture, "m_Texture", "PPtr<Texture>");
    transfer.Align();
    transfer.Transfer(f.m_AsciiStartOffset, "m_AsciiStartOffset");
    transfer.Transfer(f.m_Tracking, "m_Tracking");
    transfer.Transfer(f.m_CharacterSpacing, "m_CharacterSpacing");
    transfer.Transfer(f.m_CharacterPadding, "m_CharacterPadding");
    transfer.Transfer(f.m_ConvertCase, "m_ConvertCase");

    // A dynamic font's rendered characters are never stored.
    std::vector<CharacterInfo> none;
    transfer.Transfer(f.IsDynamic() ? none : f.m_CharacterRects, "m_CharacterRects");
    // Stored records were read into the temporary list, so whatever the object held before is
    // dropped here.
    if constexpr (T::IsReading())
        if (f.IsDynamic())
            f.m_CharacterRects.clear();
    transfer.Transfer(f.m_KerningValues, "m_KerningValues");

    bool gridFont = false;
    std::vector<PerCharacterKerning> perCharacterKerning;
    int32_t countX = 0, countY = 0;
    if constexpr (std::is_same_v<T, TypeTreeReader>)
    {
        // Grid fonts exist only up to version 3. For other versions and for every other kind of
        // transfer gridFont stays false, and the conversion at the end is skipped.
        if (transfer.IsVersionAtMost(3))
        {
            transfer.Transfer(gridFont, "m_GridFont");
            if (gridFont)
            {
                transfer.Transfer(countX, "m_FontCountX");
                transfer.Transfer(countY, "m_FontCountY");
                transfer.Transfer(perCharacterKerning, "m_PerCharacterKerning");
            }
        }
    }
    transfer.Transfer(f.m_PixelScale, "m_PixelScale");
    transfer.Align();
    transfer.Transfer(f.m_FontData, "m_FontData");
    transfer.Align();
    transfer.Transfer(f.m_Ascent, "m_Ascent");
    bool descentStored = true;
    if constexpr (std::is_same_v<T, TypeTreeReader>)
        descentStored = !transfer.IsVersionAtMost(4);
    if (descentStored)
        transfer.Transfer(f.m_Descent, "m_Descent");
    transfer.Transfer(f.m_DefaultStyle, "m_DefaultStyle");
    transfer.Transfer(f.m_FontNames, "m_FontNames");
    // The IDs are wrapped so that each is transferred as a font reference rather than a plain
    // integer. They are copied back only when the transfer may have changed them, by reading or
    // remapping.
    std::vector<FallbackFontReference> fallbacks;
    for (int32_t id : f.m_FallbackFonts)
        fallbacks.push_back(FallbackFontReference{ id });
    transfer.Transfer(fallbacks, "m_FallbackFonts");
    if constexpr (T::IsReading() || T::IsRemapPPtrTransfer())
    {
        f.m_FallbackFonts.clear();
        for (const FallbackFontReference& r : fallbacks)
            f.m_FallbackFonts.push_back(r.instanceID);
    }
    transfer.Align();
    transfer.Transfer(f.m_FontRenderingMode, "m_FontRenderingMode");

    if constexpr (std::is_same_v<T, TypeTreeReader>)
    {
        // Version 1 stored the line spacing one lower. This has to come first, because the descent
        // below is derived from the corrected value.
        if (transfer.IsVersion(1))
            f.m_LineSpacing += 1.f;
        // Versions up to 4 have no descent: ascent 12 with line spacing 15 gives -3.
        if (!descentStored)
            f.m_Descent = f.m_Ascent - f.m_LineSpacing;
        if (gridFont)
        {
            // The product is taken in 64 bits, so that two large counts can't wrap around and pass
            // the limit.
            if (countX <= 0 || countY <= 0 || int64_t(countX) * countY > kMaxGridCells)
                LogFormat(kLogModeError, 0, "Font '%s' has an invalid character grid (%d x %d); its characters are not read.", GetName(),
                    countX, countY);
            else
            {
                // A negative scale marks an unfinished grid font and carries its column count. The
                // pixel size of a cell depends on the texture, which Awake looks up.
                f.m_PixelScale = -float(countX);
                f.m_CharacterRects.clear();
                const int32_t cells = countX * countY;
                for (int32_t i = 0; i < cells; ++i)
                {
                    CharacterInfo info;
                    info.index = uint32_t(i);
                    // Cells run left to right from the top row, while v starts at the bottom. In a
                    // 16 x 16 grid cell 17 is column 1 of row 1: x is 0.0625 and y is 1 - 0.0625 -
                    // 0.0625 = 0.875.
                    info.uv = Rectf(float(i % countX) / float(countX), 1.f - float(i / countX) / float(countY) - 1.f / float(countY),
                        1.f / float(countX), 1.f / float(countY));
                    info.vert = Rectf(0, 0, 1, -1);
                    info.advance = 1.f;
                    f.m_CharacterRects.push_back(info);
                }
                // The last pair naming a cell gives its advance.
                for (const PerCharacterKerning& k : perCharacterKerning)
                {
                    // With a start offset of 32, code 65 names cell 33. Codes outside the grid are
                    // ignored; the 64-bit difference can't overflow.
                    const int64_t cell = int64_t(k.first) - f.m_AsciiStartOffset;
                    if (cell >= 0 && cell < cells)
                        f.m_CharacterRects[size_t(cell)].advance = k.second;
                }
            }
        }
    }
}
VR_DEFINE_OBJECT_TRANSFERS(Font)

int32_t Font::GetTexture() const
{
    // An ID whose object no longer exists doesn't count, and the material is asked instead.
    if (m_Texture && Object::IDToPointer(m_Texture))
        return m_Texture;
    if (Material* material = m_DefaultMaterial ? dynamic_object_cast<Material>(Object::IDToPointer(m_DefaultMaterial)) : nullptr)
        return material->GetTextureInstanceID(FastPropertyName::IdOfName("_MainTex"));
    return 0;
}

// Finds the texture to render into, or makes one. If an ID is set but names something other than a
// Texture2D, the result is null and no replacement is made.
Texture2D* Font::GlyphTexture()
{
    int32_t id = GetTexture();
    // If the font's reference was cleared or went stale, its earlier own texture is taken up again
    // instead of making a second one.
    if (!id && m_OwnTexture && Object::IDToPointer(m_OwnTexture))
        id = m_Texture = m_OwnTexture;
    Texture2D* texture = id ? dynamic_object_cast<Texture2D>(Object::IDToPointer(id)) : nullptr;
    if (!texture && IsDynamic() && !id)
    {
        // A dynamic font made at run time has no texture asset: it gets one of its own.
        texture = static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), 0, kMemFont, kCreateObjectDefault));
        // The texture is hidden and never saved, since its glyphs can be rendered again, and the
        // flags keep it from being unloaded as unused.
        texture->SetHideFlags(kHideInHierarchy | kDontSaveInEditor | kNotEditable | kDontSaveInBuild | kDontUnloadUnusedAsset);
        m_OwnTexture = m_Texture = texture->GetInstanceID();
    }
    return texture;
}

bool Font::ResetCachedTexture()
{
    if (!IsDynamic())
        return true;
    // Looked up on every reset, because the texture or material may have been replaced since.
    // FontImpl fails when it has no texture.
    m_Impl->m_GlyphTexture = GlyphTexture();
    return m_Impl->ResetCachedTexture();
}

// Converts old grid records, bounds the margins and rebuilds the lookup, in that order, then
// prepares the texture of a dynamic font.
void Font::Awake(int awakeMode)
{
    NamedObject::Awake(awakeMode);
    FontImpl& f = *m_Impl;
    const Texture2D* texture = GetTexture() ? dynamic_object_cast<Texture2D>(Object::IDToPointer(GetTexture())) : nullptr;
    if (f.m_PixelScale < 0)
    {
        // Turns the marker left by Transfer into a real scale: 16 columns over a 256 wide texture
        // give 16/256 = 0.0625, so a cell is 1/0.0625 = 16 units wide and an advance of 1 becomes
        // 16. Without a usable texture the scale is 1. The result is positive, so waking again
        // doesn't convert twice.
        f.m_PixelScale = texture && texture->GetDataWidth() > 0 ? -f.m_PixelScale / float(texture->GetDataWidth()) : 1.f;
        for (CharacterInfo& info : f.m_CharacterRects)
        {
            info.vert = Rectf(0, 0, 1.f / f.m_PixelScale, -1.f / f.m_PixelScale);
            info.advance /= f.m_PixelScale;
        }
        f.m_LineSpacing /= f.m_PixelScale;
    }
    // Stored spacing and padding are texels around glyphs: nonsense values would
    // make every glyph too large to place.
    f.m_CharacterSpacing = std::clamp(f.m_CharacterSpacing, 0, kMaxGlyphMargin);
    f.m_CharacterPadding = std::clamp(f.m_CharacterPadding, 0, kMaxGlyphMargin);
    // Comes after the conversion above, once the records have their final values.
    f.RebuildCharacterSet();
    if (!f.IsDynamic() && texture)
    {
        // A texture font takes its size from the asset; a dynamic one manages its own in
        // FontImpl::ResetCachedTexture.
        f.m_TextureWidth = texture->GetDataWidth();
        f.m_TextureHeight = texture->GetDataHeight();
    }
    if (f.IsDynamic())
    {
        if (f.m_FontNames.empty())
        {
            LogError("Font does not contain font names!");
            // A dynamic font needs at least one family name to look up, so an empty list gets a
            // common one.
            f.m_FontNames.push_back(core::string("Arial", kMemFont));
        }
        f.LoadOwnFaces();
        ResetCachedTexture();
        if (awakeMode == kAwakeInactive || (awakeMode & 1))
            NotifyFontTextureRebuilt(*this);
    }
    if (!(awakeMode & 1))
        ClearGeneratorCache();
}

void SetFontTextureRebuiltHandler(FontTextureRebuiltHandler handler)
{
    gRebuiltHandler = handler;
}

void NotifyFontTextureRebuilt(Font& font)
{
    if (gRebuiltHandler)
        gRebuiltHandler(font);
}

// Texture fonts pass through unchanged. Glyphs are not rendered again here but on the next
// request, and no rebuilt event is raised. The layouts are dropped once, after all the resets, as
// they may refer to any of the fonts.
void RebuildAllFontTextures()
{
    dynamic_array<Object*> fonts(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<Font>(), fonts);
    for (Object* o : fonts)
        static_cast<Font*>(o)->ResetCachedTexture();
    ClearGeneratorCache();
}

ModuleClassRegistrar gFontClass([] {
    ClassCallbacks callbacks;
    // Older stored characters named their advance "width".
    callbacks.initialize = [] { RegisterFieldNameConversion("CharacterInfo", "width", "advance"); };
    // FreeType is shut down with the class, so no face may be used after this callback.
    callbacks.cleanup = [] { ShutdownFreeType(); };
    RegisterNativeClass<Font, NamedObject>("Font", "TextRendering", 128, false, callbacks);
    SetModuleCallbacks(kModuleTextRendering, &InitializeTextRenderingModule, &CleanupTextRenderingModule);
});
} // namespace TextRendering
