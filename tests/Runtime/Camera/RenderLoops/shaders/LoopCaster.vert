#version 300 es
uniform highp mat4 voror_MatrixVP;
uniform highp mat4 voror_ObjectToWorld;
uniform highp vec4 voror_LightShadowBias;
in highp vec4 in_POSITION0;
out highp float vs_DEPTH;
void main()
{
    gl_Position = voror_MatrixVP * (voror_ObjectToWorld * in_POSITION0);
    // The light's depth bias, and casters before the near plane flattened onto it.
    gl_Position.z += clamp(voror_LightShadowBias.x / gl_Position.w, 0.0, 1.0);
    gl_Position.z = mix(gl_Position.z, max(gl_Position.z, -gl_Position.w), voror_LightShadowBias.y);
    vs_DEPTH = gl_Position.z / gl_Position.w * 0.5 + 0.5;
}
