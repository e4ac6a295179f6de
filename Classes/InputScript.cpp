/*
 * Plays a written input session into SDL: text lines are parsed into timed actions, which become
 * queued events, virtual controller changes or calls out as their frames arrive. Load or Parse
 * fills the line list, then Step runs before each frame. It takes in appended lines, answers rules
 * about objects that appear, runs pending actions that fell due and plays lines in file order
 * until one must wait. Names and values are checked while parsing, so Run relies on a line's
 * fields as they are. Relative frames count from m_Base, which moves with each line played or wait
 * met.
 */
#include "Classes/InputScript.h"

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "shims/GfxHost/GfxHost.h"
#include "utils/RegularFile.h"

namespace
{
// A script is a person's session, not data: anything larger is a mistake.
constexpr std::streamoff kMaxScriptBytes = 4 << 20;
constexpr long long kMaxFrame = 1LL << 40;
// A tap holds the key or button for two frames, long enough for a module
// that reads "pressed this frame" and one that reads "held".
constexpr long long kTapFrames = 2;

using Kind = InputScript::Line::Kind;

// Reads "120" as the absolute frame 120 and "+30" as 30 frames after the base frame. Absolute
// frames begin at 1, while "+0" is accepted and means the base frame itself.
bool ParseFrame(const std::string& word, long long& frame, bool& relative)
{
    relative = !word.empty() && word[0] == '+';
    const std::string digits = relative ? word.substr(1) : word;
    // Twelve digits at most keep std::stoll well inside long long, so a long run of digits is
    // refused here instead of making it throw.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 12)
        return false;
    frame = std::stoll(digits);
    return frame <= kMaxFrame && (relative || frame >= 1);
}

// A finger: a small whole number.
bool ParseFinger(const std::string& word, int& finger)
{
    // One or two digits bound the finger to 0 to 99 and rule out a sign, so std::atoi has no
    // failure to report.
    if (word.empty() || word.size() > 2 || word.find_first_not_of("0123456789") != std::string::npos)
        return false;
    finger = std::atoi(word.c_str());
    return true;
}

bool ParseNumber(const std::string& word, float& value)
{
    if (word.empty())
        return false;
    char* end = nullptr;
    // strtod leaves errno alone on success, so a value from an earlier call must be cleared first.
    // The end check refuses trailing text such as "12px", and the limit of a million keeps later
    // rounding to int in range.
    errno = 0;
    const double v = std::strtod(word.c_str(), &end);
    if (errno != 0 || end != word.c_str() + word.size() || !std::isfinite(v) || std::fabs(v) > 1e6)
        return false;
    value = float(v);
    return true;
}

// An empty name, passed when a line names no button, means left. An unknown name gives -1, which
// ParseLines turns into an error.
int MouseButton(const std::string& name)
{
    if (name.empty() || name == "left")
        return SDL_BUTTON_LEFT;
    if (name == "middle")
        return SDL_BUTTON_MIDDLE;
    if (name == "right")
        return SDL_BUTTON_RIGHT;
    return -1;
}

// The quoted text of a `text` line and what follows its closing quote (a
// comment or nothing); `\"` and `\\` stand for a quote and a backslash.
bool ParseQuoted(const std::string& raw, size_t open, std::string& text, std::string& rest)
{
    // `open` is the index of the opening quote itself. A backslash before any other character
    // stays as it is. Without a closing quote the result is false and `rest` is not set.
    text.clear();
    for (size_t i = open + 1; i < raw.size(); ++i)
    {
        if (raw[i] == '\\' && i + 1 < raw.size() && (raw[i + 1] == '"' || raw[i + 1] == '\\'))
            text += raw[++i];
        else if (raw[i] == '"')
        {
            rest = raw.substr(i + 1);
            return true;
        }
        else
            text += raw[i];
    }
    return false;
}

// The length of the UTF-8 character starting at `s[at]`, 0 when it is not one.
size_t CharLength(const std::string& s, size_t at)
{
    // The lead byte's high bits give the length, and each later byte must begin with the bits 10.
    // For 0xC3 0xA9, 0xC3 >> 5 is 6, so two bytes, and 0xA9 >> 6 is 2, so the second one fits.
    // `at` must lie inside the string; a character cut off by its end gives 0.
    const unsigned char c = (unsigned char)s[at];
    const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || at + n > s.size())
        return 0;
    for (size_t i = 1; i < n; ++i)
        if (((unsigned char)s[at + i] >> 6) != 2)
            return 0;
    return n;
}

// Prefers the window with keyboard focus, then the one with mouse focus. With neither, as in a run
// without a window, the id is 0, and PushFinger then falls back to its stored view size.
Uint32 WindowId()
{
    SDL_Window* window = SDL_GetKeyboardFocus();
    if (window == nullptr)
        window = SDL_GetMouseFocus();
    return window ? SDL_GetWindowID(window) : 0;
}
} // namespace

// Closes the handle before detaching the device behind it. Resetting both fields makes a second
// call harmless and lets a later connect attach again.
void InputScript::Release()
{
    if (m_Joystick)
        SDL_JoystickClose(m_Joystick);
    if (m_JoystickIndex >= 0)
        SDL_JoystickDetachVirtual(m_JoystickIndex);
    m_Joystick = nullptr;
    m_JoystickIndex = -1;
}

bool InputScript::Load(const std::string& path, std::string& error)
{
    std::string text, reason;
    if (!ReadRegularFile(path, uint64_t(kMaxScriptBytes), "4 MiB", text, reason))
    {
        error = path + ": " + reason;
        return false;
    }
    // Everything up to the last line feed must parse or the load fails; the tail is tried on its
    // own. For "1 key A", a line feed and "5 cl", `whole` is 8, the tail is refused, and
    // m_ReadBytes stays 8 so that ReadAppended starts at the tail.
    const size_t whole = text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1;
    const std::string last = text.substr(whole);
    text.resize(whole);
    if (!Parse(text, path, error))
        return false;
    m_Path = path;
    m_ReadBytes = (long long)whole;
    // A last line without its line feed is a line when it reads as one on
    // its own; else it is still being written and is read once whole.
    const size_t lines = m_Lines.size(), rules = m_Rules.size();
    // ParseLines has already raised m_LineCount when it fails, so the count is put back with the
    // lists. Otherwise the same line would be numbered one too high when it is read again.
    const int count = m_LineCount;
    if (std::string unfinished; !last.empty() && !ParseLines(last + "\n", path, count, unfinished))
    {
        m_Lines.resize(lines);
        m_Rules.resize(rules);
        m_LineCount = count;
    }
    else
        m_ReadBytes += (long long)last.size();
    return true;
}

// Lets a script grow while it plays: each Step looks for bytes past m_ReadBytes. Without a path
// there is no file to follow. A file that can't be opened or hasn't grown is simply tried again at
// the next step.
void InputScript::ReadAppended()
{
    if (m_Path.empty())
        return;
    uint64_t length = 0;
    std::string reason;
    const FileHandle file = OpenRegularFile(m_Path, length, reason);
    const long long size = (long long)length;
    if (!file || size <= m_ReadBytes || size - m_ReadBytes > kMaxScriptBytes || fseeko(file.get(), off_t(m_ReadBytes), SEEK_SET) != 0)
        return;
    std::string text(size_t(size - m_ReadBytes), '\0');
    if (std::fread(text.data(), 1, text.size(), file.get()) != text.size())
        return;
    // Takes whole lines only. With 8 bytes read before, and "9 quit", a line feed and "12 ke"
    // appended, seven bytes are taken and m_ReadBytes becomes 15; "12 ke" is read again once its
    // line feed is there.
    const size_t end = text.rfind('\n');
    if (end == std::string::npos)
        return;
    text.resize(end + 1);
    // Moved on before parsing, so a bad line is logged once and not again at each step.
    m_ReadBytes += (long long)text.size();
    std::string error;
    if (!ParseLines(text, m_Path, m_LineCount, error))
        SDL_Log("input script %s", error.c_str());
}

// Replaces the lines and rules and starts from the first line. Both lists are cleared together
// because an `on` line stores the index of its rule. A failure empties them again, so half a
// script is not played.
bool InputScript::Parse(const std::string& text, const std::string& name, std::string& error)
{
    m_Lines.clear();
    m_Rules.clear();
    m_Next = 0;
    m_LineCount = 0;
    if (ParseLines(text, name, 0, error))
        return true;
    m_Lines.clear();
    m_Rules.clear();
    return false;
}

// Appends the lines of `text`, numbered on from `firstNumber`; on a bad line
// the lines before it are kept.
bool InputScript::ParseLines(const std::string& text, const std::string& name, int firstNumber, std::string& error)
{
    std::istringstream lines(text);
    std::string raw;
    int number = firstNumber;
    while (std::getline(lines, raw))
    {
        ++number;
        m_LineCount = number;
        // The typed text of a `text` line may hold '#' and spaces: it is taken
        // out before the comment is.
        std::string typed;
        bool hasText = false;
        {
            // For `10 text "a # b" # note`, `typed` becomes `a # b` and `raw` keeps what surrounds
            // the quotes. The comment cut below then removes just `# note`, and the action is left
            // with no arguments.
            std::istringstream head(raw);
            std::string frameWord, actionWord;
            if (head >> frameWord >> actionWord && actionWord == "text")
            {
                const size_t open = raw.find('"', raw.find("text") + 4);
                std::string rest;
                if (open == std::string::npos || !ParseQuoted(raw, open, typed, rest))
                {
                    error = name + ":" + std::to_string(number) + ": text takes one quoted text, \"like this\"";
                    return false;
                }
                raw = raw.substr(0, open) + rest;
                hasText = true;
            }
        }
        if (const size_t hash = raw.find('#'); hash != std::string::npos)
            raw.erase(hash);
        std::istringstream words(raw);
        std::vector<std::string> w;
        for (std::string word; words >> word;)
            w.push_back(word);
        if (w.empty())
            continue;
        auto fail = [&](const std::string& why) {
            error = name + ":" + std::to_string(number) + ": " + why;
            return false;
        };
        Line line;
        line.number = number;
        if (!ParseFrame(w[0], line.frame, line.relative))
            return fail("\"" + w[0] + "\" is not a frame (a number from 1, or +N)");
        if (w.size() < 2)
            return fail("an action is missing after the frame");
        // "on OBJECT ACTION ..." parses its action as a line of its own.
        std::string ruleObject;
        long long ruleDelay = 0;
        const bool rule = w[1] == "on";
        if (rule)
        {
            bool relative = false;
            // `5 on Door +3 key E` is delayed: three words are erased and `5 key E` remains. `5 on
            // Door key E` loses two words and ends up the same. The size check before the erase
            // makes sure that an action is left.
            const bool delayed = w.size() > 3 && ParseFrame(w[3], ruleDelay, relative) && relative;
            if (w.size() < (delayed ? 5u : 4u))
                return fail("on takes an object name, an optional +N and an action");
            ruleObject = w[2];
            w.erase(w.begin() + 1, w.begin() + (delayed ? 4 : 3));
        }
        // Bound after the erase above, which moves the words. At least two words remain on both
        // paths, so the subtraction below can't wrap.
        const std::string& action = w[1];
        const size_t args = w.size() - 2;
        auto arg = [&](size_t i) -> const std::string& { return w[2 + i]; };
        auto wantArgs = [&](size_t least, size_t most) { return args >= least && args <= most; };
        if (action == "key" || action == "keydown" || action == "keyup")
        {
            if (!wantArgs(1, 1))
                return fail(action + " takes one key name");
            const SDL_Keycode key = SDL_GetKeyFromName(arg(0).c_str());
            if (key == SDLK_UNKNOWN)
                return fail("unknown key \"" + arg(0) + "\"");
            line.kind = action == "keyup" ? Kind::KeyUp : Kind::KeyDown;
            line.code = int(key);
            // A `key` line is stored as its press, and Run queues the release when it plays a
            // press with `tap` set. `click`, `touch` and `button` work the same way.
            line.tap = action == "key";
        }
        else if (action == "move" || action == "click" || action == "mousedown" || action == "mouseup")
        {
            if (!wantArgs(2, action == "move" ? 2 : 3) || !ParseNumber(arg(0), line.x) || !ParseNumber(arg(1), line.y))
                return fail(action + " takes a window point X Y" + (action == "move" ? "" : " and an optional button"));
            line.kind = action == "move" ? Kind::Move : action == "mouseup" ? Kind::MouseUp : Kind::MouseDown;
            if (line.kind != Kind::Move)
            {
                line.code = MouseButton(args == 3 ? arg(2) : std::string());
                if (line.code < 0)
                    return fail("unknown mouse button \"" + arg(2) + "\" (left, middle or right)");
            }
            line.tap = action == "click";
        }
        else if (action == "touch" || action == "touchdown" || action == "touchmove" || action == "touchup")
        {
            if (!wantArgs(3, 3) || !ParseFinger(arg(0), line.code) || !ParseNumber(arg(1), line.x) || !ParseNumber(arg(2), line.y))
                return fail(action + " takes a finger (0 to 99) and a window point X Y");
            line.kind = action == "touchmove" ? Kind::TouchMove : action == "touchup" ? Kind::TouchUp : Kind::TouchDown;
            line.tap = action == "touch";
        }
        else if (action == "wheel")
        {
            float dx = 0, dy = 0;
            if (!wantArgs(2, 2) || !ParseNumber(arg(0), dx) || !ParseNumber(arg(1), dy))
                return fail("wheel takes DX DY");
            line.kind = Kind::Wheel;
            line.x = dx;
            line.y = dy;
        }
        else if (action == "connect" || action == "disconnect" || action == "context-lost" || action == "quit")
        {
            if (!wantArgs(0, 0))
                return fail(action + " takes nothing");
            line.kind = action == "connect"        ? Kind::Connect
                : action == "disconnect"           ? Kind::Disconnect
                : action == "context-lost"         ? Kind::ContextLost
                                                   : Kind::Quit;
        }
        else if (action == "button" || action == "buttondown" || action == "buttonup")
        {
            if (!wantArgs(1, 1))
                return fail(action + " takes one controller button name");
            const SDL_GameControllerButton b = SDL_GameControllerGetButtonFromString(arg(0).c_str());
            if (b == SDL_CONTROLLER_BUTTON_INVALID)
                return fail("unknown controller button \"" + arg(0) + "\"");
            line.kind = action == "buttonup" ? Kind::ButtonUp : Kind::ButtonDown;
            line.code = int(b);
            line.tap = action == "button";
        }
        else if (action == "axis")
        {
            if (!wantArgs(2, 2))
                return fail("axis takes a name and a value");
            const SDL_GameControllerAxis a = SDL_GameControllerGetAxisFromString(arg(0).c_str());
            if (a == SDL_CONTROLLER_AXIS_INVALID)
                return fail("unknown controller axis \"" + arg(0) + "\"");
            if (!ParseNumber(arg(1), line.x) || line.x < -1.f || line.x > 1.f)
                return fail("an axis value lies between -1 and 1");
            line.kind = Kind::Axis;
            line.code = int(a);
        }
        else if (action == "wait-scene" || action == "wait-object" || action == "png")
        {
            if (!wantArgs(1, 1))
                return fail(action + (action == "png" ? " takes a file" : action == "wait-scene" ? " takes a scene name" : " takes an object name"));
            line.kind = action == "png" ? Kind::Picture : action == "wait-scene" ? Kind::WaitScene : Kind::WaitObject;
            line.text = arg(0);
        }
        else if (action == "text")
        {
            if (!hasText || args != 0)
                return fail("text takes one quoted text, \"like this\"");
            // Each character is checked here because Run walks the same text by CharLength, where
            // a length of 0 would never advance.
            for (size_t at = 0; at < typed.size();)
            {
                const size_t n = CharLength(typed, at);
                if (n == 0 || typed[at] == '\0' || (n == 1 && (unsigned char)typed[at] < 0x20))
                    return fail("text takes printable UTF-8 characters");
                at += n;
            }
            line.kind = Kind::Text;
            line.text = typed;
        }
        else
            return fail("unknown action \"" + action + "\"");
        if (rule)
        {
            // Waits can't be answers: Step carries them out against the script's own position, and
            // Run does nothing for them.
            if (line.kind == Kind::WaitScene || line.kind == Kind::WaitObject || line.kind == Kind::Picture || line.kind == Kind::Quit)
                return fail("on answers with an input action, not " + action);
            // The line list gets an `on` line at the written frame, while the action goes into
            // m_Rules at the index kept in `code`. Playing the `on` line only switches the rule
            // on.
            Line on;
            on.kind = Kind::On;
            on.frame = line.frame;
            on.relative = line.relative;
            on.number = number;
            on.code = int(m_Rules.size());
            m_Rules.push_back({ruleObject, ruleDelay, line});
            line = on;
        }
        m_Lines.push_back(line);
    }
    return true;
}

// Reacts to the change from hidden to shown. `shown` holds the previous answer, so an object that
// stays visible is answered once, and one that vanishes and returns is answered again. With a
// delay of 3, an object first seen in step 100 has its action queued for step 103. Without an
// objectShown hook no rule fires.
void InputScript::AnswerRules(const Hooks& hooks, bool& quit)
{
    for (Rule& rule : m_Rules)
    {
        if (!rule.active)
            continue;
        const bool shown = hooks.objectShown && hooks.objectShown(rule.object);
        if (shown && !rule.shown)
        {
            if (rule.delay == 0)
                Run(rule.action, hooks, quit);
            else
                m_Pending.push_back({m_Now + rule.delay, rule.action});
        }
        rule.shown = shown;
    }
}

// `frame` is the number of the frame about to run. The same number can come again, as while the
// display link is paused. Nothing plays twice then, since m_Next has moved on and pending entries
// are erased when taken.
void InputScript::Step(long long frame, const Hooks& hooks, bool& quit)
{
    m_Now = frame;
    // Comes first because appending can move the storage of m_Lines and m_Rules, and the steps
    // below hold references into both.
    ReadAppended();
    AnswerRules(hooks, quit);
    // Releases of taps and answers that fell due; an answer's tap schedules
    // its own release, so the due ones are taken out before they run.
    std::vector<Pending> due;
    for (auto it = m_Pending.begin(); it != m_Pending.end();)
    {
        if (it->frame <= frame)
        {
            due.push_back(std::move(*it));
            it = m_Pending.erase(it);
        }
        else
            ++it;
    }
    for (const Pending& p : due)
        Run(p.line, hooks, quit);
    // The first line that is not yet due holds back the ones after it, even one with a smaller
    // frame. Several lines that are due play in the same step.
    while (m_Next < m_Lines.size())
    {
        const Line& line = m_Lines[m_Next];
        if (line.kind == Kind::WaitScene || line.kind == Kind::WaitObject)
        {
            // A wait begins no sooner than its own frame.
            if ((line.relative ? m_Base + line.frame : line.frame) > frame)
                return;
            // A missing hook counts as not reached, so the script stays at this wait.
            const bool reached = line.kind == Kind::WaitScene ? hooks.activeScene && hooks.activeScene() == line.text
                                                               : hooks.objectShown && hooks.objectShown(line.text);
            if (!reached)
                return;
            // Later relative frames count from the step that met the wait: met in step 240, a
            // following `+10 key E` plays in step 250.
            m_Base = frame;
            ++m_Next;
            continue;
        }
        const long long due = line.relative ? m_Base + line.frame : line.frame;
        // A picture shows what the frame drew: it is taken once that frame ran.
        if (line.kind == Kind::Picture ? due >= frame : due > frame)
            return;
        // Takes the due frame and not the current one, so a line played late doesn't push back the
        // relative ones after it. `100 png a.png` plays in step 101, yet a following `+5` still
        // means frame 105.
        m_Base = due;
        ++m_Next;
        Run(line, hooks, quit);
    }
}

// Carries out one action at once and ignores its frame; the callers decide when. Keyboard, mouse,
// touch and text input goes onto SDL's queue, so it takes effect when the application polls, not
// inside this call.
void InputScript::Run(const Line& line, const Hooks& hooks, bool& quit)
{
    SDL_Event e{};
    switch (line.kind)
    {
    case Kind::KeyDown:
    case Kind::KeyUp:
    {
        const bool down = line.kind == Kind::KeyDown;
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = WindowId();
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = SDL_Keycode(line.code);
        e.key.keysym.scancode = SDL_GetScancodeFromKey(SDL_Keycode(line.code));
        SDL_PushEvent(&e);
        if (down && line.tap)
            ScheduleRelease(line, Kind::KeyUp);
        break;
    }
    case Kind::Move:
    case Kind::MouseDown:
    case Kind::MouseUp:
        PushMouse(line);
        break;
    case Kind::TouchDown:
    case Kind::TouchMove:
    case Kind::TouchUp:
        PushFinger(line);
        break;
    case Kind::Wheel:
        e.type = SDL_MOUSEWHEEL;
        e.wheel.windowID = WindowId();
        // The whole-number fields drop fractions: `wheel 0 0.5` gives y 0 and preciseY 0.5, so a
        // reader of y alone sees no scroll.
        e.wheel.x = int(line.x);
        e.wheel.y = int(line.y);
        e.wheel.preciseX = line.x;
        e.wheel.preciseY = line.y;
        e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        SDL_PushEvent(&e);
        break;
    case Kind::Connect:
        // A second connect while one is attached does nothing. A failed attach leaves the index
        // negative, so a later connect tries again.
        if (m_JoystickIndex < 0)
        {
            m_JoystickIndex = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                        SDL_CONTROLLER_BUTTON_MAX, 0);
            if (m_JoystickIndex >= 0)
                m_Joystick = SDL_JoystickOpen(m_JoystickIndex);
            if (m_Joystick == nullptr)
                SDL_Log("input script line %d: no virtual controller: %s", line.number, SDL_GetError());
        }
        break;
    case Kind::Disconnect:
        Release();
        break;
    case Kind::ContextLost:
        GfxHostReportContextReset();
        break;
    case Kind::ButtonDown:
    case Kind::ButtonUp:
        // With no controller open the line is skipped, and so is a tap's release that falls due
        // after a disconnect.
        if (m_Joystick)
        {
            const bool down = line.kind == Kind::ButtonDown;
            SDL_JoystickSetVirtualButton(m_Joystick, line.code, down ? SDL_PRESSED : SDL_RELEASED);
            // Told at once, as a pad's driver tells each change: a press and
            // its release in one frame are two events, not a state unchanged.
            SDL_JoystickUpdate();
            if (down && line.tap)
                ScheduleRelease(line, Kind::ButtonUp);
        }
        break;
    case Kind::Axis:
        if (m_Joystick)
        {
            const bool trigger = line.code == SDL_CONTROLLER_AXIS_TRIGGERLEFT || line.code == SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
            const float v = trigger ? std::max(line.x, 0.f) : line.x;
            SDL_JoystickSetVirtualAxis(m_Joystick, line.code, Sint16(std::lround(v * 32767.f)));
        }
        break;
    case Kind::Picture:
        if (hooks.writePicture)
        {
            std::string error;
            if (!hooks.writePicture(line.text, error))
                SDL_Log("input script line %d: %s", line.number, error.c_str());
        }
        break;
    case Kind::Text:
        // One event a character, as a keyboard's typing gives them.
        for (size_t at = 0; at < line.text.size();)
        {
            const size_t n = CharLength(line.text, at);
            // Zeroed for each character because std::string::copy writes no terminator. At most
            // four bytes are copied, and the zero after them ends the text.
            e = SDL_Event{};
            e.type = SDL_TEXTINPUT;
            e.text.windowID = WindowId();
            line.text.copy(e.text.text, n, at);
            SDL_PushEvent(&e);
            at += n;
        }
        break;
    case Kind::Quit:
        e.type = SDL_QUIT;
        SDL_PushEvent(&e);
        quit = true;
        break;
    case Kind::On:
        // AnswerRules has already run in this step, so the rule is first looked at in the next
        // one.
        m_Rules[size_t(line.code)].active = true;
        break;
    case Kind::WaitScene:
    case Kind::WaitObject:
        break;
    }
}

// A button event at a new point is preceded by a motion event, so the pointer arrives before the
// button changes. With the pointer at 10 20, `click 15 20` sends a motion with xrel 5 and then the
// press. The release repeats the press's point; if another line moved the pointer in between, a
// motion back to that point goes first.
void InputScript::PushMouse(const Line& line)
{
    SDL_Event e{};
    const Uint32 window = WindowId();
    if (line.x != m_MouseX || line.y != m_MouseY || line.kind == Kind::Move)
    {
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = window;
        e.motion.x = int(std::lround(line.x));
        e.motion.y = int(std::lround(line.y));
        e.motion.xrel = int(std::lround(line.x - m_MouseX));
        e.motion.yrel = int(std::lround(line.y - m_MouseY));
        m_MouseX = line.x;
        m_MouseY = line.y;
        SDL_PushEvent(&e);
    }
    if (line.kind == Kind::Move)
        return;
    e = SDL_Event{};
    const bool down = line.kind == Kind::MouseDown;
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = window;
    e.button.button = Uint8(line.code);
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = int(std::lround(line.x));
    e.button.y = int(std::lround(line.y));
    SDL_PushEvent(&e);
    if (down && line.tap)
        ScheduleRelease(line, Kind::MouseUp);
}

// A finger of a touch screen of the script's own, as the window system reports
// one: its point as a fraction of the window.
void InputScript::PushFinger(const Line& line)
{
    constexpr SDL_TouchID kScriptTouchScreen = 1;
    const Uint32 id = WindowId();
    float width = m_ViewWidth, height = m_ViewHeight;
    if (SDL_Window* window = id ? SDL_GetWindowFromID(id) : nullptr)
    {
        int w = 0, h = 0;
        SDL_GetWindowSize(window, &w, &h);
        width = float(w), height = float(h);
    }
    // Both sizes are divisors below, so without a usable size the line is dropped.
    if (width <= 0 || height <= 0)
        return;
    // m_Fingers maps each finger that is down to its last point. A press of a held finger is
    // dropped, and so is a move or release of one that is not held. That also covers a tap's
    // release after the script has lifted the finger itself.
    const auto held = m_Fingers.find(line.code);
    // A finger that is not down goes down where it is first named; one down already does not again.
    if ((line.kind == Kind::TouchDown) == (held != m_Fingers.end()))
        return;
    // In a window 640 wide, a move from 160 to 320 gives x 0.5 and dx 0.25. A press has no earlier
    // point and uses its own, so its dx and dy are 0.
    const std::pair<float, float> from = held != m_Fingers.end() ? held->second : std::make_pair(line.x, line.y);
    SDL_Event e{};
    e.type = line.kind == Kind::TouchDown ? SDL_FINGERDOWN : line.kind == Kind::TouchUp ? SDL_FINGERUP : SDL_FINGERMOTION;
    e.tfinger.timestamp = SDL_GetTicks();
    e.tfinger.touchId = kScriptTouchScreen;
    e.tfinger.fingerId = line.code;
    e.tfinger.x = line.x / width;
    e.tfinger.y = line.y / height;
    e.tfinger.dx = (line.x - from.first) / width;
    e.tfinger.dy = (line.y - from.second) / height;
    e.tfinger.pressure = line.kind == Kind::TouchUp ? 0.f : 1.f;
    e.tfinger.windowID = id;
    SDL_PushEvent(&e);
    if (line.kind == Kind::TouchUp)
        m_Fingers.erase(line.code);
    else
        m_Fingers[line.code] = {line.x, line.y};
    if (line.kind == Kind::TouchDown && line.tap)
        ScheduleRelease(line, Kind::TouchUp);
}

// The copy keeps the press's code and point. The hold counts from the step in which the press
// played, not from the frame it was written for: a tap due at 7 but played in step 10 is released
// in step 12.
void InputScript::ScheduleRelease(const Line& press, Line::Kind release)
{
    Line line = press;
    line.kind = release;
    line.tap = false;
    m_Pending.push_back({std::max(m_Base, m_Now) + kTapFrames, line});
}
