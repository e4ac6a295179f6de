#pragma once
// The engine's built-in textures, made for a test and put on its list of
// objects to destroy (each once: some names share a texture).
#include <algorithm>
#include <vector>

#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Textures/Texture.h"

inline void MakeBuiltinTextures(std::vector<Object*>& made)
{
    static const char* const kNames[] = { "VororNormalMap", "VororWhite", "VororBlack", "VororRandomRotation", "VororRed",
        "VororGrey", "VororGrayscaleRamp", "VororHalo", "VororAttenuation", "VororBlackCube", "VororDefault2D", "VororDefault3D",
        "VororDefault2DArray", "VororDefaultCubeArray", "VororDefaultCube", "VororDitherMask2D", "VororDitherMask3D",
        "VororNHxRoughness" };
    BuiltinTextures::Create();
    for (const char* name : kNames)
        if (Object* t = BuiltinTextures::Find(name); t && std::find(made.begin(), made.end(), t) == made.end())
            made.push_back(t);
}
