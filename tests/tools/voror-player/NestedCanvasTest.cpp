// A nested canvas on a root canvas drawn on the screen (overlay) or by a
// camera, with override sorting on and off (nestedcanvas.txt): its own square
// is drawn at the window's centre in every case, over the root's backdrop.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/Files.h"
#include "tests/support/PlayerScene.h"
#include "tests/tools/voror-player/DescribedData.h"

TEST(PlayerNestedCanvas, ANestedCanvasIsDrawnInEveryRenderModeAndSorting)
{
    struct Row
    {
        const char* mode;
        const char* overrideSorting;
    };
    const Row rows[] = { { "0", "false" }, { "0", "true" }, { "1", "false" }, { "1", "true" } };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string("render mode ") + row.mode + ", override sorting " + row.overrideSorting);
        testsupport::TempFolder folder("nested-canvas");
        ASSERT_TRUE(WriteDescribedData("nestedcanvas.txt", folder.path("Data"), { { "@MODE@", row.mode }, { "@OVERRIDE@", row.overrideSorting } }));
        testsupport::Picture picture;
        std::string log;
        ASSERT_TRUE(testsupport::RenderSceneFrame(VR_VOROR_PLAYER_PROBES, folder, 320, 240, 3, picture, log)) << log;
        auto pixel = [&](int x, int y) {
            const size_t at = (size_t(y) * picture.width + size_t(x)) * 3;
            return std::string(1, char(picture.rgb[at] > 128 ? 'r' : '-')) + (picture.rgb[at + 1] > 128 ? 'g' : '-') + (picture.rgb[at + 2] > 128 ? 'b' : '-');
        };
        EXPECT_EQ(pixel(160, 120), "-g-") << log;
        EXPECT_EQ(pixel(40, 120), "--b") << log;
    }
}
