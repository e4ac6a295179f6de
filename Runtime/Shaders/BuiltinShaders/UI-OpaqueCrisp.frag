#version 300 es
precision mediump float;
uniform lowp sampler2D _MainTex;
in highp vec2 vs_TEXCOORD0;
layout(location = 0) out mediump vec4 SV_Target0;
// Inside a texel its own colour; within half a screen pixel of its edge, the bilinear read
// moves from it to the neighbour over that one pixel.
void main()
{
    highp vec2 size = vec2(textureSize(_MainTex, 0));
    highp vec2 texel = vs_TEXCOORD0 * size;
    // Screen pixels a texel covers on each axis (the picture is upright or turned over, never rotated).
    highp vec2 scale = max(1.0 / max(vec2(abs(dFdx(texel.x)), abs(dFdy(texel.y))), vec2(1e-4)), vec2(1.0));
    highp vec2 fromCentre = fract(texel) - 0.5;
    highp vec2 level = 0.5 - 0.5 / scale;
    highp vec2 within = (fromCentre - clamp(fromCentre, -level, level)) * scale + 0.5;
    SV_Target0 = texture(_MainTex, (floor(texel) + within) / size);
}
