#version 300 es
precision mediump float;
uniform mediump vec4 _Color;
uniform lowp sampler2D _MainTex;
uniform mediump vec4 _WorldSpaceLightPos0;
uniform mediump vec4 _LightColor0;
uniform mediump vec4 glstate_lightmodel_ambient;
uniform highp vec4 voror_FogParams;
uniform mediump vec4 voror_FogColor;
uniform highp mat4 voror_WorldToShadow0;
uniform mediump vec4 _LightShadowData;
uniform highp vec4 _ScreenParams;
uniform highp sampler2D _ShadowMapTexture;
in highp vec2 vs_TEXCOORD0;
in mediump vec3 vs_NORMAL0;
in highp vec3 vs_WORLDPOS;
in highp float vs_FOGDEPTH;
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    mediump vec4 albedo = texture(_MainTex, vs_TEXCOORD0) * _Color;
    mediump float lambert = max(dot(normalize(vs_NORMAL0), normalize(_WorldSpaceLightPos0.xyz)), 0.0);
    // The main light's shadow: its map looked up here, or the mask the screen-space collector made.
    mediump float shadow = 1.0;
#if defined(SHADOWS_DEPTH)
    highp vec4 coord = voror_WorldToShadow0 * vec4(vs_WORLDPOS, 1.0);
    shadow = coord.z - 0.02 > texture(_ShadowMapTexture, coord.xy).r ? _LightShadowData.x : 1.0;
#elif defined(SHADOWS_SCREEN)
    shadow = texture(_ShadowMapTexture, gl_FragCoord.xy / _ScreenParams.xy).r;
#endif
    mediump vec3 lit = albedo.rgb * (glstate_lightmodel_ambient.rgb + _LightColor0.rgb * (lambert * shadow));
#if defined(FOG_LINEAR)
    highp float fog = clamp(vs_FOGDEPTH * voror_FogParams.z + voror_FogParams.w, 0.0, 1.0);
    lit = mix(voror_FogColor.rgb, lit, fog);
#elif defined(FOG_EXP)
    highp float fog = clamp(exp2(-vs_FOGDEPTH * voror_FogParams.y), 0.0, 1.0);
    lit = mix(voror_FogColor.rgb, lit, fog);
#elif defined(FOG_EXP2)
    highp float f = vs_FOGDEPTH * voror_FogParams.x;
    highp float fog = clamp(exp2(-f * f), 0.0, 1.0);
    lit = mix(voror_FogColor.rgb, lit, fog);
#endif
    SV_Target0 = vec4(lit, albedo.a);
}
