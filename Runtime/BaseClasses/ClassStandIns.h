#pragma once

// Least stand-ins of the native classes whose subsystems are not built yet:
// each is only its place in the class tree. A subsystem that builds one of them
// deletes its line here and defines the class in its own folder under the same
// name (one class, one owner).

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/NamedObject.h"

#define VR_STAND_IN_CLASS(Class, Base)                                                       \
    class Class : public Base                                                                \
    {                                                                                        \
        VR_DECLARE_OBJECT_CLASS(Class, Base)                                                 \
    public:                                                                                  \
        Class(MemLabel label, ObjectCreationMode mode) : Base(label, mode) {}                \
    };

VR_STAND_IN_CLASS(GameManager, Object)
VR_STAND_IN_CLASS(GlobalGameManager, GameManager)
VR_STAND_IN_CLASS(LevelGameManager, GameManager)
VR_STAND_IN_CLASS(Camera, Behaviour)
VR_STAND_IN_CLASS(RenderSettings, LevelGameManager)
VR_STAND_IN_CLASS(QualitySettings, GlobalGameManager)
VR_STAND_IN_CLASS(MeshFilter, Voror::Component)
VR_STAND_IN_CLASS(Renderer, Voror::Component)
VR_STAND_IN_CLASS(TrailRenderer, Renderer)
VR_STAND_IN_CLASS(LineRenderer, Renderer)
VR_STAND_IN_CLASS(GUILayer, Behaviour)
VR_STAND_IN_CLASS(Light, Behaviour)
VR_STAND_IN_CLASS(Mesh, NamedObject)
VR_STAND_IN_CLASS(ScriptBehaviour, Behaviour)
VR_STAND_IN_CLASS(Shader, NamedObject)
VR_STAND_IN_CLASS(Material, NamedObject)
VR_STAND_IN_CLASS(Sprite, NamedObject)
VR_STAND_IN_CLASS(SpriteRenderer, Renderer)
VR_STAND_IN_CLASS(TextAsset, NamedObject)
VR_STAND_IN_CLASS(Texture, NamedObject)
VR_STAND_IN_CLASS(Texture2D, Texture)
VR_STAND_IN_CLASS(Texture3D, Texture)
VR_STAND_IN_CLASS(RenderTexture, Texture)
VR_STAND_IN_CLASS(ParticleSystem, Voror::Component)
VR_STAND_IN_CLASS(Rigidbody, Voror::Component)
VR_STAND_IN_CLASS(Collider, Voror::Component)
VR_STAND_IN_CLASS(Rigidbody2D, Voror::Component)
VR_STAND_IN_CLASS(SampleClip, NamedObject)
VR_STAND_IN_CLASS(AudioClip, SampleClip)
VR_STAND_IN_CLASS(AudioBehaviour, Behaviour)
VR_STAND_IN_CLASS(AudioSource, AudioBehaviour)
VR_STAND_IN_CLASS(AudioMixerSnapshot, NamedObject)
VR_STAND_IN_CLASS(Animator, Behaviour)
namespace TextRendering { VR_STAND_IN_CLASS(Font, NamedObject) }
namespace UI { VR_STAND_IN_CLASS(Canvas, Behaviour) }
namespace UI { VR_STAND_IN_CLASS(CanvasGroup, Behaviour) }
namespace UI { VR_STAND_IN_CLASS(CanvasRenderer, Voror::Component) }
VR_STAND_IN_CLASS(VideoPlayer, Behaviour)
VR_STAND_IN_CLASS(MeshRenderer, Renderer)
VR_STAND_IN_CLASS(Motion, NamedObject)
VR_STAND_IN_CLASS(AnimationClip, Motion)
VR_STAND_IN_CLASS(RuntimeAnimatorController, NamedObject)
VR_STAND_IN_CLASS(AssetBundle, NamedObject)
VR_STAND_IN_CLASS(Collider2D, Behaviour)
VR_STAND_IN_CLASS(PreloadData, NamedObject)
VR_STAND_IN_CLASS(Cubemap, Texture2D)
VR_STAND_IN_CLASS(Texture2DArray, Texture)
VR_STAND_IN_CLASS(LowerResBlitTexture, Texture)
VR_STAND_IN_CLASS(TimeManager, GlobalGameManager)
VR_STAND_IN_CLASS(AudioManager, GlobalGameManager)
VR_STAND_IN_CLASS(InputManager, GlobalGameManager)
VR_STAND_IN_CLASS(Physics2DSettings, GlobalGameManager)
VR_STAND_IN_CLASS(GraphicsSettings, GlobalGameManager)
VR_STAND_IN_CLASS(PhysicsManager, GlobalGameManager)
VR_STAND_IN_CLASS(ScriptMapper, GlobalGameManager)
VR_STAND_IN_CLASS(DelayedCallManager, GlobalGameManager)
VR_STAND_IN_CLASS(ScriptAsset, TextAsset)
VR_STAND_IN_CLASS(ScriptRuntimeManager, GlobalGameManager)
VR_STAND_IN_CLASS(PlayerSettings, GlobalGameManager)
VR_STAND_IN_CLASS(BuildSettings, GlobalGameManager)
VR_STAND_IN_CLASS(ResourceManager, GlobalGameManager)
VR_STAND_IN_CLASS(NetworkManager, GlobalGameManager)
VR_STAND_IN_CLASS(MasterServerInterface, GlobalGameManager)
VR_STAND_IN_CLASS(RuntimeInitializeOnLoadManager, GlobalGameManager)
VR_STAND_IN_CLASS(CloudWebServicesManager, GlobalGameManager)
VR_STAND_IN_CLASS(VororConnectSettings, GlobalGameManager)
VR_STAND_IN_CLASS(AudioListener, AudioBehaviour)
VR_STAND_IN_CLASS(AnimatorController, RuntimeAnimatorController)
VR_STAND_IN_CLASS(FlareLayer, Behaviour)
VR_STAND_IN_CLASS(LightmapSettings, LevelGameManager)
VR_STAND_IN_CLASS(ParticleSystemRenderer, Renderer)
VR_STAND_IN_CLASS(AudioMixer, NamedObject)
VR_STAND_IN_CLASS(AudioMixerGroup, NamedObject)
VR_STAND_IN_CLASS(VideoClip, NamedObject)
VR_STAND_IN_CLASS(CircleCollider2D, Collider2D)
VR_STAND_IN_CLASS(BoxCollider2D, Collider2D)
VR_STAND_IN_CLASS(CapsuleCollider2D, Collider2D)
VR_STAND_IN_CLASS(Animation, Behaviour)

#undef VR_STAND_IN_CLASS
using UI::Canvas;
using UI::CanvasGroup;
using UI::CanvasRenderer;
using TextRendering::Font;
