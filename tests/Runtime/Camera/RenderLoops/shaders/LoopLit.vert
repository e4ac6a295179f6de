#version 300 es
uniform highp mat4 voror_MatrixVP;
uniform highp mat4 voror_ObjectToWorld;
uniform highp mat4 voror_WorldToObject;
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
out highp vec3 vs_WORLD;
out mediump vec3 vs_NORMAL0;
out highp float vs_DEPTH;
void main()
{
    highp vec4 world = voror_ObjectToWorld * in_POSITION0;
    vs_WORLD = world.xyz;
    vs_NORMAL0 = normalize((vec4(in_NORMAL0, 0.0) * voror_WorldToObject).xyz);
    gl_Position = voror_MatrixVP * world;
    vs_DEPTH = gl_Position.w;
}
