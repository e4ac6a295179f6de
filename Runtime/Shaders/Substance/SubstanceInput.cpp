/*
 * Adjusts a value about to be stored in an input of a procedural material and decides whether it
 * counts as a change. FindSubstanceInput picks the input; ApplySubstanceInputValue runs ClampValue
 * on a copy, compares the result with the stored scalars and, if they differ, stores it and raises
 * kSubstanceInputChanged. ComponentCount decides how many of the four scalars take part.
 */
#include "Runtime/Shaders/Substance/SubstanceInput.h"

#include <cmath>
#include <cstring>

int SubstanceInput::ComponentCount(int internalType)
{
    if (internalType >= 0 && internalType <= 3)
        return internalType + 1;
    if (internalType == 4)
        return 1;
    if (internalType >= 8 && internalType <= 10)
        return internalType - 6;
    return 0;
}

bool SubstanceInput::IsIntegerType(int internalType)
{
    return internalType == 4 || (internalType >= 8 && internalType <= 10);
}

namespace
{
// Value plus one half, truncated toward zero, kept within what an int holds.
float RoundInteger(float v)
{
    if (std::isnan(v))
        return 0;
    // Double precision keeps the added half exact for large floats; 2.5 gives 3.
    const double r = std::trunc(double(v) + 0.5);
    return float(std::clamp(r, double(std::numeric_limits<int32_t>::min()), double(std::numeric_limits<int32_t>::max())));
}
} // namespace

void SubstanceInput::ClampValue(float scalars[4]) const
{
    if (type == kSubstanceTypeEnum && !enumValues.empty())
    {
        const float first = scalars[0];
        // The magnitude test precedes the cast, which is undefined beyond the int32_t range. An
        // item of value 2 matches 2.7, which is left as it is.
        const bool listed = !std::isnan(first) && std::any_of(enumValues.begin(), enumValues.end(), [&](const SubstanceEnumItem& item) {
            return std::fabs(first) < 2147483648.0f && int32_t(first) == item.value;
        });
        if (!listed)
            scalars[0] = float(enumValues.front().value);
        return;
    }
    const int count = ComponentCount(internalType);
    const bool integer = IsIntegerType(internalType);
    for (int i = 0; i < count; ++i)
    {
        float v = scalars[i];
        if (integer)
        {
            // For integers a range of 0.5 to 3.7 becomes 0 to 3. The inner max keeps the upper
            // bound from falling below the lower one, which std::clamp requires.
            v = RoundInteger(v);
            if (flags & kSubstanceInputClamped)
                v = std::clamp(v, std::trunc(minimum), std::max(std::trunc(minimum), std::trunc(maximum)));
        }
        else if (flags & kSubstanceInputClamped)
        {
            if (std::isnan(v) || v < minimum)
                v = minimum;
            else if (v > maximum)
                v = maximum;
        }
        scalars[i] = v;
    }
}

SubstanceInput* FindSubstanceInput(std::vector<SubstanceInput>& inputs, const char* name)
{
    for (SubstanceInput& input : inputs)
        if (std::strcmp(input.name.c_str(), name) == 0)
            return &input;
    // Labels get a second pass so that a label on an early input cannot hide a later input's name.
    for (SubstanceInput& input : inputs)
        if (std::strcmp(input.label.c_str(), name) == 0)
            return &input;
    return nullptr;
}

bool ApplySubstanceInputValue(SubstanceInput& input, const float scalars[4], int32_t textureID)
{
    if (input.type == kSubstanceTypeImage)
    {
        input.value.texture.instanceID = textureID;
        input.flags |= kSubstanceInputChanged;
        return true;
    }
    const int count = SubstanceInput::ComponentCount(input.internalType);
    if (count == 0 && input.type != kSubstanceTypeEnum)
        return false;
    float adjusted[4];
    std::memcpy(adjusted, scalars, sizeof(adjusted));
    input.ClampValue(adjusted);
    const int compared = std::max(count, 1);
    // Compares bytes, so 0.0 and -0.0 count as different; components past the count are neither
    // compared nor stored.
    if (std::memcmp(adjusted, input.value.scalar, sizeof(float) * size_t(compared)) == 0)
        return false;
    std::memcpy(input.value.scalar, adjusted, sizeof(float) * size_t(compared));
    input.flags |= kSubstanceInputChanged;
    return true;
}
