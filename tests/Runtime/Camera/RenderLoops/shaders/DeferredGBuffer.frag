#version 300 es
precision highp float;
uniform vec4 _Color;
uniform vec4 glstate_lightmodel_ambient;
in mediump vec3 vs_NORMAL0;
layout(location = 0) out vec4 SV_Target0;
layout(location = 1) out vec4 SV_Target1;
layout(location = 2) out vec4 SV_Target2;
layout(location = 3) out vec4 SV_Target3;
void main()
{
    SV_Target0 = vec4(_Color.rgb, 1.0);
    SV_Target1 = vec4(0.0);
    SV_Target2 = vec4(normalize(vs_NORMAL0) * 0.5 + 0.5, 1.0);
    SV_Target3 = vec4(exp2(-_Color.rgb * glstate_lightmodel_ambient.rgb), 1.0);
}
