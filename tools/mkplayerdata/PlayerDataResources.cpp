// The kinds of the built-in resources file: shaders packed from their
// descriptions, pictures drawn from rows of palette letters, sprites over
// them, meshes of the built-in shapes, the default material's shader, and GUI
// styles set inside a skin's script object.
#include "tools/mkplayerdata/PlayerDataResources.h"

#include <cstring>
#include <map>
#include <utility>
#include <sstream>
#include <vector>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/PrimitiveMeshes.h"
#include "Runtime/Scripting/Serialization/WrappedRecords.h"
#include "Runtime/Shaders/Objects/Material.h"
#include "Runtime/Shaders/Objects/Shader.h"
#include "Runtime/Sprites/Sprite.h"
#include "Runtime/Textures/Texture2D.h"
#include "tools/mkplayerdata/PlayerDataDescription.h"
#include "tools/shader-pack/ShaderPack.h"

namespace
{
// Exactly `count` numbers and nothing after them.
template<class T>
bool ParseNumbers(const std::string& text, T* out, int count)
{
    std::istringstream in(text);
    for (int i = 0; i < count; ++i)
        if (!(in >> out[i]))
            return false;
    std::string rest;
    return !(in >> rest);
}

bool SetShaderField(Object& object, const std::string& field, const std::string& value)
{
    if (field != "description")
        return false;
    static bool shaderData = false;
    if (!shaderData)
    {
        InitializeShaderData();
        shaderData = true;
    }
    ShaderPackOptions options;
    options.glslang = GetPlayerDataSources().glslang;
    std::string error;
    if (!PackShader(ResolvePlayerDataPath(value), options, static_cast<Shader&>(object).GetRecord(), error))
    {
        SetPlayerDataFieldError(error);
        return false;
    }
    object.SetName(static_cast<Shader&>(object).GetRecord().m_Name.c_str());
    return true;
}

// A picture as its description gives it: letters standing for colours, and
// the rows from top to bottom.
struct Picture
{
    std::map<char, ColorRGBAf> palette;
    std::vector<std::string> rows;
};

std::map<int32_t, Picture>& Pictures()
{
    static std::map<int32_t, Picture> pictures;
    return pictures;
}

constexpr int kMaxPictureSide = 256;
constexpr int kRGBA32 = 4;

// Gives every fully transparent texel the mean colour of its coloured
// neighbours, ring after ring outwards. Filtering blends a texel with its
// neighbours: a transparent texel of another colour (black, mostly) would
// otherwise show as a dark fringe around the picture's edges.
void BleedIntoTransparentTexels(std::vector<ColorRGBAf>& pixels, int width, int height)
{
    enum : uint8_t { kBlank, kQueued, kColoured };
    std::vector<uint8_t> state(pixels.size(), kBlank);
    for (size_t i = 0; i < pixels.size(); ++i)
        if (pixels[i].a > 0.0f)
            state[i] = kColoured;
    auto forNeighbours = [&](size_t i, auto&& visit) {
        const int x = int(i % size_t(width)), y = int(i / size_t(width));
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if ((dx != 0 || dy != 0) && x + dx >= 0 && y + dy >= 0 && x + dx < width && y + dy < height)
                    visit(size_t(y + dy) * size_t(width) + size_t(x + dx));
    };
    std::vector<size_t> ring, next;
    for (size_t i = 0; i < pixels.size(); ++i)
        if (state[i] == kBlank)
            forNeighbours(i, [&](size_t j) {
                if (state[j] == kColoured && state[i] == kBlank)
                {
                    state[i] = kQueued;
                    ring.push_back(i);
                }
            });
    while (!ring.empty())
    {
        for (size_t i : ring)
        {
            float r = 0, g = 0, b = 0;
            int n = 0;
            forNeighbours(i, [&](size_t j) {
                if (state[j] != kColoured)
                    return;
                r += pixels[j].r;
                g += pixels[j].g;
                b += pixels[j].b;
                ++n;
            });
            pixels[i] = ColorRGBAf(r / float(n), g / float(n), b / float(n), 0.0f);
        }
        // A ring is marked only once it is complete, so that it takes its
        // colours from the texels inside it alone.
        next.clear();
        for (size_t i : ring)
            state[i] = kColoured;
        for (size_t i : ring)
            forNeighbours(i, [&](size_t j) {
                if (state[j] == kBlank)
                {
                    state[j] = kQueued;
                    next.push_back(j);
                }
            });
        ring.swap(next);
    }
}

// Remakes the texture from the rows so far; every row adds one at the bottom.
bool DrawPicture(Texture2D& texture, const Picture& picture)
{
    const int width = int(picture.rows[0].size()), height = int(picture.rows.size());
    std::vector<ColorRGBAf> pixels;
    pixels.reserve(size_t(width) * size_t(height));
    // Texture rows start at the bottom.
    for (int y = height - 1; y >= 0; --y)
        for (char letter : picture.rows[size_t(y)])
            pixels.push_back(picture.palette.at(letter));
    BleedIntoTransparentTexels(pixels, width, height);
    if (!texture.InitTexture(width, height, kRGBA32, 0, 1, -1, nullptr))
        return false;
    texture.SetIsReadable(true);
    texture.SetPixels(0, 0, width, height, pixels.size(), pixels.data(), 0, 0);
    return true;
}

bool SetPictureField(Object& object, const std::string& field, const std::string& value)
{
    Picture& picture = Pictures()[object.GetInstanceID()];
    if (field == "colour")
    {
        float c[4];
        if (value.size() < 2 || value[1] != ' ' || !ParseNumbers(value.substr(2), c, 4))
            return false;
        picture.palette[value[0]] = ColorRGBAf(c[0], c[1], c[2], c[3]);
        return true;
    }
    if (field != "row")
        return false;
    if (value.empty() || value.size() > size_t(kMaxPictureSide) || picture.rows.size() >= size_t(kMaxPictureSide))
    {
        SetPlayerDataFieldError("a row holds 1 to 256 letters, a picture at most 256 rows");
        return false;
    }
    if (!picture.rows.empty() && value.size() != picture.rows[0].size())
    {
        SetPlayerDataFieldError("every row of a picture is as long as its first");
        return false;
    }
    for (char letter : value)
        if (picture.palette.count(letter) == 0)
        {
            SetPlayerDataFieldError(std::string("the letter '") + letter + "' has no colour");
            return false;
        }
    picture.rows.push_back(value);
    Texture2D& texture = static_cast<Texture2D&>(object);
    // A picture (a logo, a sprite's, the GUI's) ends at its edges: filtering
    // there must not pull in the opposite edge. Set with the first row, so that
    // a wrap setting after the rows still holds.
    if (picture.rows.size() == 1)
        texture.SetWrapMode(1);
    return DrawPicture(texture, picture);
}

// A sprite over the whole of a picture of the description, pivot in its centre.
bool SetSpriteField(Object& object, const std::string& field, const std::string& value)
{
    Texture2D* texture = field == "m_Texture" ? dynamic_object_cast<Texture2D>(ResolvePlayerDataReference(value)) : nullptr;
    if (texture == nullptr || texture->GetDataWidth() <= 0 || texture->GetDataHeight() <= 0)
        return false;
    const Rectf all(0, 0, float(texture->GetDataWidth()), float(texture->GetDataHeight()));
    static_cast<Sprite&>(object).Create(*texture, all, Vector2f(0.5f, 0.5f), 0, kSpriteMeshTypeFullRect, Vector4f(0, 0, 0, 0), false, 100, -1);
    return true;
}

// A built-in shape made in code: "builtin-mesh cube" (PrimitiveMeshes.h names them).
bool SetMeshField(Object& object, const std::string& field, const std::string& value)
{
    PrimitiveShape shape;
    if (field != "builtin-mesh")
        return false;
    if (!FindPrimitiveShape(value, shape))
    {
        SetPlayerDataFieldError("no built-in mesh '" + value + "'");
        return false;
    }
    BuildPrimitiveMesh(static_cast<Mesh&>(object), shape);
    return true;
}

// The material's shader, a shader of the description.
bool SetMaterialField(Object& object, const std::string& field, const std::string& value)
{
    Shader* shader = field == "m_Shader" ? dynamic_object_cast<Shader>(ResolvePlayerDataReference(value)) : nullptr;
    if (shader == nullptr)
        return false;
    static_cast<Material&>(object).SetShader(shader);
    return true;
}

bool SetRectOffset(RectOffset& offset, const std::string& value)
{
    int32_t v[4];
    if (!ParseNumbers(value, v, 4))
        return false;
    offset = RectOffset{ v[0], v[1], v[2], v[3] };
    return true;
}

bool SetFlag(bool& flag, const std::string& value)
{
    if (value != "true" && value != "false")
        return false;
    flag = value == "true";
    return true;
}

bool SetStyleStateField(GUIStyleState& state, const std::string& field, const std::string& value)
{
    if (field == "m_TextColor")
    {
        float c[4];
        if (!ParseNumbers(value, c, 4))
            return false;
        state.textColor = ColorRGBAf(c[0], c[1], c[2], c[3]);
        return true;
    }
    if (field != "m_Background")
        return false;
    Object* texture = ResolvePlayerDataReference(value);
    if (texture == nullptr || dynamic_object_cast<Texture2D>(texture) == nullptr)
        return false;
    state.background.instanceID = texture->GetInstanceID();
    return true;
}

// Sets the entry named `field` with `parse`: true when one is named, `set`
// then telling whether its value fitted.
template<class T, size_t N, class Parse>
bool SetByName(const std::pair<const char*, T*> (&entries)[N], const std::string& field, bool& set, Parse parse)
{
    for (const auto& entry : entries)
        if (field == entry.first)
        {
            set = parse(entry.second);
            return true;
        }
    return false;
}

// A style's fields by their stored names.
bool SetStyleField(GUIStyle& style, const std::string& field, const std::string& value)
{
    static const char* const kStates[GUIStyle::kStateCount] = { "m_Normal", "m_Hover", "m_Active", "m_Focused",
        "m_OnNormal", "m_OnHover", "m_OnActive", "m_OnFocused" };
    const size_t dot = field.find('.');
    if (dot != std::string::npos)
    {
        for (int i = 0; i < GUIStyle::kStateCount; ++i)
            if (field.compare(0, dot, kStates[i]) == 0 && std::strlen(kStates[i]) == dot)
                return SetStyleStateField(style.states[i], field.substr(dot + 1), value);
        return false;
    }
    bool set = false;
    const std::pair<const char*, int32_t*> integers[] = { { "m_FontSize", &style.fontSize }, { "m_FontStyle", &style.fontStyle },
        { "m_Alignment", &style.alignment }, { "m_TextClipping", &style.clipping }, { "m_ImagePosition", &style.imagePosition } };
    const std::pair<const char*, float*> floats[] = { { "m_FixedWidth", &style.fixedWidth }, { "m_FixedHeight", &style.fixedHeight } };
    const std::pair<const char*, bool*> flags[] = { { "m_WordWrap", &style.wordWrap }, { "m_RichText", &style.richText },
        { "m_StretchWidth", &style.stretchWidth }, { "m_StretchHeight", &style.stretchHeight } };
    const std::pair<const char*, RectOffset*> offsets[] = { { "m_Border", &style.border }, { "m_Margin", &style.margin },
        { "m_Padding", &style.padding }, { "m_Overflow", &style.overflow } };
    if (SetByName(integers, field, set, [&](int32_t* v) { return ParseNumbers(value, v, 1); }) ||
        SetByName(floats, field, set, [&](float* v) { return ParseNumbers(value, v, 1); }) ||
        SetByName(flags, field, set, [&](bool* v) { return SetFlag(*v, value); }) ||
        SetByName(offsets, field, set, [&](RectOffset* v) { return SetRectOffset(*v, value); }))
        return set;
    if (field == "m_ContentOffset")
    {
        float v[2];
        if (!ParseNumbers(value, v, 2))
            return false;
        style.contentOffset.x = v[0];
        style.contentOffset.y = v[1];
        return true;
    }
    if (field == "m_Name")
    {
        style.name = value.c_str();
        return true;
    }
    return false;
}
} // namespace

bool SetScriptRecordField(ScriptRuntime::Object*& slot, ScriptingClassPtr klass, const std::string& inner, const std::string& value)
{
    if (klass == nullptr || std::strcmp(ScriptRuntime::GetClassName(klass), "GUIStyle") != 0 ||
        std::strcmp(ScriptRuntime::GetClassNamespace(klass), "VororEngine") != 0)
        return false;
    if (slot == nullptr)
        slot = ManagedSerialization::NewConstructedObject(klass).Get();
    GUIStyle* style = ManagedSerialization::RecordOf<GUIStyle>(slot);
    return style != nullptr && SetStyleField(*style, inner, value);
}

void RegisterPlayerDataResourceSetters()
{
    RegisterPlayerDataFieldSetter("Shader", &SetShaderField);
    RegisterPlayerDataFieldSetter("Texture2D", &SetPictureField);
    RegisterPlayerDataFieldSetter("Sprite", &SetSpriteField);
    RegisterPlayerDataFieldSetter("Mesh", &SetMeshField);
    RegisterPlayerDataFieldSetter("Material", &SetMaterialField);
}
