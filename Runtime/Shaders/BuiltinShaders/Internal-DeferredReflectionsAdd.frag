#version 300 es
precision highp float;
uniform highp vec4 _ScreenParams;
uniform mediump sampler2D _CameraReflectionsTexture;
layout(location = 0) out highp vec4 SV_Target0;
void main()
{
    highp vec3 reflection = texture(_CameraReflectionsTexture, gl_FragCoord.xy / _ScreenParams.xy).rgb;
#if defined(VOROR_HDR_ON)
    SV_Target0 = vec4(reflection, 1.0);
#else
    SV_Target0 = vec4(exp2(-reflection), 1.0);
#endif
}
