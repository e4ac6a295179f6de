/*
 * Builds the table of built-in muscle curve names once and answers lookups in both directions,
 * from index to name and from name hash to index. The names are generated in a fixed order, and a
 * name's position in that order is its index. A second array holds the hashes sorted for binary
 * search. Both lookups go through one shared table that is created on the first request and not
 * changed afterwards.
 */
#include "Runtime/Animation/Clip/MuscleCurveNames.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "Runtime/Hashing/CRC32.h"

namespace animation
{
namespace
{
// The order is part of the numbering: these take indices 42 to 96, so moving an entry changes the
// index its name resolves to.
const char* const kBodyMuscles[55] = { "Spine Front-Back", "Spine Left-Right", "Spine Twist Left-Right", "Chest Front-Back",
    "Chest Left-Right", "Chest Twist Left-Right", "UpperChest Front-Back", "UpperChest Left-Right", "UpperChest Twist Left-Right",
    "Neck Nod Down-Up", "Neck Tilt Left-Right", "Neck Turn Left-Right", "Head Nod Down-Up", "Head Tilt Left-Right",
    "Head Turn Left-Right", "Left Eye Down-Up", "Left Eye In-Out", "Right Eye Down-Up", "Right Eye In-Out", "Jaw Close",
    "Jaw Left-Right", "Left Upper Leg Front-Back", "Left Upper Leg In-Out", "Left Upper Leg Twist In-Out",
    "Left Lower Leg Stretch", "Left Lower Leg Twist In-Out", "Left Foot Up-Down", "Left Foot Twist In-Out", "Left Toes Up-Down",
    "Right Upper Leg Front-Back", "Right Upper Leg In-Out", "Right Upper Leg Twist In-Out", "Right Lower Leg Stretch",
    "Right Lower Leg Twist In-Out", "Right Foot Up-Down", "Right Foot Twist In-Out", "Right Toes Up-Down",
    "Left Shoulder Down-Up", "Left Shoulder Front-Back", "Left Arm Down-Up", "Left Arm Front-Back", "Left Arm Twist In-Out",
    "Left Forearm Stretch", "Left Forearm Twist In-Out", "Left Hand Down-Up", "Left Hand In-Out", "Right Shoulder Down-Up",
    "Right Shoulder Front-Back", "Right Arm Down-Up", "Right Arm Front-Back", "Right Arm Twist In-Out", "Right Forearm Stretch",
    "Right Forearm Twist In-Out", "Right Hand Down-Up", "Right Hand In-Out" };

struct MuscleCurveTable
{
    std::array<std::string, kMuscleCurveCount> names;
    std::array<std::pair<uint32_t, int32_t>, kMuscleCurveCount> byID; // (ID, index), sorted by ID

    MuscleCurveTable()
    {
        // The groups must add up to exactly kMuscleCurveCount, since add writes without a bounds
        // check: 14 root, 28 goal, 55 body, 40 finger and 24 translation names make 161.
        size_t n = 0;
        auto add = [&](std::string name) { names[n++] = std::move(name); };
        for (const char* part : { "Motion", "Root" })
        {
            for (const char* axis : { ".x", ".y", ".z" })
                add(std::string(part) + "T" + axis);
            for (const char* axis : { ".x", ".y", ".z", ".w" })
                add(std::string(part) + "Q" + axis);
        }
        // Goals start at 14 and take seven entries each, so "LeftHandT.x" is 28.
        for (const char* goal : { "LeftFoot", "RightFoot", "LeftHand", "RightHand" })
        {
            for (const char* axis : { ".x", ".y", ".z" })
                add(std::string(goal) + "T" + axis);
            for (const char* axis : { ".x", ".y", ".z", ".w" })
                add(std::string(goal) + "Q" + axis);
        }
        for (const char* muscle : kBodyMuscles)
            add(muscle);
        // Fingers start at 97. "LeftHand.Index.Spread" is 97 + 4 + 1 = 102, and the right hand
        // begins at 117.
        for (const char* hand : { "LeftHand.", "RightHand." })
            for (const char* finger : { "Thumb", "Index", "Middle", "Ring", "Little" })
                for (const char* motion : { "1 Stretched", "Spread", "2 Stretched", "3 Stretched" })
                    add(std::string(hand) + finger + "." + motion);
        // The last group covers 137 to 160.
        for (const char* bone : { "Spine", "Chest", "UpperChest", "Neck", "LeftUpperLeg", "RightUpperLeg", "LeftShoulder", "RightShoulder" })
            for (const char* axis : { ".x", ".y", ".z" })
                add(std::string(bone) + "TDOF" + axis);
        // Hashes the finished names, so it has to follow all the add calls.
        for (size_t i = 0; i < names.size(); ++i)
            byID[i] = { CRC32::Compute(names[i].data(), names[i].size()), int32_t(i) };
        std::sort(byID.begin(), byID.end());
    }
};

const MuscleCurveTable& GetTable()
{
    // A function-local static is constructed once even when several threads make the first call
    // together.
    static const MuscleCurveTable table;
    return table;
}
} // namespace

const char* GetMuscleCurveName(uint32_t index)
{
    // The pointer refers to the table's own string, so callers must not free it.
    return index < kMuscleCurveCount ? GetTable().names[index].c_str() : nullptr;
}

int32_t FindMuscleCurveIndex(uint32_t id)
{
    const auto& byID = GetTable().byID;
    // Index -1 sorts before each real index, so the search lands on the first entry with this ID,
    // if there is one. The end and ID tests reject a hash that falls between entries or after the
    // last.
    auto it = std::lower_bound(byID.begin(), byID.end(), std::make_pair(id, int32_t(-1)));
    return it != byID.end() && it->first == id ? it->second : -1;
}

void InitMuscleCurveNames() { GetTable(); }

void ReleaseMuscleCurveNames() {}
} // namespace animation
