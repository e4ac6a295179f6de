/*
 * Keeps one process-wide bone pose provider; setting replaces it, and null means none.
 */
#include "Runtime/Sprites/SpriteBonePoseHook.h"

namespace
{
SpriteBonePoseFunction s_BonePoseHook = nullptr;
}

void SetSpriteBonePoseHook(SpriteBonePoseFunction function)
{
    s_BonePoseHook = function;
}

SpriteBonePoseFunction GetSpriteBonePoseHook()
{
    return s_BonePoseHook;
}
