#pragma once

// An axis-aligned rectangle: corner and extent.
struct Rectf
{
    float x = 0, y = 0, width = 0, height = 0;
    Rectf() = default;
    Rectf(float x_, float y_, float w, float h) : x(x_), y(y_), width(w), height(h) {}
};
