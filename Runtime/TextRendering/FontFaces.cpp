// Finding a FreeType face for a character: the font's own faces, its fallback
// fonts, the system's font files and a global list of fallback family names.

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H

#include "Classes/Voror/FontLookup.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/TextRendering/Font.h"

namespace TextRendering
{
namespace
{
void* FreeTypeAlloc(FT_Memory, long size)
{
    return AllocateMemory(size_t(size), 16, kMemFont);
}
void FreeTypeFree(FT_Memory, void* block)
{
    FreeMemory(block, kMemFont);
}
// FreeType passes the old size before the new one; the old size is not needed, because the engine
// allocator works from the block itself. Alignment and label match FreeTypeAlloc, and FreeTypeFree
// releases under the same label.
void* FreeTypeRealloc(FT_Memory, long, long newSize, void* block)
{
    return ReallocateMemory(block, size_t(newSize), 16, kMemFont);
}

// FreeType keeps a pointer to this record for as long as the library lives, so it needs static
// storage rather than a place on some caller's stack.
FT_MemoryRec_ gMemory = { nullptr, FreeTypeAlloc, FreeTypeFree, FreeTypeRealloc };
FT_Library gLibrary = nullptr;
// Set by the first attempt whether it succeeds or not, so a failed start is not repeated on each
// call. ShutdownFreeType clears it and allows a new start.
bool gLibraryTried = false;
// Counts FreeType starts: faces of an earlier start went with its library.
uint32_t gLibraryGeneration = 0;

// The system's font files by (family, style): a path and face index, or an
// empty path for a family the system does not have.
struct SystemFontFile
{
    std::string path;
    long faceIndex = 0;
};
struct SystemFonts
{
    std::map<FontRef, SystemFontFile> files;
    // Paths already handed to ScanFontFile, so a file reached through several families is opened
    // for scanning once.
    std::set<std::string> scanned;
};
SystemFonts* gSystemFonts = nullptr;

SystemFonts& GetSystemFonts()
{
    if (!gSystemFonts)
        gSystemFonts = new SystemFonts();
    return *gSystemFonts;
}

int FaceStyle(FT_Face face)
{
    return ((face->style_flags & FT_STYLE_FLAG_BOLD) ? 1 : 0) | ((face->style_flags & FT_STYLE_FLAG_ITALIC) ? 2 : 0);
}

// Records the scalable, named faces of one font file under the family and style each face reports.
// Since emplace leaves an existing entry alone, the first file to claim a pair keeps it, and a
// pair already noted as absent stays absent until ShutdownFreeType drops the table.
void ScanFontFile(SystemFonts& fonts, const std::string& path)
{
    // The path is noted before the file is opened, so a file FreeType cannot read is not tried
    // again either.
    if (!fonts.scanned.insert(path).second || !FreeTypeLibrary())
        return;
    FT_Face face = nullptr;
    if (FT_New_Face(FreeTypeLibrary(), path.c_str(), 0, &face) != 0)
        return;
    const long count = face->num_faces;
    for (long index = 0; index < count; ++index)
    {
        // Face 0 is still open from reading the count, so opening starts at index 1. A face that
        // fails to open is skipped without reaching FT_Done_Face, as there is nothing to close.
        if (index > 0 && FT_New_Face(FreeTypeLibrary(), path.c_str(), index, &face) != 0)
            continue;
        if (FT_IS_SCALABLE(face) && face->family_name)
            fonts.files.emplace(FontRef{ face->family_name, FaceStyle(face) }, SystemFontFile{ path, index });
        FT_Done_Face(face);
    }
}

// The file of a system font, or none when the system has no such family.
const SystemFontFile* FindSystemFontFile(const FontRef& ref)
{
    // The pointer returned further down refers to a map node: later insertions leave it valid, but
    // it dies with the table in ShutdownFreeType.
    SystemFonts& fonts = GetSystemFonts();
    auto it = fonts.files.find(ref);
    if (it != fonts.files.end())
        return it->second.path.empty() ? nullptr : &it->second;
    const SystemFontDescription found = LookupSystemFont(ref.family, (ref.style & 1) != 0, (ref.style & 2) != 0);
    if (found.path.empty())
    {
        // The empty entry remembers the miss, so the next request for this pair is answered from
        // the map without asking the system again.
        fonts.files[ref] = SystemFontFile();
        return nullptr;
    }
    ScanFontFile(fonts, found.path);
    const FontRef platform{ found.familyName, (found.bold ? 1 : 0) | (found.italic ? 2 : 0) };
    if (platform.family == ref.family)
    {
        // The family exists, but its file may lack the requested style. That is stored as a miss
        // for this style alone; FindFaceWithGlyph then tries style 0 as a separate request.
        it = fonts.files.find(ref);
        if (it == fonts.files.end())
            it = fonts.files.emplace(ref, SystemFontFile()).first;
    }
    else
    {
        // A metric-compatible alias: the request takes the face the system chose.
        const auto chosen = fonts.files.find(platform);
        // Inserting into a std::map does not invalidate iterators, so chosen can still be tested
        // after this emplace. If "Arial" is answered with "Liberation Sans", both names end up
        // with the same path and face index.
        it = fonts.files.emplace(ref, chosen != fonts.files.end() ? chosen->second : SystemFontFile()).first;
        if (chosen == fonts.files.end())
            fonts.files.emplace(platform, SystemFontFile());
    }
    return it->second.path.empty() ? nullptr : &it->second;
}

const std::vector<std::string>& GlobalFallbackNames()
{
    static const std::vector<std::string> names = { "Arial", "Arial Unicode MS", "Helvetica Neue", "Microsoft Sans Serif",
        "Microsoft YaHei", "Gulim", "Malgun Gothic", "MS Gothic", "Nirmala UI",
        // This platform's own fallbacks: Latin, Greek and Cyrillic, then Japanese (kana and
        // kanji from one face, before the Hangul face's kana), then Hangul.
        "Liberation Sans", "DejaVu Sans", "IPAPGothic", "NanumGothic", "LastResort" };
    return names;
}

Font* gBuiltinFont = nullptr;
} // namespace

FT_LibraryRec_* FreeTypeLibrary()
{
    if (!gLibraryTried)
    {
        gLibraryTried = true;
        ++gLibraryGeneration;
        // FT_New_Library accepts a custom allocator but registers no modules, so the default ones
        // are added below; without them no font format could be opened.
        if (FT_New_Library(&gMemory, &gLibrary) != 0)
        {
            gLibrary = nullptr;
            LogError("Could not initialize FreeType");
        }
        else
            FT_Add_Default_Modules(gLibrary);
    }
    return gLibrary;
}

// The built-in font goes first, while the library that holds its faces still runs. Other fonts may
// keep face pointers past this call: those faces are freed with the library, and the generation
// test makes each font forget them on its next use.
void ShutdownFreeType()
{
    if (gBuiltinFont && Object::IDToPointer(gBuiltinFont->GetInstanceID()) == gBuiltinFont)
        Object::DestroySingle(gBuiltinFont);
    gBuiltinFont = nullptr;
    delete gSystemFonts;
    gSystemFonts = nullptr;
    if (gLibrary)
        FT_Done_Library(gLibrary);
    gLibrary = nullptr;
    gLibraryTried = false;
}

Font* GetBuiltinFont()
{
    if (gBuiltinFont)
        return gBuiltinFont;
    const TypeRecord* type = TypeOf<Font>();
    if (!type || !type->IsRegistered())
        return nullptr;
    // Stored in the global before Awake runs, so a nested call during Awake would get this object
    // instead of producing a second one.
    gBuiltinFont = static_cast<Font*>(Object::Produce(type, 0, kMemFont, kCreateObjectDefault));
    gBuiltinFont->SetHideFlags(kHideInHierarchy | kDontSaveInEditor | kNotEditable | kDontSaveInBuild | kDontUnloadUnusedAsset);
    gBuiltinFont->SetName("Arial");
    FontImpl& f = gBuiltinFont->GetImpl();
    f.m_ConvertCase = kFontConvertCaseDynamic;
    f.m_FontSize = 16;
    for (const char* family : { "Liberation Sans", "DejaVu Sans" })
    {
        // The first family whose file can be opened supplies the data. If neither can, the font is
        // still created, with empty data, and depends on the name lookups.
        const SystemFontDescription found = LookupSystemFont(family, false, false);
        std::ifstream in(found.path, std::ios::binary);
        if (found.path.empty() || !in)
            continue;
        f.m_FontData.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        break;
    }
    f.m_FontNames.push_back(core::string("Arial", kMemFont));
    gBuiltinFont->Awake(kAwakeCreated);
    return gBuiltinFont;
}

void FontImpl::CloseFaces()
{
    // Faces are closed one by one while their own library is still running. After a shutdown or
    // restart they are already freed, and a second FT_Done_Face would touch dead memory, so the
    // pointers are just dropped.
    if (gLibrary && m_FaceGeneration == gLibraryGeneration)
        for (auto& entry : m_FaceCache)
            FT_Done_Face(entry.second);
    m_FaceCache.clear();
    m_OwnFacesLoaded = false;
}

void FontImpl::LoadOwnFaces()
{
    FreeTypeLibrary();
    if (m_FaceGeneration != gLibraryGeneration)
        CloseFaces();
    if (m_OwnFacesLoaded)
        return;
    // Set before the work starts, so font data that fails to load is reported once and not retried
    // on each call.
    m_OwnFacesLoaded = true;
    m_FaceGeneration = gLibraryGeneration;
    if (m_FaceCache.empty() && !m_FontData.empty() && FreeTypeLibrary())
    {
        FT_Face face = nullptr;
        // FreeType reads from this buffer without copying it, so m_FontData must not be resized or
        // released while faces opened from it are in the cache.
        if (FT_New_Memory_Face(FreeTypeLibrary(), m_FontData.data(), FT_Long(m_FontData.size()), 0, &face) != 0)
            LogError("Failed to load font from memory");
        else
        {
            const std::string family = face->family_name ? face->family_name : "Unreadeable font name.";
            // The name found in the file goes to the front because FindFaceForCharacter walks the
            // names in order; the font's own face is then asked before other families.
            if (m_FontNames.empty() || family != m_FontNames.front().c_str())
                m_FontNames.insert(m_FontNames.begin(), core::string(family.c_str(), kMemFont));
            const int style = FaceStyle(face);
            m_FaceCache[FontRef{ family, style }] = face;
            // A styled file also serves plain requests.
            FT_Face plain = nullptr;
            // The file is opened a second time instead of storing the same pointer under two keys,
            // because CloseFaces calls FT_Done_Face once per entry and would free a shared face
            // twice.
            if (style != 0 && FT_New_Memory_Face(FreeTypeLibrary(), m_FontData.data(), FT_Long(m_FontData.size()), 0, &plain) == 0)
                m_FaceCache.emplace(FontRef{ family, 0 }, plain);
        }
    }
    // An ascent that was stored or worked out earlier is kept; 0 stands for "not known yet".
    if (m_Ascent != 0)
        return;
    auto metricsFrom = [this](const std::string& family) {
        FT_Face face = FindFace(FontRef{ family, 0 });
        if (!face || !face->units_per_EM || FT_Set_Pixel_Sizes(face, 0, FT_UInt(std::max(m_FontSize, 1))) != 0)
            return false;
        // Converts design units to pixels: at 16 pixels per em and 2048 units per em the factor is
        // 0.0078125, so an ascender of 1854 gives about 14.5. Faces with no units per em were
        // turned away above, which avoids a division by zero.
        const float perUnit = float(face->size->metrics.y_ppem) / float(face->units_per_EM);
        m_Ascent = float(face->ascender) * perUnit;
        m_LineSpacing = float(face->height) * perUnit;
        return true;
    };
    for (const core::string& name : m_FontNames)
        if (metricsFrom(name.c_str()))
            return;
    for (const std::string& name : GlobalFallbackNames())
        if (metricsFrom(name))
            return;
    Font* builtin = GetBuiltinFont();
    if (builtin && &builtin->GetImpl() != this)
    {
        m_Ascent = builtin->GetImpl().m_Ascent;
        m_LineSpacing = builtin->GetImpl().m_LineSpacing;
    }
}

FT_FaceRec_* FontImpl::FindFace(const FontRef& ref)
{
    // Starting the library first settles the generation number, so stale faces are dropped before
    // the cache is searched.
    FreeTypeLibrary();
    if (m_FaceGeneration != gLibraryGeneration)
        CloseFaces();
    m_FaceGeneration = gLibraryGeneration;
    const auto own = m_FaceCache.find(ref);
    if (own != m_FaceCache.end())
        return own->second;
    for (int32_t id : m_FallbackFonts)
    {
        Font* fallback = id ? dynamic_object_cast<Font>(Object::IDToPointer(id)) : nullptr;
        // A fallback's cache is read directly rather than through its FindFace, so fonts that name
        // each other cannot recurse. The generation test skips caches whose faces were freed with
        // an earlier library. A face found here still belongs to the fallback and is not added to
        // this cache, which would close it twice.
        if (!fallback || &fallback->GetImpl() == this || fallback->GetImpl().m_FaceGeneration != gLibraryGeneration)
            continue;
        const auto it = fallback->GetImpl().m_FaceCache.find(ref);
        if (it != fallback->GetImpl().m_FaceCache.end())
            return it->second;
    }
    const SystemFontFile* file = FindSystemFontFile(ref);
    if (!file || !FreeTypeLibrary())
        return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Face(FreeTypeLibrary(), file->path.c_str(), file->faceIndex, &face) != 0)
        return nullptr;
    m_FaceCache[ref] = face;
    return face;
}

FT_FaceRec_* FontImpl::FindFaceWithGlyph(const std::string& family, int style, uint32_t code)
{
    for (int s : { style, 0 })
    {
        FT_Face face = FindFace(FontRef{ family, s });
        // Glyph index 0 is FreeType's answer for a character the face lacks, so such a face is
        // passed over.
        if (face && FT_Get_Char_Index(face, code) != 0)
            return face;
        if (style == 0)
            break;
    }
    return nullptr;
}

FT_FaceRec_* FontImpl::FindFaceForCharacter(int style, uint32_t code)
{
    for (const core::string& entry : m_FontNames)
    {
        std::string name = entry.c_str();
        if (FT_Face face = FindFaceWithGlyph(name, style, code))
            return face;
        // Names can carry the style in their text. "Arial Bold Italic" with style 0 loses both
        // suffixes and is retried as "Arial" with style 3, after the full name has failed.
        int shortenedStyle = style;
        bool shortened = false;
        for (const auto& [suffix, bit] : { std::pair<const char*, int>{ " Bold", 1 }, { " Italic", 2 } })
        {
            const size_t at = name.find(suffix);
            if (at == std::string::npos)
                continue;
            name.erase(at, std::strlen(suffix));
            shortenedStyle |= bit;
            shortened = true;
        }
        if (shortened)
            if (FT_Face face = FindFaceWithGlyph(name, shortenedStyle, code))
                return face;
    }
    for (const std::string& name : GlobalFallbackNames())
        if (FT_Face face = FindFaceWithGlyph(name, style, code))
            return face;
    return nullptr;
}
} // namespace TextRendering
