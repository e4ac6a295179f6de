#version 300 es
precision mediump float;
uniform lowp sampler2D _MainTex;
uniform float _AlphaParam;
in highp vec2 vs_TEXCOORD0;
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    vec4 c = texture(_MainTex, vs_TEXCOORD0);
    SV_Target0 = vec4(c.rgb, c.a * _AlphaParam);
}
