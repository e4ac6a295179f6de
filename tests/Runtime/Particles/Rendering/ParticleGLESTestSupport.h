#pragma once

// The fixture of the particle pictures on the software rasteriser: an engine
// with the job system, the renderer tests' shader, a system of scattered
// white quads, and the frame compared with a checked-in picture
// (VR_WRITE_GOLDEN=1 writes it anew). Each picture test lives in its own
// program: a second camera draw in one process comes out empty.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/RendererSceneTable.h"
#include "Runtime/Image/ImageEncoding.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Renderers/RendererUpdateManager.h"
#include "Runtime/Shaders/Objects/Material.h"
#include "Runtime/Shaders/Objects/Shader.h"
#include "tests/Runtime/Camera/CameraTestSupport.h"
#include "tests/Runtime/Camera/EngineGLESTest.h"
#include "tests/Runtime/Particles/Rendering/ParticleRendererTestSupport.h"
#include "tests/Runtime/Shaders/PackedShaders.h"
#include "tests/support/Files.h"
#include "tests/support/Pictures.h"

namespace particletests
{
inline void RegisterParticleDrawClasses()
{
    (void)&gCameraClasses;
    (void)&gParticleSystemClasses;
    (void)&gShaderObjectClasses;
}

class ParticleGLESTest : public EngineGLESTest
{
protected:
    void SetUp() override
    {
        material = StartRendererScene(&RegisterParticleDrawClasses);
        ASSERT_NE(material, nullptr);
    }
    // A system of `count` white particles scattered by a fixed seed, ready to draw.
    void Fill(ParticleObject& o, size_t count)
    {
        o.SetParticles(count);
        Rand random(1234);
        ParticleStorage& p = o.system->GetParticles();
        for (size_t i = 0; i < count; ++i)
        {
            p.position[0][i] = random.GetFloat() * 8.0f - 4.0f;
            p.position[1][i] = random.GetFloat() * 8.0f - 4.0f;
            p.size[0][i] = 0.3f + random.GetFloat() * 0.4f;
        }
        o.system->GetMainSettings().moveWithTransform = kSimulationSpaceWorld;
        ParticleSystemRenderer& r = *o.renderer;
        r.SetMaterialCount(2);
        r.SetSharedMaterial(material->GetInstanceID(), 0);
        r.SetParticleWorldBounds(AABB(Vector3f(0, 0, 0), Vector3f(5, 5, 1)));
        r.RefreshSceneState();
        ASSERT_TRUE(r.IsInScene());
        GetRendererUpdateManager().UpdateAll(GetRendererSceneTable());
    }

    // The frame as a top-down RGB picture.
    std::vector<uint8_t> Render()
    {
        GetCameraRegistry().RenderCamerasForDisplay(0);
        const std::vector<uint8_t> rgba = ReadMain();
        std::vector<uint8_t> rgb(size_t(kSize) * kSize * 3);
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                for (int c = 0; c < 3; ++c)
                    rgb[(size_t(kSize - 1 - y) * kSize + size_t(x)) * 3 + size_t(c)] = rgba[(size_t(y) * kSize + size_t(x)) * 4 + size_t(c)];
        return rgb;
    }

    // The frame against the checked-in picture `name` (VR_WRITE_GOLDEN=1 rewrites it).
    void ExpectPicture(const std::vector<uint8_t>& rgb, const std::string& name)
    {
        const std::string golden = std::string(VR_SOURCE_DIR) + "/tests/Runtime/Particles/Rendering/golden/" + name;
        testsupport::TempFolder folder("particle-golden");
        const std::string actual = folder.path(name);
        dynamic_array<uint8_t> png(kMemTempAlloc);
        ASSERT_TRUE(EncodePNG(rgb.data(), kSize, kSize, kSize * 3, 3, png, AppendToByteArray));
        const char* write = std::getenv("VR_WRITE_GOLDEN");
        const bool rewrite = write != nullptr && *write == '1';
        testsupport::writeText(rewrite ? golden : actual, std::string(png.begin(), png.end()));
        if (!rewrite)
        {
            EXPECT_TRUE(testsupport::pngMatchesGolden(actual, golden));
        }
    }

    Material* material = nullptr;
};

// A camera 10 units across looking down +z at a green background.
struct GreenCamera : ComponentOnObject<Camera>
{
    GreenCamera()
    {
        transform->SetPosition(Vector3f(0, 0, -10));
        component->SetOrthographic(true);
        component->SetOrthographicSize(5);
        component->SetClearFlags(kCameraClearSolidColor);
        component->SetBackgroundColor(ColorRGBAf(0, 1, 0, 1));
    }
};

inline size_t CountNonGreen(const std::vector<uint8_t>& rgb)
{
    size_t n = 0;
    for (size_t i = 0; i < rgb.size(); i += 3)
        n += rgb[i] != 0 || rgb[i + 1] != 255 || rgb[i + 2] != 0;
    return n;
}
} // namespace particletests
