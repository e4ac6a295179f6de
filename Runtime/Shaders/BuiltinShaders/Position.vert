#version 300 es
uniform highp mat4 voror_MatrixVP;
uniform highp mat4 voror_ObjectToWorld;
in highp vec4 in_POSITION0;
void main()
{
    gl_Position = voror_MatrixVP * (voror_ObjectToWorld * in_POSITION0);
}
