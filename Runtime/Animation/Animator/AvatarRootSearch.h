#pragma once

// Picks, below an animator's transform, the transform whose hierarchy best
// matches the avatar's skeleton, so that an avatar authored for a model can
// animate a copy of that model placed deeper in a hierarchy.

#include <cstdint>

class Transform;

namespace animation
{
struct Skeleton;

// The best scoring of `root` and its descendants (in pre-order; the first of
// equal scores), or null when none matches anything. With `matchPaths` a
// candidate scores the skeleton paths its subtree has, else how many of its
// children's names are among the `count` name hashes.
Transform* FindAvatarRoot(const Skeleton& skeleton, const uint32_t* nameHashes, uint32_t count, Transform& root, bool matchPaths);
// Skeleton nodes below `parentNode` found by path below `candidate`; the CRC
// state `parentState` is that of the parent's path (all ones for none).
int CountPathMatches(const Transform& candidate, const Skeleton& skeleton, int32_t parentNode, uint32_t parentState);
int CountNameMatches(const Transform& candidate, const uint32_t* nameHashes, uint32_t count);
} // namespace animation
