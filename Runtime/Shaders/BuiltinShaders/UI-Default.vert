#version 300 es
uniform highp mat4 voror_MatrixVP;
uniform highp mat4 voror_ObjectToWorld;
uniform mediump vec4 _Color;
// (1, 1, 1, 0) for alpha-only glyph textures, whose colour channels read 0.
uniform mediump vec4 _TextureSampleAdd;
in highp vec4 in_POSITION0;
in mediump vec4 in_COLOR0;
in highp vec2 in_TEXCOORD0;
out mediump vec4 vs_COLOR0;
// The glyph add times the colour: (texture + add) * colour is texture * colour
// plus this, one multiply-add a fragment on the software rasteriser.
out mediump vec4 vs_COLORADD0;
out highp vec2 vs_TEXCOORD0;
// Canvas vertices are in root-canvas space, where the clip rectangle is given.
out highp vec2 vs_CANVASPOSITION;
void main()
{
    vs_COLOR0 = in_COLOR0 * _Color;
    vs_COLORADD0 = _TextureSampleAdd * vs_COLOR0;
    vs_TEXCOORD0 = in_TEXCOORD0;
    vs_CANVASPOSITION = in_POSITION0.xy;
    gl_Position = voror_MatrixVP * (voror_ObjectToWorld * in_POSITION0);
}
