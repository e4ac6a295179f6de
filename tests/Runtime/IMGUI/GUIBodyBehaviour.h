// A GUI behaviour whose OnGUI is a test's function: it runs inside the
// dispatch of whatever event the test hands the dispatcher.
#pragma once

#include <functional>
#include <utility>

#include "Runtime/IMGUI/GUIDispatcher.h"

class GUIBodyBehaviour : public IGUIBehaviour
{
public:
    explicit GUIBodyBehaviour(std::function<void()> body) : m_Body(std::move(body)) {}
    int DisplayMask() const override { return 0xff; }
    bool UsesLayout() const override { return false; }
    bool DoGUI(GUIDisplayState& state, bool) override
    {
        return RunOnGUI(state, controlIDs, [&] {
            m_Body();
            return true;
        });
    }

private:
    std::function<void()> m_Body;
};
