#version 300 es
uniform highp mat4 voror_MatrixVP;
uniform highp mat4 voror_ObjectToWorld;
uniform highp mat4 voror_WorldToObject;
uniform highp vec4 _WorldSpaceLightPos0;
uniform highp vec4 voror_LightShadowBias;
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
#if defined(SHADOWS_CUBE)
uniform highp vec4 _LightPositionRange;
out highp vec3 vs_FROMLIGHT;
#endif
void main()
{
    highp vec4 world = voror_ObjectToWorld * in_POSITION0;
#if defined(SHADOWS_CUBE)
    // A point light's map keeps distances from the light, offset in the fragment stage.
    vs_FROMLIGHT = world.xyz - _LightPositionRange.xyz;
    gl_Position = voror_MatrixVP * world;
#else
    // The normal bias moves a caster inward along its normal, the more the
    // more it faces away from the light: grazing surfaces stop shadowing themselves.
    if (voror_LightShadowBias.z != 0.0)
    {
        highp vec3 normal = normalize((vec4(in_NORMAL0, 0.0) * voror_WorldToObject).xyz);
        highp vec3 toLight = normalize(_WorldSpaceLightPos0.xyz - world.xyz * _WorldSpaceLightPos0.w);
        highp float cosine = dot(normal, toLight);
        world.xyz -= normal * (voror_LightShadowBias.z * sqrt(max(1.0 - cosine * cosine, 0.0)));
    }
    highp vec4 clip = voror_MatrixVP * world;
    // The depth bias, constant along the light's view; casters in front of the
    // near plane are flattened onto it rather than cut away (bias y).
    clip.z += clamp(voror_LightShadowBias.x / clip.w, 0.0, 1.0);
    clip.z = mix(clip.z, max(clip.z, -clip.w), voror_LightShadowBias.y);
    gl_Position = clip;
#endif
}
