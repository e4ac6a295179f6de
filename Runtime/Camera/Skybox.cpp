/*
 * Draws the sky around a camera with immediate-mode triangles, either as a cube with one shader
 * pass per face or as a sphere. RenderCameraSkybox decides whether the camera has a sky and runs
 * its events on both sides of RenderSkybox. That method sets the matrices and the sun's shader
 * values before any pass is applied, then picks the shape from the number of passes. The sphere is
 * built once and shared by later draws.
 */
#include "Runtime/Camera/Skybox.h"

#include <cmath>
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraEvents.h"
#include "Runtime/Camera/CameraRenderSetup.h"
#include "Runtime/Camera/ImageBlit.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightShaderParams.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Shaders/Objects/Material.h"
#include "Runtime/Shaders/Objects/Shader.h"
#include "Runtime/Shaders/ShaderFX.h"

namespace
{
    // Corners of the four side faces run top left, top right, bottom right, bottom left as seen
    // from the centre. kFaceUV uses the same order, so one corner index serves both tables.
    const float kCubeFaces[6][4][3] = {
        { { -1, 1, 1 }, { 1, 1, 1 }, { 1, -1, 1 }, { -1, -1, 1 } },
        { { 1, 1, -1 }, { -1, 1, -1 }, { -1, -1, -1 }, { 1, -1, -1 } },
        { { 1, 1, 1 }, { 1, 1, -1 }, { 1, -1, -1 }, { 1, -1, 1 } },
        { { -1, 1, -1 }, { -1, 1, 1 }, { -1, -1, 1 }, { -1, -1, -1 } },
        { { -1, 1, -1 }, { 1, 1, -1 }, { 1, 1, 1 }, { -1, 1, 1 } },
        { { -1, -1, 1 }, { 1, -1, 1 }, { 1, -1, -1 }, { -1, -1, -1 } },
    };
    const float kFaceUV[4][2] = { { 0, 1 }, { 1, 1 }, { 1, 0 }, { 0, 0 } };

    ShaderFX::SubShader* SubShaderOf(const Material& material)
    {
        Shader* shader = material.GetShader();
        ShaderFX::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
        return runtime != nullptr ? runtime->GetActiveSubShader() : nullptr;
    }

    // Normalizing puts the midpoint back on the unit sphere: (1, 0, 0) and (0, 1, 0) give (0.5,
    // 0.5, 0), then about (0.707, 0.707, 0).
    Vector3f Midpoint(const Vector3f& a, const Vector3f& b) { return Normalize((a + b) * 0.5f); }

    void AddTriangle(std::vector<Vector3f>& out, const Vector3f& a, const Vector3f& b, const Vector3f& c)
    {
        out.push_back(a);
        out.push_back(b);
        out.push_back(c);
    }

    // Starts from an octahedron of 8 triangles and splits each into four, three times over, which
    // gives 512. Results go into a separate vector, since appending to tris could invalidate the
    // references a, b and c.
    std::vector<Vector3f> BuildSphere()
    {
        const Vector3f px(1, 0, 0), nx(-1, 0, 0), py(0, 1, 0), ny(0, -1, 0), pz(0, 0, 1), nz(0, 0, -1);
        std::vector<Vector3f> tris = { py, nz, px, py, px, pz, py, pz, nx, py, nx, nz, ny, px, nz, ny, pz, px, ny, nx, pz, ny, nz, nx };
        for (int step = 0; step < 3; ++step)
        {
            std::vector<Vector3f> next;
            for (size_t i = 0; i < tris.size(); i += 3)
            {
                const Vector3f &a = tris[i], &b = tris[i + 1], &c = tris[i + 2];
                const Vector3f ab = Midpoint(a, b), bc = Midpoint(b, c), ca = Midpoint(c, a);
                AddTriangle(next, a, ab, ca);
                AddTriangle(next, ab, b, bc);
                AddTriangle(next, bc, ca, ab);
                AddTriangle(next, c, ca, bc);
            }
            tris.swap(next);
        }
        // Adds detail near the horizon: triangles lying wholly within 0.5 of y = 0 are split into
        // three, then those within 0.25 are split again. Others are kept as they are.
        for (float h : { 0.5f, 0.25f })
        {
            std::vector<Vector3f> next;
            for (size_t i = 0; i < tris.size(); i += 3)
            {
                const Vector3f &a = tris[i], &b = tris[i + 1], &c = tris[i + 2];
                if (std::max({ std::fabs(a.y), std::fabs(b.y), std::fabs(c.y) }) > h)
                {
                    AddTriangle(next, a, b, c);
                    continue;
                }
                // Finds the edge with the smallest height difference and makes it q-r, with p the
                // corner opposite, so the two steeper edges are halved. Heights a = 0, b = 0, c =
                // 0.2 make p = c. A tie for the smallest takes the last case. Each choice only
                // rotates a, b, c, which keeps the winding.
                const float ab = std::fabs(b.y - a.y), bc = std::fabs(b.y - c.y), ca = std::fabs(c.y - a.y);
                Vector3f p, q, r;
                if (ab < bc && ab < ca)
                    p = c, q = a, r = b;
                else if (ab > bc && bc < ca)
                    p = a, q = b, r = c;
                else
                    p = b, q = c, r = a;
                const Vector3f m1 = Midpoint(p, q), m2 = Midpoint(p, r);
                AddTriangle(next, p, m1, m2);
                // The four-sided rest q, r, m2, m1 is cut along its shorter diagonal, which avoids
                // needlessly thin triangles.
                if (SqrMagnitude(m2 - q) > SqrMagnitude(m1 - r))
                {
                    AddTriangle(next, m1, q, r);
                    AddTriangle(next, m2, m1, r);
                }
                else
                {
                    AddTriangle(next, m2, m1, q);
                    AddTriangle(next, m2, q, r);
                }
            }
            tris.swap(next);
        }
        return tris;
    }
}

void GetSkyboxCubeFace(int face, Vector3f out[4])
{
    for (int i = 0; i < 4; ++i)
        out[i] = Vector3f(kCubeFaces[face][i][0], kCubeFaces[face][i][1], kCubeFaces[face][i][2]);
}

// Built on the first call and kept until the program ends, so the returned reference stays valid
// between draws.
const std::vector<Vector3f>& GetSkyboxSphereTriangles()
{
    static const std::vector<Vector3f> triangles = BuildSphere();
    return triangles;
}

Material* LookupSkyboxMaterial(Camera&)
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    return settings != nullptr ? settings->GetSkyboxMaterial() : nullptr;
}

bool RenderCameraSkybox(Camera& camera)
{
    if (camera.GetClearFlags() != kCameraClearSkybox)
        return false;
    Material* material = GetCameraSkyboxMaterial(camera);
    if (material == nullptr)
        return false;
    RenderNodeQueue queue;
    // The events run only after both checks above, so a camera without a sky runs no buffers here.
    ExecuteCameraEvent(camera, kCameraEventBeforeSkybox, &queue);
    RenderSkybox(*material, camera);
    ExecuteCameraEvent(camera, kCameraEventAfterSkybox, &queue);
    return true;
}

void SetupSkyboxLighting(GfxDevice& device)
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    Light* sun = settings != nullptr ? settings->GetSun() : nullptr;
    if (sun != nullptr)
    {
        const SharedLightData& d = sun->GetLightData();
        // The light shines along its local +z, so the rotated -z axis points towards the sun; w =
        // 0 marks a direction.
        const Vector3f back = d.m_LocalToWorld.MultiplyVector3(Vector3f(0, 0, -1));
        SetBuiltinVectorByName(device, "_WorldSpaceLightPos0", back.x, back.y, back.z, 0);
        const ColorRGBAf& c = d.m_GpuLight.color;
        SetBuiltinVectorByName(device, "_LightColor0", c.r, c.g, c.b, c.a);
    }
    else
    {
        SetBuiltinVectorByName(device, "_WorldSpaceLightPos0", 0, 0, -1, 0);
        SetBuiltinVectorByName(device, "_LightColor0", 0, 0, 0, 0);
    }
    ShaderKeywordSet keywords = ShaderFX::GetShaderPassState().keywords;
    SetupVertexLitLights(VertexLitLights{}, LightPassTarget{ device, keywords, nullptr });
}

void DrawSkyboxCubeFace(Material& material, int face, GfxDevice& device)
{
    ShaderFX::SubShader* sub = SubShaderOf(material);
    // The face number is also the pass index, so it has to fit both the shader's passes and the
    // six faces.
    if (sub == nullptr || face < 0 || face >= sub->GetPassCount() || face >= 6)
        return;
    if (sub->passes[size_t(face)]->kind != ShaderFX::Pass::kNormal)
        return;
    if (!material.ScriptSetPass(face))
        return;
    device.ImmediateBegin(kPrimitiveTriangles, -1);
    // Two triangles, A-B-C and A-C-D, share the diagonal A-C.
    static const int kOrder[6] = { 0, 1, 2, 0, 2, 3 };
    for (int k : kOrder)
    {
        device.ImmediateColor(1, 1, 1, 1);
        device.ImmediateTexCoordAll(kFaceUV[k][0], kFaceUV[k][1], 0);
        device.ImmediateVertex(kCubeFaces[face][k][0], kCubeFaces[face][k][1], kCubeFaces[face][k][2]);
    }
    device.ImmediateEnd();
}

void DrawSkyboxSphere(Material& material, GfxDevice& device)
{
    ShaderFX::SubShader* sub = SubShaderOf(material);
    if (sub == nullptr)
        return;
    const std::vector<Vector3f>& tris = GetSkyboxSphereTriangles();
    for (int p = 0; p < sub->GetPassCount(); ++p)
    {
        const ShaderFX::Pass& pass = *sub->passes[size_t(p)];
        if (pass.kind != ShaderFX::Pass::kNormal || !(pass.passType == 0 || pass.passType == 1 || pass.passType == 4))
            continue;
        if (!material.ScriptSetPass(p))
            continue;
        device.ImmediateBegin(kPrimitiveTriangles, -1);
        for (const Vector3f& v : tris)
        {
            device.ImmediateColor(1, 1, 1, 1);
            // On the unit sphere a vertex is also its direction from the centre, so it serves as
            // the texture coordinate.
            device.ImmediateTexCoordAll(v.x, v.y, v.z);
            device.ImmediateVertex(v.x, v.y, v.z);
        }
        device.ImmediateEnd();
    }
}

void RenderSkybox(Material& material, Camera& camera)
{
    GfxDevice* devicePtr = GetGfxDevice();
    if (devicePtr == nullptr)
        return;
    GfxDevice& device = *devicePtr;
    DeviceMatrixScope saved(device);
    const float farClip = camera.GetFar();
    const Vector3f position = camera.GetCameraToWorldMatrix().GetPosition();
    // Centring the sky on the camera keeps it at the same distance however the camera moves.
    Matrix4x4f world;
    world.SetTranslate(position);
    world.Scale(Vector3f(farClip * 10, farClip * 10, farClip * 10));

    Matrix4x4f projection = Matrix4x4f::identity;
    const float nearClip = camera.GetNear() * 0.01f;
    if (!camera.GetOrthographic())
        projection.SetPerspective(camera.GetFov(), camera.GetAspect(), nearClip, farClip);
    // Infinitely far, a hair in front of the far plane so the cleared depth still passes.
    const float e = 1e-6f;
    // Replaces the far-plane terms after SetPerspective. For a perspective camera, depth at
    // distance d becomes (1 - e) + nearClip * (e - 2) / d: -1 at the near plane and just under 1
    // far away, so geometry at ten times the far distance is not clipped.
    projection[10] = e - 1.0f;
    projection[14] = nearClip * (e - 2.0f);
    projection[11] = -1.0f;
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(camera.GetWorldToCameraMatrix());
    device.SetWorldMatrix(world);

    SetupSkyboxLighting(device);
    ShaderFX::SubShader* sub = SubShaderOf(material);
    // Exactly six passes mean a cube. Any other count, or no subshader at all, goes to the sphere,
    // which draws nothing for a null subshader.
    if (sub != nullptr && sub->GetPassCount() == 6)
        for (int face = 0; face < 6; ++face)
            DrawSkyboxCubeFace(material, face, device);
    else
        DrawSkyboxSphere(material, device);
}
