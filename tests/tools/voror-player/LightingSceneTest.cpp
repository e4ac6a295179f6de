// The lights of lights.txt over a white floor, written by mkplayerdata and
// played by the probe player, judged by the floor's pixels: every light of
// an object reaches the vertex-lit path as it reaches the forward one; a
// spot light lights the cone of its angle, shaped by its cookie (its own, or
// the soft default); a directional light's cookie tiles the floor and a point
// light's cube cookie shades it, with and without shadows; a point light's
// shadows leave open floor lit, soft as its hard ones, flat or slanted.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/voror-player/DescribedData.h"
#include "tests/tools/voror-player/PlayedFrames.h"

namespace
{
namespace lighting_scene
{
struct SceneLight
{
    float x, y, z;
    float r, g, b;
    int type = 2; // 0 spot, 1 directional, 2 point
    float spotAngle = 30;
    float range = 10;
    int shadows = 0;
    int cookie = 0; // the local ID of its cookie among kCookies, 0 for none
};

// Cookies of three columns: lit, dark in the middle quarter, lit. 10: a
// texture that ends at its edges; 11: one that repeats (a directional
// light's tiles); 12: a cube map lit all round but on its +z face, whose
// columns are the stripes (a light turned to point down sees the floor
// through +z, its columns along the floor's x).
const std::string kStripes = "  colour X 1 1 1 1\n  colour . 1 1 1 0\n"
                             "  row XXX..XXX\n  row XXX..XXX\n  row XXX..XXX\n  row XXX..XXX\n"
                             "  row XXX..XXX\n  row XXX..XXX\n  row XXX..XXX\n  row XXX..XXX\n";
const std::string kLitFace = "  row XXXXXXXX\n  row XXXXXXXX\n  row XXXXXXXX\n  row XXXXXXXX\n"
                             "  row XXXXXXXX\n  row XXXXXXXX\n  row XXXXXXXX\n  row XXXXXXXX\n";
const std::string kCookies = "object 10 Texture2D\n  m_Name Stripes\n  m_TextureSettings.m_WrapMode 1\n" + kStripes +
                             "object 11 Texture2D\n  m_Name Tiles\n" + kStripes + "  m_TextureSettings.m_WrapMode 0\n" +
                             "object 12 Cubemap\n  m_Name Cube\n" + kStripes.substr(0, kStripes.find("  row")) + kLitFace + kLitFace +
                             kLitFace + kLitFace + kStripes.substr(kStripes.find("  row")) + kLitFace;

// A small cube above the floor, casting shadows.
const char* const kCaster = "object 50 GameObject\n  m_Name Caster\n  m_IsActive true\n  m_Component @51\n  m_Component @52\n  m_Component @53\n"
                            "object 51 Transform\n  m_LocalPosition 1.5 0.6 1.5\n  m_LocalScale 0.6 0.6 0.6\n"
                            "object 52 MeshFilter\n  m_Mesh builtin:Cube.fbx\n"
                            "object 53 MeshRenderer\n  m_Enabled true\n  m_Materials @sharedassets0.assets:1\n";

std::string LightObjects(const std::vector<SceneLight>& lights)
{
    std::ostringstream out;
    int id = 100;
    for (const SceneLight& l : lights)
    {
        // Pointing down: a quarter turn about x takes the light's forward (+z) to -y.
        out << "object " << id << " GameObject\n  m_Name Light" << id << "\n  m_IsActive true\n  m_Component @" << id + 1
            << "\n  m_Component @" << id + 2 << "\n";
        out << "object " << id + 1 << " Transform\n  m_LocalPosition " << l.x << " " << l.y << " " << l.z
            << "\n  m_LocalRotation 0.7071068 0 0 0.7071068\n";
        out << "object " << id + 2 << " Light\n  m_Enabled true\n  m_Type " << l.type << "\n  m_Color " << l.r << " " << l.g << " " << l.b
            << " 1\n  m_Intensity 1\n  m_Range " << l.range << "\n  m_SpotAngle " << l.spotAngle << "\n  m_Shadows.m_Type " << l.shadows
            << "\n  m_Shadows.m_Strength 1\n";
        if (l.cookie != 0)
            out << "  m_Cookie @sharedassets0.assets:" << l.cookie << "\n  m_CookieSize 4\n";
        id += 3;
    }
    return out.str();
}

// The floor under `lights` on rendering path `path` (0 vertex-lit, 1 forward,
// 3 deferred), turned by the quaternion `floorTurn`, in a gamma project or a
// linear one.
testsupport::Picture PlayLights(const std::vector<SceneLight>& lights, int path, bool caster = false, const std::string& floorTurn = "0 0 0 1",
    bool linear = false)
{
    testsupport::TempFolder folder("voror-player-lights");
    bool cookie = false;
    for (const SceneLight& l : lights)
        cookie |= l.cookie != 0;
    EXPECT_TRUE(WriteDescribedData("lights.txt", folder.root().string(),
        { { "@SPACE@", linear ? "1" : "0" }, { "@PATH@", std::to_string(path) }, { "@LIGHTS@", LightObjects(lights) }, { "@CASTER@", caster ? kCaster : "" },
            { "@ASSETS@", cookie ? kCookies : "" }, { "@FLOOR@", "  m_LocalRotation " + floorTurn } }));
    const PlayedFrame frame = PlayFrames(folder, 3);
    EXPECT_EQ(frame.output.find("rror"), std::string::npos) << frame.output;
    EXPECT_EQ(frame.picture.width, 320u);
    EXPECT_EQ(frame.picture.height, 240u);
    return frame.picture;
}

const uint8_t* FloorPixel(const testsupport::Picture& picture, uint32_t x, uint32_t y)
{
    return &picture.rgb[(size_t(y) * picture.width + x) * 3];
}

// The camera 8 units over the floor with a vertical field of 60 degrees: a
// unit on the floor is 120 / (8 tan 30°) pixels; the origin at the centre.
constexpr double kPixelsPerUnit = 120.0 / (8.0 * 0.57735026918962576);

uint32_t ColumnAt(double x)
{
    return uint32_t(std::lround(160.0 + x * kPixelsPerUnit - 0.5));
}

std::string Rgb(const uint8_t* p)
{
    return std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]);
}
} // namespace lighting_scene
} // namespace

using namespace lighting_scene;

// Point lights at one point 2 units over the floor's centre (range 10: each
// of colour c reads c x 127 there on the forward path). The vertex-lit path
// lights with all of them up to eight, the eight brightest of more.
TEST(PlayerLightingScene, TheVertexLitPathLightsWithEveryLightUpToEight)
{
    const SceneLight red{ 0, 2, 0, 1, 0, 0 }, green{ 0, 2, 0, 0, 1, 0 }, blue{ 0, 2, 0, 0, 0, 1 };
    const SceneLight dim{ 0, 2, 0, 0.15f, 0.15f, 0.15f }, dimmest{ 0, 2, 0, 0.1f, 0.1f, 0.1f };
    std::vector<SceneLight> eight = { red, green, blue, dim, dim, dim, dim, dim };
    std::vector<SceneLight> nine = eight;
    nine.push_back(dimmest);
    struct Case
    {
        std::vector<SceneLight> lights;
        size_t vertexLit; // how many of them the vertex-lit path takes
    };
    const Case cases[] = { { { red }, 1 }, { { red, green }, 2 }, { { red, green, blue }, 3 }, { { blue, red, green }, 3 }, { eight, 8 },
        { nine, 8 } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.lights.size()) + " lights");
        float sum[3] = {}, taken[3] = {};
        for (size_t i = 0; i < c.lights.size(); ++i)
        {
            const float colour[3] = { c.lights[i].r, c.lights[i].g, c.lights[i].b };
            for (int k = 0; k < 3; ++k)
            {
                sum[k] += colour[k];
                taken[k] += i < c.vertexLit ? colour[k] : 0.0f;
            }
        }
        const testsupport::Picture forward = PlayLights(c.lights, 1);
        const testsupport::Picture vertexLit = PlayLights(c.lights, 0);
        if (HasFailure())
            return;
        const uint8_t* f = FloorPixel(forward, 160, 120);
        const uint8_t* v = FloorPixel(vertexLit, 160, 120);
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_NEAR(f[k], std::min(255.0f, 127.5f * sum[k]), 3) << "forward " << Rgb(f) << ", channel " << k;
            EXPECT_NEAR(v[k], std::min(255.0f, 127.5f * taken[k]), 3) << "vertex-lit " << Rgb(v) << ", channel " << k;
        }
    }
}

// A white spot 3 units over the floor, pointing down: it lights a disc of
// radius 3 tan(angle / 2), brightest in the middle and fading to its edge
// through the default soft cookie; the striped cookie of its own darkens the
// disc's middle quarter. On the forward path and the deferred one.
TEST(PlayerLightingScene, ASpotLightsTheConeOfItsAngleThroughItsCookie)
{
    struct Case
    {
        float angle;
        bool cookie;
        int path;
    };
    for (const Case& c : { Case{ 30, false, 1 }, Case{ 60, false, 1 }, Case{ 90, false, 1 }, Case{ 90, true, 1 }, Case{ 60, false, 3 },
             Case{ 90, true, 3 } })
    {
        SCOPED_TRACE("angle " + std::to_string(int(c.angle)) + (c.cookie ? ", striped cookie" : ", default cookie") +
            (c.path == 1 ? ", forward path" : ", deferred path"));
        SceneLight spot{ 0, 3, 0, 1, 1, 1 };
        spot.type = 0;
        spot.spotAngle = c.angle;
        spot.cookie = c.cookie ? 10 : 0;
        const testsupport::Picture picture = PlayLights({ spot }, c.path);
        if (HasFailure())
            return;
        const double radius = 3.0 * std::tan(c.angle * 3.14159265358979 / 360.0);
        // The lit radius along the middle row, to the right of the centre.
        uint32_t last = 0;
        for (uint32_t x = 160; x < picture.width; ++x)
            if (FloorPixel(picture, x, 120)[0] > 3)
                last = x;
        const double lit = (last + 0.5 - 160.0) / kPixelsPerUnit;
        EXPECT_NEAR(lit, radius, 0.1) << "lit to " << lit;
        const int centre = FloorPixel(picture, 160, 120)[0];
        const int halfway = FloorPixel(picture, ColumnAt(radius * 0.5), 120)[0];
        const int nearEdge = FloorPixel(picture, ColumnAt(radius * 0.9), 120)[0];
        if (!c.cookie)
        {
            EXPECT_GT(centre, 60);
            EXPECT_LT(nearEdge, halfway / 2) << "no soft edge: " << centre << " " << halfway << " " << nearEdge;
        }
        else
        {
            EXPECT_LT(centre, 4) << "the cookie's dark middle";
            EXPECT_GT(halfway, 30) << "the cookie's lit sides";
            EXPECT_GT(FloorPixel(picture, ColumnAt(-radius * 0.5), 120)[0], 30);
        }
    }
}

// A point light 2 units over the floor's centre and a small cube beside it.
// Open floor, unshadowed with hard shadows, stays unshadowed with soft ones:
// only a thin rim around the cube's shadow differs; on the forward and the
// deferred path.
TEST(PlayerLightingScene, SoftPointShadowsLeaveOpenFloorLit)
{
    for (int path : { 1, 3 })
    {
        SCOPED_TRACE(path == 1 ? "forward path" : "deferred path");
        SceneLight point{ 0, 2, 0, 1, 1, 1 };
        const testsupport::Picture unshadowed = PlayLights({ point }, path, true);
        point.shadows = 1;
        const testsupport::Picture hard = PlayLights({ point }, path, true);
        point.shadows = 2;
        const testsupport::Picture soft = PlayLights({ point }, path, true);
        if (HasFailure())
            return;
        size_t hardShadow = 0, darkened = 0;
        for (uint32_t y = 0; y < unshadowed.height; ++y)
            for (uint32_t x = 0; x < unshadowed.width; ++x)
            {
                const int open = FloorPixel(unshadowed, x, y)[0], h = FloorPixel(hard, x, y)[0], s = FloorPixel(soft, x, y)[0];
                if (h + 8 < open)
                    ++hardShadow;
                else if (s + 8 < open)
                    ++darkened;
            }
        EXPECT_GT(hardShadow, 300u) << "the cube's shadow";
        EXPECT_LT(darkened, hardShadow / 4) << "open floor the soft shadows darken";
    }
}

// A white light with a striped cookie, pointing down over the floor: a
// directional light tiles it every 4 units (its cookie size), a point light
// 2 units over the centre shades the floor through its cube's +z face. Dark
// over the middle quarter of a stripe, lit beside, on the forward path (where
// a light with a cookie is never the main light: the additive pass draws it)
// and the deferred one, without shadows and with hard and soft ones (nothing
// casts them here).
TEST(PlayerLightingScene, DirectionalAndPointLightsShadeTheFloorThroughTheirCookies)
{
    for (int type : { 1, 2 })
        for (int path : { 1, 3 })
            for (int shadows : { 0, 1, 2 })
            {
                SCOPED_TRACE(std::string(type == 1 ? "directional" : "point") + (path == 1 ? ", forward path" : ", deferred path") +
                    ", shadows " + std::to_string(shadows));
                SceneLight light{ 0, 2, 0, 1, 1, 1 };
                light.type = type;
                light.shadows = shadows;
                light.cookie = type == 1 ? 11 : 12;
                const testsupport::Picture picture = PlayLights({ light }, path);
                if (HasFailure())
                    return;
                // The stripe's middle at x 0 (and, for the tiles, at 4 and -4);
                // its lit sides at 1 and -1 (and 3 and -3).
                const std::vector<double> dark = type == 1 ? std::vector<double>{ 0, 4, -4 } : std::vector<double>{ 0 };
                const std::vector<double> lit = type == 1 ? std::vector<double>{ 1, -1, 3, -3 } : std::vector<double>{ 1, -1 };
                for (double x : dark)
                    EXPECT_LT(FloorPixel(picture, ColumnAt(x), 120)[0], 4) << "dark at x " << x << ": " << Rgb(FloorPixel(picture, ColumnAt(x), 120));
                for (double x : lit)
                    EXPECT_GT(FloorPixel(picture, ColumnAt(x), 120)[0], 30) << "lit at x " << x << ": " << Rgb(FloorPixel(picture, ColumnAt(x), 120));
            }
}

// A light 2 units over a floor turned 65 degrees about x, nothing above it:
// hard shadows, like soft ones, leave the floor as lit as it is without
// shadows (the floor shadowing itself in bands is the fault), for a point
// light, a wide spot and a directional light, on the forward and the
// deferred path.
TEST(PlayerLightingScene, ShadowsLeaveASlantedFloorLit)
{
    const std::string turn = "0.5372996 0 0 0.8433914";
    for (int type : { 2, 0, 1 })
        for (int path : { 1, 3 })
        {
            SceneLight light{ 0, 2, 0, 1, 1, 1 };
            light.type = type;
            light.spotAngle = 120;
            const testsupport::Picture open = PlayLights({ light }, path, false, turn);
            for (int shadows : { 1, 2 })
            {
                SCOPED_TRACE(std::string(type == 2 ? "point" : type == 0 ? "spot" : "directional") +
                    (path == 1 ? ", forward path" : ", deferred path") + (shadows == 1 ? ", hard shadows" : ", soft shadows"));
                light.shadows = shadows;
                const testsupport::Picture shadowed = PlayLights({ light }, path, false, turn);
                if (HasFailure())
                    return;
                size_t lit = 0, darkened = 0;
                for (uint32_t y = 0; y < open.height; ++y)
                    for (uint32_t x = 0; x < open.width; ++x)
                    {
                        const int o = FloorPixel(open, x, y)[0], s = FloorPixel(shadowed, x, y)[0];
                        lit += o > 8;
                        darkened += s + 8 < o;
                    }
                EXPECT_GT(lit, 5000u) << "the floor the light reaches";
                EXPECT_LT(darkened, 20u) << "pixels the shadows darken";
            }
        }
}

// A light of colour 0.5 over the floor's centre (a directional one pointing
// down, a point light and a spot 3 units over it, range 10, where the falloff
// 1 / (1 + 25 d² / r²) leaves 1 / 3.25): the centre shows that light on a
// white surface, the colour taken in the project's space (0.5 in gamma; its
// light, 0.5 decoded, in linear, shown encoded), the same on every path.
TEST(PlayerLightingScene, AHalfLightShowsItsColourOnEveryPathInBothColourSpaces)
{
    auto decode = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    auto encode = [](double c) { return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055; };
    for (bool linear : { false, true })
        for (int type : { 1, 2, 0 })
        {
            const double falloff = type == 1 ? 1.0 : 1.0 / 3.25;
            const double expected = 255.0 * (linear ? encode(decode(0.5) * falloff) : 0.5 * falloff);
            std::array<int, 3> centre{};
            for (int path : { 0, 1, 3 })
            {
                SCOPED_TRACE(std::string(linear ? "linear" : "gamma") + (type == 1 ? ", directional" : type == 2 ? ", point" : ", spot") +
                    (path == 0 ? ", vertex-lit path" : path == 1 ? ", forward path" : ", deferred path"));
                SceneLight light{ 0, 3, 0, 0.5f, 0.5f, 0.5f };
                light.type = type;
                light.spotAngle = 60;
                const testsupport::Picture picture = PlayLights({ light }, path, false, "0 0 0 1", linear);
                if (HasFailure())
                    return;
                const uint8_t* p = FloorPixel(picture, 160, 120);
                centre[size_t(path == 0 ? 0 : path == 1 ? 1 : 2)] = p[0];
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR(p[k], expected, 3) << Rgb(p) << ", channel " << k;
            }
            EXPECT_NEAR(centre[2], centre[1], 2) << "deferred against forward";
        }
}
