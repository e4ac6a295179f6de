#pragma once

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Shaders/ShaderFX.h"

// An asset listing shader variants whose device programs are made ahead of
// their first draw. The graphics settings name the collections to warm up
// at start; what a collection lists is filled by code (the player data
// stores its name only).
class ShaderVariantCollection : public NamedObject
{
    VR_DECLARE_OBJECT_CLASS(ShaderVariantCollection, NamedObject)
public:
    static constexpr const char* kReferenceTypeString = "PPtr<ShaderVariantCollection>";
    ShaderVariantCollection(MemLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}

    ShaderFX::ShaderVariantCollection& GetVariants() { return m_Variants; }
    // Once in the collection's life.
    void WarmUp() { m_Variants.WarmUp(); }
    bool IsWarmedUp() const { return m_Variants.IsWarmedUp(); }

private:
    ShaderFX::ShaderVariantCollection m_Variants;
};
