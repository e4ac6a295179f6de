/*
 * Expands the label list into a name array indexed by identifier; numbers outside 0 to 131 read
 * "Custom".
 */
#include "Runtime/Allocator/MemoryLabels.h"

namespace
{
const char* const kMemLabelNames[kMemLabelCount] = {
#define VR_MEMORY_LABEL_NAME(name) #name,
    VR_MEMORY_LABEL_LIST(VR_MEMORY_LABEL_NAME)
#undef VR_MEMORY_LABEL_NAME
};
}

const char* GetMemLabelName(MemLabel label)
{
    if (label < 0 || label >= kMemLabelCount)
        return "Custom";
    return kMemLabelNames[label];
}
