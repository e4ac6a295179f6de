// Bindings of the director's playable handles. A script PlayableHandle has
// the engine handle's layout (slot, version), and handle slots are never
// freed, so any handle script code holds, however old, is safe to test.
#include "EngineBindings.h"
#include "Runtime/Animation/Director/DirectorHandles.h"

namespace EngineBinding
{
bool Experimental_Director_PlayableHandle_INTERNAL_CALL_IsValidInternal(void* handle)
{
    return handle != nullptr && IsPlayableHandleValid(*static_cast<const PlayableHandle*>(handle));
}
} // namespace EngineBinding
