#version 300 es
uniform highp mat4 voror_MatrixVP;
uniform highp mat4 voror_ObjectToWorld;
in highp vec4 in_POSITION0;
out highp float vs_DEPTH;
void main()
{
    gl_Position = voror_MatrixVP * (voror_ObjectToWorld * in_POSITION0);
    vs_DEPTH = gl_Position.z / gl_Position.w * 0.5 + 0.5;
}
