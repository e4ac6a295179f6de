#pragma once

// Least stand-ins of the native classes whose subsystems are not built yet:
// each is only its place in the class tree. A subsystem that builds one of them
// deletes its line here and defines the class in its own folder under the same
// name (one class, one owner).

#include "Runtime/BaseClasses/AssetBundle.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PreloadData.h"
#include "Runtime/BaseClasses/TextAsset.h"
#include "Runtime/Math/Bounds.h"
#include "Runtime/Math/Matrix.h"

class Transform;
// The camera component and the graphics settings (Runtime/Camera).
class Camera;
class GraphicsSettings;
// Classes whose owners live in higher modules; code below them names their type only.
// The audio classes (Runtime/Audio).
class SampleClip;
class AudioClip;
class AudioManager;
class AudioBehaviour;
class AudioSource;
class AudioListener;
class AudioMixer;
class AudioMixerGroup;
class AudioMixerSnapshot;
class ScriptBehaviour;
class ScriptAsset;
class ScriptRuntimeManager;
class TimeManager;
// The legacy network manager (Runtime/Networking).
class NetworkManager;
// The cloud services' manager and the connect settings (Runtime/Analytics).
class CloudWebServicesManager;
class VororConnectSettings;
class DelayedCallManager;
class BuildSettings;
// The texture classes (Runtime/Textures, Runtime/RenderTargets).
class Texture;
class Texture2D;
class Texture3D;
class Texture2DArray;
class Cubemap;
class RenderTexture;
class LowerResBlitTexture;
class ResourceManager;
class InputManager;
class PlayerSettings;
class RuntimeInitializeOnLoadManager;
// The shader and material classes (Runtime/Shaders/Objects).
class Shader;
class Material;
// The renderer classes (Runtime/Renderers) and the sprite classes (Runtime/Sprites).
class Renderer;
class MeshFilter;
class MeshRenderer;
class TrailRenderer;
class LineRenderer;
class ParticleSystemRenderer;
// The particle system (Runtime/Particles).
class ParticleSystem;
class Sprite;
class SpriteRenderer;
// The 3D physics classes (Runtime/Dynamics).
class Rigidbody;
class Collider;
class PhysicsManager;
// The 2D physics classes (Runtime/Physics2D).
class Collider2D;
class Physics2DSettings;
class CircleCollider2D;
class BoxCollider2D;
class CapsuleCollider2D;
// The font class (Runtime/TextRendering).
namespace TextRendering { class Font; }
// The light component and the render settings (Runtime/Camera).
class Light;
class RenderSettings;
// The quality settings (Runtime/Graphics).
class QualitySettings;
// The GUI and flare layers (Runtime/Camera/Overlays).
class GUILayer;
class FlareLayer;
// The animation classes (Runtime/Animation).
class Motion;
class AnimationClip;
class RuntimeAnimatorController;
class AnimatorController;
class Animator;
class Animation;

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

class Rigidbody2D;
// The canvas classes (Runtime/UI).
namespace UI { class Canvas; class CanvasGroup; class CanvasRenderer; }
// The video classes (Runtime/Video/Playback).
class VideoPlayer;

class MasterServerInterface;
class LightmapSettings;
class VideoClip;

#undef VR_STAND_IN_CLASS
using UI::Canvas;
using UI::CanvasGroup;
using UI::CanvasRenderer;
