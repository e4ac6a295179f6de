#version 300 es
uniform highp mat4 voror_MatrixVP;
uniform highp mat4 voror_ObjectToWorld;
uniform highp mat4 voror_WorldToObject;
uniform highp vec4 _MainTex_ST;
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
in highp vec2 in_TEXCOORD0;
out highp vec2 vs_TEXCOORD0;
#if defined(LIGHTMAP_ON)
uniform highp vec4 voror_LightmapST;
in highp vec2 in_TEXCOORD1;
out highp vec2 vs_LIGHTMAPUV;
#endif
out mediump vec3 vs_NORMAL0;
out highp vec3 vs_WORLDPOS;
out highp float vs_FOGDEPTH;
void main()
{
    vs_TEXCOORD0 = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
#if defined(LIGHTMAP_ON)
    // The lightmap's coordinates: the mesh's second set, placed in the atlas by the renderer's scale-offset.
    vs_LIGHTMAPUV = in_TEXCOORD1 * voror_LightmapST.xy + voror_LightmapST.zw;
#endif
    vs_NORMAL0 = normalize((vec4(in_NORMAL0, 0.0) * voror_WorldToObject).xyz);
    highp vec4 world = voror_ObjectToWorld * in_POSITION0;
    vs_WORLDPOS = world.xyz;
    gl_Position = voror_MatrixVP * world;
    // The view depth of a perspective projection; fog reads it.
    vs_FOGDEPTH = gl_Position.w;
}
