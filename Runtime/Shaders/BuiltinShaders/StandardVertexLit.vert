#version 300 es
// The vertex-lit passes: up to eight lights summed per vertex in view space
// (a directional light's position holds its direction, w = 0), each fading
// by distance as 1 / (1 + d² k) within its range and, for a spot light,
// across its cone's edge; on top of the ambient light, or of the lightmap
// the fragment stage reads for a lightmapped object.
uniform highp mat4 voror_MatrixVP;
uniform highp mat4 voror_MatrixV;
uniform highp mat4 voror_ObjectToWorld;
uniform highp mat4 voror_WorldToObject;
uniform highp vec4 _MainTex_ST;
uniform mediump vec4 glstate_lightmodel_ambient;
uniform mediump vec4 voror_LightColor[8];
uniform highp vec4 voror_LightPosition[8];
uniform mediump vec4 voror_SpotDirection[8];
uniform highp vec4 voror_LightAtten[8];
uniform mediump vec4 voror_VertexLightParams;
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
in highp vec2 in_TEXCOORD0;
out highp vec2 vs_TEXCOORD0;
#if defined(LIGHTMAP_ON)
uniform highp vec4 voror_LightmapST;
in highp vec2 in_TEXCOORD1;
out highp vec2 vs_LIGHTMAPUV;
#endif
out mediump vec3 vs_LIGHT;
out mediump vec3 vs_NORMAL0;
out highp vec3 vs_WORLDPOS;
out highp float vs_FOGDEPTH;
void main()
{
    vs_TEXCOORD0 = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
    highp vec4 world = voror_ObjectToWorld * in_POSITION0;
    vs_WORLDPOS = world.xyz;
    vs_NORMAL0 = normalize((vec4(in_NORMAL0, 0.0) * voror_WorldToObject).xyz);
    highp vec3 eye = (voror_MatrixV * world).xyz;
    mediump vec3 normal = normalize(mat3(voror_MatrixV) * vs_NORMAL0);
#if defined(LIGHTMAP_ON)
    vs_LIGHTMAPUV = in_TEXCOORD1 * voror_LightmapST.xy + voror_LightmapST.zw;
    mediump vec3 light = vec3(0.0);
#else
    mediump vec3 light = glstate_lightmodel_ambient.rgb;
#endif
    int count = int(voror_VertexLightParams.x);
    for (int i = 0; i < 8; ++i)
    {
        if (i >= count)
            break;
        highp vec3 toLight = voror_LightPosition[i].xyz - eye * voror_LightPosition[i].w;
        highp float distance2 = dot(toLight, toLight);
        mediump float fade = 1.0 / (1.0 + distance2 * voror_LightAtten[i].z);
        if (voror_LightPosition[i].w != 0.0 && distance2 > voror_LightAtten[i].w)
            fade = 0.0;
        mediump vec3 direction = toLight * inversesqrt(max(distance2, 1e-12));
        mediump float rho = max(dot(direction, voror_SpotDirection[i].xyz), 0.0);
        fade *= clamp((rho - voror_LightAtten[i].x) * voror_LightAtten[i].y, 0.0, 1.0);
        light += voror_LightColor[i].rgb * (max(dot(normal, direction), 0.0) * fade);
    }
    vs_LIGHT = light;
    gl_Position = voror_MatrixVP * world;
    vs_FOGDEPTH = gl_Position.w;
}
