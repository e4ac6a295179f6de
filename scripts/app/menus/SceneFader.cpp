/*
 * Hides a scene change behind a colour image the size of its canvas: the image fades to opaque,
 * the scene loads, and the image fades away. FadeToScene provides the overlay canvas and a fader
 * object, whose coroutine steps through the states of FadeRoutineIterator. The canvas and the
 * count of fades are static, so overlapping fades share them and the last one to end destroys the
 * canvas. An optional listener hears of both halves.
 */
#include "scripts/app/menus/SceneFader.h"

#include "EngineCallWrappers.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/PopupStack.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/engine/EngineCameraCanvas.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineObjects.h"
#include "scripts/engine/EngineScenes.h"
#include "scripts/ui/widgets/UIImage.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
VororEngine::GameObject* SceneFader::overlayCanvas = nullptr;
// Fades started on the current canvas and not yet ended; FadeRoutine raises it and the iterator's
// last state lowers it.
int32_t SceneFader::activeFades = 0;

namespace
{
using ScriptRuntime::Class;
using ScriptRuntime::Object;
using ScriptRuntime::String;
using VororEngine::GameObject;

Class* s_SceneFader = nullptr;
Class* s_Canvas = nullptr;
Class* s_RectTransform = nullptr;
Class* s_WaitForEndOfFrame = nullptr;
Class* s_FadeRoutine = nullptr;
const ScriptRuntime::ClassReference kClasses[] = {
    {kAppAssembly, kAppNamespace, "SceneFader", &s_SceneFader},
    {kAppAssembly, kAppNamespace, "SceneFader/FadeRoutineIterator", &s_FadeRoutine},
    {"VororEngine.dll", "VororEngine", "Canvas", &s_Canvas},
    {"VororEngine.dll", "VororEngine", "RectTransform", &s_RectTransform},
    {"VororEngine.dll", "VororEngine", "WaitForEndOfFrame", &s_WaitForEndOfFrame},
};
ScriptRuntime::MethodMetadata s_Metadata{kClasses, std::size(kClasses), nullptr, 0, 0};
// Fills the class pointers above, so a function that uses one of them has to call this first.
void Enter() { ScriptRuntime::InitializeMethodMetadata(s_Metadata); }

VororEngine::Object* TransformOf(GameObject* go) { return static_cast<VororEngine::Object*>(EngineCall::GameObject_get_transform(go)); }

// The listener's half-fade operation, found on its own class.
void Tell(Object* listener, const char* operation, float half)
{
    if (!listener) return;
    // The operation is looked up by name with one argument, so a listener class without it raises
    // a missing-method exception; a null listener is skipped.
    const ScriptRuntime::Method* m = ScriptRuntime::FindMethod(ScriptRuntime::GetObjectClass(listener), operation, 1);
    if (!m) ScriptRuntime::Throw(ScriptRuntime::NewMissingMethodException(operation));
    void* args[] = {&half};
    ScriptRuntime::Invoke(m, listener, args, nullptr);
}

struct FadeRoutineIterator : ScriptRuntime::IteratorObject
{
    SceneFader* fader;
    String* scene;
    float half;
    VororEngine::Color colour;
    VororEngine::UI::Image* image;

    Object* EndOfFrame() { return ScriptRuntime::NewObject(s_WaitForEndOfFrame); }

    void MakeImage()
    {
        GameObject* canvas = SceneFader::overlayCanvas;
        // The canvas is made by FadeToScene, not here, so a Fade started without one, or whose
        // canvas has gone since, throws at this step.
        if (!Alive(canvas)) ScriptRuntime::ThrowNullReference();
        fader->imageObject = NewColourImage(ScriptRuntime::InternString("FadeImage"), colour, &image);
        // Starts fully transparent, so the image does not flash up in its full colour before the
        // fade begins.
        image->get_cachedRenderer()->SetAlpha(0.0f);
        VororEngine::Vector3 one{1, 1, 1};
        EngineCall::Transform_INTERNAL_set_localScale(TransformOf(fader->imageObject), &one);
        VororEngine::Vector2 size{0, 0};
        // The canvas's size is copied because a new image does not have it, and a smaller one
        // would leave part of the old scene visible.
        EngineCall::RectTransform_INTERNAL_get_sizeDelta(TransformOf(canvas), &size);
        EngineCall::RectTransform_INTERNAL_set_sizeDelta(TransformOf(fader->imageObject), &size);
        SetParentOf(fader->imageObject, canvas, false);
        // Siblings are drawn in order, so as the first child the image lies behind whatever else
        // is on the canvas.
        EngineCall::Transform_SetAsFirstSibling(TransformOf(fader->imageObject));
    }

    bool MoveNext()
    {
        Enter();
        switch (state)
        {
        case 0:
            state = 1;
            current = nullptr;
            return true;
        case 1:
            MakeImage();
            image->FadeAlpha(1.0f, half, true);
            Tell(fader->listener, "OnFadeOut", half);
            state = 2;
            current = VororEngine::NewWaitForSeconds(half);
            return true;
        case 2:
            // Sets exactly 1, whatever value the timed fade had reached, then waits for the end of
            // the frame so that an opaque frame is drawn before the old scene is replaced.
            image->get_cachedRenderer()->SetAlpha(1.0f);
            state = 3;
            current = EndOfFrame();
            return true;
        case 3:
            // Loading in single mode removes the old scene. The image stays because its canvas was
            // marked to survive loads, and it now uncovers the new scene.
            VororEngine::SceneManagerApi::LoadScene(scene, VororEngine::LoadSceneMode_Single);
            image->FadeAlpha(0.0f, half, true);
            Tell(fader->listener, "OnFadeIn", half);
            state = 4;
            current = VororEngine::NewWaitForSeconds(half);
            return true;
        case 4:
            image->get_cachedRenderer()->SetAlpha(0.0f);
            state = 5;
            current = EndOfFrame();
            return true;
        case 5:
            // A fade started while this one faded in (a menu pressed just
            // after the scene came up) runs on the same canvas: taking it
            // down would stop that fade before its scene loads.
            if (SceneFader::activeFades > 0) --SceneFader::activeFades;
            // With two fades running, the first to end takes the count from 2 to 1 and removes
            // just its own objects; the second takes it from 1 to 0 and destroys the canvas with
            // its children.
            if (SceneFader::activeFades == 0)
            {
                if (Alive(SceneFader::overlayCanvas)) EngineCall::Object_Destroy(SceneFader::overlayCanvas, 0.0f);
                // Cleared at once, so that a FadeToScene coming next builds a new canvas rather
                // than joining the one being destroyed.
                SceneFader::overlayCanvas = nullptr;
            }
            else
            {
                if (Alive(fader->imageObject)) EngineCall::Object_Destroy(fader->imageObject, 0.0f);
                EngineCall::Object_Destroy(fader->get_gameObject(), 0.0f);
            }
            [[fallthrough]];
        default:
            // -1 matches no case, so a further call lands in the default branch and again returns
            // false.
            state = -1;
            current = nullptr;
            return false;
        }
    }
};
} // namespace

void SceneFader::CreateCanvas()
{
    Enter();
    GameObject* canvas = NewGameObject(ScriptRuntime::InternString(kFadeCanvasName));
    EngineCall::GameObject_set_layer(canvas, kFadeCanvasLayer);
    // MakeImage reads the canvas's size through its RectTransform, so one is added if the new
    // object came with a plain transform.
    if (!ScriptRuntime::As(TransformOf(canvas), s_RectTransform)) canvas->AddComponent(VororEngine::TypeOf(s_RectTransform));
    auto* c = static_cast<VororEngine::Canvas*>(canvas->AddComponent(VororEngine::TypeOf(s_Canvas)));
    if (!c) ScriptRuntime::ThrowNullReference();
    c->set_renderMode(0);
    EngineCall::Canvas_set_sortingOrder(c, kFadeCanvasSortingOrder);
    // Without this the scene load in the middle of the fade would destroy the canvas and, with it,
    // the fader running the coroutine.
    EngineCall::Object_DontDestroyOnLoad(canvas);
    overlayCanvas = canvas;
    // Fades on a canvas that is gone went with it.
    activeFades = 0;
}

void SceneFader::FadeToScene(String* scene, ScriptRuntime::Object* fadeListener, float duration, VororEngine::Color colour)
{
    Enter();
    // The canvas has to exist before Fade is called: CreateCanvas sets activeFades to 0, and
    // FadeRoutine then raises it to 1. In the other order the new fade would not be counted.
    if (!Alive(overlayCanvas)) CreateCanvas();
    GameObject* go = NewGameObject(ScriptRuntime::InternString(kFaderObjectName));
    auto* fader = static_cast<SceneFader*>(ScriptRuntime::As(go->AddComponent(VororEngine::TypeOf(s_SceneFader)), s_SceneFader));
    if (!fader) ScriptRuntime::ThrowNullReference();
    // Set before Fade starts the coroutine, which reads the listener from the fader.
    fader->listener = fadeListener;
    fader->Fade(scene, duration, colour);
    SetParentOf(go, overlayCanvas, false);
    EngineCall::Transform_SetAsLastSibling(TransformOf(go));
}

void SceneFader::Fade(String* scene, float duration, VororEngine::Color colour) { StartCoroutine(FadeRoutine(scene, duration, colour)); }

ScriptRuntime::Object* SceneFader::FadeRoutine(String* scene, float duration, VororEngine::Color colour)
{
    Enter();
    auto* it = static_cast<FadeRoutineIterator*>(ScriptRuntime::NewObject(s_FadeRoutine));
    // Counted when the routine is created, not at its first step, so that a fade ending in between
    // already sees it and leaves the canvas up. A routine that is created but not run to its end
    // keeps the count raised.
    ++activeFades;
    it->fader = this;
    it->scene = scene;
    it->half = duration * 0.5f;
    it->colour = colour;
    return it;
}

void DefineSceneFader(ScriptRuntime::ModuleBuilder& m)
{
    // Tell finds these methods by name, so its two strings have to change together with the names
    // here.
    m.DefineInterface(kAppNamespace, "IFadeListener")
        .AbstractMethod("OnFadeIn", "System.Void", {"System.Single"})
        .AbstractMethod("OnFadeOut", "System.Void", {"System.Single"});
    using F = SceneFader;
    Class* fader = m.DefineClass<F>(kAppNamespace, "SceneFader")
                       .Parent<VororEngine::ScriptBehaviour>()
                       .Field("imageObject", &F::imageObject)
                       .Field("listener", &F::listener, "IFadeListener")
                       .StaticField("overlayCanvas", &F::overlayCanvas, ScriptRuntime::kFieldPrivate)
                       .Method<&F::CreateCanvas>("CreateCanvas")
                       .Method<&F::FadeToScene>("FadeToScene", {"scene", "listener", "duration", "colour"})
                       .Method<&F::Fade>("Fade", {"scene", "duration", "colour"})
                       .Method<&F::FadeRoutine>("FadeRoutine", {"scene", "duration", "colour"})
                       .Get();
    VororEngine::DeclareEnumeratorMethod(fader, "FadeRoutine");
    using I = FadeRoutineIterator;
    // Nested in SceneFader under this name because the class table above looks it up as
    // "SceneFader/FadeRoutineIterator".
    m.DefineClass<I>("", "FadeRoutineIterator")
        .NestedIn(fader)
        .Parent<ScriptRuntime::IteratorObject>()
        .Field("fader", &I::fader)
        .Field("scene", &I::scene)
        .Field("half", &I::half)
        .Field("colour", &I::colour)
        .Field("image", &I::image)
        .Method<&I::MoveNext>("MoveNext")
        .Override();
}
} // namespace Kavrim
