#pragma once

// The camera's motion-vector texture: the camera's own motion over the whole
// screen, then every opaque object that moved (or asks to be drawn).

#include <cstdint>
#include <vector>
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Math/Matrix.h"

class Material;
namespace ShaderFX
{
class Pass;
}

// Renderer flag bit 9: the node carries last frame's positions (skinned meshes).
constexpr uint32_t kRendererLastPositionDataBit = 1u << 9;

enum MotionVectorMode
{
    kMotionVectorsCamera = 0,
    kMotionVectorsObject = 1,
    kMotionVectorsForceNoMotion = 2,
};

struct MotionVectorDrawItem
{
    const SharedMaterialData* material;
    const Shader* shader;
    ShaderFX::Pass* pass;
    int32_t passIndex;
    uint32_t objectIndex;
    Matrix4x4f previousVP;
    Matrix4x4f previousM;
    Matrix4x4f nonJitteredVP;
};

// What an object without its own motion-vector pass is drawn with.
struct MotionVectorFallback
{
    const SharedMaterialData* material = nullptr;
    const Shader* shader = nullptr;
    ShaderFX::Pass* pass = nullptr;
    int32_t passIndex = -1;
};

// The first pass of the shader's active subshader whose light mode is
// "MOTIONVECTORS"; -1 when none.
int FindMotionVectorPass(const Shader& shader);
// The motion-vector shader is set, supported and its target format renderable.
bool IsMotionVectorSupported();
// The objects that draw, in list order, and their items.
void GatherMotionVectorItems(const RenderNodeQueue& queue, const std::vector<RenderQueueEntry>& objects, const MotionVectorFallback& fallback,
    const Matrix4x4f& previousVP, const Matrix4x4f& nonJitteredVP, std::vector<MotionVectorDrawItem>& out);
// The item order: as the entries sort, the object index last.
void SortMotionVectorItems(const RenderNodeQueue& queue, const std::vector<RenderQueueEntry>& objects, std::vector<MotionVectorDrawItem>& items);
void RenderMotionVectors(RenderLoopContext& context);
