// The promotions on the title against our reference server on loopback,
// which serves a folder the test writes (a manifest of two items and their
// pictures): the banner shows, a click (or the keys, or a controller) opens
// the carousel, a page opens its link with the desktop's opener (a stand-in
// here that records it), and Close, Escape or the controller's back closes
// it with the banner back. Without an address, or with one the app does not
// fetch, the server hears nothing; a bad manifest or missing pictures give
// one clear line and no banner.
#include <algorithm>
#include <cstdint>
#include <filesystem>

#include "tests/scripts/app/road/RoadFixture.h"
#include "tests/support/StandInCommand.h"
#include "tools/sarnix-run/MediaOutput.h"

namespace
{
namespace road_tests
{
// The items' links: handed to the opener, never fetched.
constexpr const char* kFirstLink = "http://127.0.0.1:9/first-game";
constexpr const char* kSecondLink = "http://127.0.0.1:9/second-game";
const char* const kPictures[] = {"first-banner.png", "first-page.png", "second-banner.png", "second-page.png"};

// A picture of one colour with a fixed grain.
void WritePicture(const std::string& path, int width, int height, uint8_t red, uint8_t green, uint8_t blue)
{
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
    uint32_t seed = 12345;
    for (size_t i = 0; i < rgb.size(); i += 3)
    {
        seed = seed * 1103515245u + 12345u;
        const uint8_t grain = uint8_t((seed >> 16) % 24);
        rgb[i] = uint8_t(std::min(255, red + grain)), rgb[i + 1] = uint8_t(std::min(255, green + grain)), rgb[i + 2] = uint8_t(std::min(255, blue + grain));
    }
    std::string error;
    ASSERT_TRUE(WritePng(path, rgb.data(), width, height, error)) << error;
}

std::string Item(const std::string& name, const std::string& link)
{
    return "\"" + name + "\": {\"enabled\": 1, \"clickUrl\": \"" + link + "\", \"banner\": {\"width\": 320, \"height\": 120, \"url\": \"{base}/promo/" + name +
           "-banner.png\"}, \"pages\": [{\"width\": 400, \"height\": 300, \"url\": \"{base}/promo/" + name + "-page.png\"}]}";
}

// Two items for the app's key and version, in well under 1,024 bytes as a
// small manifest is: a file is told from an error page by its status alone.
std::string TwoItemManifest()
{
    return "{\"kavrim-app\": {\"1.0\": \"main\"}, \"main\": {\"enabled\": 1, \"firstBanner\": \"first\", \"items\": [\"first\", \"second\"]}, "
           "\"captions\": {\"en\": \"More games\"}, " +
           Item("first", kFirstLink) + ", " + Item("second", kSecondLink) + "}";
}

class PromoRoad : public Road
{
protected:
    // Its player fetches from the road's server: at the display's pace.
    PromoRoad() { backToBack = false; }
    void TearDown() override
    {
        if (server && server->wait(0) == -1) server->signal(SIGKILL);
    }

    // The folder (the manifest, and the pictures unless told otherwise) and
    // the server that serves it, on a port the system picks.
    void Serve(const std::string& manifest, bool pictures = true)
    {
        const std::string promo = folder.path("promo");
        std::filesystem::create_directories(promo);
        std::ofstream(promo + "/manifest.json") << manifest;
        if (pictures)
            for (const char* name : kPictures)
            {
                const bool banner = std::string(name).find("banner") != std::string::npos, first = std::string(name).rfind("first", 0) == 0;
                ASSERT_NO_FATAL_FAILURE(WritePicture(promo + "/" + name, banner ? 320 : 400, banner ? 120 : 300, first ? 200 : 40, 60, first ? 40 : 200));
            }
        server = std::make_unique<testsupport::Process>(VR_KAVRIM_SERVER,
                                                        std::vector<std::string>{"--port", "0", "--web-port", "0", "--data", folder.path("server"), "--promo", promo},
                                                        folder.path("server.txt"));
        ASSERT_TRUE(server->started()) << server->startError();
        base = WaitForLine(*server, "web services on ");
    }

    std::string ManifestAddress() const { return base + "/promo/manifest.json"; }

    // "shown" or "absent", as the probe finds the object now.
    std::string Find(testsupport::Process& player, const std::string& name)
    {
        return Ask(player, "find " + name);
    }

    // Frames pass until the object is found as wanted.
    void WaitUntil(testsupport::Process& player, const std::string& name, const std::string& want)
    {
        SyncUntil(player, [&] { return Find(player, name) == want; });
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(Find(player, name), want) << name << "\n" << player.output();
    }

    std::unique_ptr<testsupport::Process> server;
    std::string base;
};

class PromoRoadBy : public PromoRoad, public ::testing::WithParamInterface<Device>
{
};

TEST_P(PromoRoadBy, TheBannerOpensTheCarouselWhosePageOpensItsLinkAndBackBringsTheBannerAgain)
{
    ASSERT_NO_FATAL_FAILURE(Serve(TwoItemManifest()));
    environment.Set(Kavrim::kPromoManifestSetting, ManifestAddress());
    testsupport::StandInCommand opener("xdg-open");
    auto player = StartBy(GetParam(), WriteData());
    ASSERT_TRUE(player->waitForText("RoadProbe scene Title", kGuardSeconds)) << player->output();
    ASSERT_NO_FATAL_FAILURE(WaitUntil(*player, "PromoBannerButton", "shown"));
    EXPECT_EQ(Find(*player, "PromoCarouselView"), "absent");

    ASSERT_NO_FATAL_FAILURE(Press(*player, "PromoBannerButton"));
    ASSERT_NO_FATAL_FAILURE(WaitUntil(*player, "PromoCarouselView", "shown"));
    ASSERT_NO_FATAL_FAILURE(Press(*player, "PromoPage"));
    ASSERT_TRUE(opener.waitForCalls(1, kGuardSeconds)) << player->output();
    EXPECT_EQ(opener.calls().front(), std::string("1 [") + kFirstLink + "]") << "the carousel opened on the banner's item";
    EXPECT_EQ(Find(*player, "PromoCarouselView"), "shown") << "the page's link leaves the carousel up";

    const int popups = Count(player->output(), "RoadProbe popup opened");
    ASSERT_NO_FATAL_FAILURE(Back(*player, "PromoClose"));
    ASSERT_NO_FATAL_FAILURE(WaitUntil(*player, "PromoCarouselView", "absent"));
    EXPECT_EQ(Find(*player, "PromoBannerButton"), "shown");
    ASSERT_NO_FATAL_FAILURE(Sync(*player, 30));
    EXPECT_EQ(Count(player->output(), "RoadProbe popup opened"), popups) << "back closed the carousel, and asked nothing more\n" << player->output();
    EXPECT_EQ(opener.calls().size(), 1u);
    Quit(*player);
    ExpectNoFault(player->output());
    for (const char* picture : kPictures) EXPECT_TRUE(server->waitForText(std::string("promo: served ") + picture, kGuardSeconds)) << picture;
}

INSTANTIATE_TEST_SUITE_P(Devices, PromoRoadBy, ::testing::Values(Device::Mouse, Device::Keys, Device::Controller), DeviceParamName);

// No address (the default), or one the app will not fetch from: the server
// is never asked and no banner shows.
TEST_F(PromoRoad, WithoutAnAddressItMayFetchNothingIsFetched)
{
    ASSERT_NO_FATAL_FAILURE(Serve(TwoItemManifest()));
    const struct
    {
        std::string address, line;
    } kCases[] = {
        {"", ""},
        {"ftp://127.0.0.1/promo/manifest.json", "promo: the manifest address is neither https nor http to 127.0.0.1, ::1 or localhost; no promotions"},
        {"http://192.0.2.1" + base.substr(base.rfind(':')) + "/promo/manifest.json",
         "promo: the manifest address is neither https nor http to 127.0.0.1, ::1 or localhost; no promotions"},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.address);
        environment.Set(Kavrim::kPromoManifestSetting, c.address);
        auto player = Restart(WriteData());
        ASSERT_TRUE(player->waitForText("RoadProbe scene Title", kGuardSeconds)) << player->output();
        // The fetch ends when the machine lets it: its line is waited for.
        if (!c.line.empty()) { ASSERT_TRUE(player->waitForText(c.line, kGuardSeconds)) << player->output(); }
        ASSERT_NO_FATAL_FAILURE(Sync(*player, 120));
        EXPECT_EQ(Find(*player, "PromoBannerButton"), "absent");
        Quit(*player);
        if (!c.line.empty()) { EXPECT_EQ(Count(player->output(), c.line), 1) << player->output(); }
        EXPECT_EQ(player->output().find("promo: manifest"), std::string::npos) << player->output();
    }
    EXPECT_EQ(server->output().find("promo: served"), std::string::npos) << server->output();
}

// A manifest that is no manifest, an empty one (a small file is a file, and
// says what it lacks), or pictures the server does not have: one clear line,
// no banner, nothing worse.
TEST_F(PromoRoad, ABadManifestOrMissingPicturesShowNoBannerAndSaySoOnce)
{
    const struct
    {
        const char* name;
        std::string manifest;
        bool pictures;
        std::string line;
    } kCases[] = {
        {"no json", "this is no manifest " + std::string(1100, '.'), true, "promo: the manifest is no JSON object"},
        {"an empty object", "{}", true, "promo: no versions for kavrim-app"},
        {"no pictures", TwoItemManifest(), false, "promo: 4 pictures could not be fetched; their items show nothing"},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder.path("promo"));
        std::filesystem::remove_all(folder.path("home"));
        ASSERT_NO_FATAL_FAILURE(Serve(c.manifest, c.pictures));
        environment.Set(Kavrim::kPromoManifestSetting, ManifestAddress());
        auto player = Restart(WriteData());
        ASSERT_TRUE(player->waitForText(c.line, kGuardSeconds)) << player->output();
        ASSERT_NO_FATAL_FAILURE(Sync(*player, 120));
        EXPECT_EQ(Find(*player, "PromoBannerButton"), "absent");
        Quit(*player);
        EXPECT_EQ(Count(player->output(), c.line), 1) << player->output();
        ExpectNoFault(player->output());
        server->signal(SIGTERM);
        EXPECT_EQ(server->wait(kGuardSeconds), 0) << server->output();
    }
}
} // namespace road_tests
} // namespace
