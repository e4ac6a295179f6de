#version 300 es
// The vertex-lit passes' colour: the tinted texture in the light the vertex
// stage summed (with the lightmap's baked light added for a lightmapped
// object), the reflection probes' environment by the metallic value, and fog.
precision mediump float;
uniform mediump vec4 _Color;
uniform lowp sampler2D _MainTex;
uniform highp vec4 voror_FogParams;
uniform mediump vec4 voror_FogColor;
uniform mediump float _Metallic;
uniform highp vec4 _WorldSpaceCameraPos;
uniform mediump samplerCube voror_SpecCube0;
uniform mediump samplerCube voror_SpecCube1;
uniform mediump vec4 voror_SpecCube0_HDR;
uniform mediump vec4 voror_SpecCube1_HDR;
uniform highp vec4 voror_SpecCube0_BoxMin;
#if defined(LIGHTMAP_ON)
uniform mediump sampler2D voror_Lightmap;
uniform mediump vec4 voror_Lightmap_HDR;
in highp vec2 vs_LIGHTMAPUV;
#endif
in highp vec2 vs_TEXCOORD0;
in mediump vec3 vs_LIGHT;
in mediump vec3 vs_NORMAL0;
in highp vec3 vs_WORLDPOS;
in highp float vs_FOGDEPTH;
layout(location = 0) out mediump vec4 SV_Target0;
mediump vec3 DecodeHDR(mediump vec4 texel, mediump vec4 decode)
{
    mediump float alpha = decode.w * (texel.a - 1.0) + 1.0;
    return texel.rgb * (decode.x * pow(alpha, decode.y));
}
void main()
{
    mediump vec4 albedo = texture(_MainTex, vs_TEXCOORD0) * _Color;
    mediump vec3 light = vs_LIGHT;
#if defined(LIGHTMAP_ON)
    light += DecodeHDR(texture(voror_Lightmap, vs_LIGHTMAPUV), voror_Lightmap_HDR);
#endif
    mediump vec3 lit = albedo.rgb * light;
    highp vec3 toEye = normalize(vs_WORLDPOS - _WorldSpaceCameraPos.xyz);
    highp vec3 mirror = reflect(toEye, normalize(vs_NORMAL0));
    mediump vec3 environment = mix(DecodeHDR(texture(voror_SpecCube1, mirror), voror_SpecCube1_HDR),
        DecodeHDR(texture(voror_SpecCube0, mirror), voror_SpecCube0_HDR), voror_SpecCube0_BoxMin.w);
    lit = mix(lit, albedo.rgb * environment, _Metallic);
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
