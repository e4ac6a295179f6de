#version 300 es
precision mediump float;
uniform mediump vec4 _Tint;
uniform lowp samplerCube _Tex;
in highp vec3 vs_TEXCOORD0;
in highp vec3 vs_DIRECTION;
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    mediump vec4 c = texture(_Tex, vs_TEXCOORD0);
    SV_Target0 = vec4(c.rgb * _Tint.rgb * 2.0, 1.0);
}
