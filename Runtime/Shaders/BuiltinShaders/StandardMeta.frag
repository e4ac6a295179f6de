#version 300 es
precision mediump float;
uniform mediump vec4 _Color;
uniform lowp sampler2D _MainTex;
in highp vec2 vs_TEXCOORD0;
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    // The albedo that global illumination bounces.
    SV_Target0 = vec4((texture(_MainTex, vs_TEXCOORD0) * _Color).rgb, 1.0);
}
