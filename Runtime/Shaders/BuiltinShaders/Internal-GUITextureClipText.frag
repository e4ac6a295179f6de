#version 300 es
precision mediump float;
uniform lowp sampler2D _MainTex;
uniform lowp sampler2D _GUIClipTexture;
uniform mediump vec4 _Color;
in mediump vec4 vs_COLOR0;
in highp vec2 vs_TEXCOORD0;
in highp vec2 vs_CLIPCOORD;
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    mediump vec4 colour = vs_COLOR0 * _Color;
    colour.a *= texture(_MainTex, vs_TEXCOORD0).a * texture(_GUIClipTexture, vs_CLIPCOORD).a;
    SV_Target0 = colour;
}
