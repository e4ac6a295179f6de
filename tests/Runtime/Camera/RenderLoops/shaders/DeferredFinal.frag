#version 300 es
precision highp float;
uniform vec4 _ScreenParams;
uniform sampler2D _LightBuffer;
uniform sampler2D _CameraGBufferTexture0;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    vec2 uv = gl_FragCoord.xy / _ScreenParams.xy;
    vec3 light = -log2(max(texture(_LightBuffer, uv).rgb, vec3(1e-6)));
    SV_Target0 = vec4(light, texture(_CameraGBufferTexture0, uv).a);
}
