#pragma once

// PNG, JPEG and OpenEXR encoding of images into growable byte arrays.
// Every file starts with the image's top row (the last stored row).

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Core/String.h"

class ImageView;

typedef void (*ByteAppendFunction)(dynamic_array<uint8_t>& output, const void* bytes, size_t count);
// Grows the capacity to at least one and a half times before appending.
void AppendToByteArray(dynamic_array<uint8_t>& output, const void* bytes, size_t count);

// EXR flags: stored as 32-bit floats (else halves), and the compression; ZIP wins over RLE, RLE over PIZ.
enum
{
    kEXRFlagOutputAsFloat = 1,
    kEXRFlagCompressZIP = 2,
    kEXRFlagCompressRLE = 4,
    kEXRFlagCompressPIZ = 8,
};

// format 3 (RGB) or 4 (RGBA); false on a library error, with whatever was appended kept.
bool EncodePNG(const uint8_t* pixels, int width, int height, int rowBytes, int format, dynamic_array<uint8_t>& output,
    ByteAppendFunction append = AppendToByteArray);
// The conversions append a whole file and return true, or return false with
// the output as it was.
bool ConvertImageToPNG(const ImageView& image, dynamic_array<uint8_t>& output);
bool WriteImageToPNGFile(const ImageView& image, const core::string& path);

// RGB24 rows; quality is clamped to 1..100 by the library.
bool EncodeJPEG(const uint8_t* pixels, int width, int height, int rowBytes, int quality, dynamic_array<uint8_t>& output,
    ByteAppendFunction append = AppendToByteArray);
bool ConvertImageToJPG(const ImageView& image, dynamic_array<uint8_t>& output, int quality);

bool ConvertImageToEXR(const ImageView& image, dynamic_array<uint8_t>& output, int flags);
