#pragma once

#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Threads/ThreadSharedObject.h"

// The snapshot of one camera render that the loops and their jobs read: the
// render nodes; it lives until the last holder releases it.
class SharedRendererScene : public ThreadSharedObject
{
public:
    RenderNodeQueue queue;
};
