#version 300 es
// The object flattened into its lightmap rectangle: the first or second
// lightmap coordinates, placed by the matching scale and offset.
uniform highp mat4 voror_MatrixVP;
uniform highp vec4 _MainTex_ST;
uniform highp vec4 voror_LightmapST;
uniform highp vec4 voror_DynamicLightmapST;
uniform highp vec4 voror_MetaVertexControl;
in highp vec4 in_POSITION0;
in highp vec2 in_TEXCOORD0;
in highp vec2 in_TEXCOORD1;
in highp vec2 in_TEXCOORD2;
out highp vec2 vs_TEXCOORD0;
void main()
{
    vs_TEXCOORD0 = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
    highp vec2 uv = voror_MetaVertexControl.x > 0.0 ? in_TEXCOORD1 * voror_LightmapST.xy + voror_LightmapST.zw
                                                     : in_TEXCOORD2 * voror_DynamicLightmapST.xy + voror_DynamicLightmapST.zw;
    // The position only keeps its attribute alive.
    gl_Position = voror_MatrixVP * vec4(uv, in_POSITION0.z > 0.0 ? 1.0e-4 : 0.0, 1.0);
}
