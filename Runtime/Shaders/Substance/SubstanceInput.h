#pragma once

// The inputs of a procedural material as stored, and the run-time rules for
// setting their values.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <set>
#include <vector>

#include "Runtime/Core/String.h"
#include "Runtime/Serialize/PersistentReference.h"
#include "Runtime/Serialize/SerializeTraits.h"

// A set is stored as a vector of its elements in ascending order.
template<class T>
struct SerializeTraits<std::set<T>> : SerializeTraitsArray<std::set<T>>
{
    static const char* GetTypeString() { return "set"; }
    template<class TransferFunction>
    static void Transfer(std::set<T>& data, TransferFunction& transfer)
    {
        std::vector<T> elements(data.begin(), data.end());
        transfer.TransferSTLStyleArray(elements);
        if constexpr (TransferFunction::IsReading())
            data = std::set<T>(elements.begin(), elements.end());
    }
};

struct SubstanceTextureReference
{
    int32_t instanceID = 0;
    static const char* GetTypeString() { return "PPtr<Texture2D>"; }
    template<class T>
    void Transfer(T& transfer) { TransferInstanceIDReference(instanceID, transfer); }
    bool operator==(const SubstanceTextureReference& o) const { return instanceID == o.instanceID; }
};

struct SubstanceValue
{
    float scalar[4] = {};
    SubstanceTextureReference texture;
    static const char* GetTypeString() { return "SubstanceValue"; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(scalar[0], "scalar[0]");
        transfer.Transfer(scalar[1], "scalar[1]");
        transfer.Transfer(scalar[2], "scalar[2]");
        transfer.Transfer(scalar[3], "scalar[3]");
        transfer.Transfer(texture, "texture");
    }
};

struct SubstanceEnumItem
{
    int32_t value = 0;
    core::string text;
    static const char* GetTypeString() { return "SubstanceEnumItem"; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(value, "value");
        transfer.Transfer(text, "text");
    }
};

enum
{
    kSubstanceInputNoHint = 0x1,
    kSubstanceInputChanged = 0x2,
    kSubstanceInputHint = 0x4,
    kSubstanceInputPushAlways = 0x8,
    kSubstanceInputClamped = 0x10,
    kSubstanceTypeEnum = 7,
    kSubstanceTypeImage = 8,
    kSubstanceInternalImage = 5,
};

struct SubstanceInput
{
    core::string name, label, group, visibleIf;
    int32_t type = 1;
    SubstanceValue value;
    int32_t internalType = 0;
    uint32_t internalIndex = 0;
    uint32_t internalIdentifier = 0;
    uint32_t currentIdentifier = 0; // in the current linked block; not stored
    std::vector<core::string> componentLabels;
    float minimum = -std::numeric_limits<float>::max();
    float maximum = std::numeric_limits<float>::max();
    float step = 0;
    uint32_t flags = kSubstanceInputPushAlways;
    std::set<uint32_t> alteredTexturesUID;
    std::vector<SubstanceEnumItem> enumValues;

    static const char* GetTypeString() { return "SubstanceInput"; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Transfer(label, "label");
        transfer.Transfer(group, "group");
        transfer.Transfer(visibleIf, "visibleIf");
        transfer.Transfer(type, "type");
        transfer.Transfer(value, "value");
        transfer.Transfer(internalType, "internalType");
        transfer.Transfer(internalIndex, "internalIndex");
        transfer.Transfer(internalIdentifier, "internalIdentifier");
        transfer.Transfer(componentLabels, "componentLabels");
        transfer.Transfer(minimum, "minimum");
        transfer.Transfer(maximum, "maximum");
        transfer.Transfer(step, "step");
        transfer.Transfer(flags, "flags");
        transfer.Transfer(alteredTexturesUID, "alteredTexturesUID");
        transfer.Transfer(enumValues, "enumValues");
    }

    // The value's component count for the kit's type: floats 1-4, one integer,
    // integers 2-4; none for the others.
    static int ComponentCount(int internalType);
    static bool IsIntegerType(int internalType);
    // Adjusts a value about to be set: enumerations to a listed item, integers
    // rounded, and clamped inputs into their range.
    void ClampValue(float scalars[4]) const;
};

// The first input whose name is `name`, else the first whose label is; null for none.
SubstanceInput* FindSubstanceInput(std::vector<SubstanceInput>& inputs, const char* name);

// Sets an input's value after adjustment: true when it changed. An input
// without components that is not an image refuses a scalar value.
bool ApplySubstanceInputValue(SubstanceInput& input, const float scalars[4], int32_t textureID);
