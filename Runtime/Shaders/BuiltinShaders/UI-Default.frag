#version 300 es
precision mediump float;
uniform lowp sampler2D _MainTex;
// (1, 1, 1, 0) for alpha-only glyph textures, whose colour channels read 0.
uniform mediump vec4 _TextureSampleAdd;
uniform highp vec4 _ClipRect;
uniform mediump float _UseClipRect;
in mediump vec4 vs_COLOR0;
in highp vec2 vs_TEXCOORD0;
in highp vec2 vs_CANVASPOSITION;
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    mediump vec4 colour = (texture(_MainTex, vs_TEXCOORD0) + _TextureSampleAdd) * vs_COLOR0;
    if (_UseClipRect > 0.5)
    {
        highp vec2 inside = step(_ClipRect.xy, vs_CANVASPOSITION) * step(vs_CANVASPOSITION, _ClipRect.zw);
        colour.a *= inside.x * inside.y;
    }
#ifdef VR_UI_ALPHACLIP
    if (colour.a < 0.001)
        discard;
#endif
    SV_Target0 = colour;
}
