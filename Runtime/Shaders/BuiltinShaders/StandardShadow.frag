#version 300 es
precision highp float;
layout(location = 0) out highp vec4 SV_Target0;
void main()
{
    // The map keeps the caster's window depth in red, as the receivers compare it.
    SV_Target0 = vec4(gl_FragCoord.z, gl_FragCoord.z, gl_FragCoord.z, 1.0);
}
