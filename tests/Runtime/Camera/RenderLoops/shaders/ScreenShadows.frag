#version 300 es
precision highp float;
uniform vec4 _ZBufferParams;
uniform vec4 _ScreenParams;
uniform vec4 _LightShadowData;
uniform mat4 voror_CameraToWorld;
uniform mat4 voror_WorldToShadow0;
uniform sampler2D _CameraDepthTexture;
uniform sampler2D _ShadowMapTexture;
in highp vec3 vs_RAY;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    float depth = texture(_CameraDepthTexture, gl_FragCoord.xy / _ScreenParams.xy).r;
    float linear01 = 1.0 / (_ZBufferParams.x * depth + _ZBufferParams.y);
    vec4 world = voror_CameraToWorld * vec4(vs_RAY * linear01, 1.0);
    vec4 coord = voror_WorldToShadow0 * world;
    float stored = texture(_ShadowMapTexture, coord.xy).r;
    SV_Target0 = vec4(coord.z - 0.02 > stored ? _LightShadowData.x : 1.0);
}
