#version 300 es
precision highp float;
uniform highp sampler2D _CameraDepthTexture;
uniform highp sampler2D _ShadowMapTexture;
uniform vec4 _ZBufferParams;
uniform mat4 voror_CameraToWorld;
uniform mat4 voror_CameraInvProjection;
uniform vec4 _ProjectionParams;
uniform mat4 voror_WorldToShadow0;
uniform mat4 voror_WorldToShadow1;
uniform mat4 voror_WorldToShadow2;
uniform mat4 voror_WorldToShadow3;
uniform vec4 _LightSplitsNear;
uniform vec4 _LightSplitsFar;
uniform vec4 voror_ShadowSplitSpheres0;
uniform vec4 voror_ShadowSplitSpheres1;
uniform vec4 voror_ShadowSplitSpheres2;
uniform vec4 voror_ShadowSplitSpheres3;
uniform vec4 voror_ShadowSplitSqRadii;
uniform vec4 _LightShadowData;
in highp vec2 vs_TEXCOORD0;
in highp vec3 vs_RAY;
layout(location = 0) out vec4 SV_Target0;

// Which cascade holds a point: one weight of the four is 1.
vec4 CascadeWeights(vec3 world, float viewDepth)
{
#if defined(SHADOWS_SPLIT_SPHERES)
    vec3 d0 = world - voror_ShadowSplitSpheres0.xyz;
    vec3 d1 = world - voror_ShadowSplitSpheres1.xyz;
    vec3 d2 = world - voror_ShadowSplitSpheres2.xyz;
    vec3 d3 = world - voror_ShadowSplitSpheres3.xyz;
    vec4 inside = vec4(lessThan(vec4(dot(d0, d0), dot(d1, d1), dot(d2, d2), dot(d3, d3)), voror_ShadowSplitSqRadii));
    inside.yzw = clamp(inside.yzw - inside.xyz, 0.0, 1.0);
    return inside;
#else
    return vec4(greaterThanEqual(vec4(viewDepth), _LightSplitsNear)) * vec4(lessThan(vec4(viewDepth), _LightSplitsFar));
#endif
}

// 1 where the stored depth of the texel nearest to uv does not hide depth z
// (the casters' bias keeps surfaces from shadowing themselves).
float Lit(vec2 uv, float depth)
{
    return depth > texture(_ShadowMapTexture, uv).r ? 0.0 : 1.0;
}

// How much of the point the light reaches: 0 or 1, or with soft shadows the
// share of a 5 x 5 texel box around it that is lit, its edge texels weighted
// by how much of them the box covers. Each texel is compared with the
// receiver's depth where the receiver's plane passes it (from the depth's
// screen derivatives, limited at edges), or a surface slanted to the light
// would shadow itself across the box.
float LitFraction(vec3 coord)
{
#if defined(SHADOWS_SOFT)
    vec3 dx = dFdx(coord), dy = dFdy(coord);
    float det = dx.x * dy.y - dx.y * dy.x;
    vec2 slope = abs(det) > 1e-12 ? vec2(dy.y * dx.z - dx.y * dy.z, dx.x * dy.z - dy.x * dx.z) / det : vec2(0.0);
    vec2 size = vec2(textureSize(_ShadowMapTexture, 0));
    vec2 t = coord.xy * size - 0.5;
    vec2 f = fract(t);
    vec2 base = floor(t);
    float lit = 0.0;
    for (int y = -2; y <= 3; ++y)
    {
        float wy = y == -2 ? 1.0 - f.y : y == 3 ? f.y : 1.0;
        for (int x = -2; x <= 3; ++x)
        {
            float wx = x == -2 ? 1.0 - f.x : x == 3 ? f.x : 1.0;
            vec2 uv = (base + vec2(float(x), float(y)) + 0.5) / size;
            float z = coord.z + clamp(dot(slope, uv - coord.xy), -0.003, 0.003);
            lit += wx * wy * Lit(uv, z);
        }
    }
    return lit / 25.0;
#else
    return Lit(coord.xy, coord.z);
#endif
}

void main()
{
    float depth = texture(_CameraDepthTexture, vs_TEXCOORD0).r;
#if defined(FORCE_INV_PROJECTION_IN_PS)
    vec2 ndc = vs_TEXCOORD0 * 2.0 - 1.0;
    ndc.y *= _ProjectionParams.x;
    vec4 back = voror_CameraInvProjection * vec4(ndc, depth * 2.0 - 1.0, 1.0);
    // Camera space with z toward the view, as the ray's.
    vec3 view = vec3(back.xy, -back.z) / back.w;
#else
    float linear01 = 1.0 / (_ZBufferParams.x * depth + _ZBufferParams.y);
    vec3 view = vs_RAY * linear01;
#endif
    vec4 world = voror_CameraToWorld * vec4(view, 1.0);
#if defined(SHADOWS_SINGLE_CASCADE)
    vec4 coord = voror_WorldToShadow0 * world;
#else
    vec4 w = CascadeWeights(world.xyz, view.z);
    vec4 coord = (voror_WorldToShadow0 * world) * w.x + (voror_WorldToShadow1 * world) * w.y + (voror_WorldToShadow2 * world) * w.z +
        (voror_WorldToShadow3 * world) * w.w;
#endif
    float attenuation = mix(_LightShadowData.x, 1.0, LitFraction(coord.xyz));
    float fade = clamp(view.z * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
    attenuation = clamp(attenuation + fade, 0.0, 1.0);
    SV_Target0 = vec4(attenuation, attenuation, attenuation, 1.0);
}
