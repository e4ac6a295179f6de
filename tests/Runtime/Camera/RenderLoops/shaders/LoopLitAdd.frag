#version 300 es
precision highp float;
uniform vec4 _Color;
uniform vec4 _WorldSpaceLightPos0;
uniform vec4 _LightColor0;
uniform mat4 voror_WorldToShadow0;
uniform vec4 _LightShadowData;
uniform highp sampler2D _ShadowMapTexture;
in highp vec3 vs_WORLD;
in mediump vec3 vs_NORMAL0;
in highp float vs_DEPTH;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    vec3 toLight = _WorldSpaceLightPos0.xyz - vs_WORLD * _WorldSpaceLightPos0.w;
    float lambert = max(dot(normalize(vs_NORMAL0), normalize(toLight)), 0.0);
    float shadow = 1.0;
#ifdef SHADOWS_DEPTH
    // A spot light's map is a perspective one.
    vec4 coord = voror_WorldToShadow0 * vec4(vs_WORLD, 1.0);
    coord.xyz /= coord.w;
    shadow = coord.z > texture(_ShadowMapTexture, coord.xy).r ? _LightShadowData.x : 1.0;
#endif
    SV_Target0 = vec4(_Color.rgb * _LightColor0.rgb * lambert * shadow, 0.0);
}
