#pragma once

// The physics manager's intrusive lists (depth lists, interpolated bodies) are
// the engine's circular owner-aware lists, kept with the audio module that
// made them first.
#include "Runtime/Audio/AudioList.h"

template<class T>
using PhysicsListNode = AudioListNode<T>;
template<class T>
using PhysicsList = AudioList<T>;
