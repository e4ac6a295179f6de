#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

// One GUI event. The command name is owned: copies copy it.
struct InputEvent
{
    enum Type : int32_t
    {
        kMouseDown = 0,
        kMouseUp = 1,
        kMouseMove = 2,
        kMouseDrag = 3,
        kFresh = 11,
        kUsed = 12,
    };

    int32_t type = kFresh;
    float mousePosition[2] = {};
    float delta[2] = {};
    int32_t button = 0;
    int32_t modifiers = 0;
    float pressure = 0.f;
    int32_t clickCount = 0;
    uint16_t character = 0;
    uint16_t keyCode = 0;
    int32_t displayIndex = 0;
    std::optional<std::string> commandName;

    void Init(int display) { *this = InputEvent(); displayIndex = display; }
};

// The process-wide first-in first-out queue of GUI events, emptied once per frame.
class GUIEventManager
{
public:
    void Push(const InputEvent& event) { m_Events.push_back(event); }
    // False and the out event untouched when empty.
    bool Pop(InputEvent& out);
    size_t Count() const { return m_Events.size(); }
    // Indices at or past Count are refused: At gives null, Erase does nothing.
    InputEvent* At(size_t index) { return index < m_Events.size() ? &m_Events[index] : nullptr; }
    void Erase(size_t index);
    const InputEvent* FindLastForDisplay(int display) const;
    void Clear() { m_Events.clear(); }

private:
    std::deque<InputEvent> m_Events;
};

GUIEventManager& GetGUIEventManager();
