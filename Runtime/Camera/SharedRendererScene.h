#pragma once

#include <vector>
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/SortGroupRecord.h"
#include "Runtime/Threads/ThreadSharedObject.h"

// The snapshot of one camera render that the loops and their jobs read: the
// render nodes and the sort groups' records; it lives until the last holder
// releases it.
class SharedRendererScene : public ThreadSharedObject
{
public:
    RenderNodeQueue queue;
    std::vector<SortGroupRecord> sortGroups;
};
