// Canvases drawn through the OpenGL ES device on the software rasteriser.

#include <gtest/gtest.h>

#include <GLES3/gl32.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "tests/Runtime/Graphics/MadeBuiltinTextures.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Shaders/ShaderFX.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/UI/UIShaderProperties.h"
#include "tests/Runtime/UI/PackedUIMaterial.h"
#include "tests/support/OffscreenGLES.h"

using namespace UI;

namespace
{
constexpr int kWidth = 320, kHeight = 240;

class CanvasGLESTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(offscreen.Open(kWidth, error)) << error;
        device.reset(new GfxDeviceGLES());
        ASSERT_TRUE(device->Init(kGLLevelES31AEP));
        SetGfxDevice(device.get());
        CreateJobSystem();
        StartObjectModel();
        // The shaders' variants are told apart by their keywords.
        ShaderKeywordRegistry::Initialize();
        CanvasManager::Create();
        SetCanvasFallbackScreenSize(kWidth, kHeight);
    }
    void TearDown() override
    {
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            DestroyObjectChecked(*it);
        BuiltinTextures::Forget();
        ShaderFX::ReleaseShaderPassState();
        ShaderKeywordRegistry::Cleanup();
        DestroyJobSystem();
        SetGfxDevice(nullptr);
        device.reset();
        offscreen.Close();
    }
    // A material of a packed UI shader (the default unless another's local ID
    // is given), with the error shader in place; null when either fails.
    Material* UIMaterial(int64_t uiShader = 20004) { return MakePackedUIMaterial(made, uiShader); }
    std::vector<uint8_t> ReadTarget()
    {
        std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, offscreen.framebuffer);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

    // A 320x240 picture in a raw image element on an overlay canvas of the
    // same size, drawn over black with the given UI shader; it must come out
    // texel for pixel. The image's renderer, null when the set-up failed.
    CanvasRenderer* DrawPicture(std::vector<uint8_t>& texels, int64_t uiShader = 20004)
    {
        Material* material = UIMaterial(uiShader);
        EXPECT_NE(material, nullptr);
        if (!material)
            return nullptr;
        texels.assign(size_t(kWidth) * kHeight * 4, 0);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
            {
                uint8_t* t = &texels[(size_t(y) * kWidth + size_t(x)) * 4];
                t[0] = uint8_t(x * 7 + y);
                t[1] = uint8_t(y * 5 + (x >> 3));
                t[2] = uint8_t((x ^ y) * 3);
                t[3] = 255;
            }
        Texture2D* picture = Texture2D::CreateFromScript(kWidth, kHeight, 4 /* RGBA32 */, false, true, nullptr);
        EXPECT_NE(picture, nullptr);
        if (!picture)
            return nullptr;
        made.push_back(picture);
        EXPECT_TRUE(picture->LoadRawTextureData(texels.data(), texels.size()));
        picture->Apply(false, false);

        GameObject& root = MakeUIObject(nullptr);
        root.SetSelfActiveInternal(false);
        Canvas& canvas = AddCanvas(root, kRenderModeOverlay);
        Mesh& quad = MakeQuadMesh(-kWidth / 2.0f, -kHeight / 2.0f, float(kWidth), float(kHeight));
        made.push_back(&quad);
        CanvasRenderer& image = AddRendererObject(root.GetTransform(), quad, material, picture);
        root.Activate();
        made.insert(made.begin(), &root);

        GetCanvasManager().UpdateCanvasRectTransforms();
        GetCanvasManager().UpdateCanvases();
        const float black[4] = { 0, 0, 0, 1 };
        device->Clear(1, black, 1.0f, 0);
        GetCanvasManager().DrawOverlayCanvases(0);
        EXPECT_EQ(canvas.GetBatchData().drawCallCount, 1);

        const std::vector<uint8_t> pixels = ReadTarget();
        int wrong = 0;
        for (size_t i = 0; i < pixels.size(); ++i)
            wrong += pixels[i] != texels[i];
        EXPECT_EQ(wrong, 0) << "first pixel " << int(pixels[0]) << "," << int(pixels[1]) << "," << int(pixels[2]) << "," << int(pixels[3]);
        return &image;
    }

    // The engine's white texture, as the UI's graphics without a picture of
    // their own draw it; the built-in textures made go on `made`.
    Texture2D* BuiltinWhite()
    {
        MakeBuiltinTextures(made);
        return BuiltinTextures::GetWhiteTexture();
    }

    OffscreenGLES offscreen;
    std::unique_ptr<GfxDeviceGLES> device;
    std::vector<Object*> made;
};
} // namespace

// The emulated game's road to the screen: a 320x240 picture in a raw image
// element on an overlay canvas of the same size comes out texel for pixel.
TEST_F(CanvasGLESTest, AnOverlayCanvasShowsARawImagePixelExact)
{
    std::vector<uint8_t> texels;
    CanvasRenderer* drawn = DrawPicture(texels);
    ASSERT_NE(drawn, nullptr);
    CanvasRenderer& image = *drawn;
    const float black[4] = { 0, 0, 0, 1 };

    // Clipped to the left half (root-canvas space): the right half keeps the background.
    image.EnableRectClipping(Vector4f(-kWidth / 2.0f, -kHeight / 2.0f, kWidth / 2.0f, float(kHeight)));
    GetCanvasManager().UpdateCanvases();
    device->Clear(1, black, 1.0f, 0);
    GetCanvasManager().DrawOverlayCanvases(0);
    const std::vector<uint8_t> clipped = ReadTarget();
    int wrongLeft = 0, wrongRight = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            const size_t at = (size_t(y) * kWidth + size_t(x)) * 4;
            if (x < kWidth / 2 - 1)
                wrongLeft += std::memcmp(&clipped[at], &texels[at], 4) != 0;
            else if (x > kWidth / 2)
                wrongRight += clipped[at] != 0 || clipped[at + 1] != 0 || clipped[at + 2] != 0;
        }
    EXPECT_EQ(wrongLeft, 0);
    EXPECT_EQ(wrongRight, 0);
}

// The opaque picture's shader (the game view's) shows a picture exactly as
// the default one does, and writes it over what is below without blending:
// a texel half transparent still comes out in its own colour.
TEST_F(CanvasGLESTest, TheOpaquePictureShaderWritesThePictureOverWhatIsBelow)
{
    constexpr int64_t kOpaquePicture = 20006;
    std::vector<uint8_t> texels;
    CanvasRenderer* drawn = DrawPicture(texels, kOpaquePicture);
    ASSERT_NE(drawn, nullptr);
    Texture2D* picture = nullptr;
    for (Object* o : made)
        if (!picture)
            picture = dynamic_object_cast<Texture2D>(o);
    ASSERT_NE(picture, nullptr);
    for (size_t i = 3; i < texels.size(); i += 4)
        texels[i] = 128;
    ASSERT_TRUE(picture->LoadRawTextureData(texels.data(), texels.size()));
    picture->Apply(false, false);
    const float black[4] = { 0, 0, 0, 1 };
    device->Clear(1, black, 1.0f, 0);
    GetCanvasManager().DrawOverlayCanvases(0);
    const std::vector<uint8_t> pixels = ReadTarget();
    int wrong = 0;
    for (size_t i = 0; i < pixels.size(); i += 4)
        wrong += std::memcmp(&pixels[i], &texels[i], 3) != 0;
    EXPECT_EQ(wrong, 0) << "first pixel " << int(pixels[0]) << "," << int(pixels[1]) << "," << int(pixels[2]);
}

// A draw that does not clip takes a variant of the UI shader without the
// clip rectangle: another program, and over a picture, with colours half
// transparent or not, the very pixels a clip rectangle around everything gives.
TEST_F(CanvasGLESTest, AnUnclippedDrawBlendsAsOneClippedToAllOfItDoes)
{
    std::vector<uint8_t> texels;
    ASSERT_NE(DrawPicture(texels), nullptr);
    Texture2D* texture = nullptr;
    for (Object* o : made)
        if (!texture)
            texture = dynamic_object_cast<Texture2D>(o);
    ASSERT_NE(texture, nullptr);

    // A quad over the picture's canvas, its corners in colours of every
    // channel's range, so that each pixel blends another colour.
    Canvas* canvas = nullptr;
    for (Object* o : made)
        if (GameObject* go = dynamic_object_cast<GameObject>(o); go && !canvas)
            canvas = go->QueryComponent<Canvas>();
    ASSERT_NE(canvas, nullptr);
    Mesh& quad = MakeQuadMesh(-kWidth / 2.0f, -kHeight / 2.0f, float(kWidth), float(kHeight));
    made.push_back(&quad);
    const uint8_t corners[16] = { 255, 0, 64, 10, 0, 255, 200, 128, 90, 30, 255, 255, 255, 255, 255, 200 };
    quad.SetColors32(corners, 4);
    CanvasRenderer& over = AddRendererObject(canvas->GetGameObject().GetTransform(), quad, UIMaterial(), texture);
    over.GetGameObject().Activate();

    const float black[4] = { 0, 0, 0, 1 };
    auto draw = [&](GLint& program) {
        GetCanvasManager().UpdateCanvases();
        device->Clear(1, black, 1.0f, 0);
        GetCanvasManager().DrawOverlayCanvases(0);
        device->FinishCommands();
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        return ReadTarget();
    };
    GLint unclippedProgram = 0, clippedProgram = 0;
    const std::vector<uint8_t> unclipped = draw(unclippedProgram);
    over.EnableRectClipping(Vector4f(-kWidth, -kHeight, 2.0f * kWidth, 2.0f * kHeight));
    const std::vector<uint8_t> clipped = draw(clippedProgram);
    EXPECT_NE(unclippedProgram, clippedProgram);
    EXPECT_NE(unclipped, texels);
    int wrong = 0;
    for (size_t i = 0; i < unclipped.size(); ++i)
        wrong += unclipped[i] != clipped[i];
    EXPECT_EQ(wrong, 0);
}

// A draw of the engine's white texture takes the variant without the sample.
// Over a picture, in opaque and half-transparent colours, with the glyphs' add
// colour or none, clipped or not: the exact blend of colour plus add, and the
// pixels of a white texture's sample (another program) within its rounding.
TEST_F(CanvasGLESTest, DrawsOfTheWhiteTextureBlendTheExactColour)
{
    std::vector<uint8_t> texels;
    ASSERT_NE(DrawPicture(texels), nullptr);
    Canvas* canvas = nullptr;
    for (Object* o : made)
        if (GameObject* go = dynamic_object_cast<GameObject>(o); go && !canvas)
            canvas = go->QueryComponent<Canvas>();
    ASSERT_NE(canvas, nullptr);
    Texture2D* builtinWhite = BuiltinWhite();
    ASSERT_NE(builtinWhite, nullptr);
    // A white texture of the test's own takes the sampled variant.
    Texture2D* sampledWhite = Texture2D::CreateFromScript(4, 4, 4 /* RGBA32 */, false, true, nullptr);
    ASSERT_NE(sampledWhite, nullptr);
    made.push_back(sampledWhite);
    const std::vector<uint8_t> white(4 * 4 * 4, 255);
    ASSERT_TRUE(sampledWhite->LoadRawTextureData(white.data(), white.size()));
    sampledWhite->Apply(false, false);

    Mesh& quad = MakeQuadMesh(-kWidth / 2.0f, -kHeight / 2.0f, float(kWidth), float(kHeight));
    made.push_back(&quad);
    CanvasRenderer& over = AddRendererObject(canvas->GetGameObject().GetTransform(), quad, UIMaterial(), builtinWhite);
    over.GetGameObject().Activate();

    const float black[4] = { 0, 0, 0, 1 };
    const UIShaderProperties& names = GetUIShaderProperties();
    auto draw = [&](Texture2D* texture, bool add, GLint& program) {
        over.SetTexture(texture);
        GetCanvasManager().UpdateCanvases();
        canvas->WaitForBatches();
        // The canvas gives the add only to alpha-only textures; set on the
        // draw call's sheet here, so that the variant's sum is seen with it.
        if (add)
            for (int d = 0; d < canvas->GetBatchData().drawCallCount; ++d)
                if (const BatchDrawCall& call = canvas->GetBatchData().drawCalls[size_t(d)]; call.texture == int32_t(texture->GetTextureID()))
                {
                    const float glyphAdd[4] = { 1, 1, 1, 0 };
                    call.properties->SetVector(names.textureSampleAdd, glyphAdd);
                }
        device->Clear(1, black, 1.0f, 0);
        GetCanvasManager().DrawOverlayCanvases(0);
        device->FinishCommands();
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        return ReadTarget();
    };

    struct Case
    {
        uint8_t colour[4];
        bool add;
        bool clipped;
    };
    const Case cases[] = {
        { { 255, 255, 255, 255 }, false, false },
        { { 200, 90, 31, 255 }, false, true },
        { { 200, 90, 31, 128 }, false, false },
        { { 17, 240, 101, 77 }, false, true },
        { { 0, 0, 0, 200 }, false, false },
        { { 100, 60, 140, 255 }, true, false },
        { { 100, 60, 140, 128 }, true, true },
        { { 150, 20, 255, 51 }, true, false },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "colour " << int(c.colour[0]) << "," << int(c.colour[1]) << "," << int(c.colour[2]) << ","
                                        << int(c.colour[3]) << (c.add ? " with the add" : "") << (c.clipped ? " clipped" : ""));
        over.SetColor(Vector4f(c.colour[0] / 255.0f, c.colour[1] / 255.0f, c.colour[2] / 255.0f, c.colour[3] / 255.0f));
        if (c.clipped)
            over.EnableRectClipping(Vector4f(-kWidth, -kHeight, 2.0f * kWidth, 2.0f * kHeight));
        else
            over.DisableRectClipping();
        GLint untexturedProgram = 0, sampledProgram = 0;
        const std::vector<uint8_t> untextured = draw(builtinWhite, c.add, untexturedProgram);
        const std::vector<uint8_t> sampled = draw(sampledWhite, c.add, sampledProgram);
        EXPECT_NE(untexturedProgram, sampledProgram);

        const float alpha = c.colour[3] / 255.0f;
        int fromExact = 0, fromSampled = 0;
        for (size_t i = 0; i < untextured.size(); ++i)
        {
            const int channel = int(i % 4);
            const float below = texels[i] / 255.0f;
            const float source = channel == 3 ? alpha : std::min(1.0f, c.colour[channel] / 255.0f * (c.add ? 2.0f : 1.0f));
            const float blended = source * alpha + below * (1 - alpha);
            fromExact = std::max(fromExact, std::abs(int(untextured[i]) - int(blended * 255.0f + 0.5f)));
            fromSampled = std::max(fromSampled, std::abs(int(untextured[i]) - int(sampled[i])));
        }
        EXPECT_LE(fromExact, 1);
        EXPECT_LE(fromSampled, 2);
    }
}

// Without job workers (the headless player has none) the batch's vertices
// are written on the spot and still reach the device's buffers.
TEST_F(CanvasGLESTest, WithoutJobWorkersTheCanvasStillReachesTheScreen)
{
    DestroyJobSystem();
    std::vector<uint8_t> texels;
    EXPECT_NE(DrawPicture(texels), nullptr);
    CreateJobSystem();
}

// A camera canvas reaches the screen through its camera's own render: the
// canvas is handed over as a batch renderer and drawn by the render loop.
// The render sets up the camera's targets as a script's render does; without
// that the fresh device's viewport is empty and nothing is drawn.
TEST_F(CanvasGLESTest, ACameraCanvasIsDrawnByItsCamera)
{
    Material* material = UIMaterial();
    ASSERT_NE(material, nullptr);

    // Four quadrants of plain colour, bottom row first.
    const uint8_t quadrant[4][3] = { { 255, 0, 0 }, { 0, 255, 0 }, { 0, 0, 255 }, { 255, 255, 0 } };
    std::vector<uint8_t> texels(size_t(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            const uint8_t* q = quadrant[(y >= kHeight / 2) * 2 + (x >= kWidth / 2)];
            uint8_t* t = &texels[(size_t(y) * kWidth + size_t(x)) * 4];
            t[0] = q[0], t[1] = q[1], t[2] = q[2], t[3] = 255;
        }
    Texture2D* picture = Texture2D::CreateFromScript(kWidth, kHeight, 4 /* RGBA32 */, false, true, nullptr);
    ASSERT_NE(picture, nullptr);
    made.push_back(picture);
    ASSERT_TRUE(picture->LoadRawTextureData(texels.data(), texels.size()));
    picture->Apply(false, false);

    SetCameraScreenSize(kWidth, kHeight);
    GameObject& cameraObject = MakeUIObject(nullptr);
    Camera& camera = *static_cast<Camera*>(AddComponent(cameraObject, TypeOf<Camera>()));
    camera.SetOrthographic(true);
    camera.SetOrthographicSize(kHeight / 2.0f);
    camera.SetClearFlags(kCameraClearSolidColor);
    camera.SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    cameraObject.Activate();

    GameObject& root = MakeUIObject(nullptr);
    root.SetSelfActiveInternal(false);
    Canvas& canvas = AddCanvas(root, kRenderModeCamera);
    canvas.SetCamera(&camera);
    canvas.SetPlaneDistance(10);
    Mesh& quad = MakeQuadMesh(-kWidth / 2.0f, -kHeight / 2.0f, float(kWidth), float(kHeight));
    made.push_back(&quad);
    AddRendererObject(root.GetTransform(), quad, material, picture);
    root.Activate();
    made.insert(made.begin(), &root);
    made.insert(made.begin(), &cameraObject);

    GetCanvasManager().UpdateCanvasRectTransforms();
    camera.RenderManual(kRenderFlagSetupTargets);
    EXPECT_EQ(canvas.GetBatchData().drawCallCount, 1);
    // The camera's list is cleared after it rendered.
    EXPECT_EQ(canvas.GetBatchRendererCount(), 0u);

    const std::vector<uint8_t> pixels = ReadTarget();
    for (int y : { kHeight / 4, kHeight * 3 / 4 })
        for (int x : { kWidth / 4, kWidth * 3 / 4 })
        {
            const uint8_t* p = &pixels[(size_t(y) * kWidth + size_t(x)) * 4];
            const uint8_t* q = quadrant[(y >= kHeight / 2) * 2 + (x >= kWidth / 2)];
            EXPECT_NEAR(p[0], q[0], 2) << x << "," << y;
            EXPECT_NEAR(p[1], q[1], 2) << x << "," << y;
            EXPECT_NEAR(p[2], q[2], 2) << x << "," << y;
        }
}
