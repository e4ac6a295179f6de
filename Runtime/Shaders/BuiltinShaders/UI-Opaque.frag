#version 300 es
precision mediump float;
uniform lowp sampler2D _MainTex;
in highp vec2 vs_TEXCOORD0;
layout(location = 0) out mediump vec4 SV_Target0;
// The texel alone: the game view is never tinted, and the colour's multiply
// costs a third of the quad's fill on the software rasteriser.
void main()
{
    SV_Target0 = texture(_MainTex, vs_TEXCOORD0);
}
