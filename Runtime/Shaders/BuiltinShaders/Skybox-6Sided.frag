#version 300 es
precision mediump float;
uniform mediump vec4 _Tint;
uniform lowp sampler2D _FrontTex;
uniform lowp sampler2D _BackTex;
uniform lowp sampler2D _LeftTex;
uniform lowp sampler2D _RightTex;
uniform lowp sampler2D _UpTex;
uniform lowp sampler2D _DownTex;
in highp vec3 vs_TEXCOORD0;
in highp vec3 vs_DIRECTION;
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    // Every pass draws one face: the face's own axis picks its texture.
    highp vec3 d = vs_DIRECTION;
    highp vec3 a = abs(d);
    highp vec2 uv = vs_TEXCOORD0.xy;
    mediump vec4 c;
    if (a.z >= a.x && a.z >= a.y)
        c = d.z > 0.0 ? texture(_FrontTex, uv) : texture(_BackTex, uv);
    else if (a.x >= a.y)
        c = d.x > 0.0 ? texture(_LeftTex, uv) : texture(_RightTex, uv);
    else
        c = d.y > 0.0 ? texture(_UpTex, uv) : texture(_DownTex, uv);
    SV_Target0 = vec4(c.rgb * _Tint.rgb * 2.0, 1.0);
}
