#version 300 es
precision mediump float;
uniform mediump vec4 _Color;
uniform lowp sampler2D _MainTex;
uniform highp vec4 _WorldSpaceLightPos0;
uniform mediump vec4 _LightColor0;
uniform highp mat4 voror_WorldToLight;
uniform highp mat4 voror_WorldToShadow0;
uniform mediump vec4 _LightShadowData;
uniform highp vec4 _ScreenParams;
uniform highp vec4 _ShadowOffsets0;
uniform highp vec4 _ShadowOffsets1;
uniform highp vec4 _ShadowOffsets2;
uniform highp vec4 _ShadowOffsets3;
#if defined(SPOT) || defined(DIRECTIONAL_COOKIE)
uniform lowp sampler2D _LightTexture0;
#elif defined(POINT_COOKIE)
uniform lowp samplerCube _LightTexture0;
#endif
#if defined(SHADOWS_CUBE)
uniform highp vec4 _LightPositionRange;
uniform highp samplerCube _ShadowMapTexture;
#else
uniform highp sampler2D _ShadowMapTexture;
#endif
in highp vec2 vs_TEXCOORD0;
in mediump vec3 vs_NORMAL0;
in highp vec3 vs_WORLDPOS;
layout(location = 0) out mediump vec4 SV_Target0;
#if defined(SHADOWS_DEPTH)
// 1 where the stored depth of the texel nearest to uv does not hide depth z.
highp float LitTexel(highp vec2 uv, highp float z)
{
    return z > texture(_ShadowMapTexture, uv).r ? 0.0 : 1.0;
}
// The four texels around uv compared, weighted by where uv lies between their centres.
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
// 1 where the distance stored in direction v does not hide distance d (in range units).
highp float LitCube(highp vec3 v, highp float d)
{
    return d > texture(_ShadowMapTexture, v).r ? 0.0 : 1.0;
}
#endif
// The engine's falloff over the squared distance in units of the range.
highp float Attenuation(highp float x)
{
    highp float a = 1.0 / (1.0 + 25.0 * x);
    if (x > 1.0)
        return 0.0;
    return x < 0.64 ? a : a * (1.0 - (x - 0.64) / 0.36);
}
void main()
{
    mediump vec4 albedo = texture(_MainTex, vs_TEXCOORD0) * _Color;
#if defined(DIRECTIONAL) || defined(DIRECTIONAL_COOKIE)
    highp vec3 toLight = _WorldSpaceLightPos0.xyz;
    highp float atten = 1.0;
#if defined(DIRECTIONAL_COOKIE)
    // The light matrix lays the cookie over the light's plane, one tile per cookie size.
    atten *= texture(_LightTexture0, (voror_WorldToLight * vec4(vs_WORLDPOS, 1.0)).xy).a;
#endif
#else
    highp vec3 toLight = _WorldSpaceLightPos0.xyz - vs_WORLDPOS;
    highp vec4 lightCoord = voror_WorldToLight * vec4(vs_WORLDPOS, 1.0);
    highp float atten = Attenuation(dot(lightCoord.xyz, lightCoord.xyz));
#if defined(SPOT)
    // Inside the cone: in front of the light, the point projects within
    // half a unit of the cookie's centre (the light matrix puts the cone's
    // edge there); the cookie's alpha, its own or the default soft disc,
    // shapes the light within.
    highp vec2 cone = lightCoord.w > 0.0 ? lightCoord.xy / lightCoord.w : vec2(1.0);
    lowp float cookie = texture(_LightTexture0, cone + 0.5).a;
    atten *= dot(cone, cone) <= 0.25 ? cookie : 0.0;
#elif defined(POINT_COOKIE)
    // The cube cookie is looked up by the direction from the light, in the light's own axes.
    atten *= texture(_LightTexture0, lightCoord.xyz).a;
#endif
#endif
#if defined(SHADOWS_DEPTH)
    // A spot light's map is a perspective one; a directional light's is not (w stays 1).
    highp vec4 coord = voror_WorldToShadow0 * vec4(vs_WORLDPOS, 1.0);
    coord.xyz /= coord.w;
#if defined(SHADOWS_SOFT)
    highp float lit = 0.25 * (LitBilinear(coord.xy + _ShadowOffsets0.xy, coord.z) + LitBilinear(coord.xy + _ShadowOffsets1.xy, coord.z) +
                                 LitBilinear(coord.xy + _ShadowOffsets2.xy, coord.z) + LitBilinear(coord.xy + _ShadowOffsets3.xy, coord.z));
#else
    highp float lit = LitTexel(coord.xy, coord.z);
#endif
    atten *= mix(_LightShadowData.x, 1.0, lit);
#elif defined(SHADOWS_CUBE)
    highp vec3 fromLight = vs_WORLDPOS - _LightPositionRange.xyz;
    highp float d = length(fromLight) * _LightPositionRange.w;
    // A look meets the receiver's own surface nearer the light than the
    // point itself, by up to its angle off the point's direction times the
    // slant's tangent: every look allows for it (the slant capped near
    // grazing, where the surface takes almost no light).
    highp float facing = clamp(dot(normalize(vs_NORMAL0), -normalize(fromLight)), 0.1, 1.0);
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
#elif defined(SHADOWS_SCREEN)
    atten *= texture(_ShadowMapTexture, gl_FragCoord.xy / _ScreenParams.xy).r;
#endif
    mediump float lambert = max(dot(normalize(vs_NORMAL0), normalize(toLight)), 0.0);
    SV_Target0 = vec4(albedo.rgb * _LightColor0.rgb * (lambert * atten), 0.0);
}
