/*
 * Describes engine messages and the argument that travels with them. One macro table names each
 * message with its options and parameter type; it is expanded here into extern declarations and in
 * the source file into definitions, whose constructors put them in a shared list. The message
 * handler later sorts and numbers that list, and from then on an index identifies a message.
 * MessageData carries a type record beside an untyped value, so that a receiver can tell which
 * union member to read.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Core/DynamicArray.h"

struct TypeRecord;
class Object;

// The static descriptor of one engine message.
class MessageIdentifier
{
public:
    // Bits that combine in the table below: 13 is 8 + 4 + 1, so such a message has the mask,
    // skip-disabled and script bits set, while 9 is 8 + 1 and lacks skip-disabled.
    enum Options
    {
        kNoOptions = 0,
        kMessageToScripts = 1,
        kMessageSkipDisabled = 4,
        kMessageSupportedMask = 8
    };

    MessageIdentifier(const char* name, int options, const TypeRecord* parameterClass = nullptr, const char* parameterTypeName = nullptr);

    const char* name;
    const char* parameterTypeName;
    // Stays -1 from construction until the message handler numbers the list.
    // MessageHandler::HasMessageCallback answers false for a negative index, so a message that has
    // no number yet counts as unhandled.
    int32_t index;
    // Null for a message that takes no argument.
    const TypeRecord* parameterClass;
    int32_t options;

    typedef dynamic_array<MessageIdentifier*> MessageList;
    // Every identifier constructed so far, in construction order until the
    // message handler sorts and numbers them.
    static MessageList& GetAllMessages();
    // Null for an index outside the list.
    static const MessageIdentifier* GetMessageByIndex(int index);
    // Returns only what the setter stored last, zero before that; nothing here counts the list.
    static int GetSupportedMaskMessageCount();
    static void SetSupportedMaskMessageCount(int count);
    // Identifiers join the list only in their constructor, so after a release the next
    // GetAllMessages call starts an empty list that the existing ones do not re-enter.
    static void ReleaseMessageList();
};

// The argument sent with a message.
struct MessageData
{
    // Tells which union member is meaningful; null when the message carries no argument.
    const TypeRecord* type = nullptr;
    union
    {
        void* pointer;
        int32_t intValue;
        float floatValue;
        bool boolValue;
        uint64_t bits;
    } value = { nullptr };
    void* spare = nullptr;

    MessageData() {}
    template<class T>
    static MessageData FromObject(T* object)
    {
        // The record is that of the static type T, not of the object's dynamic class. The address
        // is stored as void*, so the receiver must cast it back to the same T; casting to another
        // base or derived class could give a wrong address.
        MessageData d;
        d.type = TypeOf<T>();
        d.value.pointer = object;
        return d;
    }
    static MessageData FromInt(int32_t v)
    {
        MessageData d;
        d.type = TypeOf<int>();
        // Clears all eight bytes before four are written, since the default initializer covers
        // just a pointer's width. On a little-endian target FromInt(-1) therefore leaves bits at
        // 0xFFFFFFFF, with a zero upper half.
        d.value.bits = 0;
        d.value.intValue = v;
        return d;
    }
};

// Argument types of messages that are not engine objects, and classes this
// player does not register (their slots stay placeholders).
struct Collision;
struct Collision2D;
struct ManagedObject;
struct RootMotionData;
struct AudioMixerLiveUpdateFloat;
struct AudioMixerLiveUpdateBool;
struct Vector3f;
class Polygon2D;
class Collider;
class Collider2D;
class Mesh;
class GameObject;
class CompositeCollider2D;
class Joint2D;
class SpriteTilingProperty;
namespace Voror { class Component; }

// Every engine message of the player: (name, options, parameter class, script-side parameter type name).
#define VR_ENGINE_MESSAGES(X) \
    X(OnAnimatorIK, 13, TypeOf<int>(), nullptr) \
    X(OnAnimatorMove, 13, nullptr, nullptr) \
    X(OnCollisionEnter, 9, TypeOf<Collision>(), "Collision") \
    X(OnCollisionEnter2D, 9, TypeOf<Collision2D>(), "Collision2D") \
    X(OnCollisionExit, 9, TypeOf<Collision>(), "Collision") \
    X(OnCollisionExit2D, 9, TypeOf<Collision2D>(), "Collision2D") \
    X(OnCollisionStay, 9, TypeOf<Collision>(), "Collision") \
    X(OnCollisionStay2D, 9, TypeOf<Collision2D>(), "Collision2D") \
    X(OnDidVelocityChange, 12, TypeOf<Vector3f>(), nullptr) \
    X(OnTransformChanged, 8, TypeOf<int>(), nullptr) \
    X(OnTriggerStay, 9, TypeOf<Collider>(), nullptr) \
    X(OnWillRenderObject, 13, nullptr, nullptr) \
    X(ForceRecreateCollider, 0, nullptr, nullptr) \
    X(OnAnimatorMoveBuiltin, 0, TypeOf<RootMotionData>(), nullptr) \
    X(OnApplicationFocus, 1, TypeOf<bool>(), nullptr) \
    X(OnApplicationPause, 1, TypeOf<bool>(), nullptr) \
    X(OnApplicationQuit, 1, nullptr, nullptr) \
    X(OnBecameInvisible, 1, nullptr, nullptr) \
    X(OnBecameVisible, 1, nullptr, nullptr) \
    X(OnBeforeTransformParentChanged, 1, nullptr, nullptr) \
    X(OnCanvasGroupChanged, 1, nullptr, nullptr) \
    X(OnCanvasHierarchyChanged, 1, nullptr, nullptr) \
    X(OnCompositeColliderAdded, 0, TypeOf<CompositeCollider2D>(), nullptr) \
    X(OnCompositeColliderRemoved, 0, TypeOf<CompositeCollider2D>(), nullptr) \
    X(OnConnectedToServer, 1, nullptr, nullptr) \
    X(OnControllerColliderHit, 1, TypeOf<ManagedObject>(), nullptr) \
    X(OnDidAddComponent, 0, TypeOf<Voror::Component>(), nullptr) \
    X(OnDidDeleteMotion, 0, nullptr, nullptr) \
    X(OnDidModifyAnimatorController, 0, nullptr, nullptr) \
    X(OnDidModifyAvatar, 0, nullptr, nullptr) \
    X(OnDidModifyMesh, 0, nullptr, nullptr) \
    X(OnDidModifyMeshBounds, 0, nullptr, nullptr) \
    X(OnDidModifyMeshDelete, 0, TypeOf<Mesh>(), nullptr) \
    X(OnDidModifyMotion, 0, nullptr, nullptr) \
    X(OnDidModifyOverrideClip, 0, nullptr, nullptr) \
    X(OnDidRemoveComponent, 0, TypeOf<Voror::Component>(), nullptr) \
    X(OnDisconnectedFromMasterServer, 1, TypeOf<int>(), "NetworkDisconnection") \
    X(OnDisconnectedFromServer, 1, TypeOf<int>(), "NetworkDisconnection") \
    X(OnFailedToConnect, 1, TypeOf<int>(), "NetworkConnectionError") \
    X(OnFailedToConnectToMasterServer, 1, TypeOf<int>(), "NetworkConnectionError") \
    X(OnJointBreak, 1, TypeOf<float>(), nullptr) \
    X(OnJointBreak2D, 1, TypeOf<Joint2D>(), nullptr) \
    X(OnLayersChanged, 0, nullptr, nullptr) \
    X(OnLevelWasLoaded, 1, TypeOf<int>(), nullptr) \
    X(OnMasterServerEvent, 1, TypeOf<int>(), "MasterServerEvent") \
    X(OnMeshFilterChanged, 0, nullptr, nullptr) \
    X(OnParticleCollision, 1, TypeOf<GameObject>(), nullptr) \
    X(OnParticleTrigger, 1, nullptr, nullptr) \
    X(OnPlayerConnected, 1, TypeOf<int>(), "NetworkPlayer") \
    X(OnPlayerDisconnected, 1, TypeOf<int>(), "NetworkPlayer") \
    X(OnPostRender, 5, nullptr, nullptr) \
    X(OnPreCull, 5, nullptr, nullptr) \
    X(OnPreRender, 5, nullptr, nullptr) \
    X(OnRectTransformDimensionsChange, 1, nullptr, nullptr) \
    X(OnRectTransformRemoved, 1, nullptr, nullptr) \
    X(OnServerInitialized, 1, TypeOf<int>(), "NetworkPlayer") \
    X(OnSetPolygon2D, 0, TypeOf<Polygon2D>(), nullptr) \
    X(OnSpriteTilingPropertyChange, 0, TypeOf<SpriteTilingProperty>(), nullptr) \
    X(OnTerrainChanged, 1, TypeOf<int>(), "TerrainChangedFlags") \
    X(OnTransformChildrenChanged, 1, nullptr, nullptr) \
    X(OnTransformParentChanged, 1, nullptr, nullptr) \
    X(OnTriggerEnter, 1, TypeOf<Collider>(), nullptr) \
    X(OnTriggerEnter2D, 1, TypeOf<Collider2D>(), nullptr) \
    X(OnTriggerExit, 1, TypeOf<Collider>(), nullptr) \
    X(OnTriggerExit2D, 1, TypeOf<Collider2D>(), nullptr) \
    X(OnTriggerStay2D, 1, TypeOf<Collider2D>(), nullptr)

// Prefixes each name with k: the OnJointBreak row becomes extern MessageIdentifier kOnJointBreak.
// As the definitions come from the same table, a new row is enough to add a message to both.
#define VR_DECLARE_MESSAGE(name, options, parameter, typeName) extern MessageIdentifier k##name;
VR_ENGINE_MESSAGES(VR_DECLARE_MESSAGE)
#undef VR_DECLARE_MESSAGE
