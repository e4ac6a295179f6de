// The scene of motionview.txt, written by mkplayerdata and played by the
// probe player: a camera a script moves every frame. Asked for motion
// vectors, each frame measures them from the view-projection the camera had
// the frame before (not the one it had when it came up); a camera that asks
// for none, or that does not render, keeps what it had.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/voror-player/DescribedData.h"
#include "tests/tools/voror-player/PlayedFrames.h"

namespace
{
namespace motion_view
{
struct View
{
    std::string vp, previous;
};

// The probe's lines, frame by frame.
std::vector<View> ViewsIn(const std::string& output)
{
    std::vector<View> views;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
    {
        const size_t vp = line.find(" vp="), previous = line.find(" previous=");
        if (line.rfind("ViewProbe frame=", 0) != 0 || vp == std::string::npos || previous == std::string::npos)
            continue;
        views.push_back({ line.substr(vp + 4, previous - vp - 4), line.substr(previous + 10) });
    }
    return views;
}
} // namespace motion_view
} // namespace

using namespace motion_view;

TEST(PlayerMotionView, EachFrameMeasuresMotionFromTheViewTheCameraHadTheFrameBefore)
{
    struct Case
    {
        const char* what;
        const char* mode;
        const char* enabled;
        bool follows; // the previous view is the frame before's
    };
    const Case cases[] = {
        { "motion vectors", "4", "true", true },
        { "motion vectors and depth", "5", "true", true },
        { "depth only", "1", "true", false },
        { "none", "0", "true", false },
        { "motion vectors, the camera disabled", "4", "false", false },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        testsupport::TempFolder folder("voror-player-motion-view");
        ASSERT_TRUE(WriteDescribedData("motionview.txt", folder.root().string(), { { "@MODE@", c.mode }, { "@ENABLED@", c.enabled } }));
        const PlayedFrame played = PlayFrames(folder, 6);
        if (HasFailure())
            return;
        const std::vector<View> views = ViewsIn(played.output);
        ASSERT_GE(views.size(), 4u) << played.output;
        for (size_t f = 1; f < views.size(); ++f)
        {
            SCOPED_TRACE("frame " + std::to_string(f + 1));
            EXPECT_NE(views[f].vp, views[f - 1].vp) << "the camera did not move";
            if (c.follows)
                EXPECT_EQ(views[f].previous, views[f - 1].vp);
            else
                EXPECT_EQ(views[f].previous, views[0].previous);
        }
    }
}
