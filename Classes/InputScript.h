#pragma once

// A person's input played into the host at given frames (docs/input-script.md):
// keys, the mouse and one virtual game controller become window-system events
// on the host's own event queue, so they take the path real input takes.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct _SDL_Joystick;

class InputScript
{
public:
    // What the script needs of the player beyond events.
    struct Hooks
    {
        std::function<std::string()> activeScene;                                   // the active scene's name
        std::function<bool(const std::string& name)> objectShown;                   // an object of that name is active
        std::function<bool(const std::string& path, std::string& error)> writePicture; // the picture shown last
    };

    struct Line
    {
        enum class Kind
        {
            KeyDown,
            KeyUp,
            Move,
            MouseDown,
            MouseUp,
            TouchDown,
            TouchMove,
            TouchUp,
            Wheel,
            Connect,
            Disconnect,
            ContextLost,
            ButtonDown,
            ButtonUp,
            Axis,
            WaitScene,
            WaitObject,
            Picture,
            Text,
            Quit,
            On, // from here on, `code` is the index of a rule in m_Rules
        };
        Kind kind = Kind::Quit;
        long long frame = 0;    // absolute, or relative to the line before when `relative`
        bool relative = false;
        int code = 0;           // key, mouse button, finger, controller button or axis
        float x = 0, y = 0;     // window point, wheel steps or axis value (x)
        bool tap = false;       // a press that lets go by itself
        std::string text;       // scene name, picture path or typed text (UTF-8)
        int number = 0;         // the line in the file, for messages
    };

    // Reads a script; false with "FILE:LINE: reason" for the first bad line.
    // Lines appended to the file later are read as the frames pass (a test
    // types into a running player that way); a bad appended line is logged
    // and skipped.
    bool Load(const std::string& path, std::string& error);
    bool Parse(const std::string& text, const std::string& name, std::string& error);
    const std::vector<Line>& Lines() const { return m_Lines; }

    // Called by the host's loop before frame `frame` (counted from 1) runs:
    // queues what is due, writes the pictures of frames that ran, and waits
    // on scenes. `quit` is set once a quit line ran.
    void Step(long long frame, const Hooks& hooks, bool& quit);
    bool Finished() const { return m_Next >= m_Lines.size(); }
    // Pulls out the virtual controller (before the event system stops).
    void Release();
    // The size of the view a finger's window point is measured in, when no
    // window tells it (headless).
    void SetViewSize(float width, float height) { m_ViewWidth = width, m_ViewHeight = height; }
    ~InputScript() { Release(); }

private:
    void Run(const Line& line, const Hooks& hooks, bool& quit);
    bool ParseLines(const std::string& text, const std::string& name, int firstNumber, std::string& error);
    void ReadAppended();
    void PushMouse(const Line& line);
    void PushFinger(const Line& line);
    // The other half of a tap, due a little after the press.
    void ScheduleRelease(const Line& press, Line::Kind release);

    struct Pending
    {
        long long frame;
        Line line;
    };
    // A standing answer: `delay` frames after `object` comes up, `action` is
    // played, as a person answers a question each time it is asked.
    struct Rule
    {
        std::string object;
        long long delay = 0;
        Line action;
        bool active = false;
        bool shown = false;
    };
    void AnswerRules(const Hooks& hooks, bool& quit);
    std::string m_Path;
    long long m_ReadBytes = 0; // of the file, up to the end of its last whole line
    int m_LineCount = 0;
    std::vector<Line> m_Lines;
    std::vector<Pending> m_Pending; // the other half of taps, and answers that fell due
    std::vector<Rule> m_Rules;
    size_t m_Next = 0;
    long long m_Base = 0;       // frame of the line before (or the end of a wait)
    long long m_Now = 0;        // the frame about to run
    float m_MouseX = 0, m_MouseY = 0;
    float m_ViewWidth = 0, m_ViewHeight = 0;
    std::map<int, std::pair<float, float>> m_Fingers; // window points of the fingers down
    int m_JoystickIndex = -1;
    _SDL_Joystick* m_Joystick = nullptr;
};
