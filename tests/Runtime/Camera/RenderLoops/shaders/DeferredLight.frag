#version 300 es
precision highp float;
uniform vec4 _LightDir;
uniform vec4 _LightColor;
uniform vec4 _ScreenParams;
uniform sampler2D _CameraGBufferTexture0;
uniform sampler2D _CameraGBufferTexture2;
uniform highp sampler2D _ShadowMapTexture;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    vec2 uv = gl_FragCoord.xy / _ScreenParams.xy;
    vec3 albedo = texture(_CameraGBufferTexture0, uv).rgb;
    vec3 normal = normalize(texture(_CameraGBufferTexture2, uv).xyz * 2.0 - 1.0);
    float lambert = max(dot(normal, -_LightDir.xyz), 0.0);
#ifdef SHADOWS_SCREEN
    lambert *= texture(_ShadowMapTexture, uv).r;
#endif
    SV_Target0 = vec4(exp2(-albedo * _LightColor.rgb * lambert), 1.0);
}
