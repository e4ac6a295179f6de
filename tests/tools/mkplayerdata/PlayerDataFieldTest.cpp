#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include "Runtime/BaseClasses/TextAsset.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Image/ImageDecoder.h"
#include "Runtime/Image/ImageOperations.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Textures/SharedTextureData.h"
#include "Runtime/Textures/VolumeTextures.h"
#include "Runtime/Serialize/PersistentManager/PersistentManager.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/Utility/ObjectTextTransfer.h"
#include "tests/Runtime/GameCode/PlayerTestSupport.h"
#include "tests/support/DamagedBytes.h"
#include "tests/support/Files.h"
#include "tests/tools/mkplayerdata/ReadBack.h"
#include "tools/mkplayerdata/PlayerDataDescription.h"

namespace
{
// Writes a whole description into the folder; false with the writer's message.
bool WriteText(const testsupport::TempFolder& folder, const std::string& text, std::string& error)
{
    PlayerDataDescription description;
    return ParsePlayerDataDescription(text, description, error) && WritePlayerData(description, folder.root().string(), error);
}
// Writes "file a" with object 1 of the class and the lines, and "file b"
// with objects for references; false with the writer's message.
bool Write(const testsupport::TempFolder& folder, const std::string& className, const std::string& lines, std::string& error,
    const std::string& others = "object 2 Material\nobject 3 Material\n")
{
    return WriteText(folder, "file a\nobject 1 " + className + "\n" + lines + "file b\n" + others, error);
}
// "@ID" as the read-back values give a reference.
std::string Reference(int32_t instanceID)
{
    char text[24];
    std::snprintf(text, sizeof(text), "@%d", instanceID);
    return text;
}
// The stored fields of object `index` of written file `path`, decoded
// along the layout stored with them; false when the file or layout is missing.
bool DecodeStored(const std::string& path, size_t index, TextFieldValues& values)
{
    SerializedFile* file = new SerializedFile(kMemSerialization);
    bool decoded = false;
    if (file->InitializeRead(core::string(path.c_str()), ResourceDataGroup(), kSerializedFileCacheSize, 0) == SerializedFile::kReady
        && index < file->GetObjects().size())
    {
        const ObjectInfo& info = file->GetObjects()[index];
        const SerializedType& type = file->GetTypes()[info.typeIndex];
        std::ifstream in(path, std::ios::binary);
        const std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        decoded = type.tree != nullptr
            && values.Decode(std::make_shared<const TextFieldLayout>(*type.tree), reinterpret_cast<const uint8_t*>(stored.data()) + info.byteStart,
                info.byteSize);
    }
    file->Release();
    return decoded;
}
} // namespace

// Each form of value reaches the stored field: the object read back by the
// player's reader gives the field as the case expects (references as the
// local ID of their target in file b).
TEST(PlayerDataFields, EachValueFormReachesItsField)
{
    StartPlayerDataClasses();
    struct Case
    {
        const char* className;
        const char* lines;
        const char* path;
        const char* expected;
    } cases[] = {
        { "Transform", "  m_LocalRotation 0 0.5 0 0.75\n", "m_LocalRotation", "0 0.5 0 0.75" },
        { "Transform", "  m_LocalPosition 1 -2 3.5\n  m_LocalScale 2 2 2\n", "m_LocalPosition", "1 -2 3.5" },
        // A name with spaces in quotes; a rectangle; a mask in hexadecimal.
        { "Camera", "  \"near clip plane\" 0.25\n", "near clip plane", "0.25" },
        { "Camera", "  m_NormalizedViewPortRect 0 0 0.5 1\n", "m_NormalizedViewPortRect", "0 0 0.5 1" },
        { "Camera", "  m_CullingMask 0x0000FF00\n", "m_CullingMask", "65280" },
        // Nested fields, an enumeration by number, a flag, a colour.
        { "Light", "  m_Shadows.m_Strength 0.5\n", "m_Shadows.m_Strength", "0.5" },
        { "Light", "  m_Type 1\n  m_Enabled false\n", "m_Type", "1" },
        { "Light", "  m_Enabled false\n", "m_Enabled", "0" },
        { "Light", "  m_Color 1 0.5 0 1\n", "m_Color", "1 0.5 0 1" },
        // Arrays: an element grows the array, naming the array appends, a size line sizes it.
        { "MeshRenderer", "  m_Materials[1] @b:2\n", "m_Materials", "[2] @0 @b:2" },
        { "MeshRenderer", "  m_Materials @b:2\n  m_Materials @b:3\n", "m_Materials", "[2] @b:2 @b:3" },
        { "MeshRenderer", "  m_Materials @b:2\n  m_Materials.size 3\n", "m_Materials.size", "3" },
        { "MeshRenderer", "  m_Materials @b:2\n  m_Materials[0] none\n", "m_Materials", "[1] @0" },
        // An element grown for one of its fields starts as its type's fresh value: a texture entry's tiling is 1.
        { "Material", "  m_SavedProperties.m_TexEnvs[0].first _MainTex\n  m_SavedProperties.m_TexEnvs[0].second.m_Texture none\n",
            "m_SavedProperties.m_TexEnvs[0].second.m_Scale", "1 1" },
        { "Material", "  m_SavedProperties.m_TexEnvs[0].first _MainTex\n  m_SavedProperties.m_TexEnvs[0].second.m_Offset 0.5 0\n",
            "m_SavedProperties.m_TexEnvs[0].second", "@0 1 1 0.5 0" },
        // A curve's keyframe and a gradient's key as records.
        { "LineRenderer", "  m_Parameters.widthCurve.m_Curve[1] 1 0.25 0 0\n", "m_Parameters.widthCurve.m_Curve", "[2] 0 1 0 0 1 0.25 0 0" },
        { "LineRenderer", "  m_Parameters.colorGradient.key1 1 0 0 1\n", "m_Parameters.colorGradient.key1", "1 0 0 1" },
        // A matrix: e00 e01 ... e33, row by row.
        { "Mesh", "  m_BindPose[0] 1 0 0 5 0 1 0 6 0 0 1 7 0 0 0 1\n", "m_BindPose[0]", "1 0 0 5 0 1 0 6 0 0 1 7 0 0 0 1" },
        // User layers by index; an empty string.
        { "TagManager", "  layers[8] Ground\n", "layers[8]", "Ground" },
        { "GameObject", "  m_Name \"\"\n", "m_Name", "" },
        { "GameObject", "  m_Name Main Camera\n  m_Layer 5\n", "m_Name", "Main Camera" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.className) + "\n" + c.lines);
        testsupport::TempFolder folder("player-data-fields");
        std::string error;
        ASSERT_TRUE(Write(folder, c.className, c.lines, error)) << error;
        ReadBack read(folder.root().string(), "a", TypeRegistry::FindTypeByName(c.className), { "b" });
        ASSERT_NE(read.object, nullptr);
        ObjectTextReader reader(*read.object);
        std::string got;
        ASSERT_TRUE(reader.GetValues().Get(c.path, got));
        // References read back as the stand-ins of file b: name them by local ID.
        std::string named;
        for (size_t at = 0; at <= got.size();)
        {
            size_t end = got.find(' ', at);
            end = end == std::string::npos ? got.size() : end;
            std::string word = got.substr(at, end - at);
            for (int64_t localID : { 2, 3 })
                if (word == Reference(read.TargetID("b", localID)))
                    word = std::string("@b:").append(std::to_string(localID));
            if (!named.empty())
                named.push_back(' ');
            named += word;
            at = end + 1;
        }
        EXPECT_EQ(named, c.expected);
    }
}

// "builtin:NAME" is stored as a reference into the built-in resources file
// at the local ID the engine's table or the file gives it.
TEST(PlayerDataFields, BuiltinNamesReferToTheBuiltinResourcesFile)
{
    StartPlayerDataClasses();
    testsupport::TempFolder folder("player-data-builtin");
    std::string error;
    ASSERT_TRUE(Write(folder, "Material", "  m_Shader builtin:Standard\n", error)) << error;
    ReadBack read(folder.root().string(), "a", TypeRegistry::FindTypeByName("Material"), {});
    ASSERT_NE(read.object, nullptr);
    ASSERT_EQ(read.references.size(), 1u);
    EXPECT_EQ(read.references[0].first, "library/voror default resources");
    EXPECT_EQ(read.references[0].second, 20001);

    // The splash logo's name is shared by a texture and a sprite: the field's class decides.
    ASSERT_TRUE(Write(folder, "SpriteRenderer", "  m_Sprite builtin:VororSplash-cube.png\n", error)) << error;
    ReadBack sprite(folder.root().string(), "a", TypeRegistry::FindTypeByName("SpriteRenderer"), {});
    ASSERT_EQ(sprite.references.size(), 1u);
    EXPECT_EQ(sprite.references[0].second, 10404);
}

// A text asset's "bytes FILE" takes the file's bytes untouched, zero bytes included.
TEST(PlayerDataFields, TextAssetBytesComeFromTheFile)
{
    StartPlayerDataClasses();
    testsupport::TempFolder folder("player-data-bytes");
    const std::string bytes("cart\0\x01\xff\n\r\x7f", 10);
    std::ofstream(folder.path("cartridge.bin"), std::ios::binary) << bytes;
    PlayerDataSources sources = GetPlayerDataSources();
    PlayerDataSources withFolder = sources;
    withFolder.folder = folder.root().string();
    SetPlayerDataSources(withFolder);
    std::string error;
    const bool written = Write(folder, "TextAsset", "  m_Name Cartridge\n  bytes cartridge.bin\n", error);
    SetPlayerDataSources(sources);
    ASSERT_TRUE(written) << error;
    ReadBack read(folder.root().string(), "a", TypeOf<TextAsset>(), {});
    ASSERT_NE(read.object, nullptr);
    EXPECT_EQ(std::string(static_cast<TextAsset*>(read.object)->GetData().c_str(), static_cast<TextAsset*>(read.object)->GetData().size()), bytes);
}

// A text asset drawn from palette rows holds a PNG file of the picture as
// the rows give it, top row first; its lines make a list, a line feed after
// each.
TEST(PlayerDataFields, ATextAssetsRowsAreAPngOfThePictureAndItsLinesAList)
{
    StartPlayerDataClasses();
    testsupport::TempFolder folder("player-data-png");
    std::string error;
    ASSERT_TRUE(Write(folder, "TextAsset", "  m_Name Pad\n  colour r 1 0 0 1\n  colour b 0 0 1 0.5\n  colour . 0 0 0 0\n  row rr.\n  row b.r\n", error)) << error;
    ReadBack read(folder.root().string(), "a", TypeOf<TextAsset>(), {});
    ASSERT_NE(read.object, nullptr);
    const core::string& png = static_cast<TextAsset*>(read.object)->GetData();
    ImageBuffer image;
    ASSERT_TRUE(DecodeMemoryImage(reinterpret_cast<const uint8_t*>(png.c_str()), png.size(), image));
    ASSERT_EQ(image.GetWidth(), 3);
    ASSERT_EQ(image.GetHeight(), 2);
    // Decoded rows run bottom first, each texel A R G B.
    struct Texel
    {
        int x, y;
        uint8_t argb[4];
    } texels[] = {
        { 0, 1, { 255, 255, 0, 0 } }, { 1, 1, { 255, 255, 0, 0 } }, { 2, 1, { 0, 0, 0, 0 } },
        { 0, 0, { 128, 0, 0, 255 } }, { 1, 0, { 0, 0, 0, 0 } }, { 2, 0, { 255, 255, 0, 0 } },
    };
    for (const Texel& t : texels)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(image.GetRow(t.y)[t.x * 4 + c], t.argb[c]) << t.x << "," << t.y << " channel " << c;

    testsupport::TempFolder listFolder("player-data-lines");
    ASSERT_TRUE(Write(listFolder, "TextAsset", "  m_Name List\n  line first\n  line second one\n", error)) << error;
    ReadBack list(listFolder.root().string(), "a", TypeOf<TextAsset>(), {});
    ASSERT_NE(list.object, nullptr);
    EXPECT_EQ(std::string(static_cast<TextAsset*>(list.object)->GetData().c_str()), "first\nsecond one\n");
}

// A cube map's rows are its six faces one under the other (+x, -x, +y, -y,
// +z, -z); a mesh's lightmap coordinates can be copied from its texture
// coordinates. Lines that do not fit are refused with their line.
TEST(PlayerDataFields, ACubeMapsRowsAreItsFacesAndAMeshCopiesItsLightmapCoordinates)
{
    StartPlayerDataClasses();
    std::string error;
    testsupport::TempFolder cubeFolder("player-data-cube");
    ASSERT_TRUE(Write(cubeFolder, "Cubemap",
        "  m_Name Sides\n  colour r 1 0 0 1\n  colour g 0 1 0 1\n  colour b 0 0 1 1\n  colour w 1 1 1 1\n"
        "  row r\n  row g\n  row b\n  row w\n  row r\n  row g\n",
        error))
        << error;
    ReadBack cube(cubeFolder.root().string(), "a", TypeOf<Cubemap>(), {});
    ASSERT_NE(cube.object, nullptr);
    const SharedTextureData* faces = static_cast<Cubemap*>(cube.object)->GetImageData();
    ASSERT_NE(faces, nullptr);
    ASSERT_EQ(faces->GetImageCount(), 6);
    const uint8_t want[6][3] = { { 255, 0, 0 }, { 0, 255, 0 }, { 0, 0, 255 }, { 255, 255, 255 }, { 255, 0, 0 }, { 0, 255, 0 } };
    for (int f = 0; f < 6; ++f)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(faces->GetData()[size_t(f) * size_t(faces->GetImageSize()) + size_t(c)], want[f][c]) << "face " << f;

    testsupport::TempFolder meshFolder("player-data-lightmap-uv");
    ASSERT_TRUE(Write(meshFolder, "Mesh", "  m_Name Floor\n  builtin-mesh plane\n  lightmap-uv copy\n", error)) << error;
    ReadBack mesh(meshFolder.root().string(), "a", TypeOf<Mesh>(), {});
    ASSERT_NE(mesh.object, nullptr);
    const Mesh& m = *static_cast<Mesh*>(mesh.object);
    ASSERT_TRUE(m.HasChannel(kChannelTexCoord1));
    std::vector<float> uv0(size_t(m.GetVertexCount()) * 2), uv1(uv0.size());
    m.GetChannelAsFloats(kChannelTexCoord0, 2, uv0.data());
    m.GetChannelAsFloats(kChannelTexCoord1, 2, uv1.data());
    EXPECT_EQ(uv0, uv1);

    const struct
    {
        const char* className;
        const char* lines;
        const char* message;
    } refused[] = {
        { "Cubemap", "  colour r 1 0 0 1\n  row r\n  row r\n  row r\n  row r\n  row r\n  row r\n  row r\n", "six square faces, 6 rows of 1" },
        { "Mesh", "  builtin-mesh plane\n  lightmap-uv generate\n", "'generate' is not 'copy'" },
        { "Mesh", "  lightmap-uv copy\n", "no texture coordinates to copy" },
    };
    for (const auto& r : refused)
    {
        SCOPED_TRACE(r.lines);
        testsupport::TempFolder folder("player-data-refused-extra");
        EXPECT_FALSE(Write(folder, r.className, r.lines, error));
        EXPECT_NE(error.find(r.message), std::string::npos) << error;
        EXPECT_EQ(error.rfind("line ", 0), 0u) << error;
    }
}

// A UI script component's fields are set as any other: the script module the
// data names is opened and its class's stored fields take the lines.
TEST(PlayerDataFields, UIScriptComponentsTakeTheirFields)
{
    StartPlayerDataClasses();
    testsupport::TempFolder folder("player-data-ui");
    const std::string text = "file a\n"
                             "object 1 ScriptBehaviour\n"
                             "  m_Script @b:7\n"
                             "  m_Tint 1 0 0 1\n"
                             "  m_ReceivesRaycasts false\n"
                             "  m_FillFraction 0.25\n"
                             "file b\n"
                             "object 6 ScriptRuntimeManager\n"
                             "  m_AssemblyNames VororEngine.dll\n"
                             "  m_AssemblyNames VororEngine.UI.dll\n"
                             "  m_Scripts @7\n"
                             "object 7 ScriptAsset\n"
                             "  m_Name Image\n"
                             "  m_ClassName Image\n"
                             "  m_Namespace VororEngine.UI\n"
                             "  m_AssemblyName VororEngine.UI.dll\n";
    std::string error;
    ASSERT_TRUE(WriteText(folder, text, error)) << error;

    // The stored object decoded along its stored layout.
    TextFieldValues values;
    ASSERT_TRUE(DecodeStored(folder.path("a"), 0, values));
    std::string got;
    ASSERT_TRUE(values.Get("m_Tint", got));
    EXPECT_EQ(got, "1 0 0 1");
    ASSERT_TRUE(values.Get("m_ReceivesRaycasts", got));
    EXPECT_EQ(got, "0");
    ASSERT_TRUE(values.Get("m_FillFraction", got));
    EXPECT_EQ(got, "0.25");

    // A field the script class does not have names the class and the script.
    const std::string wrong = text.substr(0, text.find("  m_Tint")) + "  m_Colour 1 0 0 1\n" + text.substr(text.find("file b"));
    PlayerDataDescription refused;
    ASSERT_TRUE(ParsePlayerDataDescription(wrong, refused, error)) << error;
    EXPECT_FALSE(WritePlayerData(refused, folder.root().string(), error));
    EXPECT_EQ(error, "line 4: ScriptBehaviour (Image) has no field 'm_Colour'");
}

// A script component may be named before its own lines: its script is bound
// before any field is set, so the reference finds a Graphic (it once met a
// bare ScriptBehaviour). A text's font settings are stored with it.
TEST(PlayerDataFields, AScriptComponentIsReferencedBeforeItIsDescribed)
{
    StartPlayerDataClasses();
    testsupport::TempFolder folder("player-data-ui-order");
    const std::string text = "file a\n"
                             "object 1 ScriptBehaviour\n"
                             "  m_Script @b:8\n"
                             "  m_HighlightGraphic @2\n"
                             "object 2 ScriptBehaviour\n"
                             "  m_Script @b:9\n"
                             "  m_FontSettings.m_Font builtin:Arial.ttf\n"
                             "  m_FontSettings.m_FontSize 20\n"
                             "  m_TextValue Voror\n"
                             "file b\n"
                             "object 6 ScriptRuntimeManager\n"
                             "  m_AssemblyNames VororEngine.dll\n"
                             "  m_AssemblyNames VororEngine.UI.dll\n"
                             "object 8 ScriptAsset\n"
                             "  m_ClassName Button\n"
                             "  m_Namespace VororEngine.UI\n"
                             "  m_AssemblyName VororEngine.UI.dll\n"
                             "object 9 ScriptAsset\n"
                             "  m_ClassName Text\n"
                             "  m_Namespace VororEngine.UI\n"
                             "  m_AssemblyName VororEngine.UI.dll\n";
    std::string error;
    ASSERT_TRUE(WriteText(folder, text, error)) << error;

    TextFieldValues values;
    ASSERT_TRUE(DecodeStored(folder.path("a"), 1, values));
    std::string got;
    ASSERT_TRUE(values.Get("m_FontSettings.m_FontSize", got));
    EXPECT_EQ(got, "20");
    ASSERT_TRUE(values.Get("m_TextValue", got));
    EXPECT_EQ(got, "Voror");
}

// A selectable's records (colours, navigation, trigger names) are stored
// with it (once they were left out of its stored form).
TEST(PlayerDataFields, AButtonsColoursAndNavigationAreStored)
{
    StartPlayerDataClasses();
    testsupport::TempFolder folder("player-data-button");
    const std::string text = "file a\n"
                             "object 1 ScriptBehaviour\n"
                             "  m_Script @b:8\n"
                             "  m_Colors.m_NormalColor 1 0 0 1\n"
                             "  m_Colors.m_FadeDuration 0.5\n"
                             "  m_Navigation.m_Mode 0\n"
                             "  m_AnimationTriggers.m_PressedTrigger Push\n"
                             "file b\n"
                             "object 6 ScriptRuntimeManager\n"
                             "  m_AssemblyNames VororEngine.dll\n"
                             "  m_AssemblyNames VororEngine.UI.dll\n"
                             "object 8 ScriptAsset\n"
                             "  m_ClassName Button\n"
                             "  m_Namespace VororEngine.UI\n"
                             "  m_AssemblyName VororEngine.UI.dll\n";
    std::string error;
    ASSERT_TRUE(WriteText(folder, text, error)) << error;
    TextFieldValues values;
    ASSERT_TRUE(DecodeStored(folder.path("a"), 0, values));
    const struct
    {
        const char* path;
        const char* expected;
    } cases[] = {{"m_Colors.m_NormalColor", "1 0 0 1"}, {"m_Colors.m_FadeDuration", "0.5"}, {"m_Navigation.m_Mode", "0"},
        {"m_AnimationTriggers.m_PressedTrigger", "Push"}};
    for (const auto& c : cases)
    {
        std::string got;
        ASSERT_TRUE(values.Get(c.path, got)) << c.path;
        EXPECT_EQ(got, c.expected) << c.path;
    }
}

// A link with two ends is described at either: a component's game object
// joins the game object's components, a child's parent takes the child.
TEST(PlayerDataFields, LinksAreDescribedAtEitherEnd)
{
    StartPlayerDataClasses();
    testsupport::TempFolder folder("player-data-links");
    const std::string text = "file a\n"
                             "object 1 GameObject\n"
                             "  m_Component @2\n"
                             "object 2 Transform\n"
                             "object 3 MeshFilter\n"
                             "  m_GameObject @1\n"
                             "object 4 Transform\n"
                             "  m_Father @2\n";
    std::string error;
    ASSERT_TRUE(WriteText(folder, text, error)) << error;
    ReadBack go(folder.root().string(), "a", TypeRegistry::FindTypeByName("GameObject"), {});
    ASSERT_NE(go.object, nullptr);
    ObjectTextReader reader(*go.object);
    std::string components;
    ASSERT_TRUE(reader.GetValues().Get("m_Component", components));
    EXPECT_EQ(components, "[2] " + Reference(go.TargetID("a", 2)) + " " + Reference(go.TargetID("a", 3)));

    // Refused: a component named by two game objects.
    PlayerDataDescription twice;
    ASSERT_TRUE(ParsePlayerDataDescription(text + "object 5 GameObject\n  m_Component @3\n", twice, error)) << error;
    EXPECT_FALSE(WritePlayerData(twice, folder.root().string(), error));
    EXPECT_EQ(error, "line 9: a component of this game object belongs to the game object of line 2");

    PlayerDataDescription tree;
    ASSERT_TRUE(ParsePlayerDataDescription("file t\nobject 1 Transform\nobject 2 Transform\n  m_Father @1\n", tree, error)) << error;
    ASSERT_TRUE(WritePlayerData(tree, folder.root().string(), error)) << error;
    ReadBack parent(folder.root().string(), "t", TypeOf<Transform>(), {});
    ASSERT_NE(parent.object, nullptr);
    ObjectTextReader transform(*parent.object);
    std::string children;
    ASSERT_TRUE(transform.GetValues().Get("m_Children", children));
    EXPECT_EQ(children, "[1] " + Reference(parent.TargetID("t", 2)));
}

// A described hierarchy loads as the player loads a scene: the child's world
// position follows its parent's place, turn and scale.
TEST(PlayerDataFields, ADescribedHierarchyLoadsInPlace)
{
    StartPlayerDataClasses();
    GameManagerTable::InitializeClasses();
    testsupport::TempFolder folder("player-data-hierarchy");
    const std::string text = "file level0\n"
                             "object 1 GameObject\n  m_Name Parent\n  m_Component @2\n"
                             "object 2 Transform\n  m_LocalPosition 10 0 0\n  m_LocalRotation 0 0.70710677 0 0.70710677\n  m_LocalScale 2 2 2\n"
                             "object 3 GameObject\n  m_Name Child\n  m_Component @4\n"
                             "object 4 Transform\n  m_LocalPosition 1 0 0\n  m_Father @2\n";
    std::string error;
    ASSERT_TRUE(WriteText(folder, text, error)) << error;
    CreatePersistentManager();
    const int64_t localIDs[] = { 1, 2, 3, 4 };
    int32_t ids[4] = {};
    LoadProgress progress;
    ASSERT_EQ(GetPersistentManager().LoadFileCompletelyThreaded(core::string(folder.path("level0").c_str()), localIDs, ids, 4, true, progress), 0);
    GetPersistentManager().IntegrateAllLoadedObjects();
    Transform* child = dynamic_object_cast<Transform>(Object::IDToPointer(ids[3]));
    ASSERT_NE(child, nullptr);
    ASSERT_NE(child->GetParent(), nullptr);
    EXPECT_EQ(child->GetParent()->GetInstanceID(), ids[1]);
    // A quarter turn about y takes local x to world -z, scaled by 2.
    const Vector3f world = child->GetPosition();
    EXPECT_NEAR(world.x, 10.f, 1e-4f);
    EXPECT_NEAR(world.y, 0.f, 1e-4f);
    EXPECT_NEAR(world.z, -2.f, 1e-4f);
    EXPECT_STREQ(child->GetGameObject().GetName(), "Child");
    DestroyLoadedObjects();
    DestroyPersistentManager();
}

// Damaged field lines are written or refused with their line, never a crash
// or a runaway: paths, indices, sizes, numbers and references alike.
TEST(PlayerDataFields, DamagedFieldLinesAreWrittenOrRefused)
{
    StartPlayerDataClasses();
    const std::string original = "file a\n"
                                 "object 1 GameObject\n  m_Name Cube\n  m_Component @2\n  m_Component @3\n  m_Layer 4\n"
                                 "object 2 Transform\n  m_LocalPosition 1 2 3\n  m_LocalRotation 0 0 0 1\n  m_Father @4\n"
                                 "object 3 MeshRenderer\n  m_Materials[1] @b:2\n  m_Materials.size 2\n  m_CastShadows 1\n"
                                 "object 4 Transform\n  \"m_LocalScale\" 2 2 2\n"
                                 "object 5 Light\n  m_Shadows.m_Strength 0.5\n  m_Color 1 0.5 0 1\n  m_CullingMask 0xFF\n"
                                 "object 6 LineRenderer\n  m_Parameters.widthCurve.m_Curve[1] 1 0.25 0 0\n  m_Parameters.colorGradient.key1 1 0 0 1\n"
                                 "file b\nobject 2 Material\n  m_Name Grey\n";
    testsupport::TempFolder folder("player-data-damaged-fields");
    testsupport::ForEachDamagedText(original, "m_.[]@:b0123456789 -x\"enoz\n", "VR_PLAYERDATA_FUZZ_RUNS", 300, 2411, [&](const std::string& damaged) {
        PlayerDataDescription description;
        std::string error;
        if (ParsePlayerDataDescription(damaged, description, error) && WritePlayerData(description, folder.root().string(), error))
            return;
        EXPECT_EQ(error.rfind("line ", 0), 0u) << error << "\n" << damaged;
    });
}

// Damaged transform trees (parents, children and rect sizes mixed up, cycles
// among them) are written or refused with their line, and a refusal half way
// through the links (a parent that does not list its child yet) lets go of
// every object without touching one already gone.
TEST(PlayerDataFields, DamagedTransformTreesAreWrittenOrRefused)
{
    StartPlayerDataClasses();
    const std::string original = "file a\n"
                                 "object 1 GameObject\n  m_Name Root\n  m_Component @2\n"
                                 "object 2 RectTransform\n  m_SizeDelta 300 200\n  m_Children @4\n"
                                 "object 3 GameObject\n  m_Name Child\n  m_Component @4\n"
                                 "object 4 RectTransform\n  m_Father @2\n  m_AnchorMax 1 1\n  m_SizeDelta -10 -10\n"
                                 "object 5 GameObject\n  m_Name Leaf\n  m_Component @6\n"
                                 "object 6 Transform\n  m_Father @4\n  m_LocalPosition 1 2 3\n  m_LocalScale 2 2 2\n";
    testsupport::TempFolder folder("player-data-damaged-trees");
    testsupport::ForEachDamagedText(original, "@0123456789 -e.m_FCS\n", "VR_PLAYERDATA_FUZZ_RUNS", 300, 169, [&](const std::string& damaged) {
        PlayerDataDescription description;
        std::string error;
        if (ParsePlayerDataDescription(damaged, description, error) && WritePlayerData(description, folder.root().string(), error))
            return;
        EXPECT_EQ(error.rfind("line ", 0), 0u) << error << "\n" << damaged;
    });
}
