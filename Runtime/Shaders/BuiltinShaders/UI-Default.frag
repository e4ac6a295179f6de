#version 300 es
precision mediump float;
uniform lowp sampler2D _MainTex;
uniform highp vec4 _ClipRect;
uniform mediump float _UseClipRect;
in mediump vec4 vs_COLOR0;
in mediump vec4 vs_COLORADD0;
in highp vec2 vs_TEXCOORD0;
in highp vec2 vs_CANVASPOSITION;
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
#ifdef VR_UI_UNTEXTURED
    // The built-in white texture's draws: a white texel is exactly 1, and the
    // sample is most of a window-sized quad's fill on the software rasteriser.
    mediump vec4 colour = vs_COLOR0 + vs_COLORADD0;
#else
    mediump vec4 colour = texture(_MainTex, vs_TEXCOORD0) * vs_COLOR0 + vs_COLORADD0;
#endif
#ifndef VR_UI_UNCLIPPED
    // A select of uniforms, not a branch: a branch costs the software
    // rasteriser its fast path. A draw call that does not clip takes the
    // variant without it: the step and multiply are a fifth of a quad's fill.
    highp vec4 clip = _UseClipRect > 0.5 ? _ClipRect : vec4(-3.0e38, -3.0e38, 3.0e38, 3.0e38);
    highp vec2 inside = step(clip.xy, vs_CANVASPOSITION) * step(vs_CANVASPOSITION, clip.zw);
    colour.a *= inside.x * inside.y;
#endif
#ifdef VR_UI_ALPHACLIP
    if (colour.a < 0.001)
        discard;
#endif
    SV_Target0 = colour;
}
