#pragma once

#include <cstdint>
#include <vector>
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Core/String.h"

// What a scene needs loaded before its own objects: assets by reference and
// the asset bundles whose preload sets come with them.
class PreloadData : public NamedObject
{
    VR_DECLARE_OBJECT_CLASS(PreloadData, NamedObject)
public:
    PreloadData(MemLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    VR_DECLARE_OBJECT_TRANSFERS()

    // Its references are a load list, not a use: the unused-asset pass does not follow them.
    bool IgnoreInDependencyTracking() const override { return true; }

    std::vector<int32_t> m_Assets;
    std::vector<core::string> m_Dependencies;
};
