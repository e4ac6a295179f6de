// A body falls under a parent that an Animator slides sideways (carriedfall.txt),
// with each interpolation mode, in 3D and 2D: the parent carries the body and
// leaves its fall as free fall, the fixed steps' y0 - g dt^2 n(n+1)/2. What the
// transform shows lags (interpolation) or leads (extrapolation) the body by
// less than a step.
#include <gtest/gtest.h>

#include <string>

#include "tests/Runtime/Scripting/ProbeScripts/FallProbeLines.h"
#include "tests/tools/voror-player/DescribedData.h"
#include "tools/mkplayerdata/ClipExtras.h"

[[gnu::used]] static ModuleClassRegistrar* const* const kCarriedFallClipExtras = &gPlayerDataClipExtras;

TEST(PlayerCarriedFall, ABodyUnderAMovingParentFallsAsFreeFall)
{
    struct Row
    {
        const char* kind;
        const char* interpolation;
        const char* lines;
    };
    const Row rows[] = {
        { "Rigidbody", "none", "  m_Interpolate 0\n" },
        { "Rigidbody", "interpolate", "  m_Interpolate 1\n" },
        { "Rigidbody", "extrapolate", "  m_Interpolate 2\n" },
        { "Rigidbody2D", "none", "  m_BodyType 0\n  m_GravityScale 1\n  m_Interpolate 0\n" },
        { "Rigidbody2D", "interpolate", "  m_BodyType 0\n  m_GravityScale 1\n  m_Interpolate 1\n" },
        { "Rigidbody2D", "extrapolate", "  m_BodyType 0\n  m_GravityScale 1\n  m_Interpolate 2\n" },
    };
    const double g = 9.81, dt = 0.02;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.kind) + ", " + row.interpolation);
        testsupport::TempFolder folder("carried-fall");
        ASSERT_TRUE(WriteDescribedData("carriedfall.txt", folder.root().string(),
            { { "@KIND@", row.kind }, { "@INTERPOLATION@", row.interpolation }, { "@BODY@\n", row.lines } }));
        int n = 0;
        double y = 0;
        ASSERT_TRUE(ProbeScripts::PlayToLastFallProbeLine(VR_VOROR_PLAYER_PROBES, folder, 90, n, y));
        EXPECT_GE(n, 80);
        const double freeFall = 10.0 - g * dt * dt * n * (n + 1) / 2.0;
        const double step = g * dt * dt * (n + 1);
        EXPECT_NEAR(y, freeFall, step) << "n=" << n;
    }
}
