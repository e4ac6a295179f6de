// The on-screen keyboard for scripts: each script keyboard owns a small
// native record; every query goes to the host's one keyboard.
#include <string>

#include "EngineBindings.h"
#include "Classes/UI/Keyboard.h"
#include "Runtime/Export/BindingConventions.h"

namespace
{
// Ties script keyboards to the host's single on-screen keyboard. Each script object holds a native
// record, whose presence decides whether most calls on that object reach the host or do nothing.
// Text, selection and state live in the host's keyboard, so two script keyboards read the same
// text.
struct KeyboardRecord
{
    int32_t type = 0;
    std::string placeholder;
    bool autocorrection = false, multiline = false, secure = false, alert = false;
};

// The record pointer lives in the first field after the object header.
KeyboardRecord*& RecordField(ScriptRuntime::Object* self)
{
    return *reinterpret_cast<KeyboardRecord**>(reinterpret_cast<char*>(self) + ScriptRuntime::kObjectHeaderSize);
}

// Null for a null receiver or one whose record is gone: the call does nothing.
KeyboardRecord* KeyboardRecordOf(ScriptRuntime::Object* self)
{
    return static_cast<KeyboardRecord*>(Binding::CachedPtr(self));
}
} // namespace

namespace EngineBinding
{
// Expects five words in arguments: type, autocorrection, multiline, secure and alert, where any
// nonzero flag is true.
void TouchScreenKeyboard_TouchScreenKeyboard_InternalConstructorHelper(ScriptRuntime::Object* self, uint32_t* arguments,
    ScriptRuntime::String* text, ScriptRuntime::String* placeholder)
{
    if (self == nullptr || arguments == nullptr)
        ScriptRuntime::ThrowNullReference();
    auto* record = new KeyboardRecord;
    record->type = int32_t(arguments[0]);
    record->autocorrection = arguments[1] != 0;
    record->multiline = arguments[2] != 0;
    record->secure = arguments[3] != 0;
    record->alert = arguments[4] != 0;
    record->placeholder = ScriptRuntime::StringToUtf8(placeholder);
    const std::string t = ScriptRuntime::StringToUtf8(text);
    // The settings and starting text are handed over before the show is requested, so the keyboard
    // opens with them.
    KeyboardSetParams(record->type, record->autocorrection, record->multiline, record->secure, record->alert, t.c_str(),
        record->placeholder.c_str());
    KeyboardMarkPendingShow();
    // Frees the record of an earlier construction on the same object. On a first run the field
    // must be null, which delete accepts.
    delete RecordField(self);
    RecordField(self) = record;
}

void TouchScreenKeyboard_Destroy(ScriptRuntime::Object* self)
{
    if (KeyboardRecord* record = KeyboardRecordOf(self))
    {
        delete record;
        // Clearing the field makes a second Destroy harmless and turns later calls on this object
        // into no-ops. The host's keyboard is not hidden here.
        RecordField(self) = nullptr;
    }
}

ScriptRuntime::String* TouchScreenKeyboard_get_text(ScriptRuntime::Object* self)
{
    // Without a record the script gets an empty string, not null.
    const std::string text = KeyboardRecordOf(self) ? KeyboardGetText() : std::string();
    return ScriptRuntime::NewStringWithLength(text.data(), text.size());
}

void TouchScreenKeyboard_set_text(ScriptRuntime::Object* self, ScriptRuntime::String* text)
{
    if (KeyboardRecordOf(self))
        KeyboardSetText(ScriptRuntime::StringToUtf8(text).c_str());
}

void TouchScreenKeyboard_set_hideInput(bool hide) { KeyboardSetInputHidden(hide); }
bool TouchScreenKeyboard_get_active(ScriptRuntime::Object* self) { return KeyboardRecordOf(self) && KeyboardIsActive(); }

void TouchScreenKeyboard_set_active(ScriptRuntime::Object* self, bool active)
{
    if (!KeyboardRecordOf(self))
        return;
    if (active)
        KeyboardShow();
    else
        KeyboardHide();
}

bool TouchScreenKeyboard_get_done(ScriptRuntime::Object* self) { return KeyboardRecordOf(self) && KeyboardIsDone(); }
bool TouchScreenKeyboard_get_wasCanceled(ScriptRuntime::Object* self) { return KeyboardRecordOf(self) && KeyboardWasCanceled(); }
bool TouchScreenKeyboard_get_canGetSelection() { return KeyboardExists(); }

// The receiver is ignored, so this reads the host's selection even after Destroy, while the setter
// below needs a record.
void TouchScreenKeyboard_GetSelectionInternal(ScriptRuntime::Object*, int32_t* start, int32_t* length)
{
    KeyboardGetSelection(start, length);
}

void TouchScreenKeyboard_SetSelectionInternal(ScriptRuntime::Object* self, int32_t start, int32_t length)
{
    if (KeyboardRecordOf(self))
        KeyboardSetSelection(start, length);
}

// Same host test as get_active, but with no record needed.
bool TouchScreenKeyboard_get_visible() { return KeyboardIsActive(); }
} // namespace EngineBinding
