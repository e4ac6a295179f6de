/*
 * Lists the hierarchy below a root in pre-order, scores the transforms in that order and keeps the
 * best. Path scoring walks skeleton and transforms together, carrying an unfinished CRC so that a
 * child's path hash extends its parent's instead of being rebuilt. Name scoring looks at direct
 * children only and ignores the skeleton.
 */
#include "Runtime/Animation/Animator/AvatarRootSearch.h"

#include <cstring>
#include <vector>

#include "Runtime/Animation/SkeletonPose.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Hashing/CRC32.h"

namespace animation
{
namespace
{
uint32_t ChildState(uint32_t parentState, const Transform& child)
{
    uint32_t state = parentState;
    // A top-level name gets no leading slash: "Hips" is hashed as it is, and a "Spine" below it
    // continues the state with "/Spine".
    if (parentState != CRC32::Begin())
        state = CRC32::Update(state, "/", 1);
    const char* name = child.GetName();
    return CRC32::Update(state, name, std::strlen(name));
}
} // namespace

int CountPathMatches(const Transform& candidate, const Skeleton& skeleton, int32_t parentNode, uint32_t parentState)
{
    // Each skeleton node is matched below one transform at most, so the walk
    // is bounded by the node count; a stack of its own keeps deep hierarchies
    // off the thread's stack.
    struct Pending
    {
        const Transform* transform;
        int32_t node;
        uint32_t state;
    };
    std::vector<Pending> stack{ { &candidate, parentNode, parentState } };
    int score = 0;
    while (!stack.empty())
    {
        const Pending p = stack.back();
        stack.pop_back();
        const int children = p.transform->GetChildrenCount();
        int matches = 0;
        // Starting at the node's own index relies on the skeleton storing parents before their
        // children. The test on children also keeps the modulo below from dividing by zero.
        for (uint32_t j = uint32_t(p.node < 0 ? 0 : p.node); j < skeleton.m_Count && children > 0; ++j)
        {
            if (skeleton.m_Node[j].parentIndex != p.node)
                continue;
            // The search starts where the previous match left off and wraps around.
            for (int k = 0; k < children; ++k)
            {
                // With 3 children and one match so far, the order tried is 1, 2, 0; when both
                // sides list children in the same order, the first try hits.
                const Transform& child = p.transform->GetChild((matches + k) % children);
                const uint32_t state = ChildState(p.state, child);
                if (CRC32::End(state) == skeleton.m_ID[j])
                {
                    ++matches;
                    ++score;
                    stack.push_back({ &child, int32_t(j), state });
                    break;
                }
            }
        }
    }
    return score;
}

int CountNameMatches(const Transform& candidate, const uint32_t* nameHashes, uint32_t count)
{
    int score = 0;
    for (int c = 0; c < candidate.GetChildrenCount(); ++c)
    {
        const uint32_t hash = CRC32::OfString(candidate.GetChild(c).GetName());
        for (uint32_t i = 0; nameHashes != nullptr && i < count; ++i)
            score += nameHashes[i] == hash ? 1 : 0;
    }
    return score;
}

Transform* FindAvatarRoot(const Skeleton& skeleton, const uint32_t* nameHashes, uint32_t count, Transform& root, bool matchPaths)
{
    std::vector<Transform*> order;
    order.reserve(size_t(skeleton.m_Count) * 2);
    std::vector<Transform*> stack{ &root };
    while (!stack.empty())
    {
        Transform* t = stack.back();
        stack.pop_back();
        order.push_back(t);
        // Pushed last to first, so that the first child is popped first and the list comes out in
        // pre-order.
        for (int c = t->GetChildrenCount() - 1; c >= 0; --c)
            stack.push_back(&t->GetChild(c));
    }
    Transform* best = nullptr;
    int bestScore = 0;
    for (size_t i = 0; i < order.size(); ++i)
    {
        // Parent node 0 lets the candidate stand in for the skeleton's first node, whose own name
        // is not compared.
        const int score = matchPaths ? CountPathMatches(*order[i], skeleton, 0, CRC32::Begin()) : CountNameMatches(*order[i], nameHashes, count);
        if (score > bestScore)
        {
            bestScore = score;
            best = order[i];
        }
        // A later candidate's descendants all lie in the rest of the list. With 10 transforms and
        // i at 3, candidate 4 has at most 5 descendants, so at one match per transform a score of
        // 6 cannot be beaten.
        if (size_t(bestScore) >= order.size() - i - 1)
            break;
    }
    return best;
}
} // namespace animation
