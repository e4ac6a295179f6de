#version 300 es
precision highp float;
uniform vec4 _Color;
uniform vec4 glstate_lightmodel_ambient;
uniform vec4 _ScreenParams;
uniform sampler2D _LightBuffer;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    vec3 light = -log2(max(texture(_LightBuffer, gl_FragCoord.xy / _ScreenParams.xy).rgb, vec3(1e-6)));
    SV_Target0 = vec4(_Color.rgb * (glstate_lightmodel_ambient.rgb + light), 1.0);
}
