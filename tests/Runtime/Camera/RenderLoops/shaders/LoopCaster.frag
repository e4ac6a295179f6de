#version 300 es
precision highp float;
in highp float vs_DEPTH;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    SV_Target0 = vec4(vs_DEPTH, vs_DEPTH, vs_DEPTH, 1.0);
}
