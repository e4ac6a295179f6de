#version 300 es
uniform highp mat4 voror_MatrixVP;
uniform highp mat4 voror_ObjectToWorld;
uniform highp vec4 voror_BillboardNormal;
in highp vec4 in_POSITION0;
void main()
{
    highp vec3 origin = voror_ObjectToWorld[3].xyz;
    highp vec3 world = origin + voror_BillboardNormal.xyz * in_POSITION0.x + vec3(0.0, in_POSITION0.y, 0.0);
    gl_Position = voror_MatrixVP * vec4(world, 1.0);
}
