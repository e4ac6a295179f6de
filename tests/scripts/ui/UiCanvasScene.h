// The event-system scene with the canvas classes: an overlay canvas of a fixed
// screen size that widgets are placed on, and access to script-built objects.
#pragma once

#include "EngineCallWrappers.h"
#include "Runtime/Scripting/Serialization/ScriptInstanceTransfer.h"
#include "Runtime/UI/Canvas.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/ui/widgets/WidgetFactory.h"
#include "tests/Runtime/UI/CanvasTestSupport.h"
#include "tests/scripts/ui/UiTestScene.h"
#include "tests/support/EngineCallDouble.h"

namespace UiTest
{
class CanvasScene : public Scene
{
protected:
    static int32_t DesktopPlatform() { return 13; }

    static constexpr int kScreen = 400;

    void SetUp() override
    {
        Scene::SetUp();
        static bool managerMade = false;
        if (!managerMade)
        {
            UI::CanvasManager::Create();
            // Clones carry their script fields, as in the player.
            ManagedSerialization::InstallScriptInstanceTransfers();
            // A desktop host: fields edit in place, without the on-screen keyboard.
            ScriptRuntime::AddInternalCall("VororEngine.Application::get_platform", EngineDouble::Double<&DesktopPlatform>());
            managerMade = true;
        }
        UI::SetCanvasFallbackScreenSize(kScreen, kScreen);
        ::GameObject& go = CreateGameObjectWithHideFlags("Canvas", true, 0, "RectTransform", nullptr);
        Track(go);
        AddCanvas(go, UI::kRenderModeOverlay);
        m_Canvas = &go;
        UI::GetCanvasManager().UpdateCanvasRectTransforms();
    }

    void Track(::GameObject& go)
    {
        m_Objects.push_back(&go);
        m_Ids.push_back(go.GetInstanceID());
    }

    // A script-built root placed on the canvas at `position` from its centre.
    VororEngine::GameObject* OnCanvas(VororEngine::GameObject* root, VororEngine::Vector2 position)
    {
        auto* native = static_cast<::GameObject*>(root->m_CachedPtr);
        Track(*native);
        VororEngine::RectTransform* r = Rect(root);
        r->SetParent(Rect(Script(*m_Canvas)), false);
        r->set_anchoredPosition(position);
        return root;
    }

    static VororEngine::RectTransform* Rect(VororEngine::GameObject* go)
    {
        return static_cast<VororEngine::RectTransform*>(go->GetComponent(ScriptRuntime::SystemTypeFromClass(
            ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", "RectTransform"))));
    }
    // The child of that name, at any depth (inactive ones too).
    static VororEngine::GameObject* Find(VororEngine::GameObject* root, const char* name)
    {
        VororEngine::Transform* t = Rect(root);
        if (ScriptRuntime::StringToUtf8(EngineCall::Object_get_name(root)) == name)
            return root;
        for (int32_t i = 0; i < t->get_childCount(); ++i)
            if (VororEngine::GameObject* found = Find(t->GetChild(i)->get_gameObject(), name))
                return found;
        return nullptr;
    }
    template <class T> static T* Component(VororEngine::GameObject* go, const char* uiClass)
    {
        return static_cast<T*>(go->GetComponent(ScriptRuntime::SystemTypeFromClass(
            ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.UI.dll"), "VororEngine.UI", uiClass))));
    }

    ::GameObject* m_Canvas = nullptr;
};
} // namespace UiTest
