/*
 * Turns a string with optional inline tags into one textured quad per UTF-16 unit, plus a quad for
 * a closing line break. Prepare must run first: it parses the tags, has the font render the glyphs
 * and sizes the arrays. Layout then walks the text once, keeping formats on a stack and placing
 * characters along a pen. When a line ends, by a break or by wrapping, it is aligned and moved
 * down to its baseline. Character i owns vertices 4i to 4i + 3 throughout, which lets lines be
 * moved or cut by index.
 */
#include "Runtime/TextRendering/TextMeshGenerator.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/TextRendering/FontImpl.h"

namespace
{
const char* const kTagNames[] = { "b", "i", "color", "size", "material", "quad", "x", "y", "width", "height" };
enum { kTagB, kTagI, kTagColor, kTagSize, kTagMaterial, kTagQuad, kTagX, kTagY, kTagWidth, kTagHeight, kTagCount };
// Runs parallel to the names and the enum, so the three must change together. The last four have
// no bit because they are attributes of a quad rather than tags of their own.
const uint32_t kTagBits[] = { 1, 2, 4, 8, 0x10, 0x20, 0, 0, 0, 0 };

inline char16_t Lower(char16_t c)
{
    return (c >= 'A' && c <= 'Z') ? char16_t(c + 32) : c;
}

bool NameAt(const std::u16string& text, size_t at, const char* name)
{
    const size_t n = std::strlen(name);
    if (at + n > text.size())
        return false;
    // Just the text is folded, so names passed in must be lower case.
    for (size_t k = 0; k < n; ++k)
        if (Lower(text[at + k]) != char16_t(name[k]))
            return false;
    return true;
}

std::u16string StripQuotes(std::u16string value)
{
    if (value.size() > 2 && (value.front() == '\'' || value.front() == '"') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

std::string Narrow(const std::u16string& s)
{
    std::string out;
    // Anything outside ASCII becomes '?', which stops the number parsers instead of being cut down
    // to some unrelated digit.
    for (char16_t c : s)
        out += c < 128 ? char(c) : '?';
    return out;
}

void SetValue(TextFormatChange& change, int tag, const std::u16string& raw)
{
    const std::u16string value = StripQuotes(raw);
    // Values that do not parse do no harm to the rest: a size or material without digits reads as
    // 0, and a quad attribute keeps its default.
    switch (tag)
    {
    case kTagColor:
        ParseTextColor(value, change.color);
        break;
    case kTagSize: change.size = int32_t(std::atol(Narrow(value).c_str())); break;
    case kTagMaterial: change.material = int32_t(std::atol(Narrow(value).c_str())); break;
    case kTagX: case kTagY: case kTagWidth: case kTagHeight:
    {
        float f = 0;
        // A height of 0 would give the quad an infinite width: the default stays.
        if (std::sscanf(Narrow(value).c_str(), "%f", &f) == 1 && std::isfinite(f) && (tag != kTagHeight || f != 0))
            (tag == kTagX ? change.quadX : tag == kTagY ? change.quadY : tag == kTagWidth ? change.quadWidth : change.quadHeight) = f;
        break;
    }
    default: break;
    }
}

void ParseQuadAttributes(const std::u16string& text, size_t p, size_t end, TextFormatChange& change)
{
    while (p < end)
    {
        // Every position is tried, so an attribute needs no particular separator before it, but
        // its name must be followed directly by '='. In "size=20 width=0.5" the values end at the
        // space and at the end of the tag.
        int tag = -1;
        for (int t = 0; t < kTagCount && tag < 0; ++t)
        {
            const size_t n = std::strlen(kTagNames[t]);
            if (NameAt(text, p, kTagNames[t]) && p + n < end && text[p + n] == '=')
                tag = t;
        }
        if (tag < 0)
        {
            ++p;
            continue;
        }
        const size_t valueAt = p + std::strlen(kTagNames[tag]) + 1;
        size_t valueEnd = valueAt;
        while (valueEnd < end && text[valueEnd] != ' ')
            ++valueEnd;
        SetValue(change, tag, text.substr(valueAt, valueEnd - valueAt));
        if (tag == kTagColor || tag == kTagSize || tag == kTagMaterial)
            change.flags |= kTagBits[tag];
        // Resumes behind the value, which lies past the name and '=', so the scan moves forward
        // even when the value is empty.
        p = valueEnd;
    }
}

// Kana, kanji, CJK punctuation and the full-width and half-width forms.
bool Ideographic(char16_t c)
{
    return (c >= 0x3000 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF);
}

// Japanese line-start rules: what may not begin a line, what may not end one.
constexpr std::u16string_view kNoLineStart = u"、。，．・：；？！゛゜ヽヾゝゞ々〻ー‐…‥）〕］｝〉》」』】〙〗〟’”｠"
                                             u"ぁぃぅぇぉっゃゅょゎゕゖァィゥェォッャュョヮヵヶㇰㇱㇲㇳㇴㇵㇶㇷㇸㇹㇺㇻㇼㇽㇾㇿ｡｣､･ｰ";
constexpr std::u16string_view kNoLineEnd = u"（〔［｛〈《「『【〘〖〝‘“｟｢";

bool Digit(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'０' && c <= u'９'); }
} // namespace

bool LineBreakAllowed(char16_t before, char16_t after, bool beforeStartsWord, bool ideographs)
{
    // These bans come first and hold for the slash rule as well.
    if (kNoLineStart.find(after) != std::u16string_view::npos || kNoLineEnd.find(before) != std::u16string_view::npos)
        return false;
    // A slash allows a break after it whatever the ideograph setting: "and/or" may split before
    // "or". "1/2" and "//" stay whole, and so does a slash that begins its word, as in "/usr".
    if (before == u'/')
        return !beforeStartsWord && after != u'/' && !Digit(after);
    return ideographs && Ideographic(before) && Ideographic(after);
}

// Failures differ: a malformed '#' value leaves the colour untouched, while an unknown name sets
// it to white. Both return false.
bool ParseTextColor(const std::u16string& value, ColorRGBA32& color)
{
    if (!value.empty() && value[0] == '#')
    {
        const size_t digits = value.size() - 1;
        if (digits != 3 && digits != 4 && digits != 6 && digits != 8)
            return false;
        uint8_t nibbles[8];
        for (size_t k = 0; k < digits; ++k)
        {
            const char16_t c = Lower(value[k + 1]);
            if (c >= '0' && c <= '9')
                nibbles[k] = uint8_t(c - '0');
            else if (c >= 'a' && c <= 'f')
                nibbles[k] = uint8_t(c - 'a' + 10);
            else
                return false;
        }
        uint8_t ch[4] = { 0, 0, 0, 255 };
        const bool doubled = digits <= 4;
        // The bound of four is stated for GCC, whose thread-sanitiser build
        // otherwise sees a write past the channels.
        for (size_t k = 0; k < (doubled ? digits : digits / 2) && k < 4; ++k)
            ch[k] = doubled ? uint8_t(nibbles[k] * 17) : uint8_t(nibbles[2 * k] * 16 + nibbles[2 * k + 1]);
        color = ColorRGBA32(ch[0], ch[1], ch[2], ch[3]);
        return true;
    }
    static const struct
    {
        const char* name;
        uint8_t r, g, b;
    } kNames[] = {
        { "red", 255, 0, 0 }, { "cyan", 0, 255, 255 }, { "blue", 0, 0, 255 }, { "darkblue", 0, 0, 160 },
        { "lightblue", 173, 216, 230 }, { "purple", 128, 0, 128 }, { "yellow", 255, 255, 0 }, { "lime", 0, 255, 0 },
        { "fuchsia", 255, 0, 255 }, { "white", 255, 255, 255 }, { "silver", 192, 192, 192 }, { "grey", 128, 128, 128 },
        { "black", 0, 0, 0 }, { "orange", 255, 165, 0 }, { "brown", 165, 42, 42 }, { "maroon", 128, 0, 0 },
        { "green", 0, 128, 0 }, { "olive", 128, 128, 0 }, { "navy", 0, 0, 128 }, { "teal", 0, 128, 128 },
        { "aqua", 0, 255, 255 }, { "magenta", 255, 0, 255 },
    };
    for (const auto& n : kNames)
        if (value.size() == std::strlen(n.name) && NameAt(value, 0, n.name))
        {
            color = ColorRGBA32(n.r, n.g, n.b, 255);
            return true;
        }
    color = ColorRGBA32(255, 255, 255, 255);
    return false;
}

// Returns the tags in text order, each with its position and length, or an empty list when they do
// not nest.
std::vector<TextFormatChange> ParseTextFormatChanges(const std::u16string& text)
{
    std::vector<TextFormatChange> changes;
    for (size_t i = 0; i + 1 < text.size(); ++i)
    {
        if (text[i] != '<')
            continue;
        const bool closing = text[i + 1] == '/';
        const size_t nameAt = i + (closing ? 2 : 1);
        int tag = -1;
        for (int t = 0; t < kTagCount && tag < 0; ++t)
        {
            const size_t after = nameAt + std::strlen(kTagNames[t]);
            if (!NameAt(text, nameAt, kTagNames[t]) || after >= text.size())
                continue;
            const char16_t c = text[after];
            // The name must end here, so "<b>" is a tag and "<bar>" is text. A space may follow
            // "quad" alone, which takes a list of attributes.
            if ((c == '=' && !closing) || c == '>' || (t == kTagQuad && c == ' '))
                tag = t;
        }
        if (tag < 0)
            continue;
        const size_t after = nameAt + std::strlen(kTagNames[tag]);
        size_t end = text.find(u'>', after);
        if (end == std::u16string::npos)
            end = text.size() - 1;
        TextFormatChange change;
        change.position = int32_t(i);
        change.length = int32_t(end - i + 1);
        if (closing)
            change.flags = TextFormatChange::kClosing | kTagBits[tag];
        else
        {
            // An attribute name used as a tag, such as "<x=1>", has no bit and is marked as
            // closing. No open tag can match it, so the nesting check below rejects the markup.
            change.flags = kTagBits[tag] ? kTagBits[tag] : TextFormatChange::kClosing;
            if (tag == kTagQuad)
                ParseQuadAttributes(text, after, end, change);
            else if (text[after] == '=')
                SetValue(change, tag, text.substr(after + 1, end - after - 1));
        }
        changes.push_back(change);
        if (!closing && tag == kTagQuad)
        {
            // A quad has no content, so a closing change of length 0 follows at once. It copies
            // the flags, including those of the attributes, because the nesting check compares
            // them whole.
            TextFormatChange close = change;
            close.length = 0;
            close.flags = TextFormatChange::kClosing | change.flags;
            changes.push_back(close);
        }
        // The loop's increment then steps past the '>', so the inside of a tag is not searched for
        // further tags.
        i = end;
    }
    // Markup that does not nest is drawn as text.
    std::vector<uint32_t> open;
    // Each closing tag must match the one opened last: "<b><i>x</i></b>" passes, while
    // "<b><i>x</b></i>" gives up all the changes.
    for (const TextFormatChange& c : changes)
    {
        if (!(c.flags & TextFormatChange::kClosing))
            open.push_back(c.flags);
        else if (!open.empty() && open.back() == (c.flags & ~uint32_t(TextFormatChange::kClosing)))
            open.pop_back();
        else
            return {};
    }
    if (!open.empty())
        return {};
    return changes;
}

// ---- TextMeshGenerator ----

TextMeshGenerator::TextMeshGenerator(const TextGenerationSettings& settings, TextRendering::FontImpl& font, UIVertex* vertices,
    size_t vertexCount)
    : m_Settings(settings), m_Font(font), m_Vertices(vertices), m_VertexCapacity(vertexCount)
{
}

float TextMeshGenerator::Snap(float v) const
{
    if (!m_Settings.pixelSnap)
        return v;
    // Rounds to the nearest pixel in layout units, halves upward: at 2 pixels per unit, 1.3
    // becomes floor(3.1) / 2 = 1.5.
    return std::floor(v * m_Settings.pixelsPerUnit + 0.5f) / m_Settings.pixelsPerUnit;
}

void TextMeshGenerator::Prepare(int32_t frame)
{
    m_Frame = frame;
    const int size = m_Settings.size ? m_Settings.size : m_Font.m_FontSize;
    m_BasePixelSize = int(float(size) * m_Settings.sizeRatio + 0.5f);
    if (m_Settings.richText)
        m_Changes = ParseTextFormatChanges(m_Settings.text);
    // Tag sizes are settled here, before RequestGlyphs, so that glyphs are rendered at the very
    // sizes Layout looks up later.
    for (TextFormatChange& c : m_Changes)
    {
        if (c.flags & TextFormatChange::kClosing)
            continue;
        // Example: "<size=20>" at scale factor 2 and ratio 0.5 ends up as 20.
        if (c.flags & TextFormatChange::kSize)
            c.size = c.size ? int(float(c.size) * m_Settings.scaleFactor * m_Settings.sizeRatio)
                            : int(float(m_BasePixelSize) * m_Settings.scaleFactor);
        if (c.flags & (TextFormatChange::kMaterial | TextFormatChange::kQuad))
        {
            // The material selects one of the index lists, so a number outside them is replaced by
            // 0.
            if (c.material < 0 || c.material >= kMaxTextMaterials)
            {
                LogFormat(kLogModeWarning, 0, "Only %d materials are allowed per TextMesh.", int(kMaxTextMaterials));
                c.material = 0;
            }
            m_MaterialCount = std::max(m_MaterialCount, c.material + 1);
        }
    }
    // Must come before the advance is read: a dynamic font may have no record of the space until
    // it has been requested.
    RequestGlyphs();
    float space = m_Font.GetCharacterAdvance(' ', m_BasePixelSize, m_Settings.style, m_Settings.pixelsPerUnit);
    if (space == 0)
        space = 4.f;
    m_TabUnits = float(int(float(m_Settings.tabSize) * space));

    // Four vertices are held back for the closing line break, so a buffer of 44 vertices holds 10
    // characters.
    int count = int(std::min<size_t>(m_Settings.text.size(), m_VertexCapacity >= 4 ? (m_VertexCapacity - 4) / 4 : 0));
    // Indices are 16-bit, so the quads including the closing one have to stay within that range.
    if (int64_t(count) * 4 + 4 > 65535)
    {
        LogError("String too long for TextMeshGenerator. Cutting off characters.");
        count = kMaxTextMeshCharacters;
    }
    m_Count = count;
    // One entry more than there are characters, for the closing line break.
    m_CursorX.assign(size_t(count) + 1, 0.f);
    m_CursorY.assign(size_t(count) + 1, 0.f);
    m_Advance.assign(size_t(count) + 1, 0.f);
    m_LineSize.assign(size_t(count) + 1, 0.f);
    // The bottom entry is the base format. Closing tags stop short of removing it, so back() is
    // valid throughout the layout.
    m_FormatStack.assign(1, Format{ m_Settings.style, m_Settings.color, m_BasePixelSize, 0 });
    m_PenX = m_PenY = 0;
    m_Top = FLT_MAX;
    m_Bottom = 0;
    m_Success = true;
}

// A dynamic font renders what the text needs first: runs of characters between
// tags at the size and style the tags give them; the tags' own characters are skipped.
void TextMeshGenerator::RequestGlyphs()
{
    const float ppu = m_Settings.pixelsPerUnit;
    const char16_t space = u' ';
    // The space is requested even when the text has none, because the tab width is derived from
    // its advance.
    m_Font.RequestCharactersInTexture(&space, 1, m_BasePixelSize, m_Settings.style, ppu, m_Frame);
    std::vector<Format> stack(1, Format{ m_Settings.style, m_Settings.color, m_BasePixelSize, 0 });
    const std::u16string& text = m_Settings.text;
    size_t at = 0;
    for (const TextFormatChange& c : m_Changes)
    {
        const size_t tagAt = std::min(size_t(c.position), text.size());
        if (tagAt > at)
            m_Font.RequestCharactersInTexture(text.data() + at, tagAt - at, stack.back().size, stack.back().style, ppu, m_Frame);
        if (c.flags & TextFormatChange::kClosing)
        {
            if (stack.size() > 1)
                stack.pop_back();
        }
        else
        {
            Format f = stack.back();
            // The bold and italic flags share their values with the style bits, so they can be
            // merged directly. Colour and material are ignored, as they do not affect which glyph
            // is rendered.
            f.style |= int32_t(c.flags & (TextFormatChange::kBold | TextFormatChange::kItalic));
            if (c.flags & TextFormatChange::kSize)
                f.size = c.size;
            stack.push_back(f);
        }
        // The maximum keeps the zero-length close of a quad from moving the position back into the
        // tag.
        at = std::max(at, std::min(size_t(c.position) + size_t(c.length), text.size()));
    }
    if (text.size() > at)
        m_Font.RequestCharactersInTexture(text.data() + at, text.size() - at, stack.back().size, stack.back().style, ppu, m_Frame);
}

float TextMeshGenerator::ScaledAscent(int size) const
{
    // Capped at the size limit the font applies to requests, so the ascent matches the glyphs
    // really used. An ascent of 14.5 at font size 16 becomes 29 at size 32.
    const float s = float(std::min(size, int(TextRendering::kMaxFontRequestSize)));
    return Snap(size && m_Font.m_FontSize ? m_Font.m_Ascent * s / float(m_Font.m_FontSize) : m_Font.m_Ascent);
}

void TextMeshGenerator::SetVertex(int vertex, float x, float y, float u, float v)
{
    UIVertex& out = m_Vertices[vertex];
    out.position[0] = x;
    out.position[1] = y;
    out.position[2] = 0;
    out.color = m_FormatStack.back().color;
    out.uv0[0] = u;
    out.uv0[1] = v;
    // A high-water mark: Move and FinishLine use it to stay within vertices that were written.
    m_Written = std::max(m_Written, size_t(vertex) + 1);
}

// Four coinciding vertices hold the place of a tag character, tab or line break. No indices are
// added, so nothing is drawn, but later characters keep their place at 4 times their index.
void TextMeshGenerator::EmptyQuad(int index)
{
    for (int k = 0; k < 4; ++k)
        SetVertex(4 * index + k, m_PenX, m_PenY, 0, 0);
}

void TextMeshGenerator::AddIndices(int index)
{
    std::vector<uint16_t>& list = m_Indices[m_FormatStack.back().material];
    const uint16_t b = uint16_t(4 * index);
    // Two triangles, for index 3 as 13, 14, 12 and 14, 15, 12. Characters are added in rising
    // order, which lets FinishLine remove a cut line by popping from the end.
    for (uint16_t k : { uint16_t(b + 1), uint16_t(b + 2), b, uint16_t(b + 2), uint16_t(b + 3), b })
        list.push_back(k);
}

// Shifts characters from..through, both included, together with their cursors. Vertices not
// written yet are skipped; they will be placed from the pen.
void TextMeshGenerator::Move(int from, int through, float dx, float dy)
{
    for (int i = std::max(from, 0); i <= through && i <= m_Count; ++i)
    {
        m_CursorX[size_t(i)] += dx;
        m_CursorY[size_t(i)] += dy;
        for (int k = 0; k < 4; ++k)
            if (size_t(4 * i + k) < m_Written)
            {
                m_Vertices[4 * i + k].position[0] += dx;
                m_Vertices[4 * i + k].position[1] += dy;
            }
    }
}

void TextMeshGenerator::WordStartsHere(int index)
{
    // m_Pending counts the separators since the last word. The first drawn item after them becomes
    // the word start, and its pen position is where WrapLine will cut.
    if (m_Pending)
    {
        m_Pending = 0;
        m_WordStart = index;
        m_PenXAtWordStart = m_PenX;
    }
}

bool TextMeshGenerator::DrawImageQuad(const TextFormatChange& c, int index)
{
    int size = m_FormatStack.back().size;
    float h = size ? float(size) : (m_Font.m_FontSize ? float(m_Font.m_FontSize) : m_Font.m_Ascent);
    h = Snap(h);
    // The width follows the ratio of the UV area: a height of 20 with quadWidth 1 and quadHeight
    // 0.5 gives 40.
    const float w = Snap(h * c.quadWidth / c.quadHeight);
    const int v = 4 * index;
    SetVertex(v, m_PenX, m_PenY - h, c.quadX, c.quadY + c.quadHeight);
    SetVertex(v + 1, m_PenX + w, m_PenY - h, c.quadX + c.quadWidth, c.quadY + c.quadHeight);
    SetVertex(v + 2, m_PenX + w, m_PenY, c.quadX + c.quadWidth, c.quadY);
    SetVertex(v + 3, m_PenX, m_PenY, c.quadX, c.quadY);
    AddIndices(index);
    m_CursorX[size_t(index)] = m_PenX;
    m_CursorY[size_t(index)] = m_PenY;
    m_Advance[size_t(index)] = w;
    m_LineSize[size_t(index)] = h;
    // The word start must be known and the vertices placed before wrapping, because WrapLine moves
    // this quad along with its word.
    WordStartsHere(index);
    if (m_Settings.wrapWidth > 0 && m_PenX + w > m_Settings.wrapWidth && !WrapLine(index))
        return false;
    m_PenX += w;
    m_LineWidth += w;
    m_WordWidth += w;
    // Zero means "no character": the break test in AddCharacter requires a value above 0, so no
    // break is offered between an image and the next character.
    m_PreviousCharacter = 0;
    return true;
}

void TextMeshGenerator::ApplyFormatChanges(int& index)
{
    // Handles each tag that starts at or before this character, so tags that follow each other
    // directly are used up in one call. The index is passed by reference and comes back at the
    // next character to draw.
    while (m_NextChange < m_Changes.size() && m_Changes[m_NextChange].position <= index)
    {
        const TextFormatChange& c = m_Changes[m_NextChange++];
        if (c.flags & TextFormatChange::kClosing)
        {
            if (m_FormatStack.size() > 1)
                m_FormatStack.pop_back();
        }
        else
        {
            Format f = m_FormatStack.back();
            if (c.flags & TextFormatChange::kBold)
                f.style |= 1;
            if (c.flags & TextFormatChange::kItalic)
                f.style |= 2;
            if (c.flags & TextFormatChange::kColor)
                f.color = c.color;
            if (c.flags & TextFormatChange::kSize)
                f.size = c.size;
            if (c.flags & TextFormatChange::kMaterial)
                f.material = c.material;
            m_FormatStack.push_back(f);
            // The image takes the index of the tag's '<'; the loop below gives the tag's other
            // characters empty quads.
            if ((c.flags & TextFormatChange::kQuad) && index < m_Count)
            {
                if (!DrawImageQuad(c, index))
                    m_Success = false;
                ++index;
            }
        }
        for (; index < c.position + c.length && index < m_Count; ++index)
        {
            EmptyQuad(index);
            m_CursorX[size_t(index)] = m_PenX;
            m_CursorY[size_t(index)] = m_PenY;
            m_Advance[size_t(index)] = 0;
            m_LineSize[size_t(index)] = 0;
        }
    }
    // FinishLine takes the largest of these sizes as the height of the line, so the character is
    // recorded at the format now in force.
    m_LineSize[size_t(index)] = float(m_FormatStack.back().size);
}

bool TextMeshGenerator::Layout()
{
    // Runs one step past the text with a made-up line break, so the last line is aligned and
    // finished by the same code as the others.
    for (int index = 0; index <= m_Count; ++index)
    {
        ApplyFormatChanges(index);
        const uint32_t code = index < m_Count ? m_Settings.text[size_t(index)] : u'\n';
        m_CursorX[size_t(index)] = m_PenX;
        // The top of the character relative to the previous baseline. The line's own baseline
        // depends on its largest size, which is known at its end, so FinishLine moves the line
        // down then.
        m_CursorY[size_t(index)] = m_PenY - ScaledAscent(m_FormatStack.back().size);
        bool ok = true;
        switch (code)
        {
        case 9: ok = AddTab(index); break;
        case 32: AddSpace(index); break;
        case 10: ok = AddNewLine(index); break;
        default: ok = AddCharacter(index, code); break;
        }
        // A false here ends the layout because no further line may be placed. A word that had to
        // be split sets m_Success instead and the walk goes on.
        if (!ok)
            return false;
    }
    return m_Success;
}

bool TextMeshGenerator::AddCharacter(int index, uint32_t code)
{
    const Format& f = m_FormatStack.back();
    const float ppu = m_Settings.pixelsPerUnit;
    Rectf vert, uv;
    bool flipped = false;
    m_Font.GetCharacterRenderInfo(code, f.size, f.style, ppu, vert, uv, flipped);
    const float advance = Snap(m_Font.GetCharacterAdvance(code, f.size, f.style, ppu));
    m_Advance[size_t(index)] = advance;
    // A character without a visible rectangle, such as one with no record, gets a flat quad as
    // wide as its advance.
    if (vert.width == 0)
    {
        vert.width = advance;
        vert.height = 0;
    }
    // Turns y up into y down: a vert.y of 12 with height -12 gives top -12 and bottom 0.
    float left = Snap(vert.x), right = Snap(vert.x + vert.width), top = Snap(-vert.y), bottom = Snap(-(vert.y + vert.height));

    float kerning = 0;
    if (!m_Font.m_KerningValues.empty() && m_PreviousCharacter != -1 && m_Font.GetKerning(uint32_t(m_PreviousCharacter), code, kerning))
    {
        // Pair values are given for the font's own size and grow with the character: 1 at font
        // size 16 becomes 2 at size 32.
        if (m_BasePixelSize != 0 && f.size != 0 && m_Font.m_FontSize != 0)
            kerning = kerning * float(f.size) / float(m_Font.m_FontSize);
        kerning = Snap(kerning);
        m_PenX += kerning;
        m_LineWidth += kerning;
        m_WordWidth += kerning;
    }
    if (m_Font.m_CharacterPadding == 0 && m_Font.m_TextureWidth > 0 && m_Font.m_TextureHeight > 0)
    {
        // Glyphs without padding are widened by half a pixel on each side, and the UVs by half a
        // texel to match. With a texture 256 wide, uv.x moves back by 1/512 and the width grows by
        // 1/256. The sign keeps mirrored UVs growing outward.
        const float half = 0.5f / ppu;
        left -= half;
        right += half;
        top -= half;
        bottom += half;
        const float du = (uv.width > 0 ? 1.f : uv.width < 0 ? -1.f : 0.f) / float(m_Font.m_TextureWidth);
        const float dv = (uv.height > 0 ? 1.f : uv.height < 0 ? -1.f : 0.f) / float(m_Font.m_TextureHeight);
        uv.x -= du * 0.5f;
        uv.y -= dv * 0.5f;
        uv.width += du;
        uv.height += dv;
    }
    const int v = 4 * index;
    const float x = m_PenX, y = m_PenY;
    if (!flipped)
    {
        SetVertex(v, x + left, y + top, uv.x, uv.y + uv.height);
        SetVertex(v + 1, x + right, y + top, uv.x + uv.width, uv.y + uv.height);
        SetVertex(v + 2, x + right, y + bottom, uv.x + uv.width, uv.y);
        SetVertex(v + 3, x + left, y + bottom, uv.x, uv.y);
    }
    else
    {
        // A flipped glyph lies on its side in the texture, so the top edge of the quad follows v
        // at the far end of u instead of following u.
        SetVertex(v, x + left, y + top, uv.x + uv.width, uv.y);
        SetVertex(v + 1, x + right, y + top, uv.x + uv.width, uv.y + uv.height);
        SetVertex(v + 2, x + right, y + bottom, uv.x, uv.y + uv.height);
        SetVertex(v + 3, x + left, y + bottom, uv.x, uv.y);
    }
    AddIndices(index);
    // Between two characters that no space parts, where the language allows a
    // break: a word starts here as after a space of no width.
    if (m_Pending == 0 && index > m_LineStart && m_PreviousCharacter > 0 &&
        LineBreakAllowed(char16_t(m_PreviousCharacter), char16_t(code), m_WordStart == index - 1, m_Settings.breakIdeographs))
    {
        m_WordStart = index;
        m_LineEnd = index - 1;
        m_PenXAtWordStart = m_PenX;
        m_WordWidth = 0;
    }
    WordStartsHere(index);
    // A wrap width of 0 or less turns wrapping off. The pen advances after the test because
    // WrapLine may first carry it back to the new line.
    if (m_Settings.wrapWidth > 0 && m_PenX + advance > m_Settings.wrapWidth && !WrapLine(index))
        return false;
    m_PenX += advance;
    m_LineWidth += advance;
    m_WordWidth += advance;
    m_PreviousCharacter = int32_t(code);
    return true;
}

void TextMeshGenerator::AddSpace(int index)
{
    const Format& f = m_FormatStack.back();
    const float advance = Snap(m_Font.GetCharacterAdvance(' ', f.size, f.style, m_Settings.pixelsPerUnit));
    m_Advance[size_t(index)] = advance;
    const int v = 4 * index;
    SetVertex(v, m_PenX, m_PenY, 0, 0);
    SetVertex(v + 1, m_PenX + advance, m_PenY, 0, 0);
    SetVertex(v + 2, m_PenX + advance, m_PenY, 0, 0);
    SetVertex(v + 3, m_PenX, m_PenY, 0, 0);
    // The first space of a run fixes the line's end at the character before it, so trailing spaces
    // do not count in alignment. A space does not test the width; the next word does, so spaces
    // may hang over the edge.
    if (m_Pending++ == 0)
        m_LineEnd = index - 1;
    m_LineWidth += advance;
    m_WordWidth = 0;
    m_PenX += advance;
}

bool TextMeshGenerator::AddTab(int index)
{
    if (m_Pending++ == 0)
        m_LineEnd = index;
    // Goes to the next stop strictly beyond the pen: with stops every 18 units, a pen at 20 moves
    // to 36, and so does one standing exactly at 18.
    const float n = m_TabUnits > 0 ? std::floor(m_PenX / m_TabUnits) : 0.f;
    const float stop = Snap((n + 1) * m_TabUnits);
    m_Advance[size_t(index)] = stop - m_PenX;
    m_PenX = m_LineWidth = stop;
    EmptyQuad(index);
    m_WordWidth = 0;
    if (m_Settings.wrapWidth > 0 && (n + 1) * m_TabUnits > m_Settings.wrapWidth)
        return WrapLine(index);
    return true;
}

bool TextMeshGenerator::AddNewLine(int index)
{
    EmptyQuad(index);
    m_Advance[size_t(index)] = 0;
    // Alignment stops at the character before the break, but the break itself moves along. An
    // empty line has its end before its start and is left in place.
    AlignLine(m_LineStart, index - 1, index);
    m_WidestLine = std::max(m_WidestLine, m_LineWidth);
    float advance = 0;
    if (!FinishLine(m_LineStart, index + 1, advance))
        return false;
    m_PenX = m_LineWidth = 0;
    m_Pending = 0;
    // Changed after FinishLine, which still needs the old line start for the line record and for
    // cutting the text.
    m_WordStart = m_LineStart = m_LineEnd = index + 1;
    return true;
}

bool TextMeshGenerator::WrapLine(int index)
{
    if (m_WordStart == m_LineStart)
    {
        // No break opportunity on the line: the word breaks here.
        m_WordStart = index;
        m_WordWidth = 0;
        m_PenXAtWordStart = m_PenX;
        m_LineEnd = index - 1;
        // Splitting a word counts as not fitting, so best fit goes on to a smaller size; with a
        // fixed size the layout simply continues.
        m_Success = false;
    }
    // In "aaa bbb" overflowing at index 6, characters 0 to 2 set the alignment, the space at 3
    // moves with them, and 4 to 6 are carried to the next line.
    AlignLine(m_LineStart, m_LineEnd, m_WordStart - 1);
    m_WidestLine = std::max(m_WidestLine, m_PenXAtWordStart);
    float advance = 0;
    if (!FinishLine(m_LineStart, m_WordStart, advance))
        return false;
    // The carried characters were placed against the old baseline, so they move left by the word's
    // start and down by the advance FinishLine has just added to the pen.
    Move(m_WordStart, index, -m_PenXAtWordStart, advance);
    m_PenX -= m_PenXAtWordStart;
    // The current character is not in the word width yet; the caller adds its advance to pen, line
    // and word after returning.
    m_LineWidth = m_WordWidth;
    m_LineStart = m_LineEnd = m_WordStart;
    m_PenXAtWordStart = 0;
    return true;
}

bool TextMeshGenerator::FinishLine(int start, int end, float& lineAdvance)
{
    float s = 0;
    // The largest size on the line sets its height, so one large word pushes the whole line down.
    for (int i = start; i < end && i <= m_Count; ++i)
        s = std::max(s, m_LineSize[size_t(i)]);
    float ascent = m_Font.m_Ascent, descent = m_Font.m_Descent, lineHeight = m_Font.m_LineSpacing;
    if (s != 0 && m_Font.m_FontSize != 0)
    {
        const float k = std::min(s, float(TextRendering::kMaxFontRequestSize)) / float(m_Font.m_FontSize);
        ascent *= k;
        descent *= k;
        lineHeight *= k;
    }
    const float unsnappedHeight = lineHeight;
    ascent = Snap(ascent);
    descent = Snap(descent);
    lineHeight = Snap(lineHeight);
    const float leading = lineHeight - (ascent - descent);
    // The first baseline sits one ascent below the top. With ascent 15, descent -4, line height 22
    // and spacing 1, the leading is 3 and each further line advances 3 + 15 + 4 = 22.
    lineAdvance = m_Lines.empty() ? ascent : Snap(m_Settings.lineSpacing) * (leading + ascent - m_PreviousDescent);
    Move(start, end - 1, 0, lineAdvance);
    m_PenY += lineAdvance;
    if (m_PenY - descent > m_Settings.heightLimit)
    {
        m_Success = false;
        if (!m_Settings.generateOutOfBounds)
        {
            // Drops everything from this line's start on, including characters already placed for
            // the next line, so vertices, indices and per-character arrays end at the same
            // character. The line record is not added either.
            m_Written = std::min(m_Written, size_t(4) * size_t(m_LineStart));
            for (std::vector<uint16_t>& list : m_Indices)
                while (!list.empty() && list.back() >= m_Written)
                    list.pop_back();
            const size_t keep = size_t(m_LineStart);
            m_CursorX.resize(keep);
            m_CursorY.resize(keep);
            m_Advance.resize(keep);
            m_LineSize.resize(keep);
            return false;
        }
    }
    // By default the bounds follow the font's ascent and descent; with geometry alignment they
    // follow the quads themselves, so empty space above and below the letters does not count.
    if (!m_Settings.alignByGeometry)
    {
        m_Top = std::min(m_Top, m_PenY - ascent);
        m_Bottom = std::max(m_Bottom, m_PenY - descent);
    }
    else
        for (size_t v = size_t(4 * start); v < size_t(4 * end) && v < m_Written; ++v)
        {
            m_Top = std::min(m_Top, m_Vertices[v].position[1]);
            m_Bottom = std::max(m_Bottom, m_Vertices[v].position[1]);
        }
    m_PreviousDescent = descent;
    m_Lines.push_back(UILineInfo{ m_LineStart, int32_t(unsnappedHeight), m_PenY - ascent, leading });
    return true;
}

void TextMeshGenerator::AlignLine(int start, int end, int last)
{
    if (end < start)
        return;
    float left = m_CursorX[size_t(start)], right = m_CursorX[size_t(end)] + m_Advance[size_t(end)];
    if (m_Settings.alignByGeometry)
    {
        // Vertex 0 is a quad's left edge and vertex 1 its right edge, so side bearings are left
        // out of the measure.
        left = m_Vertices[4 * start].position[0];
        right = m_Vertices[4 * end + 1].position[0];
    }
    float offset;
    switch (m_Settings.alignment)
    {
    // Lines are placed around x = 0: left-aligned ones start there, centred ones straddle it and
    // right-aligned ones end there. A centred line from 0 to 100 moves by -50. The caller then
    // adds the position of the rectangle.
    case kTextAlignLeft: offset = -left; break;
    case kTextAlignCenter: offset = -(left + right) / 2; break;
    case kTextAlignRight: offset = -right; break;
    default: return;
    }
    Move(start, last, Snap(offset), 0);
}

Rectf TextMeshGenerator::GetBounds() const
{
    // If no line was finished, m_Top still has its starting value and the top is taken as 0.
    const float top = Snap(m_Top == FLT_MAX ? 0.f : m_Top), bottom = Snap(m_Bottom);
    switch (m_Settings.alignment)
    {
    case kTextAlignRight: { const float w = Snap(m_WidestLine); return Rectf(-w, top, std::fabs(w), bottom - top); }
    // Half the width is snapped and then doubled so that both edges land on whole pixels: at 1
    // pixel per unit, 101 becomes 102, from -51 to 51.
    case kTextAlignCenter: { const float w = Snap(m_WidestLine / 2) * 2; return Rectf(-w / 2, top, w, bottom - top); }
    case kTextAlignLeft: return Rectf(0, top, Snap(m_WidestLine), bottom - top);
    default: return Rectf(0, top, 0, bottom - top);
    }
}
