/*
 * Builds small BMP pictures in memory and passes them through the launch image decoder, the file
 * loader and the splash screen. A recording platform takes the place of the window and notes the
 * size shown and the number of hides. Hostile files and randomly damaged bytes must be refused
 * with an empty image, or else decode to a buffer that fits its stated size. The splash screen
 * keeps its state in static members, so the Show and Hide calls of a test build on each other.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "Classes/UI/SplashScreen.h"
#include "Classes/VororAppController.h"
#include "tests/support/Files.h"
#include "tests/support/HostileFiles.h"

namespace
{
// A bottom-up 24-bit BMP of w x h pixels, each (r, g, b) = (x * 40, y * 40, 200).
std::vector<unsigned char> Bitmap(int w, int h)
{
    // BMP rows are padded to a multiple of 4 bytes: 3 pixels take 9 bytes and a row of 12, 5
    // pixels take 15 and a row of 16.
    int row = (w * 3 + 3) & ~3;
    // 54 is the 14-byte file header and the 40-byte info header. A 3 x 2 picture comes to 54 + 24
    // = 78 bytes.
    int size = 54 + row * h;
    std::vector<unsigned char> b(size_t(size), 0);
    // Writes the number low byte first, as the format wants, whatever the machine's own byte order
    // is.
    auto put32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[size_t(at + i)] = (unsigned char)(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, uint32_t(size));
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(w));
    // A positive height means that the rows run from the bottom up.
    put32(22, uint32_t(h));
    b[26] = 1;
    b[28] = 24;
    put32(34, uint32_t(row * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            // Row 0 goes last: with h = 2 it starts at 54 + 12 = 66. The bytes of a pixel stand in
            // the order blue, green, red.
            unsigned char* p = &b[size_t(54 + (h - 1 - y) * row + x * 3)];
            p[0] = 200;
            p[1] = (unsigned char)(y * 40);
            p[2] = (unsigned char)(x * 40);
        }
    return b;
}

// A size of 0 means that no picture was shown. The pixels are not kept, and there is no main
// window.
struct RecordingPlatform : HostPlatform
{
    int shownWidth = 0, shownHeight = 0, hidden = 0;
    HostScreen* createMainWindow(std::string*) override { return nullptr; }
    void windowSize(double* w, double* h) override { *w = *h = 0; }
    void showSplash(const unsigned char*, int w, int h) override
    {
        shownWidth = w;
        shownHeight = h;
    }
    void hideSplash() override { ++hidden; }
};
} // namespace

TEST(Splash, LaunchImageDecodesToRgbaRows)
{
    std::vector<unsigned char> bytes = Bitmap(3, 2);
    LaunchImage image;
    ASSERT_TRUE(DecodeLaunchImage(bytes.data(), bytes.size(), &image));
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.height, 2);
    // Pixel (2, 1): red 80, green 40, blue 200, opaque.
    const unsigned char* p = &image.pixels[size_t((1 * 3 + 2) * 4)];
    // The decoded rows run from the top down with no padding, so the pixel sits at byte (1 * 3 +
    // 2) * 4 = 20. The picture has no alpha, which is filled in as 255.
    EXPECT_EQ(std::vector<int>(p, p + 4), (std::vector<int>{80, 40, 200, 255}));
    // 20 bytes end inside the headers. The refusal must also clear the pixels left by the decode
    // that succeeded before.
    EXPECT_FALSE(DecodeLaunchImage(bytes.data(), 20, &image));
    EXPECT_TRUE(image.pixels.empty());
    EXPECT_FALSE(DecodeLaunchImage(nullptr, 0, &image));
    EXPECT_FALSE(LoadLaunchImage("/no/such/LaunchImage.png", &image));
}

// The launch picture in the data folder meets the hostile table: a good
// copy shows, none of the others does, and none is waited on or read past
// 64 MiB.
TEST(Splash, AHostileLaunchImageIsNone)
{
    testsupport::TempFolder folder("splash-hostile");
    const std::vector<unsigned char> good = Bitmap(3, 2);
    for (const testsupport::HostileFile& file : testsupport::HostileFiles(folder, std::vector<uint8_t>(good.begin(), good.end()), (uint64_t{64} << 20) + 1))
    {
        LaunchImage image;
        if (!file.reason.empty())
        {
            EXPECT_FALSE(LoadLaunchImage(file.path, &image)) << file.what;
            EXPECT_TRUE(image.pixels.empty()) << file.what;
        }
    }
    // These are BMP bytes under a png name: the contents decide how the file is read, not its
    // ending.
    testsupport::writeFile(folder.path("good.png"), std::vector<uint8_t>(good.begin(), good.end()));
    LaunchImage image;
    EXPECT_TRUE(LoadLaunchImage(folder.path("good.png"), &image));
}

TEST(Splash, ShowsTheBundlesImageAndFallsBackToNone)
{
    RecordingPlatform platform;
    testsupport::TempFolder bundle("splash-bundle");
    SplashScreen::Show(bundle.root().string(), 640, 480, &platform);
    // The splash counts as shown even without a picture, and only the path stays empty.
    EXPECT_TRUE(SplashScreen::IsShown());
    EXPECT_EQ(SplashScreen::ImageName(), "LaunchImage-700");
    EXPECT_EQ(SplashScreen::ImagePath(), "");
    EXPECT_EQ(platform.shownWidth, 0) << "no image: the window stays empty";

    std::vector<unsigned char> bytes = Bitmap(4, 4);
    testsupport::writeFile(bundle.path("LaunchImage.png"), std::vector<uint8_t>(bytes.begin(), bytes.end()));
    SplashScreen::Show(bundle.root().string(), 640, 480, &platform);
    // The image name was LaunchImage-700, yet the plain LaunchImage.png is found when no file of
    // that name exists.
    EXPECT_EQ(SplashScreen::ImagePath(), bundle.path("LaunchImage.png"));
    // The platform gets the picture's own width, not the 640 of the window.
    EXPECT_EQ(platform.shownWidth, 4);
    SplashScreen::Hide(&platform);
    // A second Hide does nothing, so the platform is told only once.
    SplashScreen::Hide(&platform);
    EXPECT_FALSE(SplashScreen::IsShown());
    EXPECT_EQ(platform.hidden, 1);
}

// Launch images come from the app's files: damaged ones are refused, never a crash.
TEST(Splash, DamagedImagesAreRefusedSafely)
{
    long runs = 300;
    if (const char* env = std::getenv("VR_SPLASH_FUZZ_RUNS"))
        runs = std::max(1L, std::atol(env));
    std::mt19937 random(1612);
    const std::vector<unsigned char> good = Bitmap(5, 3);
    for (long run = 0; run < runs; ++run)
    {
        std::vector<unsigned char> bytes = good;
        // Every fourth run is also cut short. The good picture has 54 + 3 * 16 = 102 bytes, so 0
        // to 101 of them remain.
        if (run % 4 == 0)
            bytes.resize(random() % bytes.size());
        int flips = 1 + int(random() % 6);
        // The check for empty bytes keeps the remainder below from dividing by zero after a cut to
        // nothing.
        for (int f = 0; f < flips && !bytes.empty(); ++f)
            bytes[random() % bytes.size()] = (unsigned char)random();
        LaunchImage image;
        // A change that hits only pixel bytes still gives a valid picture, so both outcomes are
        // allowed as long as the size and the buffer agree.
        if (DecodeLaunchImage(bytes.data(), bytes.size(), &image))
        {
            EXPECT_GT(image.width, 0);
            EXPECT_GT(image.height, 0);
            EXPECT_EQ(image.pixels.size(), size_t(image.width) * size_t(image.height) * 4);
        }
        else
        {
            EXPECT_TRUE(image.pixels.empty());
        }
    }
}
