#version 300 es
precision highp float;
uniform vec4 _Color;
uniform vec4 _WorldSpaceLightPos0;
uniform vec4 _LightColor0;
in highp vec3 vs_WORLD;
in mediump vec3 vs_NORMAL0;
in highp float vs_DEPTH;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    vec3 toLight = _WorldSpaceLightPos0.xyz - vs_WORLD * _WorldSpaceLightPos0.w;
    float lambert = max(dot(normalize(vs_NORMAL0), normalize(toLight)), 0.0);
    SV_Target0 = vec4(_Color.rgb * _LightColor0.rgb * lambert, 0.0);
}
