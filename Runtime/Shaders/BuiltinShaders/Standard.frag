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
uniform highp vec4 _ShadowOffsets0;
uniform highp vec4 _ShadowOffsets1;
uniform highp vec4 _ShadowOffsets2;
uniform highp vec4 _ShadowOffsets3;
uniform highp sampler2D _ShadowMapTexture;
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
in mediump vec3 vs_NORMAL0;
in highp vec3 vs_WORLDPOS;
in highp float vs_FOGDEPTH;
layout(location = 0) out mediump vec4 SV_Target0;
#if defined(SHADOWS_DEPTH)
// 1 where the stored depth of the texel nearest to uv does not hide depth z.
highp float LitTexel(highp vec2 uv, highp float z)
{
    return z > texture(_ShadowMapTexture, uv).r ? 0.0 : 1.0;
}
// The four texels around uv compared, weighted by where uv lies between their centres.
highp float LitBilinear(highp vec2 uv, highp float z)
{
    highp vec2 size = vec2(textureSize(_ShadowMapTexture, 0));
    highp vec2 t = uv * size - 0.5;
    highp vec2 f = fract(t);
    highp vec2 c = (floor(t) + 0.5) / size;
    highp vec2 d = 1.0 / size;
    return mix(mix(LitTexel(c, z), LitTexel(c + vec2(d.x, 0.0), z), f.x), mix(LitTexel(c + vec2(0.0, d.y), z), LitTexel(c + d, z), f.x), f.y);
}
#endif
// A texel of an HDR-encoded texture: the decode values scale it, and with
// w = 1 its alpha raised to y scales it too (RGBM).
mediump vec3 DecodeHDR(mediump vec4 texel, mediump vec4 decode)
{
    mediump float alpha = decode.w * (texel.a - 1.0) + 1.0;
    return texel.rgb * (decode.x * pow(alpha, decode.y));
}
void main()
{
    mediump vec4 albedo = texture(_MainTex, vs_TEXCOORD0) * _Color;
    mediump float lambert = max(dot(normalize(vs_NORMAL0), normalize(_WorldSpaceLightPos0.xyz)), 0.0);
    // The main light's shadow: its map looked up here, or the mask the screen-space collector made.
    mediump float shadow = 1.0;
#if defined(SHADOWS_DEPTH)
    highp vec4 coord = voror_WorldToShadow0 * vec4(vs_WORLDPOS, 1.0);
#if defined(SHADOWS_SOFT)
    // Soft: four filtered looks half a texel apart on the diagonals.
    highp float reach = 0.25 * (LitBilinear(coord.xy + _ShadowOffsets0.xy, coord.z) + LitBilinear(coord.xy + _ShadowOffsets1.xy, coord.z) +
                                 LitBilinear(coord.xy + _ShadowOffsets2.xy, coord.z) + LitBilinear(coord.xy + _ShadowOffsets3.xy, coord.z));
#else
    highp float reach = LitTexel(coord.xy, coord.z);
#endif
    shadow = mix(_LightShadowData.x, 1.0, reach);
#elif defined(SHADOWS_SCREEN)
    shadow = texture(_ShadowMapTexture, gl_FragCoord.xy / _ScreenParams.xy).r;
#endif
#if defined(LIGHTMAP_ON)
    // The baked light stands for the ambient and the baked lights.
    mediump vec3 indirect = DecodeHDR(texture(voror_Lightmap, vs_LIGHTMAPUV), voror_Lightmap_HDR);
#else
    mediump vec3 indirect = glstate_lightmodel_ambient.rgb;
#endif
    mediump vec3 lit = albedo.rgb * (indirect + _LightColor0.rgb * (lambert * shadow));
    // The environment in the mirror direction: the first probe blended over the second by its weight.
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
