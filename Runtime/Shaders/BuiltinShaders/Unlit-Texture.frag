#version 300 es
precision mediump float;
uniform mediump vec4 _Color;
uniform lowp sampler2D _MainTex;
in highp vec2 vs_TEXCOORD0;
#ifdef FOG_LINEAR
uniform mediump vec4 voror_FogColor;
in highp float vs_FOG;
#endif
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    mediump vec4 color = texture(_MainTex, vs_TEXCOORD0) * _Color;
#ifdef FOG_LINEAR
    color.rgb = mix(voror_FogColor.rgb, color.rgb, vs_FOG);
#endif
    SV_Target0 = color;
}
