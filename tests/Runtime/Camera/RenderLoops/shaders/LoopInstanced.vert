#version 300 es
uniform highp mat4 voror_MatrixVP;
in highp vec4 in_POSITION0;
flat out mediump vec4 vs_COLOR;
#ifdef INSTANCING_ON
// The first slot of this draw's instances in the arrays (plus one half).
uniform highp float voror_BaseInstanceID;
layout(std140) uniform VororInstancingProps
{
    highp mat4 voror_ObjectToWorldArray[16];
    mediump vec4 _Color[16];
};
#else
uniform highp mat4 voror_ObjectToWorld;
uniform mediump vec4 _Color;
#endif
void main()
{
#ifdef INSTANCING_ON
    int id = int(voror_BaseInstanceID) + gl_InstanceID;
    gl_Position = voror_MatrixVP * (voror_ObjectToWorldArray[id] * in_POSITION0);
    vs_COLOR = _Color[id];
#else
    gl_Position = voror_MatrixVP * (voror_ObjectToWorld * in_POSITION0);
    vs_COLOR = _Color;
#endif
}
