#version 300 es
precision highp float;
uniform highp samplerCube _MainTex;
uniform highp float _Level;
uniform highp float _Texel;
uniform highp float _Scale;
uniform highp float _Radius;
in highp vec3 vs_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
// A tent over 5 x 5 looks across the face's plane, reaching _Radius texels of
// the level written (a face spans two units of direction).
void main()
{
    highp vec3 d = normalize(vs_TEXCOORD0);
    highp vec3 up = abs(d.y) < 0.999 ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0);
    highp vec3 t = normalize(cross(up, d));
    highp vec3 b = cross(d, t);
    highp float reach = _Texel * _Radius * _Scale;
    highp vec4 sum = vec4(0.0);
    highp float total = 0.0;
    for (int i = -2; i <= 2; ++i)
        for (int j = -2; j <= 2; ++j)
        {
            highp float w = float(3 - abs(i)) * float(3 - abs(j));
            sum += w * textureLod(_MainTex, d + (float(i) * t + float(j) * b) * (reach / 2.0), _Level);
            total += w;
        }
    SV_Target0 = sum / total;
}
