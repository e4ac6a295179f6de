// Writes the MPEG test fixture's source: one second of a 440 Hz tone, mono,
// 16-bit, 44.1 kHz, at half scale. lame encodes it at build time.
#include "tests/support/SoundKitTestWav.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const std::vector<uint8_t> wav =
        soundkittest::MakeWav(soundkittest::Sine(440.0f, 44100, 44100, 0.5f), 1, 44100, false);
    std::FILE* file = std::fopen(argv[1], "wb");
    if (!file)
        return 1;
    const bool ok = std::fwrite(wav.data(), 1, wav.size(), file) == wav.size();
    return std::fclose(file) == 0 && ok ? 0 : 1;
}
