// Sorting layers for scripts: the order value of a sorting layer ID.
#include "EngineBindings.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Export/BindingConventions.h"

namespace
{
// Without a tag manager every layer is the default one, at value 0.
int32_t LayerValue(uint32_t uniqueID)
{
    const TagManager* tags = GetTagManagerPtr();
    return tags ? tags->GetSortingLayerValueFromUniqueID(uniqueID) : 0;
}
} // namespace

namespace EngineBinding
{
int32_t SortingLayer_GetLayerValueFromID(int32_t id) { return LayerValue(uint32_t(id)); }
} // namespace EngineBinding
