#version 300 es
precision mediump float;
uniform lowp sampler2D _MainTex;
uniform lowp sampler2D _GUIClipTexture;
in mediump vec4 vs_COLOR0;
in highp vec2 vs_TEXCOORD0;
in highp vec2 vs_CLIPCOORD;
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    mediump vec4 colour = texture(_MainTex, vs_TEXCOORD0) * vs_COLOR0;
    colour.a *= texture(_GUIClipTexture, vs_CLIPCOORD).a;
    SV_Target0 = colour;
}
