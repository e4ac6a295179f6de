#include "Runtime/Math/RequiredComponents.h"

#include "Runtime/Math/EngineServices.h"
namespace
{
    // Records of the classes in the table; the type registry fills in the run-time
    // type indices of the classes a player registers.
    TypeRecord s_AudioBehaviour = { "AudioBehaviour", TypeRecord::kUnregistered, 0 };
    TypeRecord s_AudioListener = { "AudioListener", TypeRecord::kUnregistered, 0 };
    TypeRecord s_AudioSource = { "AudioSource", TypeRecord::kUnregistered, 0 };
    TypeRecord s_BoxCollider2D = { "BoxCollider2D", TypeRecord::kUnregistered, 0 };
    TypeRecord s_Camera = { "Camera", TypeRecord::kUnregistered, 0 };
    TypeRecord s_Canvas = { "Canvas", TypeRecord::kUnregistered, 0 };
    TypeRecord s_CapsuleCollider2D = { "CapsuleCollider2D", TypeRecord::kUnregistered, 0 };
    TypeRecord s_CircleCollider2D = { "CircleCollider2D", TypeRecord::kUnregistered, 0 };
    TypeRecord s_Collider = { "Collider", TypeRecord::kUnregistered, 0 };
    TypeRecord s_Collider2D = { "Collider2D", TypeRecord::kUnregistered, 0 };
    TypeRecord s_FlareLayer = { "FlareLayer", TypeRecord::kUnregistered, 0 };
    TypeRecord s_GUILayer = { "GUILayer", TypeRecord::kUnregistered, 0 };
    TypeRecord s_Light = { "Light", TypeRecord::kUnregistered, 0 };
    TypeRecord s_LineRenderer = { "LineRenderer", TypeRecord::kUnregistered, 0 };
    TypeRecord s_MeshFilter = { "MeshFilter", TypeRecord::kUnregistered, 0 };
    TypeRecord s_MeshRenderer = { "MeshRenderer", TypeRecord::kUnregistered, 0 };
    TypeRecord s_ParticleSystem = { "ParticleSystem", TypeRecord::kUnregistered, 0 };
    TypeRecord s_ParticleSystemRenderer = { "ParticleSystemRenderer", TypeRecord::kUnregistered, 0 };
    TypeRecord s_RectTransform = { "RectTransform", TypeRecord::kUnregistered, 0 };
    TypeRecord& s_Renderer = gRendererType;
    TypeRecord s_Rigidbody = { "Rigidbody", TypeRecord::kUnregistered, 0 };
    TypeRecord s_Rigidbody2D = { "Rigidbody2D", TypeRecord::kUnregistered, 0 };
    TypeRecord s_SpriteRenderer = { "SpriteRenderer", TypeRecord::kUnregistered, 0 };
    TypeRecord s_TrailRenderer = { "TrailRenderer", TypeRecord::kUnregistered, 0 };
    TypeRecord s_Transform = { "Transform", TypeRecord::kUnregistered, 0 };
    TypeRecord s_VideoPlayer = { "VideoPlayer", TypeRecord::kUnregistered, 0 };
    // Classes without a static name (49 requiring classes and one required class).
    TypeRecord s_Unnamed[50];

    struct UnnamedInit
    {
        UnnamedInit()
        {
            for (TypeRecord& t : s_Unnamed)
                t = TypeRecord{ nullptr, TypeRecord::kUnregistered, 0 };
        }
    } s_UnnamedInit;

    const RequiredComponentRow kRows[] = {
        { &s_Camera, &s_Transform },
        { &s_FlareLayer, &s_Camera },
        { &s_MeshFilter, &s_Transform },
        { &s_Renderer, &s_Transform },
        { &s_TrailRenderer, &s_Transform },
        { &s_LineRenderer, &s_Transform },
        { &s_MeshRenderer, &s_Transform },
        { &s_GUILayer, &s_Camera },
        { &s_Light, &s_Transform },
        { &s_SpriteRenderer, &s_Transform },
        { &s_SpriteRenderer, &s_Transform },
        { &s_ParticleSystem, &s_Transform },
        { &s_ParticleSystemRenderer, &s_Transform },
        { &s_ParticleSystemRenderer, &s_Transform },
        { &s_Rigidbody, &s_Transform },
        { &s_Collider, &s_Transform },
        { &s_Rigidbody2D, &s_Transform },
        { &s_Collider2D, &s_Transform },
        { &s_CircleCollider2D, &s_Transform },
        { &s_BoxCollider2D, &s_Transform },
        { &s_CapsuleCollider2D, &s_Transform },
        { &s_AudioListener, &s_Transform },
        { &s_AudioSource, &s_Transform },
        { &s_Canvas, &s_RectTransform },
        { &s_VideoPlayer, &s_Transform },
        { &s_Unnamed[0], &s_Transform },
        { &s_Unnamed[1], &s_Transform },
        { &s_Unnamed[2], &s_Transform },
        { &s_Unnamed[3], &s_Transform },
        { &s_Unnamed[4], &s_Transform },
        { &s_Unnamed[5], &s_Transform },
        { &s_Unnamed[6], &s_Transform },
        { &s_Unnamed[7], &s_Transform },
        { &s_Unnamed[8], &s_Transform },
        { &s_Unnamed[9], &s_Transform },
        { &s_Unnamed[10], &s_Transform },
        { &s_Unnamed[11], &s_Transform },
        { &s_Unnamed[12], &s_Transform },
        { &s_Unnamed[13], &s_Transform },
        { &s_Unnamed[14], &s_Transform },
        { &s_Unnamed[15], &s_Transform },
        { &s_Unnamed[16], &s_Transform },
        { &s_Unnamed[17], &s_Transform },
        { &s_Unnamed[18], &s_Transform },
        { &s_Unnamed[19], &s_Transform },
        { &s_Unnamed[20], &s_Transform },
        { &s_Unnamed[21], &s_Transform },
        { &s_Unnamed[22], &s_Transform },
        { &s_Unnamed[23], &s_Transform },
        { &s_Unnamed[24], &s_Transform },
        { &s_Unnamed[25], &s_Transform },
        { &s_Unnamed[26], &s_Transform },
        { &s_Unnamed[27], &s_Transform },
        { &s_Unnamed[28], &s_Transform },
        { &s_Unnamed[29], &s_Transform },
        { &s_Unnamed[30], &s_Transform },
        { &s_Unnamed[31], &s_Transform },
        { &s_Unnamed[32], &s_Transform },
        { &s_Unnamed[33], &s_Transform },
        { &s_Unnamed[34], &s_Transform },
        { &s_Unnamed[35], &s_Rigidbody2D },
        { &s_Unnamed[36], &s_Rigidbody2D },
        { &s_Unnamed[37], &s_Rigidbody2D },
        { &s_Unnamed[38], &s_Rigidbody2D },
        { &s_Unnamed[39], &s_Rigidbody2D },
        { &s_Unnamed[40], &s_Rigidbody2D },
        { &s_Unnamed[41], &s_Rigidbody2D },
        { &s_Unnamed[42], &s_Rigidbody2D },
        { &s_Unnamed[43], &s_Rigidbody2D },
        { &s_Unnamed[44], &s_Rigidbody2D },
        { &s_Unnamed[45], &s_Rigidbody2D },
        { &s_Unnamed[46], &s_Rigidbody2D },
        { &s_Unnamed[47], &s_Rigidbody2D },
        { &s_Unnamed[48], &s_Rigidbody },
        { &s_Unnamed[0], &s_Rigidbody },
        { &s_Unnamed[1], &s_Rigidbody },
        { &s_Unnamed[2], &s_Rigidbody },
        { &s_Unnamed[3], &s_Rigidbody },
        { &s_Unnamed[4], &s_Rigidbody },
        { &s_Unnamed[5], &s_Rigidbody },
        { &s_Unnamed[6], &s_AudioBehaviour },
        { &s_Unnamed[7], &s_AudioBehaviour },
        { &s_Unnamed[8], &s_AudioBehaviour },
        { &s_Unnamed[9], &s_AudioBehaviour },
        { &s_Unnamed[10], &s_AudioBehaviour },
        { &s_Unnamed[11], &s_AudioBehaviour },
        { &s_Unnamed[12], &s_MeshRenderer },
        { &s_Unnamed[13], &s_Unnamed[49] },
    };
    static_assert(sizeof(kRows) / sizeof(kRows[0]) == 88, "the table has 88 rows");
}

const RequiredComponentTable& GetRequiredComponentTable()
{
    static const RequiredComponentTable table = { kRows, int(sizeof(kRows) / sizeof(kRows[0])) };
    return table;
}
