/*
 * Turns a projector's lens settings and world-to-local matrix into four matrices that all start
 * from world space. Products read right to left, so the rightmost factor meets the point first.
 */
#include "Runtime/Camera/ProjectorMatrices.h"

namespace
{
    Matrix4x4f Product(const Matrix4x4f& a, const Matrix4x4f& b)
    {
        Matrix4x4f out = a;
        out *= b;
        return out;
    }

    Matrix4x4f Scaling(float x, float y, float z)
    {
        Matrix4x4f m;
        m.SetScale(Vector3f(x, y, z));
        return m;
    }

    Matrix4x4f Translation(float x, float y, float z)
    {
        Matrix4x4f m;
        m.SetTranslate(Vector3f(x, y, z));
        return m;
    }

    // The identity with its first row (0, 0, 1, 0): x becomes the projector-space z.
    Matrix4x4f ZToX()
    {
        Matrix4x4f r = Matrix4x4f::identity;
        r.Get(0, 0) = 0;
        r.Get(0, 2) = 1;
        return r;
    }
}

void ComputeProjectorMatrices(const ProjectorParameters& p, ProjectorMatrices& out)
{
    Matrix4x4f projection;
    if (p.orthographic)
    {
        const float h = p.orthographicSize, w = p.orthographicSize * p.aspect;
        projection.SetOrtho(-w, w, -h, h, p.nearClip, p.farClip);
    }
    else
        projection.SetPerspective(p.fieldOfView, p.aspect, p.nearClip, p.farClip);
    // Depth ahead of the projector is positive in its local space, while the projection looks
    // along negative z.
    const Matrix4x4f flip = Scaling(1, 1, -1);
    const Matrix4x4f& w = p.worldToLocal;
    out.viewProjection = Product(projection, Product(flip, w));
    // Halving x and y ahead of the projection and adding half of w after it maps clip -w..w to
    // 0..w, which the divide turns into 0..1.
    const Matrix4x4f bias = Translation(0.5f, 0.5f, 0);
    const Matrix4x4f half = Scaling(0.5f, 0.5f, 1);
    out.projection = Product(bias, Product(projection, Product(flip, Product(half, w))));
    const float invFar = p.farClip != 0 ? 1.0f / p.farClip : 0.0f;
    out.distance = Product(ZToX(), Product(Scaling(invFar, invFar, invFar), w));
    const float span = p.farClip - p.nearClip;
    // With near 10 and far 110, a z of 60 becomes 50 and then 0.5. Equal planes give a factor of 0
    // rather than a division by zero.
    const float invSpan = span != 0 ? 1.0f / span : 0.0f;
    out.clip = Product(ZToX(), Product(Scaling(invSpan, invSpan, invSpan), Product(Translation(-p.nearClip, -p.nearClip, -p.nearClip), w)));
}
