#pragma once

// The physics manager's intrusive lists (depth lists, interpolated bodies).
#include "Runtime/Utilities/IntrusiveList.h"

template<class T>
using PhysicsListNode = IntrusiveListNode<T>;
template<class T>
using PhysicsList = IntrusiveList<T>;
