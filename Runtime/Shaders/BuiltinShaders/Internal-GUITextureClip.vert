#version 300 es
uniform highp mat4 voror_MatrixVP;
uniform highp mat4 voror_ObjectToWorld;
uniform highp mat4 voror_GUIClipTextureMatrix;
in highp vec4 in_POSITION0;
in mediump vec4 in_COLOR0;
in highp vec2 in_TEXCOORD0;
out mediump vec4 vs_COLOR0;
out highp vec2 vs_TEXCOORD0;
out highp vec2 vs_CLIPCOORD;
void main()
{
    // GUI coordinates: the clip matrix maps the visible rectangle onto the clip texture's inside.
    highp vec4 world = voror_ObjectToWorld * in_POSITION0;
    vs_COLOR0 = in_COLOR0;
    vs_TEXCOORD0 = in_TEXCOORD0;
    vs_CLIPCOORD = (voror_GUIClipTextureMatrix * world).xy;
    gl_Position = voror_MatrixVP * world;
}
