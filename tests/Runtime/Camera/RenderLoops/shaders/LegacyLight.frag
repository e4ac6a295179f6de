#version 300 es
precision highp float;
uniform vec4 _LightDir;
uniform vec4 _LightColor;
uniform vec4 _ScreenParams;
uniform sampler2D _CameraNormalsTexture;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    vec3 normal = normalize(texture(_CameraNormalsTexture, gl_FragCoord.xy / _ScreenParams.xy).xyz * 2.0 - 1.0);
    SV_Target0 = vec4(exp2(-_LightColor.rgb * max(dot(normal, -_LightDir.xyz), 0.0)), 1.0);
}
