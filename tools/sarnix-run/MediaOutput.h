#pragma once
// Picture and sound files written by the headless player.
#include <cstdint>
#include <string>
#include <vector>

// Writes 8-bit RGB rows (width * 3 bytes each) as a PNG.
bool WritePng(const std::string& path, const uint8_t* rgb, int width, int height, std::string& error);

// Writes interleaved 16-bit stereo samples as a PCM WAV file.
bool WriteWav(const std::string& path, const std::vector<int16_t>& samples, int sampleRate,
              std::string& error);

// "out.png", 60 -> "out-000060.png": the name of one of a series of pictures.
std::string NumberedPath(const std::string& path, int64_t number);
