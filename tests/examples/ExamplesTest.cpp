#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/support/Files.h"
#include "tests/support/Pictures.h"
#include "tests/support/Player.h"

namespace
{
using testsupport::Picture;
using testsupport::Process;
using testsupport::TempFolder;

constexpr const char* kXvfbRun = "/usr/bin/xvfb-run";

// Fixed steps (five unless asked) of the player data in `data` at 320 x 240,
// headless or in a window on a virtual X server; the last frame's picture,
// written to `png`. The first step loads the scene and shows no frame.
Picture RunData(const std::string& data, const std::string& name, const TempFolder& folder, const std::string& png, bool windowed = false,
    int frames = 5, const std::vector<std::string>& more = {}, std::string* output = nullptr)
{
    std::vector<std::string> args = { "--data", data, "--size", "320x240", "--frame-time", "0.02", "--frames", std::to_string(frames), "--png", png };
    args.insert(args.end(), more.begin(), more.end());
    std::string program = VR_VOROR_PLAYER;
    if (windowed)
    {
        // A private display of its own (-a picks a free number).
        args.insert(args.begin(), { "-a", "-s", "-screen 0 640x480x24", VR_VOROR_PLAYER });
        program = kXvfbRun;
    }
    else
        args.push_back("--headless");
    Process player(program, args, folder.path(name + "-output.txt"));
    EXPECT_TRUE(player.started()) << player.startError();
    EXPECT_EQ(player.wait(90), 0) << player.output();
    if (output)
        *output = player.output();
    Picture picture;
    std::string error;
    EXPECT_TRUE(testsupport::readPng(png, picture, error)) << error;
    return picture;
}

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

// One example as the build made its data.
Picture RunExample(const std::string& name, const TempFolder& folder, const std::string& png, bool windowed = false)
{
    return RunData(std::string(VR_EXAMPLES_DIR) + "/" + name + "/Data", name, folder, png, windowed);
}

struct Probe
{
    const char* what;
    uint32_t x, y;
    int r, g, b;
};

void ExpectNear(const Picture& picture, const Probe& probe, int tolerance)
{
    ASSERT_LT(probe.x, picture.width);
    ASSERT_LT(probe.y, picture.height);
    const uint8_t* p = &picture.rgb[(size_t(probe.y) * picture.width + probe.x) * 3];
    const int got[3] = { p[0], p[1], p[2] };
    const int want[3] = { probe.r, probe.g, probe.b };
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(got[c], want[c], tolerance) << probe.what << " at (" << probe.x << ", " << probe.y << "): " << got[0] << " " << got[1]
                                                << " " << got[2];
}

// A pixel whose own channel `dominant` (0 red, 1 green, 2 blue) is well above
// the other two: a material's colour, whatever light falls on it.
void ExpectHue(const Picture& picture, const char* what, uint32_t x, uint32_t y, int dominant)
{
    ASSERT_LT(x, picture.width);
    ASSERT_LT(y, picture.height);
    const uint8_t* p = &picture.rgb[(size_t(y) * picture.width + x) * 3];
    for (int c = 0; c < 3; ++c)
    {
        if (c != dominant)
        {
            EXPECT_GT(int(p[dominant]), 2 * int(p[c]) + 20)
                << what << " at (" << x << ", " << y << "): " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
        }
    }
}

// Writes `png` over the golden picture when VR_WRITE_GOLDEN=1, else compares them.
void ExpectGolden(const std::string& png, const char* golden, int tolerance)
{
    const std::string path = testsupport::sourcePath(golden);
    const char* write = std::getenv("VR_WRITE_GOLDEN");
    if (write && *write == '1')
        testsupport::writeText(path, testsupport::readText(png));
    else
        EXPECT_TRUE(testsupport::pngMatchesGolden(png, path, tolerance));
}

// The lit example at the --size asked for (cameras once kept a fixed 640 x
// 480 screen), through the forward loop's Standard passes: white surfaces
// read what the forward pixel tests read, 255 x (ambient 0.1 + 0.5 of the
// sun) = 153 where the sun falls at 30 degrees and 255 x 0.1 = 26 in a cube's
// shadow (the player once read every pass as unlit and drew flat colours).
// Probe points are the scene's points through its camera. The whole frame
// matches a golden picture (VR_WRITE_GOLDEN=1 rewrites it): shadows start at
// their casters' feet with soft edges, lit faces carry no self-shadowing.
// What the lit example's frame shows, on either path.
void ExpectLitScene(const Picture& picture)
{
    ASSERT_EQ(picture.width, 320u);
    ASSERT_EQ(picture.height, 240u);
    const Probe probes[] = {
        { "white cube's top (0, 1, -1)", 160, 108, 153, 153, 153 },
        { "white cube's front (0, 0.5, -1.5), facing the sun at 0.3", 160, 132, 102, 102, 102 },
        { "plane in the sun (1.5, 0, -2.5)", 222, 170, 153, 153, 153 },
        { "white cube's shadow on the plane (-1.5, 0, -0.4)", 114, 129, 26, 26, 26 },
        { "background", 25, 25, 48, 76, 120 },
    };
    for (const Probe& probe : probes)
        ExpectNear(picture, probe, 3);
    ExpectHue(picture, "red cube", 98, 105, 0);
    ExpectHue(picture, "green sphere", 160, 95, 1);
    ExpectHue(picture, "blue cube", 223, 101, 2);
}

TEST(Examples, LitSceneShowsLightShadowAndItsMaterials)
{
    TempFolder folder("examples-lit");
    const std::string png = folder.path("lit.png");
    ExpectLitScene(RunExample("lit", folder, png));
    ExpectGolden(png, "tests/examples/golden/lit.png", 8);
}

// The same scene with its camera on the deferred path (the G-buffer, the
// built-in lighting shader, the sun's shadow collected in screen space):
// the probes read what the forward frame reads, and all but a few pixels
// (in the shadows' edges, filtered over a 5 x 5 texel box here and four
// looks forward, and along silhouettes) within 48 of it. A camera that fell
// back to forward would repeat the forward frame exactly.
TEST(Examples, LitSceneOnTheDeferredPathMatchesTheForwardFrame)
{
    TempFolder folder("examples-lit-deferred");
    const Picture forward = RunExample("lit", folder, folder.path("forward.png"));
    const Picture deferred = RunData(VR_LIT_DEFERRED_DATA, "lit-deferred", folder, folder.path("deferred.png"));
    ExpectLitScene(deferred);
    ASSERT_EQ(deferred.rgb.size(), forward.rgb.size());
    size_t apart = 0, different = 0;
    for (size_t i = 0; i < forward.rgb.size(); i += 3)
    {
        int most = 0;
        for (size_t c = 0; c < 3; ++c)
            most = std::max(most, std::abs(int(forward.rgb[i + c]) - int(deferred.rgb[i + c])));
        apart += most > 48;
        different += most > 1;
    }
    const size_t pixels = forward.rgb.size() / 3;
    EXPECT_LT(apart, pixels / 500) << apart << " of " << pixels << " pixels more than 48 apart";
    EXPECT_GT(different, 50u) << "the deferred frame repeats the forward one";
}

// A frame of the examples' size that reads each probe's colour (within 3).
void ExpectProbes(const Picture& picture, std::initializer_list<std::vector<Probe>> tables)
{
    ASSERT_EQ(picture.width, 320u);
    ASSERT_EQ(picture.height, 240u);
    for (const std::vector<Probe>& table : tables)
        for (const Probe& probe : table)
            ExpectNear(picture, probe, 3);
}

// What the lightmapped example's floor and cube read on either path.
const std::vector<Probe> kLightmappedFloorAndCube = {
    { "floor, the lightmap's warm square", 100, 170, 242, 204, 140 },
    { "floor, the cube's baked shadow", 140, 130, 77, 64, 51 },
    { "floor, the dim ground around", 30, 200, 26, 31, 64 },
    { "cube's front in the ambient light", 160, 110, 77, 77, 77 },
};

// The mirror sphere of the lightmapped example reflects the scene's default
// reflection, a cube map of one colour per side: the side behind the camera
// at its centre, the side above near its top, left and right on its left and
// right.
const std::vector<Probe> kLightmappedMirror = {
    { "sphere's centre: the side behind the camera (-z)", 237, 116, 153, 51, 204 },
    { "sphere near its top: the side above (+y)", 237, 100, 77, 153, 255 },
    { "sphere's left: the -x side", 215, 116, 51, 204, 51 },
    { "sphere's right: the +x side", 258, 116, 230, 51, 26 },
    { "background", 25, 25, 48, 76, 120 },
};

// The lightmapped example: its floor shows the lightmap's texels (point
// filtered, no ambient on top: the sun is baked), the cube stands in its
// baked shadow and takes the ambient light alone (0.3 x 255 = 77), and the
// mirror sphere reflects the default reflection. The whole frame matches a
// golden picture (VR_WRITE_GOLDEN=1 rewrites it).
TEST(Examples, LightmappedSceneShowsItsBakedFloorAndTheDefaultReflection)
{
    TempFolder folder("examples-lightmapped");
    const std::string png = folder.path("lightmapped.png");
    ExpectProbes(RunExample("lightmapped", folder, png), { kLightmappedFloorAndCube, kLightmappedMirror });
    ExpectGolden(png, "tests/examples/golden/lightmapped.png", 8);
}

// The same scene on the deferred path: the G-buffer pass binds the floor's
// lightmap in place of the ambient light, and keeps the sphere's metallic
// colour as its specular colour, which the reflections pass lights with the
// default reflection: the frame reads what the forward frame reads.
TEST(Examples, LightmappedSceneOnTheDeferredPathShowsTheSameBakedFloorAndMirror)
{
    TempFolder folder("examples-lightmapped-deferred");
    ExpectProbes(RunData(VR_LIGHTMAPPED_DEFERRED_DATA, "lightmapped-deferred", folder, folder.path("deferred.png")),
        { kLightmappedFloorAndCube, kLightmappedMirror });
}

// The lit and lightmapped examples with their cameras on the vertex-lit path,
// the graphics settings' stored default: every object draws its shader's
// vertex-lit pass, lit per vertex by up to eight lights and no shadows. The
// cubes' flat faces and the plane read what the forward frame reads, lit
// where the forward frame has the cube's shadow; the lightmapped floor
// shows its lightmap, the cube the ambient light, the sphere its mirror.
// With the cubes' and the sphere's materials unlit, they show their flat
// colours on the plane the default material lights.
TEST(Examples, ScenesOnTheVertexLitPathDrawTheirObjects)
{
    struct Case
    {
        const char* name;
        const char* data;
        std::vector<Probe> probes;
    };
    const std::vector<Probe> litProbes = {
        { "white cube's top (0, 1, -1)", 160, 108, 153, 153, 153 },
        { "white cube's front (0, 0.5, -1.5), facing the sun at 0.3", 160, 132, 102, 102, 102 },
        { "plane in the sun (1.5, 0, -2.5)", 222, 170, 153, 153, 153 },
        { "the plane where the forward frame has the cube's shadow (-1.5, 0, -0.4)", 114, 129, 153, 153, 153 },
        { "background", 25, 25, 48, 76, 120 },
    };
    const std::vector<Probe> unlitProbes = {
        { "white cube's top, unlit", 160, 108, 255, 255, 255 },
        { "white cube's front, unlit", 160, 132, 255, 255, 255 },
        { "red cube, unlit", 98, 105, 230, 38, 26 },
        { "plane in the sun (1.5, 0, -2.5)", 222, 170, 153, 153, 153 },
        { "background", 25, 25, 48, 76, 120 },
    };
    std::vector<Probe> lightmappedProbes = kLightmappedFloorAndCube;
    lightmappedProbes.insert(lightmappedProbes.end(), kLightmappedMirror.begin(), kLightmappedMirror.end());
    const Case cases[] = {
        { "lit", VR_LIT_VERTEXLIT_DATA, { litProbes } },
        { "lit, unlit materials", VR_LIT_VERTEXLIT_UNLIT_DATA, unlitProbes },
        { "lightmapped", VR_LIGHTMAPPED_VERTEXLIT_DATA, lightmappedProbes },
    };
    TempFolder folder("examples-vertexlit");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Picture picture = RunData(c.data, c.name, folder, folder.path(std::string(c.name) + ".png"));
        ExpectProbes(picture, { c.probes });
        if (std::strcmp(c.name, "lit") == 0)
        {
            ExpectHue(picture, "red cube", 98, 105, 0);
            ExpectHue(picture, "green sphere", 160, 95, 1);
            ExpectHue(picture, "blue cube", 223, 101, 2);
        }
    }
}

// The reflections example on either path: the left sphere, inside the baked
// probe's box, mirrors that probe's cube map (one colour per side); the right
// one, inside the real-time probe's box, mirrors that probe's capture: its
// yellow background above, the green wall behind the camera (which the camera
// itself does not see) at its centre, the grey floor below; the middle one,
// in no box, mirrors the default reflection's grey. The floor and the wall
// take the ambient light alone (0.3).
const std::vector<Probe> kReflectionProbes = {
    { "left sphere's centre: the baked map's -z side", 92, 105, 153, 51, 204 },
    { "left sphere near its top: the baked map's +y side", 92, 84, 77, 153, 255 },
    { "left sphere's left: the baked map's -x side", 72, 102, 51, 204, 51 },
    { "left sphere's right: the baked map's +x side", 105, 102, 230, 51, 26 },
    { "middle sphere: the default reflection", 160, 90, 102, 102, 102 },
    { "right sphere near its top: the capture's background", 228, 90, 255, 217, 26 },
    { "right sphere's centre: the wall behind the camera", 228, 105, 8, 69, 15 },
    { "right sphere's foot: the captured floor", 228, 118, 38, 38, 38 },
    { "floor", 160, 200, 38, 38, 38 },
    { "background", 20, 20, 48, 76, 120 },
};

// The whole forward frame also matches a golden picture.
TEST(Examples, ReflectionsSceneShowsBakedAndRealtimeProbesAndTheDefault)
{
    TempFolder folder("examples-reflections");
    const std::string png = folder.path("reflections.png");
    ExpectProbes(RunExample("reflections", folder, png), { kReflectionProbes });
    ExpectGolden(png, "tests/examples/golden/reflections.png", 8);
}

// On the deferred path the probes are drawn by the reflections pass over the
// G-buffer, each box out to its blend distance: the same colours where the
// forward frame shows them.
TEST(Examples, ReflectionsSceneOnTheDeferredPathShowsTheSameProbes)
{
    TempFolder folder("examples-reflections-deferred");
    ExpectProbes(RunData(VR_REFLECTIONS_DEFERRED_DATA, "reflections-deferred", folder, folder.path("deferred.png")), { kReflectionProbes });
}

// The real-time probe as a user sets it: all faces in the frame it is asked
// for (the scene's first, before any frame is shown), all faces in one step
// of three, or a face a frame and two filter steps (eight frames); in HDR or
// not. Before its last step the sphere mirrors the probe's fallback, the black
// cube; from that frame on, the capture.
TEST(Examples, TheRealtimeProbeShowsItsCaptureFromTheFrameItsLastStepRuns)
{
    const Probe capture = { "right sphere's centre: the captured wall", 228, 105, 8, 69, 15 };
    const Probe black = { "right sphere's centre: the black cube", 228, 105, 0, 0, 0 };
    const struct
    {
        const char* variant; // "" for the example itself
        int lastFrameBefore; // the last frame before the capture shows, 0 for none
        int firstFrameWith;
    } cases[] = {
        { "", 0, 2 },
        { "hdr", 0, 2 },
        { "all-faces-at-once", 2, 3 },
        { "face-by-face", 7, 8 },
    };
    TempFolder folder("examples-reflections-realtime");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(*c.variant ? c.variant : "as the example has it");
        const std::string data = *c.variant ? std::string(VR_REFLECTIONS_VARIANTS) + "/reflections-" + c.variant + "/Data"
                                            : std::string(VR_EXAMPLES_DIR) + "/reflections/Data";
        for (const int frames : { c.lastFrameBefore, c.firstFrameWith })
        {
            if (frames == 0)
                continue;
            const std::string name = std::string("realtime-") + c.variant + "-" + std::to_string(frames);
            const Picture picture = RunData(data, name, folder, folder.path(name + ".png"), false, frames);
            ExpectNear(picture, frames == c.firstFrameWith ? capture : black, 3);
        }
    }
}

// The UI example: the text's glyphs in the built-in font (a golden picture of
// the whole frame, VR_WRITE_GOLDEN=1 rewrites it), and each widget where its
// rectangle puts it: 320 x 240 with the canvas centre at (160, 120), y down.
TEST(Examples, UiSceneShowsItsWidgetsAndText)
{
    TempFolder folder("examples-ui");
    const std::string png = folder.path("ui.png");
    const Picture picture = RunExample("ui", folder, png);
    ASSERT_EQ(picture.width, 320u);
    ASSERT_EQ(picture.height, 240u);
    const Probe probes[] = {
        { "image, top left corner (20, 20)", 22, 22, 242, 140, 38 },
        { "image, bottom right corner (140, 80)", 138, 78, 242, 140, 38 },
        { "button, top left corner (10, 102)", 12, 104, 76, 191, 89 },
        { "button, bottom right corner (150, 138)", 148, 136, 76, 191, 89 },
        { "left of the button", 8, 120, 26, 31, 46 },
        { "slider track right of the handle", 300, 120, 114, 114, 127 },
        { "slider fill, the first quarter (160 to 200)", 170, 120, 51, 114, 242 },
        { "slider handle at a quarter (200)", 200, 111, 255, 255, 255 },
        { "above the track", 300, 112, 26, 31, 46 },
        { "input field's box (50 to 270, 174 to 206)", 262, 200, 13, 13, 20 },
    };
    for (const Probe& probe : probes)
        ExpectNear(picture, probe, 3);
    // Glyphs: light pixels inside the text's rectangle (170 to 310, 30 to 70).
    int light = 0;
    for (uint32_t y = 30; y < 70; ++y)
        for (uint32_t x = 170; x < 310; ++x)
            light += picture.rgb[(size_t(y) * picture.width + x) * 3] > 200;
    EXPECT_GT(light, 100);

    ExpectGolden(png, "tests/examples/golden/ui.png", 8);
}

// The examples in a real window on a virtual X server: the frames read back
// from the window match the headless ones. Without xvfb-run (scripts/setup
// installs it) the test skips, under CI=true it fails.
TEST(Examples, AWindowShowsWhatHeadlessRunsShow)
{
    std::error_code error;
    if (!std::filesystem::exists(kXvfbRun, error))
    {
        const char* ci = std::getenv("CI");
        if (ci != nullptr && std::strcmp(ci, "true") == 0)
            FAIL() << kXvfbRun << " is missing (CI=true requires it; scripts/setup installs xvfb)";
        GTEST_SKIP() << kXvfbRun << " is absent (scripts/setup installs xvfb; under CI=true this is a failure)";
    }
    TempFolder folder("examples-window");
    for (const char* name : { "lit", "ui", "reflections" })
    {
        SCOPED_TRACE(name);
        const std::string headless = folder.path(std::string(name) + "-headless.png");
        const std::string window = folder.path(std::string(name) + "-window.png");
        RunExample(name, folder, headless);
        RunExample(name, folder, window, true);
        EXPECT_TRUE(testsupport::pngMatchesGolden(window, headless, 8));
    }
}

} // namespace

// The window system resets the graphics context in the middle of a run (the
// input script's context-lost): the next frame finds the device not ready,
// every texture and render texture is made again, and from then on each
// example shows what a run without the reset shows, pixel for pixel (its
// textures, lightmaps, probes' cubemaps and the UI's font and sprites among
// them), telling once that its programs stay as they were.
TEST(Examples, AContextResetMakesEveryTextureAgainAndTheFrameIsTheSame)
{
    for (const char* name : { "lit", "ui", "lightmapped", "reflections" })
    {
        SCOPED_TRACE(name);
        TempFolder folder("examples-context-reset");
        const std::string data = std::string(VR_EXAMPLES_DIR) + "/" + name + "/Data";
        const std::string script = folder.path("reset.input");
        testsupport::writeText(script, "4 context-lost\n");
        std::string straightOutput, resetOutput;
        const Picture straight = RunData(data, "straight", folder, folder.path("straight.png"), false, 8, { "--verbose" }, &straightOutput);
        const Picture reset = RunData(data, "reset", folder, folder.path("reset.png"), false, 8, { "--verbose", "--input", script }, &resetOutput);
        if (HasFailure())
            return;
        EXPECT_EQ(Count(straightOutput, "the context was reset"), 0u) << straightOutput;
        EXPECT_EQ(Count(resetOutput, "the context was reset"), 1u) << resetOutput;
        EXPECT_EQ(Count(resetOutput, "Cannot reload shaders on this platform"), 1u) << resetOutput;
        ASSERT_EQ(reset.width, straight.width);
        ASSERT_EQ(reset.height, straight.height);
        size_t differing = 0;
        for (size_t i = 0; i < straight.rgb.size(); ++i)
            differing += straight.rgb[i] != reset.rgb[i];
        EXPECT_EQ(differing, 0u) << "channels that differ from the run without the reset";
    }
}
