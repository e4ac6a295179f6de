/*
 * Pairs each name of a fixed list with the CRC32 of its text, in a table that keeps the list's
 * order. The first call to either function builds the table; later calls reuse it, so no set-up
 * call is needed.
 */
#include "Runtime/Animation/Data/BuiltinValueNames.h"

#include <cstring>

#include "Runtime/Hashing/CRC32.h"

namespace animation
{
namespace
{
// A name's position is its index: "T" is 0 and "Result" is 12, so inserting or reordering shifts
// what callers' indices select. Keep the count equal to the list: a larger one leaves null
// entries, which strlen cannot take.
const char* const kNames[kBuiltinValueNameCount] = {"T", "Q", "S", "A", "B", "C", "D", "E", "X", "Y", "Z", "W", "Result", "Min", "Max",
    "Value", "MinMin", "MinMax", "MaxMin", "MaxMax", "In", "Out", "RangeA", "RangeB", "RangeC", "RangeD", "RangeE", "WeightA", "WeightB",
    "WeightC", "WeightD", "WeightE", "OutA", "OutB", "OutC", "OutD", "OutE", "Num", "Den", "Rem", "DampTime", "DeltaTime", "PreviousValue",
    "GravityWeight", "SrcRefX", "DstRefX", "SrcPivotX", "DstPivotX", "RefWeight", "PivotWeight", "XI", "XO", "Condition", "StateTime",
    "StateSpeed", "StateExitTime", "DoTransition", "NextStateStartTime", "TransitionDuration", "TransitionOffset", "TransitionStartTime",
    "StateMachineWeight", "TransitionTime", "BlendWeight", "StateWeight", "StabilizeFeet", "RootX", "LeftFoot.WeightT",
    "LeftFoot.WeightR", "RightFoot.WeightT", "RightFoot.WeightR", "ComputeSource", "LookAt", "LeftFootX", "RightFootX", "LeftFootSpeedT",
    "LeftFootSpeedQ", "RightFootSpeedT", "RightFootSpeedQ", "LeftFootStableT", "LeftFootStableQ", "RightFootStableT", "RightFootStableQ",
    "RootSpeedT", "RootSpeedQ", "RootStableT", "RootStableQ", "LeftFootProjX", "RightFootProjX", "PlantFeet", "LeftFootSafeX",
    "RightFootSafeX", "PositionX", "PositionY", "PositionZ", "QuaternionX", "QuaternionY", "QuaternionZ", "QuaternionW", "ScaleX",
    "ScaleY", "ScaleZ", "DynamicCurve"};

struct Table
{
    BuiltinValueName entries[kBuiltinValueNameCount];

    Table()
    {
        // The hash covers the characters without the terminating zero. Entries are not sorted by
        // id.
        for (int i = 0; i < kBuiltinValueNameCount; ++i)
            entries[i] = {CRC32::Compute(kNames[i], std::strlen(kNames[i])), kNames[i]};
    }
};
} // namespace

const BuiltinValueName* GetBuiltinValueNameTable()
{
    // A function-local static: concurrent first calls build it once.
    static const Table table;
    return table.entries;
}

// An index at or past the count gives 0 instead of reading beyond the table.
uint32_t GetBuiltinValueNameID(uint32_t index)
{
    return index < kBuiltinValueNameCount ? GetBuiltinValueNameTable()[index].id : 0;
}
} // namespace animation
