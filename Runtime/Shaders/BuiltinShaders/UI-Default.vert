#version 300 es
uniform highp mat4 voror_MatrixVP;
uniform highp mat4 voror_ObjectToWorld;
uniform mediump vec4 _Color;
in highp vec4 in_POSITION0;
in mediump vec4 in_COLOR0;
in highp vec2 in_TEXCOORD0;
out mediump vec4 vs_COLOR0;
out highp vec2 vs_TEXCOORD0;
// Canvas vertices are in root-canvas space, where the clip rectangle is given.
out highp vec2 vs_CANVASPOSITION;
void main()
{
    vs_COLOR0 = in_COLOR0 * _Color;
    vs_TEXCOORD0 = in_TEXCOORD0;
    vs_CANVASPOSITION = in_POSITION0.xy;
    gl_Position = voror_MatrixVP * (voror_ObjectToWorld * in_POSITION0);
}
