#pragma once

// Moving pixels between image views: copies, format conversion, point and
// bilinear scaling, placement into a rectangle, clearing under a channel mask
// and vertical flips. Works row by row; never more than a few temporary rows.

#include <cstdint>

class ImageView;

// Modes as ImageBlitMode: 0 copy/convert the top-left overlap, 1 point, 2 bilinear scaling.
void BlitImage(const ImageView& source, const ImageView& destination, int mode);
// Places source with its first pixel at (x, y) of destination, clipped to it.
void BlitImageAt(const ImageView& source, const ImageView& destination, int x, int y);
// color holds r, g, b, a bytes; channels bit 0 writes r, g and b, bit 1 writes alpha.
void ClearImage(const ImageView& image, const uint8_t color[4], int channels);
void FlipImageVertically(const ImageView& image);
