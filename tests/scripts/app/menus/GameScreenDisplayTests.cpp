// The game screen's display modes and picture filter, and the haptics
#include <string>
// setting, on the app kit; the texture's filter, the material's shader and
// the image's local position are recorded by calls faked here.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "Libraries/Plugins/NativeServices.h"
#include "scripts/app/menus/GameScreenDisplay.h"
#include "scripts/engine/EngineMath.h"
#include "scripts/ui/graphics/UIVertexHelper.h"
#include "scripts/ui/layout/UILayout.h"
#include "scripts/ui/widgets/UIWidgets.h"
#include "tests/scripts/app/support/AppKit.h"

namespace
{
namespace screendisplay_tests
{
using Kavrim::GameScreenDisplay;

// Checks the display component by letting it run against faked engine calls and reading back what
// it asked for. SetUp registers the fakes, which write into the globals below, keyed by the object
// they were called on; Make then builds a canvas with a screen, image, texture, material and four
// shaders at a given window size. A test calls the component's methods by name and compares the
// screen's size, the image's region and the recorded values. The haptics and gradient tests share
// the fixture but need no Make.
std::map<ScriptRuntime::Object*, int32_t> g_FilterModes;
std::map<ScriptRuntime::Object*, ScriptRuntime::Object*> g_Shaders;
std::map<ScriptRuntime::Object*, VororEngine::Vector3> g_Positions;
std::vector<int32_t> g_Sounds;
std::vector<VororEngine::Rect> g_Uncleared; // what the camera was told to leave, call by call
ScriptRuntime::Object* g_OpaqueShader = nullptr;
ScriptRuntime::Object* g_OpaqueCrispShader = nullptr;
// Counts the lookups that miss as well as those that hit, so a test can tell a kept shader from
// one looked up again.
int g_ShaderLookups = 0;

void SetFilterMode(ScriptRuntime::Object* self, int32_t mode) { g_FilterModes[self] = mode; }
void SetShader(ScriptRuntime::Object* self, ScriptRuntime::Object* shader) { g_Shaders[self] = shader; }
// A material that was never given a shader reads as null, because the map's index operator adds an
// empty entry for it.
ScriptRuntime::Object* GetShader(ScriptRuntime::Object* self) { return g_Shaders[self]; }
ScriptRuntime::Object* FindShader(ScriptRuntime::String* name)
{
    ++g_ShaderLookups;
    const std::string n = ScriptRuntime::StringToUtf8(name);
    return n == "UI/Opaque" ? g_OpaqueShader : n == "UI/OpaqueCrisp" ? g_OpaqueCrispShader : nullptr;
}
// The rectangle is copied, so the record stays valid after the caller's own is gone.
void SetUncleared(ScriptRuntime::Object*, VororEngine::Rect* rect) { g_Uncleared.push_back(*rect); }
// SetUp does not reset this; the camera test sets it at each step and its last step leaves it at
// 0.
int32_t g_CanvasMode = 0;
int32_t CanvasMode(ScriptRuntime::Object*) { return g_CanvasMode; }
// Each canvas counts as its own root, so the render mode is asked of the same canvas the display
// found.
ScriptRuntime::Object* RootCanvas(ScriptRuntime::Object* self) { return self; }
void SetLocalPosition(ScriptRuntime::Object* self, VororEngine::Vector3* at) { g_Positions[self] = *at; }

EngineDouble::NativeRecord g_Native; // what the fake texture and material stand on

class ScreenDisplayTest : public AppKitTest
{
protected:
    void SetUp() override
    {
        AppKitTest::SetUp();
        // Before the first call of each: a call resolves once per process.
        EngineDouble::Add<&SetFilterMode>("VororEngine.Texture::set_filterMode");
        EngineDouble::Add<&SetShader>("VororEngine.Material::set_shader");
        EngineDouble::Add<&SetLocalPosition>("VororEngine.Transform::INTERNAL_set_localPosition");
        EngineDouble::Add<&GetShader>("VororEngine.Material::get_shader");
        EngineDouble::Add<&FindShader>("VororEngine.Shader::Find");
        EngineDouble::Add<&SetUncleared>("VororEngine.Camera::INTERNAL_set_unclearedRect");
        EngineDouble::Add<&CanvasMode>("VororEngine.Canvas::get_renderMode");
        EngineDouble::Add<&RootCanvas>("VororEngine.Canvas::get_rootCanvas");
        // The records are globals and would otherwise carry over from one test to the next, where
        // a new object could even reuse an old one's address as its key.
        g_Uncleared.clear();
        g_FilterModes.clear();
        g_Shaders.clear();
        g_Positions.clear();
        g_Sounds.clear();
        // The player is a plain function without captures, which is why the sounds go to a global.
        SetHapticSoundPlayer([](int32_t sound) { g_Sounds.push_back(sound); });
    }
    void TearDown() override
    {
        SetHapticSoundPlayer(nullptr);
        AppKitTest::TearDown();
    }

    // Makes an engine object that belongs to no game object. All of them share one native record,
    // so they are told apart by their own address, as the maps do.
    ScriptRuntime::Object* Engine(const char* ns, const char* name)
    {
        ScriptRuntime::Object* o = ScriptRuntime::NewObject(ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), ns, name));
        static_cast<VororEngine::Object*>(o)->m_CachedPtr = &g_Native;
        return o;
    }

    // May be called again within a test: each call builds a fresh scene and points the members at
    // it, so the cases of a loop do not see each other's size or position. The window size is set
    // before any component is added.
    void Make(int width, int height)
    {
        world.screenWidth = width;
        world.screenHeight = height;
        EngineDouble::GameObjectRecord* canvas = world.NewGameObject("Canvas");
        ScriptRuntime::Image* ui = ScriptRuntime::FindLoadedImage("VororEngine.UI.dll");
        scaler = static_cast<VororEngine::UI::CanvasScaler*>(world.AddComponent(canvas, ScriptRuntime::FindClass(ui, "VororEngine.UI", "CanvasScaler")));
        screen = world.NewGameObject("Screen", canvas);
        image = static_cast<VororEngine::UI::RawImage*>(world.AddComponent(screen, ScriptRuntime::FindClass(ui, "VororEngine.UI", "RawImage")));
        display = static_cast<GameScreenDisplay*>(world.AddComponent(screen, AppClass("GameScreenDisplay")));
        display->image = image;
        texture = Engine("VororEngine", "Texture2D");
        image->m_Tex = reinterpret_cast<VororEngine::Texture*>(texture);
        material = Engine("VororEngine", "Material");
        image->m_Mat = reinterpret_cast<VororEngine::Material*>(material);
        // The order of this list is what ShaderIndex reports. The filter test expects 0 for the
        // wide mode and 1 for pixel perfect, with 2 added to either for the crisp filter: crisp
        // and pixel perfect together give 3.
        display->shaders = ScriptRuntime::NewList(ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", "Shader"));
        for (int i = 0; i < 4; ++i)
        {
            shaderList[i] = Engine("VororEngine", "Shader");
            ScriptRuntime::ListAdd(display->shaders, &shaderList[i]);
        }
    }
    // Returns the place in the list of the shader last set on the material, or -1 when none was
    // set or it is not one of the four.
    int ShaderIndex()
    {
        for (int i = 0; i < 4; ++i)
            if (g_Shaders[material] == shaderList[i]) return i;
        return -1;
    }
    void CallDisplay(const char* method) { Call(AppClass("GameScreenDisplay"), method, display); }
    // The preference must have been stored as an int32_t; std::get throws for another type.
    bool StoredPixelPerfect() { return std::get<int32_t>(platform.prefs[Kavrim::kPixelPerfectKey]) == 1; }

    VororEngine::UI::CanvasScaler* scaler = nullptr;
    EngineDouble::GameObjectRecord* screen = nullptr;
    VororEngine::UI::RawImage* image = nullptr;
    GameScreenDisplay* display = nullptr;
    ScriptRuntime::Object* texture = nullptr;
    ScriptRuntime::Object* material = nullptr;
    ScriptRuntime::Object* shaderList[4] = {};
};

// Whole steps that fit the screen both ways, of the drawn rows alone (224 here), centred
// on whole pixels: an odd pixel left over puts the picture half a pixel off the middle.
TEST_F(ScreenDisplayTest, PixelPerfectScalesByWholeStepsThatFitTheScreen)
{
    // The expected step is the smaller of width / 320 and height / 224, rounded down but at least
    // 1. A 960 x 671 window allows 3 across but only 2 down, so the picture is 640 x 448; the 223
    // rows left over are odd, hence y is 0.5. At 200 x 150 not even one step fits, and the picture
    // stays 320 x 224, larger than the window.
    struct Case
    {
        int width, height;
        float imageWidth, imageHeight, x, y;
    };
    // The step is the rows drawn's: 672 rows take three, 448 two.
    for (const Case& c : {Case{640, 1136, 640, 448, 0, 0}, Case{854, 480, 640, 448, 0, 0}, Case{320, 479, 320, 224, 0, 0.5f},
             Case{1280, 720, 960, 672, 0, 0}, Case{200, 150, 320, 224, 0, 0}, Case{960, 672, 960, 672, 0, 0}, Case{960, 719, 960, 672, 0, 0.5f},
             Case{960, 671, 640, 448, 0, 0.5f}, Case{640, 448, 640, 448, 0, 0}, Case{640, 447, 320, 224, 0, 0.5f}, Case{959, 720, 640, 448, 0.5f, 0}})
    {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        Make(c.width, c.height);
        CallDisplay("ApplyPixelPerfect");
        EXPECT_FLOAT_EQ(screen->sizeDelta.x, c.imageWidth);
        EXPECT_FLOAT_EQ(screen->sizeDelta.y, c.imageHeight);
        EXPECT_FLOAT_EQ(g_Positions[screen->transform].x, c.x);
        EXPECT_FLOAT_EQ(g_Positions[screen->transform].y, c.y);
        // The design resolution equals the window's size, so the sizes and positions above count
        // in screen pixels.
        EXPECT_FLOAT_EQ(scaler->m_DesignResolution.x, float(c.width));
        EXPECT_FLOAT_EQ(scaler->m_DesignResolution.y, float(c.height));
        EXPECT_FLOAT_EQ(image->m_UvRegion.height, 224.0f / 240);
    }
}

// A window that changes its size gets the mode placed again at its next frame, in either mode.
TEST_F(ScreenDisplayTest, EveryModeIsPlacedAgainWhenTheWindowChangesItsSize)
{
    for (const char* mode : {"ApplyPixelPerfect", "ApplyWide"})
    {
        SCOPED_TRACE(mode);
        Make(1024, 768);
        CallDisplay(mode);
        // The size changes only after the mode was applied, so the Update below is the one call
        // that can notice it.
        world.screenWidth = 800;
        world.screenHeight = 560;
        CallDisplay("Update");
        EXPECT_FLOAT_EQ(scaler->m_DesignResolution.x, 800);
        EXPECT_FLOAT_EQ(scaler->m_DesignResolution.y, 560);
        const bool whole = std::string(mode) == "ApplyPixelPerfect";
        // In 800 x 560 two whole steps fit, giving 640 x 448. The wide mode takes the full height,
        // and 560 * 4 / 3 = 746.67 is cut to 746.
        EXPECT_FLOAT_EQ(screen->sizeDelta.x, whole ? 640 : 746);
        EXPECT_FLOAT_EQ(screen->sizeDelta.y, whole ? 448 : 560);
    }
}

// The wide mode fills what the screen holds at 4:3, bigger than whole steps where they leave room.
TEST_F(ScreenDisplayTest, TheWideModeFitsTheConsolesPictureToTheScreen)
{
    // The tighter side decides. At 1136 x 640 it is the height: 640 * 4 / 3 = 853.33, cut to 853.
    // At 640 x 1136 it is the width: 640 * 3 / 4 = 480.
    struct Case
    {
        int width, height;
        float imageWidth, imageHeight;
    };
    for (const Case& c : {Case{640, 480, 640, 480}, Case{1136, 640, 853, 640}, Case{1920, 1080, 1440, 1080}, Case{800, 480, 640, 480},
             Case{640, 1136, 640, 480}, Case{1000, 700, 933, 700}})
    {
        Make(c.width, c.height);
        CallDisplay("ApplyWide");
        EXPECT_FLOAT_EQ(screen->sizeDelta.x, c.imageWidth) << c.width << " x " << c.height;
        EXPECT_FLOAT_EQ(screen->sizeDelta.y, c.imageHeight) << c.width << " x " << c.height;
        EXPECT_FLOAT_EQ(scaler->m_DesignResolution.x, float(c.width));
        EXPECT_FLOAT_EQ(scaler->m_DesignResolution.y, float(c.height));
        EXPECT_FLOAT_EQ(g_Positions[screen->transform].y, 0);
    }
}

TEST_F(ScreenDisplayTest, ModesCycleAndOnlyModeZeroStoresThePixelPerfectFlag)
{
    Make(640, 1136);
    CallDisplay("ApplyPixelPerfect");
    struct Step
    {
        // Mode 2 shows all 240 rows in 480 pixels, two pixels a row. The 16 rows beyond the drawn
        // 224 take 32 pixels, and moving the picture by half of that, -16, keeps the drawn rows
        // centred.
        int mode;
        bool pixelPerfect;
        float y, uvHeight;
    };
    // The wide mode shows the 224 rows the console draws, from the frame's top.
    constexpr float kDrawn = 224.0f / 240;
    // The wide modes fit the console's 4:3 to the screen: 640 x 480 on a 640 x 1136 one.
    for (const Step& s : {Step{1, false, 0, kDrawn}, Step{2, false, -16, 1}, Step{0, true, 0, kDrawn}, Step{1, false, 0, kDrawn}})
    {
        CallDisplay("CycleDisplayMode");
        EXPECT_EQ(display->displayMode, s.mode);
        EXPECT_EQ(StoredPixelPerfect(), s.pixelPerfect) << s.mode;
        EXPECT_FLOAT_EQ(g_Positions[screen->transform].y, s.y) << s.mode;
        EXPECT_FLOAT_EQ(image->m_UvRegion.y, 0) << s.mode;
        EXPECT_FLOAT_EQ(image->m_UvRegion.height, s.uvHeight) << s.mode;
        // Mode 0 is sized by whole steps, which the pixel perfect test covers; the figures here
        // hold for the two wide modes alone.
        if (s.mode != 0)
        {
            EXPECT_FLOAT_EQ(screen->sizeDelta.x, 640);
            EXPECT_FLOAT_EQ(screen->sizeDelta.y, 480);
            EXPECT_FLOAT_EQ(scaler->m_DesignResolution.x, 640);
            EXPECT_FLOAT_EQ(scaler->m_DesignResolution.y, 1136);
        }
    }
    // Mode 2 comes back as mode 1 at the next start.
    CallDisplay("CycleDisplayMode");
    // The stored flag only tells mode 0 from the rest, so a start with the flag off cannot know
    // that mode 2 was the last one.
    CallDisplay("ApplyStoredMode");
    EXPECT_EQ(display->displayMode, 1);
}

TEST_F(ScreenDisplayTest, TheFilterSettingChoosesFilterModeAndShader)
{
    Make(640, 1136);
    struct Case
    {
        // 7 stands for a setting outside the known ones: it is kept as it was read, yet chooses
        // the same filter mode and shaders as 1.
        int32_t setting;
        bool pixelPerfect;
        int32_t filterMode;
        int shader;
    };
    // Smooth blends after Sharp left the texture point-filtered; Crisp's shader needs the blend.
    for (const Case& c : {Case{0, true, Kavrim::kFilterModePoint, 1}, Case{0, false, Kavrim::kFilterModePoint, 0},
             Case{2, true, Kavrim::kFilterModeBilinear, 3}, Case{2, false, Kavrim::kFilterModeBilinear, 2},
             Case{7, false, Kavrim::kFilterModeBilinear, 0}, Case{7, true, Kavrim::kFilterModeBilinear, 1},
             Case{1, true, Kavrim::kFilterModeBilinear, 1}, Case{1, false, Kavrim::kFilterModeBilinear, 0}})
    {
        platform.prefs[Kavrim::kPictureFilterKey] = c.setting;
        // Starts from point filtering, so a bilinear result shows that the display set the mode
        // itself and did not rely on the texture's earlier state.
        g_FilterModes[texture] = Kavrim::kFilterModePoint;
        CallDisplay(c.pixelPerfect ? "ApplyPixelPerfect" : "ApplyWide");
        EXPECT_EQ(display->filter, c.setting);
        EXPECT_EQ(g_FilterModes[texture], c.filterMode) << c.setting;
        EXPECT_EQ(ShaderIndex(), c.shader) << c.setting << " " << c.pixelPerfect;
    }
}

TEST_F(ScreenDisplayTest, TheCameraLeavesThePictureUnclearedOnlyWhileItHidesWhatIsUnder)
{
    Make(640, 1136);
    // Make gives the parent only a scaler; the display needs a canvas there to ask for its render
    // mode.
    world.AddComponent(screen->parent, EngineClass("Canvas"));
    display->screenCamera = reinterpret_cast<VororEngine::Camera*>(Engine("VororEngine", "Camera"));
    g_OpaqueShader = shaderList[0]; // the wide mode's shader at the sharp filter
    g_OpaqueCrispShader = shaderList[2]; // and at the crisp one
    platform.prefs[Kavrim::kPictureFilterKey] = int32_t(Kavrim::kFilterSharp);
    // The counter is global, so it starts from zero here to count this loop's lookups alone.
    g_ShaderLookups = 0;
    // The rectangle is measured from the centre of the screen: the 640 x 480 picture reaches from
    // -320 to 320 and from -240 to 240.
    const VororEngine::Rect picture{-320, -240, 640, 480}, none{0, 0, 0, 0};
    struct Case
    {
        const char* step;
        bool pixelPerfect, imageOn, shown;
        int32_t canvasMode;
        VororEngine::Rect left;
        int32_t filter = Kavrim::kFilterSharp;
    };
    // The first step meets every condition, and the next four each break a single one: the shader,
    // the image, the screen object, the canvas mode. The crisp step shows that the second opaque
    // shader counts too, and the last that the rectangle comes back after having been withdrawn.
    for (const Case& c : {Case{"shown", false, true, true, 0, picture}, Case{"other shader", true, true, true, 0, none},
             Case{"image off", false, false, true, 0, none}, Case{"hidden", false, true, false, 0, none},
             Case{"drawn by a camera", false, true, true, 1, none}, Case{"crisp", false, true, true, 0, picture, Kavrim::kFilterCrisp},
             Case{"shown again", false, true, true, 0, picture}})
    {
        platform.prefs[Kavrim::kPictureFilterKey] = c.filter;
        // Applying the mode chooses the shader that LateUpdate then judges, so the preference must
        // be written before it and the other conditions set before LateUpdate.
        CallDisplay(c.pixelPerfect ? "ApplyPixelPerfect" : "ApplyWide");
        g_CanvasMode = c.canvasMode;
        EngineDouble::RecordOf(image)->enabled = c.imageOn;
        screen->active = c.shown;
        CallDisplay("LateUpdate");
        // An assertion rather than an expectation, because back() on an empty vector is undefined.
        // The record grows over the steps, and its last entry is what the camera currently holds.
        ASSERT_FALSE(g_Uncleared.empty()) << c.step;
        const VororEngine::Rect r = g_Uncleared.back();
        EXPECT_FLOAT_EQ(r.x, c.left.x) << c.step;
        EXPECT_FLOAT_EQ(r.y, c.left.y) << c.step;
        EXPECT_FLOAT_EQ(r.width, c.left.width) << c.step;
        EXPECT_FLOAT_EQ(r.height, c.left.height) << c.step;
    }
    // Seven passes of LateUpdate ask for two names, one lookup for each.
    EXPECT_EQ(g_ShaderLookups, 2) << "the opaque shaders are looked up once, not every frame";
    // The display going away takes the rectangle with it.
    CallDisplay("OnDisable");
    // An empty rectangle makes the camera clear the whole screen again, which matters once no
    // picture is there to cover it.
    EXPECT_FLOAT_EQ(g_Uncleared.back().width, 0);
}

TEST_F(ScreenDisplayTest, HapticsCycleStoreAndPlayOnlyWhenOnAndLoaded)
{
    using Kavrim::HapticsSetting;
    // The setting is static, so its state is put back by hand. The mode is on while initialised is
    // false, which leaves the missing load as the only reason for silence.
    HapticsSetting::mode = 1;
    HapticsSetting::initialised = false;
    HapticsSetting::Play();
    EXPECT_TRUE(g_Sounds.empty()) << "nothing plays before the setting is loaded";
    platform.prefs[Kavrim::kHapticsModeKey] = 0;
    HapticsSetting::Init();
    std::vector<int32_t> modes;
    for (int i = 0; i < 4; ++i)
    {
        // The tap comes before the change, so the four taps run in modes 0, 1, 2 and 0: silence,
        // 1519, 1520, silence. The modes noted after each change are 1, 2, 0 and 1, and the last
        // of them is what stays stored.
        HapticsSetting::Tap(nullptr);
        HapticsSetting::CycleMode();
        modes.push_back(HapticsSetting::mode);
    }
    EXPECT_EQ(modes, (std::vector<int32_t>{1, 2, 0, 1}));
    EXPECT_EQ(std::get<int32_t>(platform.prefs[Kavrim::kHapticsModeKey]), 1);
    EXPECT_EQ(g_Sounds, (std::vector<int32_t>{1519, 1520})) << "mode 0 taps nothing";
    // The mode changes for now, but the preference keeps the 1 from the last cycle.
    HapticsSetting::SetModeTransient(2);
    EXPECT_EQ(std::get<int32_t>(platform.prefs[Kavrim::kHapticsModeKey]), 1) << "a preview is not stored";
}
TEST_F(ScreenDisplayTest, TheGradientColoursEachVertexByItsHeight)
{
    auto* gradient = static_cast<Kavrim::VerticalGradient*>(world.AddComponent(world.NewGameObject("Label"), AppClass("VerticalGradient")));
    gradient->top = {200, 100, 0, 255};
    gradient->bottom = {0, 100, 200, 55};
    VororEngine::UI::VertexHelper* vh = VororEngine::UI::VertexHelper::New();
    // The heights span -4 to 6, so the vertex at 1 lies at (1 + 4) / 10 = 0.5. The lowest comes
    // first and the highest second, which shows that height decides and not the order of the
    // vertices.
    for (float y : {-4.f, 6.f, 1.f}) vh->AppendVertexSimple({0, y, 0}, {9, 9, 9, 9}, {0, 0});
    Call(AppClass("VerticalGradient"), "ModifyMesh", gradient, {vh});
    struct Want
    {
        int r, g, b, a;
    };
    // The middle vertex gets the halfway colour, for alpha (255 + 55) / 2 = 155. The 9s the
    // vertices started with leave no trace: the gradient replaces the colour and does not tint it.
    const Want wants[3] = {{0, 100, 200, 55}, {200, 100, 0, 255}, {100, 100, 100, 155}};
    for (int i = 0; i < 3; ++i)
    {
        VororEngine::UIVertex v{};
        vh->ReadVertex(v, i);
        EXPECT_EQ(v.color.r, wants[i].r) << i;
        EXPECT_EQ(v.color.b, wants[i].b) << i;
        EXPECT_EQ(v.color.a, wants[i].a) << i;
    }
    // A disabled effect leaves the mesh alone.
    gradient->top = {1, 1, 1, 1};
    EngineDouble::RecordOf(gradient)->enabled = false;
    Call(AppClass("VerticalGradient"), "ModifyMesh", gradient, {vh});
    VororEngine::UIVertex v{};
    vh->ReadVertex(v, 1);
    // Vertex 1 is the highest and would have turned to the new top colour, 1, had the disabled
    // effect run; it keeps the 200 from the first pass.
    EXPECT_EQ(v.color.r, 200);
}
} // namespace screendisplay_tests
} // namespace
