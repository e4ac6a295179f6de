#version 300 es
precision highp float;
uniform vec4 _Color;
uniform vec4 _WorldSpaceLightPos0;
uniform vec4 _LightColor0;
uniform vec4 glstate_lightmodel_ambient;
uniform mat4 voror_WorldToShadow0;
uniform vec4 _LightShadowData;
uniform vec4 voror_FogParams;
uniform vec4 voror_FogColor;
uniform vec4 _ScreenParams;
uniform highp sampler2D _ShadowMapTexture;
in highp vec3 vs_WORLD;
in mediump vec3 vs_NORMAL0;
in highp float vs_DEPTH;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    float lambert = max(dot(normalize(vs_NORMAL0), normalize(_WorldSpaceLightPos0.xyz)), 0.0);
    float shadow = 1.0;
#ifdef SHADOWS_DEPTH
    vec4 coord = voror_WorldToShadow0 * vec4(vs_WORLD, 1.0);
    float stored = texture(_ShadowMapTexture, coord.xy).r;
    shadow = coord.z > stored ? _LightShadowData.x : 1.0;
#elif defined(SHADOWS_SCREEN)
    shadow = texture(_ShadowMapTexture, gl_FragCoord.xy / _ScreenParams.xy).r;
#endif
    vec3 color = _Color.rgb * (glstate_lightmodel_ambient.rgb + _LightColor0.rgb * lambert * shadow);
#ifdef FOG_LINEAR
    float fog = clamp(vs_DEPTH * voror_FogParams.z + voror_FogParams.w, 0.0, 1.0);
    color = mix(voror_FogColor.rgb, color, fog);
#endif
    SV_Target0 = vec4(color, _Color.a);
}
