#version 300 es
precision mediump float;
uniform mediump vec4 _Color;
uniform lowp sampler2D _MainTex;
in highp vec2 vs_TEXCOORD0;
in mediump vec3 vs_NORMAL0;
layout(location = 0) out mediump vec4 SV_Target0;
layout(location = 1) out mediump vec4 SV_Target1;
layout(location = 2) out mediump vec4 SV_Target2;
layout(location = 3) out mediump vec4 SV_Target3;
void main()
{
    mediump vec4 albedo = texture(_MainTex, vs_TEXCOORD0) * _Color;
    // Albedo, specular (none: Lambert), the normal in 0..1, emission.
    SV_Target0 = vec4(albedo.rgb, 1.0);
    SV_Target1 = vec4(0.0);
    SV_Target2 = vec4(normalize(vs_NORMAL0) * 0.5 + 0.5, 1.0);
    SV_Target3 = vec4(0.0);
}
