#version 300 es
precision highp float;
uniform lowp sampler2D _MainTex;
uniform lowp sampler2D _SecondTex;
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
vec3 YCbCrToRGB(float y, float cb, float cr)
{
    // Bytes, as the processor conversion reads them.
    highp float Y = y * 255.0, U = cb * 255.0, V = cr * 255.0;
    highp float c = 74.0 * Y;
    return clamp(vec3(c + 102.0 * V - 14240.0, c - 52.0 * V - 25.0 * U + 8672.0, c + 127.0 * U - 17440.0) / (64.0 * 255.0), 0.0, 1.0);
}
// Interleaved chroma: Cb and Cr side by side in one single-channel plane.
void main()
{
    float y = texture(_MainTex, vs_TEXCOORD0).a;
    ivec2 size = textureSize(_SecondTex, 0);
    ivec2 at = ivec2(vs_TEXCOORD0 * vec2(size.x / 2, size.y)) * ivec2(2, 1);
    float u = texelFetch(_SecondTex, at, 0).a;
    float v = texelFetch(_SecondTex, at + ivec2(1, 0), 0).a;
    SV_Target0 = vec4(ForTarget(YCbCrToRGB(y, u, v)), _AlphaParam);
}
