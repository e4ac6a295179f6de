/*
 * Turns a camera and a light into the matrices, splits and sizes of a shadow map.
 * SetupShadowCullData copies the camera into a ShadowCullData, and the fade, range and matrix
 * functions then work from that copy alone. SetupShadowMapMatrices expects the caller to have
 * filled out.light; it clears the results, rejects degenerate input, computes the splits and then
 * branches by light type. A directional light gets an atlas of cascades fitted to slices of the
 * view, a point light six cube faces, and any other type one perspective frustum. Each branch ends
 * in FinishCascade, which builds the world-to-shadow matrix and marks the cascade valid.
 */
#include <algorithm>
#include <cmath>
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/Shadows/Shadows.h"
#include "Runtime/Math/FrustumGeometry.h"

namespace
{
// The right operand acts on a point first: Mul(projection, view) applies the view and then the
// projection.
Matrix4x4f Mul(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f r = a;
    r *= b;
    return r;
}

bool FiniteVector(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Scales x, y and z by a half and moves them by a half: clip space to texture space.
const Matrix4x4f& TextureSpace()
{
    // Built on the first call and shared afterwards; initialising a local static is thread-safe in
    // C++.
    static const Matrix4x4f t = [] {
        Matrix4x4f m;
        m.SetScale(Vector3f(0.5f, 0.5f, 0.5f));
        m.Get(0, 3) = m.Get(1, 3) = m.Get(2, 3) = 0.5f;
        return m;
    }();
    return t;
}

// Reads the orthographic, size, aspect and field of view members, so SetupShadowCullData must fill
// those before calling it.
Matrix4x4f CleanProjection(const ShadowCullData& d, float nearPlane, float farPlane)
{
    Matrix4x4f p;
    if (d.orthographic)
        p.SetOrtho(-d.orthographicSize * d.aspect, d.orthographicSize * d.aspect, -d.orthographicSize, d.orthographicSize, nearPlane, farPlane);
    else
        p.SetPerspective(d.fieldOfView, d.aspect, nearPlane, farPlane);
    return p;
}

} // namespace

bool AABBBehindPlane(const AABB& box, const Plane& p)
{
    const float d = p.GetDistanceToPoint(box.m_Center);
    // The box's half size measured along the plane normal. With normal (0,1,0), extent y 2 and the
    // centre at distance -3, the sum is -1 and the box is behind; at -2 the sum is 0, so a box
    // that just touches the plane still counts as in front.
    const float r = std::fabs(p.normal.x) * box.m_Extent.x + std::fabs(p.normal.y) * box.m_Extent.y + std::fabs(p.normal.z) * box.m_Extent.z;
    return d + r < 0;
}

void SetupShadowCullData(Camera& camera, bool sphereFade, float shadowDistance, ShadowCullData& out)
{
    // Starting from defaults matters because the fade branch below sets sphereFade and fadeCenter
    // for sphere fade alone.
    out = ShadowCullData();
    const Rectf rect = camera.GetCameraRect();
    out.pixelWidth = rect.width;
    out.pixelHeight = rect.height;
    out.cameraToWorld = camera.GetCameraToWorldMatrix();
    out.cameraPosition = camera.GetTransformPosition();
    // The camera looks down its negative z axis, hence the minus sign.
    const Vector3f forward = -out.cameraToWorld.GetAxis(2);
    const float length = Magnitude(forward);
    // Normalising removes any scale in the camera matrix, so the plane distances below are in
    // world units. A collapsed axis gives a zero direction instead of a division by almost zero.
    out.viewDirection = length > 1e-5f ? forward / length : Vector3f(0, 0, 0);
    out.cullingMask = camera.GetCullingMask();
    out.orthographic = camera.GetOrthographic();
    out.orthographicSize = camera.GetOrthographicSize();
    out.nearClip = camera.GetNear();
    out.farClip = camera.GetFar();
    out.fieldOfView = camera.GetFov();
    out.aspect = camera.GetAspect();
    out.projectionNear = camera.GetProjectionNear();
    out.projectionFar = camera.GetProjectionFar();
    out.shadowDistance = shadowDistance;
    out.shadowDistanceFraction = out.projectionFar > 0 ? shadowDistance / out.projectionFar : 0;
    out.worldToClipFull = camera.GetWorldToClipMatrix();
    // A projection set by hand may be oblique: culling then uses a clean one.
    if (camera.IsProjectionImplicit())
        out.worldToClip = out.worldToClipFull;
    else
        out.worldToClip = Mul(CleanProjection(out, out.nearClip, out.farClip), camera.GetWorldToCameraMatrix());
    // This inverts the culling matrix, not worldToClipFull. The fit functions take the corners it
    // yields to lie at nearClip and farClip.
    InvertMatrix4x4Full(out.worldToClip, out.clipToWorld);
    // Spans projectionNear to projectionFar, which can differ from the clip distances; slices of
    // its corners must be measured with that same pair.
    out.shadowProjection = CleanProjection(out, out.projectionNear, out.projectionFar);

    ExtractFrustumPlanes(out.worldToClip, out.shadowPlanes);
    // Replaces the extracted near plane. Planes face inwards, so points inside have a positive
    // distance: looking along +z from the origin with near 0.3, a point at z = 1 gives 0.7.
    out.shadowPlanes[4] = Plane(out.viewDirection, -(Dot(out.viewDirection, out.cameraPosition) + out.nearClip));
    // Despite the name this is the camera's own position along the view direction; the far planes
    // add their reach to it.
    out.shadowFarPlaneDistance = Dot(out.viewDirection, out.cameraPosition);
    // With a shadow distance of 50 in the same example, a point at z = 60 gives -60 + 50 = -10 and
    // is outside.
    out.shadowPlanes[5] = Plane(-out.viewDirection, out.shadowFarPlaneDistance + shadowDistance);
    for (int i = 0; i < 6; ++i)
        out.cameraPlanes[i] = out.shadowPlanes[i];
    // Both far planes share a normal, so changing the distance is enough to move this one out to
    // the far clip.
    out.cameraPlanes[5].distance = out.shadowFarPlaneDistance + out.farClip;

    if (sphereFade)
    {
        // The fade sphere sits ahead of the camera, further for narrow views. A field of view of
        // 60 gives h = 0.267, so a shadow distance of 100 puts the centre 26.7 ahead with radius
        // 73.3, and the sphere ends exactly 100 ahead on the view axis.
        const float h = out.orthographic ? 0.4f : 0.4f * std::clamp(1.0f - out.fieldOfView / 180.0f, 0.0f, 1.0f);
        out.fadeCenter = out.cameraPosition + out.viewDirection * (h * shadowDistance);
        out.fadeRadius = (1.0f - h) * shadowDistance;
        out.sphereFade = true;
    }
    else
        out.fadeRadius = 1e15f;
    // The 1e15 used without sphere fade squares to 1e30, which still fits a float.
    out.fadeRadiusSquared = out.fadeRadius * out.fadeRadius;
    std::copy(camera.GetLayerCullDistances(), camera.GetLayerCullDistances() + 32, out.layerCullDistances);
    out.layerCullSpherical = camera.GetLayerCullSpherical();
}

void GetShadowFade(const ShadowCullData& d, Vector4f& centerAndType, float& shadowDistance, float& fadeDistance)
{
    centerAndType = Vector4f(d.fadeCenter.x, d.fadeCenter.y, d.fadeCenter.z, d.sphereFade ? 1.0f : 0.0f);
    shadowDistance = d.shadowDistance;
    fadeDistance = d.sphereFade ? d.fadeRadius : d.shadowDistance;
}

Vector4f CalculateLightShadowData(float farClip, float strength, float shadowDistance, float fadeDistance)
{
    const float x = 1.0f - strength;
    // No distance to fade over: never fade (a zero distance would divide by zero).
    if (!(fadeDistance > 0) || !(shadowDistance > 0))
        return Vector4f(x, INFINITY, 0, 1);
    // The fade takes up the last fifth of the shadow distance. With both distances 50 it starts at
    // 40, the scale is 0.1 and the offset -4, so distance * scale + offset runs from 0 at 40 to 1
    // at 50.
    const float fadeStart = fadeDistance - 0.2f * shadowDistance;
    const float z = 1.0f / (fadeDistance - fadeStart);
    return Vector4f(x, farClip / shadowDistance, z, -fadeStart * z);
}

bool IsShadowReceiverInRange(const ShadowCullData& d, const AABB& bounds)
{
    if (d.sphereFade)
    {
        const Vector3f v = bounds.m_Center - d.fadeCenter;
        // A centre inside the sphere settles it cheaply; other boxes may still reach in with a
        // side or corner, which needs the full test.
        if (Dot(v, v) < d.fadeRadiusSquared)
            return true;
        return IntersectAABBSphere(bounds, Sphere{ d.fadeCenter, d.fadeRadius });
    }
    return !AABBBehindPlane(bounds, d.shadowPlanes[5]);
}

void ComputeCascadeSplits(int count, float nearPlane, float shadowDistance, float split2, const Vector3f& split4, float distances[5],
    float fractions[5])
{
    count = std::clamp(count, 1, kMaxShadowCascades);
    for (int i = 0; i < 5; ++i)
        distances[i] = fractions[i] = 0;
    distances[0] = nearPlane;
    distances[count] = shadowDistance;
    fractions[count] = 1;
    if (count == 4)
    {
        fractions[1] = split4.x;
        fractions[2] = split4.y;
        fractions[3] = split4.z;
    }
    else if (count == 2)
        fractions[1] = split2;
    // The fractions are of the range from near plane to shadow distance, not of the distance
    // itself. Four cascades with near 1, distance 151 and fractions 0.0667, 0.2 and 0.4667 split
    // at 11, 31 and 71.
    for (int k = 1; k < count; ++k)
        distances[k] = nearPlane + (shadowDistance - nearPlane) * fractions[k];
    for (int i = count + 1; i < 5; ++i)
    {
        // Each entry builds on the one before it, so the loop must run upwards: two cascades
        // ending at 100 are followed by 101 and 102.01.
        distances[i] = distances[i - 1] * 1.01f;
        fractions[i] = fractions[i - 1] * 1.01f;
    }
}

int NextPowerOfTwo(int v)
{
    // Subtracting one first keeps exact powers: 64 becomes 63, fills to 63 and returns 64, while
    // 100 becomes 99, fills to 127 and returns 128. Zero and negative values fill all bits and
    // wrap to 0.
    uint32_t x = uint32_t(v) - 1;
    for (int s : { 16, 8, 4, 2, 1 })
        x |= x >> s;
    return int(x + 1);
}

int CalculateShadowMapSize(const ShadowMapSizeInput& in)
{
    int size, upper, lower;
    const bool shift0 = in.resolutionShift == 0;
    const float w = in.cameraPixelWidth, h = in.cameraPixelHeight;
    switch (in.lightType)
    {
    case 1:
        // A 1920 pixel wide view gives 7296, rounded up to 8192; each step of resolutionShift then
        // halves it before the cap applies.
        size = NextPowerOfTwo(int(3.8f * float(int(std::max(w, h))))) >> in.resolutionShift;
        // Full resolution, a shift of 0, is allowed twice the cap of the reduced levels.
        upper = std::min(in.bigMemory ? (shift0 ? 4096 : 2048) : (shift0 ? 2048 : 1024), in.maxRenderBufferSize);
        lower = 32;
        break;
    case 0:
        // Scaled by the light's share of the screen: extents of 0.25 on a 1920 by 1080 view give 2
        // * 480 = 960, so 1024.
        size = NextPowerOfTwo(int(2.0f * std::max(in.extentX * w, in.extentY * h))) >> in.resolutionShift;
        upper = std::min(in.bigMemory ? 2048 : 1024, in.maxRenderBufferSize);
        lower = 16;
        break;
    case 2:
        // Half the spot light's factor, and capped by the cube map limit instead of the render
        // buffer limit: the same extents give 480, so 512.
        size = NextPowerOfTwo(int(std::max(in.extentX * w, in.extentY * h))) >> in.resolutionShift;
        upper = std::min(in.bigMemory ? 1024 : 512, in.maxCubeMapSize);
        lower = 16;
        break;
    default:
        return 128;
    }
    // A custom size replaces the computed one after the shift, so it is not halved, but it is
    // still rounded up to a power of two and clamped.
    if (in.customResolution >= 1)
        size = NextPowerOfTwo(in.customResolution);
    // The lower bound is tested first and wins even over a smaller cap; it also catches a size of
    // 0 from NextPowerOfTwo.
    return size < lower ? lower : std::min(size, upper);
}

namespace
{
// The light's view: looking along its forward axis from `origin`, view z negated.
Matrix4x4f LightView(const Vector3f& origin, const Vector3f& right, const Vector3f& up, const Vector3f& forward)
{
    Matrix4x4f lightToWorld;
    lightToWorld.SetPositionAndBasis(origin, right, up, forward);
    Matrix4x4f worldToLight;
    InvertMatrix4x4Full(lightToWorld, worldToLight);
    Matrix4x4f flip;
    // The projections look down negative z, while the light's forward axis is positive z; the flip
    // puts points ahead of the light in front of the projection.
    flip.SetScale(Vector3f(1, 1, -1));
    return Mul(flip, worldToLight);
}

void FinishCascade(ShadowCascade& c, bool reversedDepth)
{
    // Elements 2, 6, 10 and 14 form the matrix row that produces clip z. Negating it swaps the
    // near and far ends, and it must happen before worldToShadow is built from the projection.
    if (reversedDepth)
        for (int i : { 2, 6, 10, 14 })
            c.lightProjection[i] = -c.lightProjection[i];
    c.worldToShadow = Mul(TextureSpace(), Mul(c.lightProjection, c.lightView));
    c.valid = true;
}

// The corners of the camera's view between depths n and f (corner order of
// GetFrustumCorners), from `corners`, the view's corners at depths `from` and `to`.
void SliceCorners(const Vector3f (&corners)[8], float from, float to, float n, float f, Vector3f (&out)[8])
{
    const float length = to - from;
    // Corners move linearly with depth, so plain fractions are enough: for corners at 1 and 101, a
    // slice from 11 to 31 uses 0.1 and 0.3. The two depths must differ, which
    // SetupShadowMapMatrices checks for both pairs.
    InterpolateFrustumCorners(corners, out, (n - from) / length, (f - from) / length);
}

// The close fit's light-space box: the cascade's slice of the view clipped
// to the receivers, with the points towards the light where casters may
// stand; false when they do not meet.
bool CloseFitBox(const ShadowCullData& cull, const MinMaxAABB& receivers, float n, float f, const Vector3f& right, const Vector3f& up,
    const Vector3f& forward, Vector3f& lo, Vector3f& hi)
{
    Vector3f view[8], slice[8];
    GetFrustumCorners(cull.clipToWorld, view);
    SliceCorners(view, cull.nearClip, cull.farClip, n, f, slice);
    dynamic_array<Vector3f> points;
    CalculateShadowFocusPoints(slice, forward, receivers, points);
    if (points.empty())
        return false;
    // Starting inverted lets the first point set both bounds.
    lo = Vector3f(INFINITY, INFINITY, INFINITY);
    hi = -lo;
    for (const Vector3f& p : points)
    {
        // Coordinates along the light's axes, measured from the world origin; SetupDirectional
        // turns the box centre back into world space with the same axes.
        const Vector3f l(Dot(p, right), Dot(p, up), Dot(p, forward));
        lo = Min(lo, l);
        hi = Max(hi, l);
    }
    return true;
}

// The stable fit's light-space box: the sphere around the cascade's slice
// (stored as its culling sphere), so the box keeps its size as the view
// turns. `cameraCorners` are the shadow projection's corners in camera space,
// or null when that projection has no usable far corner: then the slice
// comes from the culling frustum's world corners.
bool StableFitBox(const ShadowCullData& cull, const Vector3f* cameraCorners, ShadowCascade& c, float halfDiagonal, Vector4f& sphere,
    Vector3f& centre, float& ex, float& ey, float& ez)
{
    Vector3f view[8], slice[8], sliceCentre;
    float radius, centreDepth;
    if (cameraCorners != nullptr)
    {
        std::copy(cameraCorners, cameraCorners + 8, view);
        SliceCorners(view, cull.projectionNear, cull.projectionFar, c.nearDistance, c.farDistance, slice);
        CalculateFrustumSliceSphere(slice, sliceCentre, radius);
        // Points ahead of the camera have negative z in camera space, so the depth is the absolute
        // value.
        centreDepth = std::fabs(sliceCentre.z);
        centre = cull.cameraToWorld.MultiplyPoint3(sliceCentre);
    }
    else
    {
        GetFrustumCorners(cull.clipToWorld, view);
        SliceCorners(view, cull.nearClip, cull.farClip, c.nearDistance, c.farDistance, slice);
        CalculateFrustumSliceSphere(slice, centre, radius);
        centreDepth = std::fabs(Dot(centre - cull.cameraPosition, cull.viewDirection));
    }
    // Written as a negated comparison so that a NaN radius fails too.
    if (!(radius > 0) || !std::isfinite(radius) || !FiniteVector(centre))
        return false;
    // The sphere reaches past its slice, so the cascade's far distance grows to the sphere's far
    // end: centre depth 20 and radius 15 give 35, unless the shadow distance is less.
    c.farDistance = std::min(cull.shadowDistance, radius + centreDepth);
    c.sphereCentre = centre;
    c.sphereRadius = radius;
    // The fourth component is the squared radius, unlike c.sphereRadius.
    sphere = Vector4f(centre.x, centre.y, centre.z, radius * radius);
    ex = ey = 2 * radius;
    // The depth covers at least the full diagonal of the receiver bounds, even when the slice's
    // sphere is smaller.
    ez = std::max(2 * radius, 2 * halfDiagonal);
    return true;
}

void SetupDirectional(const ShadowCullData& cull, const ShadowSetupSettings& settings, ShadowMapSetup& out)
{
    const int count = out.cascadeCount;
    out.atlasColumns = count == 4 || count == 2 ? 2 : 1;
    out.atlasRows = count == 4 ? 2 : 1;
    out.cascadeWidth = out.width / out.atlasColumns;
    out.cascadeHeight = out.height / out.atlasRows;
    const Vector3f right = out.light.localToWorld.GetAxis(0), up = out.light.localToWorld.GetAxis(1);
    const Vector3f forward = out.light.localToWorld.GetAxis(2);
    const float n = cull.projectionNear, f = cull.projectionFar;
    // The shadow projection's corners in camera space; its far corner tells
    // how far the stable fit's spheres let the shadow distance reach.
    Matrix4x4f inverseProjection;
    InvertMatrix4x4Full(cull.shadowProjection, inverseProjection);
    Vector3f cameraCorners[8];
    GetFrustumCorners(inverseProjection, cameraCorners);
    // The distance to a far corner per unit of depth, used below to relate the view's corner rays
    // to the fade sphere.
    const float k = Magnitude(cameraCorners[6]) / f;
    const bool cornersUsable = k > 0 && std::isfinite(k);
    float a = 1;
    if (settings.projectionMode == 1 && cornersUsable)
    {
        const float q = cull.orthographic ? 0.4f : 0.4f * std::clamp(1.0f - cull.fieldOfView / 180.0f, 0.0f, 1.0f);
        // Finds where a corner ray leaves a sphere centred q ahead with radius 1 - q, in units of
        // the shadow distance; q follows the formula in SetupShadowCullData. The larger root of
        // k²a² - 2qa + q² = (1 - q)² is the depth a. For k = 1 it is 1; for k = 1.25 and q = 0.267
        // it is about 0.74, so the cascades end nearer.
        const float disc = q * q + k * k * (1 - q) * (1 - q) - k * k * q * q;
        if (disc >= 0)
            a = (q + std::sqrt(disc)) / (k * k);
    }
    // The cascades' end as a fraction of the projection's depth range: near 1, far 1001, distance
    // 101 and a = 1 give 0.1.
    const float depthFraction = (cull.shadowDistance * a - n) / (f - n);
    const float halfDiagonal = Magnitude(out.receiverBounds.m_Max - out.receiverBounds.m_Min) * 0.5f;
    int index = 0;
    for (int row = 0; row < out.atlasRows; ++row)
        for (int column = 0; column < out.atlasColumns; ++column, ++index)
        {
            ShadowCascade& c = out.cascades[index];
            // Reset first, because each continue below leaves the cascade at these defaults with
            // valid false, and its out.worldToShadow entry stays as the caller cleared it.
            c = ShadowCascade();
            c.lightView.SetIdentity();
            c.lightProjection.SetOrtho(-1, 1, -1, 1, 0.1f, 10);
            if (!(depthFraction > 1e-5f) || !std::isfinite(depthFraction))
                continue;
            c.nearDistance = n + (f - n) * depthFraction * out.splitFractions[index];
            // Uses the next split fraction, so neighbouring cascades meet without a gap.
            // StableFitBox may later push this distance out.
            c.farDistance = n + (f - n) * depthFraction * out.splitFractions[index + 1];
            Vector3f centre;
            float ex, ey, ez;
            if (settings.projectionMode == 0)
            {
                // Close fit: only the part of the slice that holds receivers.
                Vector3f lo, hi;
                if (!CloseFitBox(cull, out.receiverBounds, c.nearDistance, c.farDistance, right, up, forward, lo, hi))
                    continue;
                const Vector3f mid = (lo + hi) * 0.5f;
                centre = right * mid.x + up * mid.y + forward * mid.z;
                ex = hi.x - lo.x;
                ey = hi.y - lo.y;
                ez = hi.z - lo.z;
                // A sphere of radius 1e9 around the world origin, as the close fit has no sphere
                // of its own.
                out.cullingSpheres[index] = Vector4f(0, 0, 0, 1e18f);
            }
            else if (!StableFitBox(cull, cornersUsable ? cameraCorners : nullptr, c, halfDiagonal, out.cullingSpheres[index], centre, ex, ey, ez))
                continue;
            if (!(ex > 0) || !(ey > 0) || !std::isfinite(ex + ey + ez))
                continue;
            if (count > 1)
            {
                // Widens the box by ten texels, five on each side, where cascades share the atlas.
                // It must come before the texel size, which has to describe the widened box.
                ex += ex / float(out.cascadeWidth) * 10.0f;
                ey += ey / float(out.cascadeHeight) * 10.0f;
            }
            c.texelSize[0] = ex / float(std::max(out.cascadeWidth, 1));
            c.texelSize[1] = ey / float(std::max(out.cascadeHeight, 1));
            // Moving the view by whole texels keeps shadow edges still as the camera moves.
            const double sx = std::fmod(double(Dot(centre, right)), double(c.texelSize[0]));
            // Subtracting the remainder puts the centre on a whole texel: 10.3 with texels of 0.25
            // leaves 0.05 and moves to 10.25. This holds still while the texel size does, which is
            // why the stable fit keeps its box size constant.
            const double sy = std::fmod(double(Dot(centre, up)), double(c.texelSize[1]));
            // The origin below lies 1.2 half-depths behind the centre. For ez = 20 the box spans
            // depths 2 to 22, and the planes are 1 and 23 before the offset. An offset of 3 moves
            // the near plane to -29, taking in casters behind the origin.
            c.lightNear = 0.1f * ez / 2 - 10.0f * std::max(settings.nearPlaneOffset, 0.0f);
            c.lightFar = 2.3f * ez / 2;
            const Vector3f origin = centre - right * float(sx) - up * float(sy) - forward * (ez / 2 * 1.2f);
            c.lightView = LightView(origin, right, up, forward);
            c.lightProjection.SetOrtho(-ex / 2, ex / 2, -ey / 2, ey / 2, c.lightNear, c.lightFar);
            FinishCascade(c, settings.reversedDepth);
            Matrix4x4f tile;
            // Shrinks the 0 to 1 texture range into the cascade's tile: in a 2 by 2 atlas, column
            // 1 maps x to 0.5 to 1. c.worldToShadow itself stays untiled.
            tile.SetScale(Vector3f(1.0f / float(out.atlasColumns), 1.0f / float(out.atlasRows), 1));
            tile.Get(0, 3) = float(column) / float(out.atlasColumns);
            tile.Get(1, 3) = float(row) / float(out.atlasRows);
            out.worldToShadow[index] = Mul(tile, c.worldToShadow);
        }
}

} // namespace

bool SetupShadowMapMatrices(const ShadowCullData& cull, const ShadowSetupSettings& settings, const MinMaxAABB& receivers, ShadowMapSetup& out)
{
    for (int i = 0; i < kMaxShadowCascades; ++i)
    {
        // Cleared before the early returns, so a failed call or an unused cascade leaves defined
        // values. Element 14 is the z offset, giving depth 1 under reversed depth and 0 otherwise,
        // the near end in both cases.
        out.worldToShadow[i].SetZero();
        if (settings.reversedDepth)
            out.worldToShadow[i][14] = 1;
        // No squared distance is below minus infinity, so an unused sphere contains nothing.
        out.cullingSpheres[i] = Vector4f(0, 0, 0, -INFINITY);
    }
    // Degenerate cameras, lights and bounds give no shadow rather than undefined matrices.
    if (!(cull.farClip > cull.nearClip) || !(cull.projectionFar > cull.projectionNear) || !std::isfinite(cull.farClip))
        return false;
    // Bounds of zero size pass, as minimum and maximum may be equal; inverted ones count as empty.
    if (!FiniteVector(receivers.m_Min) || !FiniteVector(receivers.m_Max) || receivers.m_Min.x > receivers.m_Max.x ||
        receivers.m_Min.y > receivers.m_Max.y || receivers.m_Min.z > receivers.m_Max.z)
        return false;
    const ShadowLightParams& light = out.light;
    // Directional lights skip this check because their branch does not use the range.
    if (light.type != 1 && (!(light.range > 0) || !std::isfinite(light.range)))
        return false;
    out.receiverBounds = receivers;
    out.width = settings.width;
    out.height = settings.height;
    out.isCube = light.type == 2;
    // Orthographic cameras get a single cascade whatever the settings ask for.
    out.cascadeCount = light.type == 1 && !cull.orthographic ? std::clamp(settings.cascadeCount, 1, kMaxShadowCascades) : 1;
    ComputeCascadeSplits(out.cascadeCount, cull.nearClip, cull.shadowDistance, settings.split2, settings.split4, out.splitDistances,
        out.splitFractions);
    if (light.type == 1)
    {
        // Two cascades sit side by side, so halving the height keeps the tiles square: 2048 by
        // 1024 holds two of 1024. SetupDirectional divides this size into tiles, so it must be set
        // first.
        if (out.cascadeCount == 2)
            out.height = out.width / 2;
        SetupDirectional(cull, settings, out);
        // One valid cascade is enough for success, so callers still have to check each cascade's
        // valid flag.
        bool any = false;
        for (int i = 0; i < out.cascadeCount; ++i)
            any |= out.cascades[i].valid;
        return any;
    }
    const Vector3f position = light.localToWorld.GetPosition();
    // Keeps the near plane above zero for the perspective projections: the floor is 0.05 for a
    // range of 5 and 0.1 for ranges of 10 and more.
    const float nearPlane = std::max(light.shadowNearPlane, std::min(0.1f, light.range * 0.01f));
    if (light.type == 2)
    {
        for (int i = 0; i < 6; ++i)
        {
            ShadowCascade& c = out.cascades[i];
            const Matrix4x4f basis = CubeFaceBasis(i);
            Matrix4x4f translate;
            // Only the light's position is used, so rotating a point light does not turn its cube
            // faces.
            translate.SetTranslate(-position);
            c.lightView = Mul(basis, translate);
            // Six square 90 degree views cover all directions. The far plane lies 1 % past the
            // range, so surfaces right at the range are not clipped.
            c.lightProjection.SetPerspective(90, 1, nearPlane, light.range * 1.01f);
            c.lightNear = nearPlane;
            c.lightFar = light.range * 1.01f;
            FinishCascade(c, settings.reversedDepth);
        }
        return true;
    }
    ShadowCascade& c = out.cascades[0];
    Matrix4x4f worldToLocal;
    InvertMatrix4x4Full(light.localToWorld, worldToLocal);
    Matrix4x4f flip;
    flip.SetScale(Vector3f(1, 1, -1));
    c.lightView = Mul(flip, worldToLocal);
    // spotAngle is the full cone in degrees, halved and turned into radians here: 90 gives a
    // cotangent of 1, and 30 gives about 3.73.
    const float cotan = 1.0f / std::tan(light.spotAngle * 0.5f * 3.14159265f / 180.0f);
    c.lightProjection.SetPerspectiveCotan(cotan, nearPlane, light.range);
    c.lightNear = nearPlane;
    c.lightFar = light.range;
    FinishCascade(c, settings.reversedDepth);
    // The spot map has no atlas, so its matrix is copied without a tile transform.
    out.worldToShadow[0] = c.worldToShadow;
    return true;
}
