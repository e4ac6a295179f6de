#pragma once

#include "Runtime/Camera/IntermediateRenderer.h"

// Counts its destruction, so that clearing a list is seen to destroy it.
class CountedRenderer : public IntermediateRenderer
{
public:
    explicit CountedRenderer(int& destroyed) : IntermediateRenderer(10), m_Destroyed(destroyed) {}
    ~CountedRenderer() override { ++m_Destroyed; }

private:
    int& m_Destroyed;
};
