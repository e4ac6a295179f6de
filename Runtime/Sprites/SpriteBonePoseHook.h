#pragma once

#include <cstddef>

class SpriteRenderer;
struct Matrix4x4f;

// Where sprite skinning asks for a renderer's bone poses: the animation
// module installs its provider while it runs. False (and no poses) when the
// renderer has no animated bones or no provider is installed.
typedef bool (*SpriteBonePoseFunction)(const SpriteRenderer& renderer, Matrix4x4f* poses, size_t boneCount);
void SetSpriteBonePoseHook(SpriteBonePoseFunction function);
SpriteBonePoseFunction GetSpriteBonePoseHook();
