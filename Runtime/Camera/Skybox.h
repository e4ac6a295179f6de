#pragma once

#include <vector>
#include "Runtime/Math/Vector.h"

class Camera;
class GfxDevice;
class Material;

// The material a camera's sky is drawn with: the render settings' skybox (no
// skybox component exists). The render settings install it as the cameras' lookup.
Material* LookupSkyboxMaterial(Camera& camera);
// Draws the sky of a camera that clears with it, between the camera's events
// before and after the skybox; false when nothing was drawn.
bool RenderCameraSkybox(Camera& camera);
// The sky around the camera: six faces for a six-pass shader, else the sphere.
void RenderSkybox(Material& material, Camera& camera);
// One face of the cube (0 +z, 1 −z, 2 +x, 3 −x, 4 +y, 5 −y) with the pass of that number.
void DrawSkyboxCubeFace(Material& material, int face, GfxDevice& device);
// Every normal pass of light mode 0, 1 or 4 over the sky sphere.
void DrawSkyboxSphere(Material& material, GfxDevice& device);
// The sun's direction and colour for the sky shaders, vertex lights cleared.
void SetupSkyboxLighting(GfxDevice& device);

// The four corners (A, B, C, D) of a cube face.
void GetSkyboxCubeFace(int face, Vector3f out[4]);
// The sphere's triangles, three positions each.
const std::vector<Vector3f>& GetSkyboxSphereTriangles();
