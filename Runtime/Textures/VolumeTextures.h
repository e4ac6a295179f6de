#pragma once

// Volume textures, 2D texture arrays and cube maps.

#include "Runtime/Textures/Texture2D.h"

class Texture3D : public Texture
{
    VR_DECLARE_OBJECT_CLASS(Texture3D, Texture)
public:
    Texture3D(MemLabel label, ObjectCreationMode mode) : Texture(label, mode) {}
    int GetDimension() const override { return kTexDim3D; }
};

class Texture2DArray : public Texture
{
    VR_DECLARE_OBJECT_CLASS(Texture2DArray, Texture)
public:
    Texture2DArray(MemLabel label, ObjectCreationMode mode) : Texture(label, mode) {}
    int GetDimension() const override { return kTexDim2DArray; }
};

class Cubemap : public Texture2D
{
    VR_DECLARE_OBJECT_CLASS(Cubemap, Texture2D)
public:
    Cubemap(MemLabel label, ObjectCreationMode mode) : Texture2D(label, mode) {}
};
