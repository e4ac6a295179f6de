#pragma once

class DrawBatcher;
class GfxDevice;
class DynamicPropertySheet;

// The seven harmonics vectors (SHAr, SHAg, SHAb, SHBr, SHBg, SHBb, SHC) of a
// 27-float record: nine red, nine green, then nine blue coefficients.
void ComputeSHVectors(const float sh[27], float out[7][4]);
// Into the device's built-ins and appended to the sheet.
void SetSHBuiltins(GfxDevice& device, DynamicPropertySheet& sheet, const float sh[27]);
// Flushes pending pairs first, since they were meant to draw with the old values.
void SetSHBuiltinsForDraw(DrawBatcher& batcher, const float sh[27]);

// The harmonics a chunk last set, so unchanged objects set nothing.
class SHCache
{
public:
    void Init(GfxDevice& device);
    void Set(DrawBatcher& batcher, const float sh[27]);

private:
    float m_Last[27] = {};
};
