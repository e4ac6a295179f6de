#pragma once

// Loading PNG and JPEG bytes into a 2D texture. Bytes that are not a decodable
// PNG or JPEG give the 8x8 question-mark placeholder and still count as loaded.

#include <cstddef>
#include <cstdint>

class ImageView;
class Texture2D;

// The load, then the mip rebuild (when the texture has mips) and upload; false only when the load is.
// `decoded`, when given, tells whether the bytes were decoded (false: the placeholder).
bool LoadImageIntoTextureAndApply(Texture2D& texture, const uint8_t* bytes, size_t byteCount, int compressRequest, bool markNonReadable,
    bool* decoded = nullptr);
// False only when the texture cannot be sized for the picture.
bool LoadMemoryImageIntoTexture(Texture2D& texture, const uint8_t* bytes, size_t byteCount, int compressRequest, bool markNonReadable,
    bool* decoded = nullptr);
// Sizes the texture (kept when its size and format already match) and gives the view to decode into.
bool PrepareTextureForImageLoad(Texture2D& texture, int format, int width, int height, ImageView& outImage);
