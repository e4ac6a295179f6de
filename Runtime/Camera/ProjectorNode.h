#pragma once

#include <cstdint>
#include "Runtime/Camera/ProjectorMatrices.h"

class Material;
class RenderNodeQueue;
struct RenderNode;
struct RenderNodeMemoryCursor;

// What a projector's node is built from: its matrices' inputs, the layer it
// sits on, the layers it leaves alone and the material it casts.
struct ProjectorDescription
{
    ProjectorParameters parameters;
    uint32_t layer = 0;
    uint32_t ignoreLayers = 0;
    Material* material = nullptr;
};

// Writes the projector's callback node at `node` when the current camera sees
// its layer and some renderer node already in the queue lies in its frustum
// (and off its ignored layers); `key` goes into the node's layer field, which
// the loops read as the render queue the node draws at. False when no node.
bool BuildProjectorNode(int32_t key, const ProjectorDescription& projector, RenderNodeQueue& queue, RenderNode& node,
    RenderNodeMemoryCursor& cursor);

// Projectors whose nodes every camera render appends after its renderer nodes.
void AddProjector(const ProjectorDescription* projector, int32_t key);
void RemoveProjector(const ProjectorDescription* projector);
