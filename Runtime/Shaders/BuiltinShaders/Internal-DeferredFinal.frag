#version 300 es
precision highp float;
uniform highp vec4 _ScreenParams;
uniform mediump sampler2D _LightBuffer;
uniform mediump sampler2D _CameraGBufferTexture0;
layout(location = 0) out highp vec4 SV_Target0;
void main()
{
    highp vec2 uv = gl_FragCoord.xy / _ScreenParams.xy;
    // The buffer keeps 2^-light; the G-buffer's alpha is 1 where a surface was drawn.
    highp vec3 light = -log2(max(texture(_LightBuffer, uv).rgb, vec3(1.0 / 1024.0)));
    SV_Target0 = vec4(light, texture(_CameraGBufferTexture0, uv).a);
}
