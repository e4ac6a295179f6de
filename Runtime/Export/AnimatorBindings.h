// The engine side of the animation playables' script calls: the one check
// every playable argument goes through, the name hash of the animator's
// script calls, and the creation of animation playables and outputs.
#pragma once

#include <cstdint>

#include "Runtime/Animation/Director/DirectorHandles.h"
#include "shims/ScriptRuntime/ScriptRuntime.h"

class PlayableGraph;

// The handle behind a playable argument when its playable is alive. A
// version of 0 raises ArgumentException (never created), a stale version
// InvalidOperationException (deleted), a null node ArgumentNullException.
const PlayableHandle& CheckPlayableArgument(const void* handle);

// CRC-32 of the text's UTF-8 bytes; null hashes as the empty text (0).
uint32_t ScriptNameHash(const ScriptRuntime::String* name);

enum AnimationPlayableKind : int32_t
{
    kAnimationClipPlayableKind,
    kAnimationMixerPlayableKind,
    kAnimatorControllerPlayableKind,
    kAnimationLayerMixerPlayableKind
};

// A playable of the kind with `inputCount` empty inputs, made under the
// director's label and added to the graph.
PlayableHandle CreateAnimationPlayable(PlayableGraph& graph, AnimationPlayableKind kind, int32_t inputCount);
// An animation output named by the CRC-32 of `name`, appended to the graph's outputs.
PlayableOutputHandle CreateAnimationPlayableOutput(PlayableGraph& graph, const char* name);
