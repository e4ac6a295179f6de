#version 300 es
precision highp float;
in mediump vec3 vs_NORMAL0;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    SV_Target0 = vec4(normalize(vs_NORMAL0) * 0.5 + 0.5, 0.0);
}
