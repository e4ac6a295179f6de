// The video test cartridges run by the headless player; each picture must
// match its golden PNG pixel for pixel. To refresh a golden after a
// deliberate change, run the same command line and look at the new picture
// before copying it over.
#include <gtest/gtest.h>
#include <png.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

struct Picture
{
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

bool readPng(const std::string& path, Picture& out, std::string& error)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
    {
        error = path + ": " + image.message;
        return false;
    }
    image.format = PNG_FORMAT_RGB;
    out.width = image.width;
    out.height = image.height;
    out.rgb.assign(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr))
    {
        error = path + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}

struct Cartridge
{
    const char* name;
    int frames;
};

class CartridgePicture : public ::testing::TestWithParam<Cartridge>
{
};

TEST_P(CartridgePicture, MatchesGolden)
{
    const Cartridge& c = GetParam();
    const std::string rom = std::string(VR_BINARY_DIR) + "/cartridges/video/video_" + c.name + ".bin";
    const std::string golden = std::string(VR_SOURCE_DIR) + "/tests/sarnix/video/golden/" + c.name + ".png";
    const std::string out = (std::filesystem::temp_directory_path() /
                             ("vdp_golden_" + std::to_string(getpid()) + "_" + c.name + ".png"))
                                .string();
    const std::string command = "'" + std::string(SARNIX_RUN) + "' '" + rom + "' --frames " +
                                std::to_string(c.frames) + " --png '" + out + "' > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    Picture expected, actual;
    std::string error;
    ASSERT_TRUE(readPng(golden, expected, error)) << error;
    ASSERT_TRUE(readPng(out, actual, error)) << error;
    std::filesystem::remove(out);
    ASSERT_EQ(actual.width, expected.width);
    ASSERT_EQ(actual.height, expected.height);
    size_t differing = 0, first = 0;
    for (size_t i = 0; i < actual.rgb.size(); i += 3)
    {
        if (actual.rgb[i] != expected.rgb[i] || actual.rgb[i + 1] != expected.rgb[i + 1] ||
            actual.rgb[i + 2] != expected.rgb[i + 2])
        {
            if (differing++ == 0) first = i / 3;
        }
    }
    EXPECT_EQ(differing, 0u) << "first differing pixel at x " << first % actual.width << ", y "
                             << first / actual.width << "; command: " << command;
}

INSTANTIATE_TEST_SUITE_P(Video, CartridgePicture,
                         ::testing::Values(Cartridge{"planes", 60}, Cartridge{"columns", 60},
                                           Cartridge{"window", 60}, Cartridge{"sprites", 60},
                                           Cartridge{"dma", 60}, Cartridge{"interrupts", 60},
                                           Cartridge{"cols32", 60}, Cartridge{"shadow", 60}),
                         [](const ::testing::TestParamInfo<Cartridge>& i)
                         { return std::string(i.param.name); });

} // namespace
