#pragma once

// Software decoders of the ETC1, ETC2 and EAC alpha block formats into RGBA32
// pixels (bytes R, G, B, A). Each image decoder walks ceil(width/4) ×
// ceil(height/4) blocks in row order; output rows are outputWidth × 4 bytes
// apart; edge blocks write only what lies inside outputWidth × outputHeight.

#include <cstdint>

void DecodeETC2RGBBlock(const uint8_t* block, uint8_t* pixels, int rowBytes, int columns, int rows);
void DecodeETC2RGBA1Block(const uint8_t* block, uint8_t* pixels, int rowBytes, int columns, int rows);
// Writes every fourth byte (the alpha bytes when `alpha` points at byte 3 of a pixel).
void DecodeEACAlphaBlock(const uint8_t* block, uint8_t* alpha, int rowBytes, int columns, int rows);

// Formats 34 and 45 (8-byte blocks).
void DecodeETC2RGBImage(uint8_t* output, const uint8_t* blocks, int width, int height, int outputWidth, int outputHeight);
// Format 46 (8-byte blocks).
void DecodeETC2RGBA1Image(uint8_t* output, const uint8_t* blocks, int width, int height, int outputWidth, int outputHeight);
// Format 47 (16-byte blocks: EAC alpha, then colour).
void DecodeETC2RGBA8Image(uint8_t* output, const uint8_t* blocks, int width, int height, int outputWidth, int outputHeight);
