// The extras: value forms no stored field holds. A shader packed from its
// description, a picture drawn from rows of palette letters, a sprite over a
// whole picture, a text asset's bytes from a file or a picture's rows.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <vector>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/TextAsset.h"
#include "Runtime/Image/ImageEncoding.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/PrimitiveMeshes.h"
#include "Runtime/Shaders/Objects/Shader.h"
#include "Runtime/Sprites/Sprite.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/VolumeTextures.h"
#include "tools/mkplayerdata/PlayerDataDescription.h"
#include "tools/shader-pack/ShaderPack.h"
#include "utils/RegularFile.h"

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

// "description FILE": the shader packed as shader-pack packs it.
bool PackShaderDescription(Object& object, const std::string& value, std::string& error)
{
    ShaderPackOptions options;
    options.glslang = GetPlayerDataSources().glslang;
    if (!PackShader(ResolvePlayerDataPath(value), options, static_cast<Shader&>(object).GetRecord(), error))
        return false;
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

// "colour LETTER R G B A": a letter of the picture's palette.
bool AddPictureColour(Object& object, const std::string& value, std::string& error)
{
    float c[4];
    if (value.size() < 2 || value[1] != ' ' || !ParseNumbers(value.substr(2), c, 4))
    {
        error = "'" + value + "' is not a letter and four numbers";
        return false;
    }
    Pictures()[object.GetInstanceID()].palette[value[0]] = ColorRGBAf(c[0], c[1], c[2], c[3]);
    return true;
}

// The next row of the object's picture, from the top; null when it does not fit.
Picture* TakePictureRow(Object& object, const std::string& value, std::string& error)
{
    Picture& picture = Pictures()[object.GetInstanceID()];
    if (value.empty() || value.size() > size_t(kMaxPictureSide) || picture.rows.size() >= size_t(kMaxPictureSide))
    {
        error = "a row holds 1 to 256 letters, a picture at most 256 rows";
        return nullptr;
    }
    if (!picture.rows.empty() && value.size() != picture.rows[0].size())
    {
        error = "every row of a picture is as long as its first";
        return nullptr;
    }
    for (char letter : value)
        if (picture.palette.count(letter) == 0)
        {
            error = std::string("the letter '") + letter + "' has no colour";
            return nullptr;
        }
    picture.rows.push_back(value);
    return &picture;
}

// "row LETTERS": the next row of the picture, from the top.
bool AddPictureRow(Object& object, const std::string& value, std::string& error)
{
    const Picture* picture = TakePictureRow(object, value, error);
    if (picture == nullptr)
        return false;
    Texture2D& texture = static_cast<Texture2D&>(object);
    // A picture (a logo, a sprite's, the GUI's) ends at its edges: filtering
    // there must not pull in the opposite edge. Set with the first row, so that
    // a wrap setting after the rows still holds.
    if (picture->rows.size() == 1)
        texture.SetWrapMode(1);
    if (!DrawPicture(texture, *picture))
    {
        error = "the picture could not be made";
        return false;
    }
    return true;
}

// A cube map's "row LETTERS": the six faces' pictures one under the other
// (+x, -x, +y, -y, +z, -z), each as tall as it is wide; the cube map is made
// when the last face's last row comes.
bool AddCubemapRow(Object& object, const std::string& value, std::string& error)
{
    const Picture* picture = TakePictureRow(object, value, error);
    if (picture == nullptr)
        return false;
    const size_t side = picture->rows[0].size(), rows = picture->rows.size();
    if (rows > 6 * side)
    {
        error = "a cube map's picture is six square faces, " + std::to_string(6 * side) + " rows of " + std::to_string(side);
        return false;
    }
    if (rows < 6 * side)
        return true;
    Cubemap& cube = static_cast<Cubemap&>(object);
    if (!cube.InitTexture(int(side), int(side), kRGBA32, 0, 6, 1, nullptr))
    {
        error = "the cube map could not be made (faces of " + std::to_string(side) + " texels)";
        return false;
    }
    cube.SetIsReadable(true);
    for (size_t face = 0; face < 6; ++face)
    {
        std::vector<ColorRGBAf> pixels;
        // Texture rows start at the bottom.
        for (size_t y = side; y-- > 0;)
            for (char letter : picture->rows[face * side + y])
                pixels.push_back(picture->palette.at(letter));
        cube.SetPixels(0, 0, int(side), int(side), pixels.size(), pixels.data(), 0, int(face));
    }
    return true;
}

// A text asset's "row LETTERS": its bytes become the picture so far as a PNG
// file, as the app's runtime sprites read pictures.
bool AddPngRow(Object& object, const std::string& value, std::string& error)
{
    const Picture* picture = TakePictureRow(object, value, error);
    if (picture == nullptr)
        return false;
    const int width = int(picture->rows[0].size()), height = int(picture->rows.size());
    std::vector<uint8_t> pixels;
    pixels.reserve(size_t(width) * size_t(height) * 4);
    auto byte = [](float v) { return uint8_t(std::lround(std::min(1.0f, std::max(0.0f, v)) * 255.0f)); };
    // The encoder takes a texture's rows, from the bottom.
    for (auto row = picture->rows.rbegin(); row != picture->rows.rend(); ++row)
        for (char letter : *row)
        {
            const ColorRGBAf& c = picture->palette.at(letter);
            for (float v : { c.r, c.g, c.b, c.a })
                pixels.push_back(byte(v));
        }
    dynamic_array<uint8_t> png;
    if (!EncodePNG(pixels.data(), width, height, width * 4, kRGBA32, png))
    {
        error = "the picture could not be encoded";
        return false;
    }
    static_cast<TextAsset&>(object).SetData(reinterpret_cast<const char*>(png.data()), png.size());
    return true;
}

// "texture @ID": the sprite covers the whole of a picture, pivot in its centre.
bool MakeSpriteOverTexture(Object& object, const std::string& value, std::string& error)
{
    Object* target = ResolvePlayerDataReference(value, error);
    Texture2D* texture = dynamic_object_cast<Texture2D>(target);
    if (target != nullptr && texture == nullptr)
        error = value + " is a " + target->GetClassName() + ", not a Texture2D";
    else if (texture != nullptr && (texture->GetDataWidth() <= 0 || texture->GetDataHeight() <= 0))
        error = value + " holds no picture yet";
    if (texture == nullptr || !error.empty())
        return false;
    const Rectf all(0, 0, float(texture->GetDataWidth()), float(texture->GetDataHeight()));
    static_cast<Sprite&>(object).Create(*texture, all, Vector2f(0.5f, 0.5f), 0, kSpriteMeshTypeFullRect, Vector4f(0, 0, 0, 0), false, 100, -1);
    return true;
}

// "builtin-mesh cube": a built-in shape made in code (PrimitiveMeshes.h names them).
bool MakeBuiltinMesh(Object& object, const std::string& value, std::string& error)
{
    PrimitiveShape shape;
    if (!FindPrimitiveShape(value, shape))
    {
        error = "no built-in mesh '" + value + "'";
        return false;
    }
    BuildPrimitiveMesh(static_cast<Mesh&>(object), shape);
    return true;
}

// "lightmap-uv copy": the mesh's second texture coordinates, where lightmaps
// are read, are its first (a built-in shape has only those).
bool CopyLightmapUVs(Object& object, const std::string& value, std::string& error)
{
    Mesh& mesh = static_cast<Mesh&>(object);
    if (value != "copy")
    {
        error = "'" + value + "' is not 'copy'";
        return false;
    }
    if (!mesh.HasChannel(kChannelTexCoord0))
    {
        error = "the mesh has no texture coordinates to copy";
        return false;
    }
    std::vector<float> uvs(size_t(mesh.GetVertexCount()) * 2);
    mesh.GetChannelAsFloats(kChannelTexCoord0, 2, uvs.data());
    mesh.SetUVs(1, uvs.data(), 2, mesh.GetVertexCount());
    return true;
}

// "skin BONE": every vertex follows bone BONE (of the bind poses) wholly; the
// vertices take a skinned mesh's layout, positions, normals and tangents in
// a stream of their own.
bool SkinToOneBone(Object& object, const std::string& value, std::string& error)
{
    Mesh& mesh = static_cast<Mesh&>(object);
    char* end = nullptr;
    const long bone = std::strtol(value.c_str(), &end, 10);
    if (value.empty() || *end != '\0' || bone < 0 || bone > 0xFFFF)
    {
        error = "skin takes the index of a bone, not '" + value + "'";
        return false;
    }
    const uint32_t count = mesh.GetVertexCount();
    if (count == 0 || mesh.GetSubMeshCount() != 1)
    {
        error = "skin takes a mesh with vertices and one sub-mesh";
        return false;
    }
    std::vector<Vector3f> positions(count), normals(count);
    std::vector<float> uvs(size_t(count) * 2), tangents(size_t(count) * 4);
    const bool hasNormals = mesh.HasChannel(kChannelNormal), hasUVs = mesh.HasChannel(kChannelTexCoord0),
               hasTangents = mesh.HasChannel(kChannelTangent);
    mesh.GetVertices(positions.data());
    if (hasNormals)
        mesh.GetChannelAsFloats(kChannelNormal, 3, &normals[0].x);
    if (hasUVs)
        mesh.GetChannelAsFloats(kChannelTexCoord0, 2, uvs.data());
    if (hasTangents)
        mesh.GetChannelAsFloats(kChannelTangent, 4, tangents.data());
    std::vector<int32_t> indices;
    mesh.GetIndices(0, indices);
    const int topology = mesh.GetSubMesh(0).topology;
    mesh.Clear(false);
    // A skin present before the vertices are laid out gives them the split layout.
    mesh.GetSkinForWriting().assign(1, BoneInfluence{});
    mesh.SetVertices(positions.data(), count);
    if (hasNormals)
        mesh.SetNormals(normals.data(), count);
    if (hasUVs)
        mesh.SetUVs(0, uvs.data(), 2, count);
    if (hasTangents)
        mesh.SetTangents(tangents.data(), count);
    std::vector<BoneInfluence>& skin = mesh.GetSkinForWriting();
    skin.assign(count, BoneInfluence{ { 1, 0, 0, 0 }, { int32_t(bone), 0, 0, 0 } });
    mesh.SetIndices(indices.data(), uint32_t(indices.size()), 0, topology, 0);
    mesh.RecalculateBounds();
    return true;
}

// The largest file a text asset takes.
constexpr long kMaxTextAssetBytes = 4 * 1024 * 1024;

// "bytes FILE": the file's bytes, untouched.
bool ReadTextAssetBytes(Object& object, const std::string& value, std::string& error)
{
    std::string bytes;
    if (!ReadPlayerDataFileBytes(value, kMaxTextAssetBytes, "4 MiB", bytes, error))
        return false;
    static_cast<TextAsset&>(object).SetData(bytes.data(), bytes.size());
    return true;
}
// "line TEXT": the text and a line feed after the asset's text so far.
bool AppendTextAssetLine(Object& object, const std::string& value, std::string&)
{
    TextAsset& asset = static_cast<TextAsset&>(object);
    const std::string text = std::string(asset.GetData().c_str(), asset.GetData().size()) + value + "\n";
    asset.SetData(text.data(), text.size());
    return true;
}
} // namespace

bool ReadPlayerDataFileBytes(const std::string& value, long maxBytes, const char* limitText, std::string& bytes, std::string& error)
{
    // A device or a pipe would read as nothing, or without end.
    uint64_t size = 0;
    const FileHandle file = OpenRegularFile(ResolvePlayerDataPath(value), size, error);
    if (!file)
    {
        error = "cannot read '" + value + "': " + error;
        return false;
    }
    if (size > uint64_t(maxBytes))
    {
        error = "'" + value + "' holds " + std::to_string(size) + " bytes, more than " + limitText;
        return false;
    }
    bytes.assign(size_t(size), '\0');
    if (size != 0 && std::fread(&bytes[0], 1, bytes.size(), file.get()) != bytes.size())
    {
        error = "cannot read '" + value + "'";
        return false;
    }
    return true;
}

void RegisterPlayerDataResourceExtras()
{
    RegisterPlayerDataExtra("Shader", "description", &PackShaderDescription);
    RegisterPlayerDataExtra("Texture2D", "colour", &AddPictureColour);
    RegisterPlayerDataExtra("Texture2D", "row", &AddPictureRow);
    RegisterPlayerDataExtra("Cubemap", "row", &AddCubemapRow);
    RegisterPlayerDataExtra("Sprite", "texture", &MakeSpriteOverTexture);
    RegisterPlayerDataExtra("TextAsset", "bytes", &ReadTextAssetBytes);
    RegisterPlayerDataExtra("TextAsset", "colour", &AddPictureColour);
    RegisterPlayerDataExtra("TextAsset", "row", &AddPngRow);
    RegisterPlayerDataExtra("TextAsset", "line", &AppendTextAssetLine);
    RegisterPlayerDataExtra("Mesh", "builtin-mesh", &MakeBuiltinMesh);
    RegisterPlayerDataExtra("Mesh", "lightmap-uv", &CopyLightmapUVs);
    RegisterPlayerDataExtra("Mesh", "skin", &SkinToOneBone);
}
