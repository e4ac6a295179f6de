#version 300 es
precision mediump float;
uniform mediump vec4 _Color;
uniform mediump float _Metallic;
uniform lowp sampler2D _MainTex;
uniform mediump vec4 glstate_lightmodel_ambient;
#if defined(LIGHTMAP_ON)
uniform mediump sampler2D voror_Lightmap;
uniform mediump vec4 voror_Lightmap_HDR;
in highp vec2 vs_LIGHTMAPUV;
#endif
in highp vec2 vs_TEXCOORD0;
in mediump vec3 vs_NORMAL0;
layout(location = 0) out mediump vec4 SV_Target0;
layout(location = 1) out mediump vec4 SV_Target1;
layout(location = 2) out mediump vec4 SV_Target2;
layout(location = 3) out mediump vec4 SV_Target3;
void main()
{
    mediump vec4 colour = texture(_MainTex, vs_TEXCOORD0) * _Color;
    // The metallic share of the colour mirrors the environment (the
    // reflections pass reads it as the specular colour), the rest is lit.
    mediump vec4 albedo = vec4(colour.rgb * (1.0 - _Metallic), colour.a);
    // Albedo, specular, the normal in 0..1, and the light buffer's start: the
    // ambient light, kept as 2^-light in low dynamic range.
    SV_Target0 = vec4(albedo.rgb, 1.0);
    SV_Target1 = vec4(colour.rgb * _Metallic, 0.0);
    SV_Target2 = vec4(normalize(vs_NORMAL0) * 0.5 + 0.5, 1.0);
#if defined(LIGHTMAP_ON)
    // The baked light stands for the ambient; the lights add the rest.
    mediump vec4 texel = texture(voror_Lightmap, vs_LIGHTMAPUV);
    mediump float alpha = voror_Lightmap_HDR.w * (texel.a - 1.0) + 1.0;
    mediump vec3 ambient = albedo.rgb * texel.rgb * (voror_Lightmap_HDR.x * pow(alpha, voror_Lightmap_HDR.y));
#else
    mediump vec3 ambient = albedo.rgb * glstate_lightmodel_ambient.rgb;
#endif
#if defined(VOROR_HDR_ON)
    SV_Target3 = vec4(ambient, 1.0);
#else
    SV_Target3 = vec4(exp2(-ambient), 1.0);
#endif
}
