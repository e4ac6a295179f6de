// The add-on picture cartridges (cartridges/mox/) run by the headless player:
// the SH-2s' picture in each bitmap mode must match its golden PNG pixel for
// pixel, and the slave's PWM square wave must come out at its pitch. To
// refresh a golden after a deliberate change, run the printed command and
// look at the new picture before copying it over.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

bool readPngRgb(const std::string& path, uint32_t& width, std::vector<uint8_t>& rgb) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  width = image.width;
  rgb.assign(PNG_IMAGE_SIZE(image), 0);
  return png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) != 0;
}

// The left channel of a 16-bit stereo WAV file (canonical 44-byte header).
std::vector<int16_t> readWavLeft(const std::string& path, uint32_t& rate) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int16_t> left;
  if (bytes.size() < 44) return left;
  std::memcpy(&rate, bytes.data() + 24, 4);
  for (size_t i = 44; i + 4 <= bytes.size(); i += 4) {
    int16_t s;
    std::memcpy(&s, bytes.data() + i, 2);
    left.push_back(s);
  }
  return left;
}

class MoxCartridge : public ::testing::TestWithParam<const char*> {};

TEST_P(MoxCartridge, PictureMatchesGoldenAndThePwmPlaysItsTone) {
  const std::string name = GetParam();
  const std::string rom = std::string(VR_BINARY_DIR) + "/cartridges/mox/mox_" + name + ".bin";
  const std::string golden = std::string(VR_SOURCE_DIR) + "/tests/sarnix/mox/golden/" + name + ".png";
  const auto tmp = std::filesystem::temp_directory_path();
  const std::string stem = "mox_" + std::to_string(getpid()) + "_" + name;
  const std::string png = (tmp / (stem + ".png")).string(), wav = (tmp / (stem + ".wav")).string();
  const std::string command =
      std::string(SARNIX_RUN) + " " + rom + " --frames 30 --png " + png + " --wav " + wav + " > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  uint32_t width = 0, goldenWidth = 0;
  std::vector<uint8_t> actual, expected;
  ASSERT_TRUE(readPngRgb(png, width, actual)) << png;
  ASSERT_TRUE(readPngRgb(golden, goldenWidth, expected)) << golden;
  ASSERT_EQ(width, goldenWidth);
  ASSERT_EQ(actual.size(), expected.size());
  size_t differing = 0, first = 0;
  for (size_t i = 0; i < actual.size(); i += 3) {
    if (std::memcmp(&actual[i], &expected[i], 3) != 0 && differing++ == 0) first = i / 3;
  }
  EXPECT_EQ(differing, 0u) << "first differing pixel at x " << first % width << ", y " << first / width
                           << "; command: " << command;

  // The last third of a second: a square wave of about 440 Hz, well above silence.
  uint32_t rate = 0;
  std::vector<int16_t> left = readWavLeft(wav, rate);
  std::filesystem::remove(png);
  std::filesystem::remove(wav);
  ASSERT_GT(rate, 0u);
  ASSERT_GT(left.size(), rate / 3);
  std::vector<int16_t> tail(left.end() - rate / 3, left.end());
  double mean = 0;
  for (int16_t s : tail) mean += s;
  mean /= (double)tail.size();
  int crossings = 0, loud = 0;
  for (size_t i = 1; i < tail.size(); ++i) {
    if ((tail[i - 1] - mean) * (tail[i] - mean) < 0) ++crossings;
    if (std::fabs(tail[i] - mean) > 4000) ++loud;
  }
  EXPECT_NEAR(crossings / 2.0 * 3.0, 440.0, 15.0);
  EXPECT_GT(loud, (int)tail.size() / 2);
}

INSTANTIATE_TEST_SUITE_P(Modes, MoxCartridge, ::testing::Values("packed", "direct", "runs"),
                         [](const ::testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

}  // namespace
