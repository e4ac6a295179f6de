#version 300 es
precision mediump float;
uniform lowp sampler2D _MainTex;
uniform float _AlphaParam;
in highp vec2 vs_TEXCOORD0;
layout(location = 0) out mediump vec4 SV_Target0;
uniform float _LinearOutput;
// A linear project's targets hold light: the picture's colours, encoded for
// the screen, are decoded into it first.
highp vec3 ForTarget(highp vec3 c)
{
    return _LinearOutput > 0.5 ? mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), step(0.04045, c)) : c;
}
// Colour in the left half, alpha (as grey) in the right half.
void main()
{
    vec2 colour = vec2(vs_TEXCOORD0.x * 0.5, vs_TEXCOORD0.y);
    vec3 c = texture(_MainTex, colour).rgb;
    float a = texture(_MainTex, vec2(colour.x + 0.5, colour.y)).g;
    SV_Target0 = vec4(ForTarget(c), a * _AlphaParam);
}
