/*
 * Lists which component classes need which other component on the same game object, as one
 * constant array of record pairs. File-local references and placeholder records supply the
 * addresses the array stores, and GetRequiredComponentTable hands out the array with its length.
 * Nothing here searches or enforces the rows; that is left to the caller. The rows hold pointers,
 * so a record's contents are read when a row is used, not when the table is built. The
 * placeholders get their contents from a constructor that runs during this unit's static
 * initialisation.
 */
#include "Runtime/Math/RequiredComponents.h"

#include "Runtime/BaseClasses/ClassStandIns.h"
#include "Runtime/BaseClasses/Transform.h"
namespace
{
    // Records of the classes in the table; the type registry fills in the run-time
    // type indices of the classes a player registers.
    TypeRecord& s_AudioBehaviour = TypeContainer<AudioBehaviour>::rtti;
    // These are references, not copies: a copied TypeRecord would keep the values it had at static
    // initialisation and miss an index registered later, and its address would differ from that of
    // the class's own record.
    TypeRecord& s_AudioListener = TypeContainer<AudioListener>::rtti;
    TypeRecord& s_AudioSource = TypeContainer<AudioSource>::rtti;
    TypeRecord& s_BoxCollider2D = TypeContainer<BoxCollider2D>::rtti;
    TypeRecord& s_Camera = TypeContainer<Camera>::rtti;
    TypeRecord& s_Canvas = TypeContainer<UI::Canvas>::rtti;
    TypeRecord& s_CapsuleCollider2D = TypeContainer<CapsuleCollider2D>::rtti;
    TypeRecord& s_CircleCollider2D = TypeContainer<CircleCollider2D>::rtti;
    TypeRecord& s_Collider = TypeContainer<Collider>::rtti;
    TypeRecord& s_Collider2D = TypeContainer<Collider2D>::rtti;
    TypeRecord& s_FlareLayer = TypeContainer<FlareLayer>::rtti;
    TypeRecord& s_GUILayer = TypeContainer<GUILayer>::rtti;
    TypeRecord& s_Light = TypeContainer<Light>::rtti;
    TypeRecord& s_LineRenderer = TypeContainer<LineRenderer>::rtti;
    TypeRecord& s_MeshFilter = TypeContainer<MeshFilter>::rtti;
    TypeRecord& s_MeshRenderer = TypeContainer<MeshRenderer>::rtti;
    TypeRecord& s_ParticleSystem = TypeContainer<ParticleSystem>::rtti;
    TypeRecord& s_ParticleSystemRenderer = TypeContainer<ParticleSystemRenderer>::rtti;
    // Stands only on the required side, for Canvas; no row gives RectTransform a requirement of
    // its own.
    TypeRecord& s_RectTransform = TypeContainer<UI::RectTransform>::rtti;
    TypeRecord& s_Renderer = TypeContainer<Renderer>::rtti;
    // Rigidbody and Rigidbody2D stand on both sides of the table: each needs a Transform and is
    // itself needed by placeholder rows.
    TypeRecord& s_Rigidbody = TypeContainer<Rigidbody>::rtti;
    TypeRecord& s_Rigidbody2D = TypeContainer<Rigidbody2D>::rtti;
    TypeRecord& s_SpriteRenderer = TypeContainer<SpriteRenderer>::rtti;
    TypeRecord& s_TrailRenderer = TypeContainer<TrailRenderer>::rtti;
    TypeRecord& s_Transform = TypeContainer<Transform>::rtti;
    TypeRecord& s_VideoPlayer = TypeContainer<VideoPlayer>::rtti;

    // Classes this player has no class for: records of their own that no
    // registration fills, so their rows are skipped.
    TypeRecord s_Unnamed[50];

    // Its one instance, declared right after the struct, exists for the side effect of its
    // constructor. It must stay below s_Unnamed in this unit, because objects of one unit are
    // initialised in the order they are defined.
    struct UnnamedInit
    {
        UnnamedInit()
        {
            // The loop variable is a reference so that the writes land in the array itself.
            for (TypeRecord& t : s_Unnamed)
            {
                // The whole record is copied first and the name cleared second; the other way
                // round, the copy would put the shared record's className back.
                t = kUnregisteredTypeRecord;
                t.className = nullptr;
            }
        }
    } s_UnnamedInit;

    // Each row states one direct requirement, so a class with several has several rows:
    // s_Unnamed[0] needs both Transform and Rigidbody. Requirements also chain: FlareLayer needs
    // Camera, and Camera's own row needs Transform. The SpriteRenderer and ParticleSystemRenderer
    // rows occur twice, so code that acts once per row must tolerate a repeat. Placeholders 0 to
    // 13 come back in the last rows with a second requirement, and 49 appears only as a required
    // class.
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
    // Adding or removing a row stops the build until this number is changed too.
    static_assert(sizeof(kRows) / sizeof(kRows[0]) == 88, "the table has 88 rows");
}

const RequiredComponentTable& GetRequiredComponentTable()
{
    // Built once and kept for the life of the program, so callers may hold on to the reference.
    // The count follows from the array's size and cannot drift from it.
    static const RequiredComponentTable table = { kRows, int(sizeof(kRows) / sizeof(kRows[0])) };
    return table;
}
