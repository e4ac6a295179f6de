#pragma once

// Software decoding of compressed texture levels into RGBA32 pixels, for
// devices that cannot sample a format and for CPU readers. PVRTC and ETC/ETC2
// are decoded by our own code, ASTC by the system's ASTC library; the other
// compressed families have no decoder here.

#include <cstddef>
#include <cstdint>

// Prints the one-line console warning for a format the device lacks.
void PrintDecompressionWarning(int format);

// True when the format has a decoder on this platform.
bool CanDecompressTextureFormat(int format);

// Decodes one level of width × height (its blocks at `source`, `sourceSize`
// bytes) into RGBA32 rows destinationWidth × 4 bytes apart. False, with the
// destination untouched, when the format has no decoder, the sizes are not
// positive, or the source holds fewer bytes than the level needs.
bool DecompressImage(int format, int width, int height, const uint8_t* source, size_t sourceSize, int destinationWidth,
    int destinationHeight, uint8_t* destination);

// PVRTC version 1; width and height must be powers of two.
bool DecompressPVRTC(const uint8_t* source, int width, int height, bool twoBitsPerPixel, int destinationWidth,
    int destinationHeight, uint8_t* destination);
// ASTC (LDR) of the given block size.
bool DecompressASTC(const uint8_t* source, size_t sourceSize, int width, int height, int destinationWidth,
    int destinationHeight, uint8_t* destination, int blockWidth, int blockHeight);
// Prepares the ASTC decoder once per process (safe from any thread).
void InitASTCDecoder();
