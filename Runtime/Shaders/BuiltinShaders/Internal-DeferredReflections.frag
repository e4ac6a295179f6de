#version 300 es
precision highp float;
uniform highp vec4 _ScreenParams;
uniform highp vec4 _ProjectionParams;
uniform highp vec4 _WorldSpaceCameraPos;
uniform highp mat4 voror_CameraInvProjection;
uniform highp mat4 voror_CameraToWorld;
uniform highp sampler2D _CameraDepthTexture;
uniform mediump sampler2D _CameraGBufferTexture1;
uniform mediump sampler2D _CameraGBufferTexture2;
uniform mediump samplerCube voror_SpecCube0;
uniform mediump vec4 voror_SpecCube0_HDR;
uniform highp vec4 voror_SpecCube0_BoxMin;
uniform highp vec4 voror_SpecCube0_BoxMax;
uniform highp vec4 voror_SpecCube1_ProbePosition;
layout(location = 0) out highp vec4 SV_Target0;

highp vec3 WorldPosition(highp vec2 uv)
{
    highp float depth = texture(_CameraDepthTexture, uv).r;
    highp vec2 ndc = uv * 2.0 - 1.0;
    ndc.y *= _ProjectionParams.x;
    highp vec4 view = voror_CameraInvProjection * vec4(ndc, depth * 2.0 - 1.0, 1.0);
    view.xyz /= view.w;
    return (voror_CameraToWorld * vec4(view.xy, -view.z, 1.0)).xyz;
}

void main()
{
    highp vec2 uv = gl_FragCoord.xy / _ScreenParams.xy;
    highp vec3 world = WorldPosition(uv);
    mediump vec3 specular = texture(_CameraGBufferTexture1, uv).rgb;
    mediump vec3 normal = normalize(texture(_CameraGBufferTexture2, uv).xyz * 2.0 - 1.0);
    highp vec3 mirror = reflect(normalize(world - _WorldSpaceCameraPos.xyz), normal);
    mediump vec4 texel = texture(voror_SpecCube0, mirror);
    mediump float alpha = voror_SpecCube0_HDR.w * (texel.a - 1.0) + 1.0;
    mediump vec3 environment = texel.rgb * (voror_SpecCube0_HDR.x * pow(alpha, voror_SpecCube0_HDR.y));
    // How far outside the box the point lies, against the blend distance (w).
    highp vec3 outside = max(voror_SpecCube0_BoxMin.xyz - world, world - voror_SpecCube0_BoxMax.xyz);
    highp float weight = 1.0 - clamp(max(max(outside.x, outside.y), outside.z) / voror_SpecCube1_ProbePosition.w, 0.0, 1.0);
    SV_Target0 = vec4(specular * environment, weight);
}
