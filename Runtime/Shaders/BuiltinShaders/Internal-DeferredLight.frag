#version 300 es
precision highp float;
uniform highp vec4 _ScreenParams;
uniform highp vec4 _ProjectionParams;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform highp vec4 _LightColor;
uniform highp vec4 _LightShadowData;
uniform highp vec4 _LightPositionRange;
uniform highp vec4 _ShadowOffsets0;
uniform highp vec4 _ShadowOffsets1;
uniform highp vec4 _ShadowOffsets2;
uniform highp vec4 _ShadowOffsets3;
uniform highp mat4 voror_CameraInvProjection;
uniform highp mat4 voror_CameraToWorld;
uniform highp mat4 voror_WorldToLight;
uniform highp mat4 voror_WorldToShadow0;
uniform highp sampler2D _CameraDepthTexture;
uniform mediump sampler2D _CameraGBufferTexture0;
uniform mediump sampler2D _CameraGBufferTexture2;
#if defined(SPOT) || defined(DIRECTIONAL_COOKIE)
uniform lowp sampler2D _LightTexture0;
#elif defined(POINT_COOKIE)
uniform lowp samplerCube _LightTexture0;
#endif
#if defined(SHADOWS_CUBE)
uniform highp samplerCube _ShadowMapTexture;
#else
uniform highp sampler2D _ShadowMapTexture;
#endif
layout(location = 0) out highp vec4 SV_Target0;

// The world position of the surface behind screen point uv: its depth back
// through the camera's inverse projection, then into the world.
highp vec3 WorldPosition(highp vec2 uv)
{
    highp float depth = texture(_CameraDepthTexture, uv).r;
    highp vec2 ndc = uv * 2.0 - 1.0;
    ndc.y *= _ProjectionParams.x;
    highp vec4 view = voror_CameraInvProjection * vec4(ndc, depth * 2.0 - 1.0, 1.0);
    view.xyz /= view.w;
    return (voror_CameraToWorld * vec4(view.xy, -view.z, 1.0)).xyz;
}

// The engine's falloff over the squared distance in units of the range.
highp float Attenuation(highp float x)
{
    if (x > 1.0)
        return 0.0;
    highp float a = 1.0 / (1.0 + 25.0 * x);
    return x < 0.64 ? a : a * (1.0 - (x - 0.64) / 0.36);
}

#if defined(SHADOWS_DEPTH)
highp float LitTexel(highp vec2 uv, highp float z)
{
    return z > texture(_ShadowMapTexture, uv).r ? 0.0 : 1.0;
}
highp float LitBilinear(highp vec2 uv, highp float z)
{
    highp vec2 size = vec2(textureSize(_ShadowMapTexture, 0));
    highp vec2 t = uv * size - 0.5;
    highp vec2 f = fract(t);
    highp vec2 c = (floor(t) + 0.5) / size;
    highp vec2 d = 1.0 / size;
    return mix(mix(LitTexel(c, z), LitTexel(c + vec2(d.x, 0.0), z), f.x), mix(LitTexel(c + vec2(0.0, d.y), z), LitTexel(c + d, z), f.x), f.y);
}
#elif defined(SHADOWS_CUBE)
highp float LitCube(highp vec3 v, highp float d)
{
    return d > texture(_ShadowMapTexture, v).r ? 0.0 : 1.0;
}
#endif

void main()
{
    highp vec2 uv = gl_FragCoord.xy / _ScreenParams.xy;
    highp vec3 world = WorldPosition(uv);
    mediump vec3 albedo = texture(_CameraGBufferTexture0, uv).rgb;
    mediump vec3 normal = normalize(texture(_CameraGBufferTexture2, uv).xyz * 2.0 - 1.0);
#if defined(DIRECTIONAL) || defined(DIRECTIONAL_COOKIE)
    highp vec3 toLight = -_LightDir.xyz;
    highp float atten = 1.0;
#if defined(DIRECTIONAL_COOKIE)
    // The light matrix lays the cookie over the light's plane, one tile per cookie size.
    atten *= texture(_LightTexture0, (voror_WorldToLight * vec4(world, 1.0)).xy).a;
#endif
#if defined(SHADOWS_SCREEN)
    atten *= texture(_ShadowMapTexture, uv).r;
#endif
#else
    highp vec3 toLight = _LightPos.xyz - world;
    highp float atten = Attenuation(dot(toLight, toLight) * _LightPos.w);
#if defined(SPOT)
    // Inside the cone: the point projects into the cookie's disc (the cookie
    // projection's w is negative in front of the light), where the cookie's
    // alpha shapes the light.
    highp vec4 cone = voror_WorldToLight * vec4(world, 1.0);
    highp vec2 disc = cone.w < 0.0 ? cone.xy / cone.w - 0.5 : vec2(1.0);
    lowp float cookie = texture(_LightTexture0, disc + 0.5).a;
    atten *= dot(disc, disc) <= 0.25 ? cookie : 0.0;
#elif defined(POINT_COOKIE)
    // The cube cookie is looked up by the direction from the light, in the light's own axes.
    atten *= texture(_LightTexture0, (voror_WorldToLight * vec4(world, 1.0)).xyz).a;
#endif
#if defined(SHADOWS_DEPTH)
    highp vec4 coord = voror_WorldToShadow0 * vec4(world, 1.0);
    coord.xyz /= coord.w;
#if defined(SHADOWS_SOFT)
    highp float lit = 0.25 * (LitBilinear(coord.xy + _ShadowOffsets0.xy, coord.z) + LitBilinear(coord.xy + _ShadowOffsets1.xy, coord.z) +
                                 LitBilinear(coord.xy + _ShadowOffsets2.xy, coord.z) + LitBilinear(coord.xy + _ShadowOffsets3.xy, coord.z));
#else
    highp float lit = LitTexel(coord.xy, coord.z);
#endif
    atten *= mix(_LightShadowData.x, 1.0, lit);
#elif defined(SHADOWS_CUBE)
    highp vec3 fromLight = world - _LightPositionRange.xyz;
    highp float d = length(fromLight) * _LightPositionRange.w;
    // A look meets the receiver's own surface nearer the light than the
    // point itself, by up to its angle off the point's direction times the
    // slant's tangent: every look allows for it (the slant capped near
    // grazing, where the surface takes almost no light).
    highp float facing = clamp(dot(normal, -normalize(fromLight)), 0.1, 1.0);
    highp float slant = sqrt(1.0 - facing * facing) / facing;
#if defined(SHADOWS_SOFT)
    // Soft: four looks around the direction, on the corners of a tetrahedron,
    // each up to 0.0135 radians off.
    highp float s = length(fromLight) * 0.0078125;
    highp float near = d * (1.0 - 0.0135 * slant);
    highp float lit = 0.25 * (LitCube(fromLight + vec3(s, s, s), near) + LitCube(fromLight + vec3(-s, -s, s), near) +
                                 LitCube(fromLight + vec3(-s, s, -s), near) + LitCube(fromLight + vec3(s, -s, -s), near));
#else
    // Hard: one look, whose texel's centre lies up to half a texel off, a
    // face's width being a quarter turn.
    highp float halfTexel = 0.785398 / float(textureSize(_ShadowMapTexture, 0).x);
    highp float lit = LitCube(fromLight, d * (1.0 - halfTexel * slant));
#endif
    atten *= mix(_LightShadowData.x, 1.0, lit);
#endif
#endif
    highp vec3 light = albedo * _LightColor.rgb * (max(dot(normal, normalize(toLight)), 0.0) * atten);
#if defined(VOROR_HDR_ON)
    SV_Target0 = vec4(light, 1.0);
#else
    SV_Target0 = vec4(exp2(-light), 1.0);
#endif
}
