#version 300 es
uniform highp mat4 voror_MatrixVP;
uniform highp mat4 voror_ObjectToWorld;
uniform highp mat4 _PreviousVP;
uniform highp mat4 _PreviousM;
uniform highp mat4 _NonJitteredVP;
in highp vec4 in_POSITION0;
out highp vec4 vs_CURRENT;
out highp vec4 vs_PREVIOUS;
void main()
{
    highp vec4 world = voror_ObjectToWorld * in_POSITION0;
    gl_Position = voror_MatrixVP * world;
    vs_CURRENT = _NonJitteredVP * world;
    vs_PREVIOUS = _PreviousVP * (_PreviousM * in_POSITION0);
}
