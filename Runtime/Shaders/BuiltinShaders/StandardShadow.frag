#version 300 es
precision highp float;
#if defined(SHADOWS_CUBE)
uniform highp vec4 _LightPositionRange;
uniform highp vec4 voror_LightShadowBias;
in highp vec3 vs_FROMLIGHT;
#endif
layout(location = 0) out highp vec4 SV_Target0;
void main()
{
#if defined(SHADOWS_CUBE)
    // The biased distance from the light in units of its range.
    highp float distance = (length(vs_FROMLIGHT) + voror_LightShadowBias.x) * _LightPositionRange.w;
    SV_Target0 = vec4(distance, distance, distance, 1.0);
#else
    // The map's depth buffer keeps the depth; a device without depth textures
    // keeps it in red, which the receivers read the same way.
    SV_Target0 = vec4(gl_FragCoord.z, gl_FragCoord.z, gl_FragCoord.z, 1.0);
#endif
}
