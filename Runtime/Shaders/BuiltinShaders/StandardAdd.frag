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
uniform highp sampler2D _ShadowMapTexture;
in highp vec2 vs_TEXCOORD0;
in mediump vec3 vs_NORMAL0;
in highp vec3 vs_WORLDPOS;
layout(location = 0) out mediump vec4 SV_Target0;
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
#if defined(DIRECTIONAL)
    highp vec3 toLight = _WorldSpaceLightPos0.xyz;
    highp float atten = 1.0;
#else
    highp vec3 toLight = _WorldSpaceLightPos0.xyz - vs_WORLDPOS;
    highp vec4 lightCoord = voror_WorldToLight * vec4(vs_WORLDPOS, 1.0);
    highp float atten = Attenuation(dot(lightCoord.xyz, lightCoord.xyz));
#if defined(SPOT)
    // Inside the cone: the projected point lies within the unit disc.
    highp vec2 cone = lightCoord.w > 0.0 ? lightCoord.xy / lightCoord.w : vec2(2.0);
    atten *= dot(cone, cone) <= 1.0 ? 1.0 : 0.0;
#endif
#endif
#if defined(SHADOWS_DEPTH)
    // A spot light's map is a perspective one; a directional light's is not (w stays 1).
    highp vec4 coord = voror_WorldToShadow0 * vec4(vs_WORLDPOS, 1.0);
    coord.xyz /= coord.w;
    atten *= coord.z - 0.02 > texture(_ShadowMapTexture, coord.xy).r ? _LightShadowData.x : 1.0;
#elif defined(SHADOWS_SCREEN)
    atten *= texture(_ShadowMapTexture, gl_FragCoord.xy / _ScreenParams.xy).r;
#endif
    mediump float lambert = max(dot(normalize(vs_NORMAL0), normalize(toLight)), 0.0);
    SV_Target0 = vec4(albedo.rgb * _LightColor0.rgb * (lambert * atten), 0.0);
}
