#pragma once

#include <bitset>
#include <cstdint>
#include <vector>
#include "Runtime/BaseClasses/ClassStandIns.h"
#include "Runtime/Core/String.h"
#include "Runtime/Serialize/PersistentManager/ObjectSerialization.h"

enum
{
    kKeyCodeCount = 570,
    kFirstMouseButtonKey = 323,
    kJoystickRowCount = 12,
    kJoystickAxisCount = 28,
};

// The code of a key name (exact, case-sensitive); 0 for unknown or empty names.
int KeyNameToCode(const core::string& name);
// The name of a key code; empty for unnamed codes and codes outside 0..569.
const char* KeyCodeToName(int code);

class InputManager;

// A named virtual axis fed by keys, mouse movement or a joystick axis.
class InputAxis
{
public:
    enum Type { kKeyOrButton = 0, kMouseMovement = 1, kJoystickAxis = 2 };

    InputAxis() = default;
    explicit InputAxis(const core::string& name) { SetName(name); }

    void SetName(const core::string& name);
    const core::string& GetName() const { return m_Name; }
    uint32_t GetNameHash() const { return m_NameHash; }

    void Update(const InputManager& input, float deltaTime);

    static const char* GetTypeString() { return "InputAxis"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    core::string m_Name;
    uint32_t m_NameHash = 0x811C9DC5u;
    core::string descriptiveName;
    core::string descriptiveNegativeName;
    int32_t positiveButton = 0;
    int32_t negativeButton = 0;
    int32_t altPositiveButton = 0;
    int32_t altNegativeButton = 0;
    int32_t joyNum = 0;
    int32_t type = kKeyOrButton;
    float m_Value = 0;
    float m_RawValue = 0;
    int32_t axis = 0;
    float gravity = 0;
    float dead = 0.001f;
    float sensitivity = 0.1f;
    bool snap = false;
    bool invert = false;
};

// The player's input state and its named axes (manager-table index 1).
class InputManager : public GlobalGameManager
{
    VR_DECLARE_OBJECT_CLASS(InputManager, GlobalGameManager)
public:
    InputManager(MemLabel label, ObjectCreationMode mode);

    void Reset() override;
    void CheckConsistency() override;
    VR_DECLARE_OBJECT_TRANSFERS()

    void AddDefaultAxes();
    void AddSubmitCancelAxes();

    void SetKeyState(int code, bool pressed);
    bool GetKey(int code) const;
    bool GetKeyDown(int code) const;
    bool GetKeyUp(int code) const;
    bool GetMouseButton(int button) const { return GetKey(kFirstMouseButtonKey + button); }

    void SetJoystickAxis(int row, int axis, float value);
    float GetJoystickAxis(int row, int axis) const;

    float GetAxis(const core::string& name) const;
    float GetAxisRaw(const core::string& name) const;
    bool GetButtonDown(const core::string& name) const;

    void UpdateAxes(float deltaTime);
    void UpdateAxes();
    void ClearFrameState();
    void ResetInputState();

    void SetMouseDelta(float x, float y) { m_MouseDelta[0] = x; m_MouseDelta[1] = y; }
    void SetMouseScrollDelta(float x, float y) { m_MouseScrollDelta[0] = x; m_MouseScrollDelta[1] = y; }
    void SetMousePosition(float x, float y)
    {
        m_MousePosition[0] = x;
        m_MousePosition[1] = y;
        m_MousePositionKnown = true;
    }
    // Whether any pointer has told its place yet: before it, the position's
    // zeros are no place on the screen.
    bool IsMousePositionKnown() const { return m_MousePositionKnown; }
    const float* GetMouseDelta() const { return m_MouseDelta; }
    const float* GetMouseScrollDelta() const { return m_MouseScrollDelta; }
    const float* GetMousePosition() const { return m_MousePosition; }
    bool GetTextFieldInput() const { return m_TextFieldInput; }
    void SetTextFieldInput(bool on) { m_TextFieldInput = on; }
    bool IsPressed(int code) const;
    // Both requests the host reads after a frame: it quits, and its frames stop.
    void RequestQuit() { m_StopRequested = m_ExitRequested = true; }

    std::vector<InputAxis> m_Axes;
    std::bitset<kKeyCodeCount> m_KeysHeld;
    std::bitset<kKeyCodeCount> m_KeysDown;
    std::bitset<kKeyCodeCount> m_KeysUp;
    float m_MouseDelta[2] = {};
    float m_MouseScrollDelta[2] = {};
    float m_MousePosition[2] = {};
    bool m_MousePositionKnown = false;
    float m_JoystickAxes[kJoystickRowCount][kJoystickAxisCount] = {};
    core::string m_CompositionString;
    float m_CompositionCursorPos[2] = {};
    bool m_TextFieldInput = false;
    int32_t m_IMECompositionMode = 0;
    bool m_StopRequested = false;
    bool m_ExitRequested = false;

private:
    template<class Pick>
    float PickLargest(const core::string& name, Pick pick) const;
};

InputManager* GetInputManagerPtr();
InputManager& GetInputManager();

struct ModuleClassRegistrar;
extern ModuleClassRegistrar gInputManagerClass;

// The name callers written before the class was registered by this module use.
using InputManagerImpl = InputManager;
