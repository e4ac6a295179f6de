// Pass bookkeeping of the immediate-mode GUI (begin and end of a pass, control
// IDs, hot and keyboard control, control states, the display target of a
// callback) and the contents that controls show.
#include <cmath>
#include <string>

#include "EngineCallWrappers.h"
#include "scripts/engine/EngineGUIInternal.h"
#include "scripts/engine/EngineObjects.h"
#include "scripts/engine/EngineText.h"

namespace VororEngine
{
ScriptRuntime::Class* GUIClass(GUIClassId id)
{
    // One slot for each GUIClassId. The table below points into these slots, so the class for an
    // ID appears here once the metadata has been initialised.
    static ScriptRuntime::Class* s_Classes[kGUIClassCount];
    static const ScriptRuntime::ClassReference kClasses[] = {
        {"mscorlib.dll", "System", "Object", &s_Classes[kGUIClassObject]},
        {"mscorlib.dll", "System", "Int32", &s_Classes[kGUIClassInt32]},
        {"mscorlib.dll", "System", "Single", &s_Classes[kGUIClassSingle]},
        {"VororEngine.dll", "VororEngine", "ObjectStack", &s_Classes[kGUIClassObjectStack]},
        {"VororEngine.dll", "VororEngine", "GUIContent", &s_Classes[kGUIClassContent]},
        {"VororEngine.dll", "VororEngine", "RectOffset", &s_Classes[kGUIClassRectOffset]},
        {"VororEngine.dll", "VororEngine", "GUIStyleState", &s_Classes[kGUIClassStyleState]},
        {"VororEngine.dll", "VororEngine", "GUIStyle", &s_Classes[kGUIClassStyle]},
        {"VororEngine.dll", "VororEngine", "GUISettings", &s_Classes[kGUIClassSettings]},
        {"VororEngine.dll", "VororEngine", "GUISkin", &s_Classes[kGUIClassSkin]},
        {"VororEngine.dll", "VororEngine", "GUIExitSignal", &s_Classes[kGUIClassExitSignal]},
        {"VororEngine.dll", "VororEngine", "GUITargetAttribute", &s_Classes[kGUIClassTargetAttribute]},
        {"VororEngine.dll", "VororEngine", "GUILayoutConstraint", &s_Classes[kGUIClassConstraint]},
        {"VororEngine.dll", "VororEngine", "GUILayoutItem", &s_Classes[kGUIClassLayoutItem]},
        {"VororEngine.dll", "VororEngine", "GUILayoutStack", &s_Classes[kGUIClassLayoutStack]},
        {"VororEngine.dll", "VororEngine", "GUIScrollStack", &s_Classes[kGUIClassScrollStack]},
        {"VororEngine.dll", "VororEngine", "GUIWrapItem", &s_Classes[kGUIClassWrapItem]},
        {"VororEngine.dll", "VororEngine", "GUILayoutStore", &s_Classes[kGUIClassLayoutStore]},
        {"VororEngine.dll", "VororEngine", "GUI/ScrollAreaState", &s_Classes[kGUIClassScrollAreaState]},
        {"VororEngine.dll", "VororEngine", "TextEditor", &s_Classes[kGUIClassTextEditor]},
        {"VororEngine.dll", "VororEngine", "SliderState", &s_Classes[kGUIClassSliderState]},
    };
    static ScriptRuntime::MethodMetadata s_Metadata{kClasses, sizeof kClasses / sizeof kClasses[0], nullptr, 0, 0};
    // The generation is compared before and after. If initialising moved it on, the classes were
    // resolved anew, and the invocation wrapper, which is looked up by name and not through the
    // table, has to be looked up again as well.
    const uint32_t generation = s_Metadata.generation;
    ScriptRuntime::InitializeMethodMetadata(s_Metadata);
    if (generation != s_Metadata.generation)
        s_Classes[kGUIClassInvocationWrapper] = ScriptRuntime::FindCorlibClass("System.Reflection", "TargetInvocationException");
    return s_Classes[id];
}

ScriptRuntime::Object* NewConstructed(ScriptRuntime::Class* klass)
{
    // The checks come before the allocation, so a class that cannot be constructed raises a script
    // exception and no half-made object is left behind.
    if (klass == nullptr)
        ScriptRuntime::ThrowSystemException("ArgumentNullException", "Value cannot be null.\nParameter name: type");
    if (ScriptRuntime::IsClassAbstract(klass) || ScriptRuntime::IsClassInterface(klass) || ScriptRuntime::IsClassValueType(klass))
        ScriptRuntime::ThrowSystemException("MissingMethodException", ("No parameterless constructor defined for " +
                                                                          ScriptRuntime::GetClassFullName(klass) + ".").c_str());
    ScriptRuntime::Object* object = ScriptRuntime::NewObject(klass);
    // A class without a parameterless constructor still yields an object here, one on which no
    // constructor has run.
    if (const ScriptRuntime::Method* ctor = ScriptRuntime::FindMethod(klass, ".ctor", 0, false))
    {
        ScriptRuntime::ExceptionObject* exception = nullptr;
        // Invoke hands an exception back through the pointer instead of throwing it. Without the
        // test below, a failed constructor would go unnoticed and its object be returned.
        ScriptRuntime::Invoke(ctor, object, nullptr, &exception);
        if (exception != nullptr)
            ScriptRuntime::Throw(exception);
    }
    return object;
}

void ThrowArgument(const std::string& message) { ScriptRuntime::ThrowSystemException("ArgumentException", message.c_str()); }

ScriptRuntime::Object* BoxInt(int32_t value) { return ScriptRuntime::Box(GUIClass(kGUIClassInt32), &value); }
ScriptRuntime::Object* BoxFloat(float value) { return ScriptRuntime::Box(GUIClass(kGUIClassSingle), &value); }

Event* CurrentGUIEvent()
{
    Event* e = Event::get_current();
    // Callers use the result without a check. Outside an event this throws instead of returning
    // null.
    if (e == nullptr)
        ScriptRuntime::ThrowNullReference();
    return e;
}

EventType CurrentGUIEventType() { return CurrentGUIEvent()->get_type(); }

float RoundHalfEven(float value) { return std::nearbyint(value); }

// ---- ObjectStack ----------------------------------------------------------------

ObjectStack* ObjectStack::New()
{
    auto* stack = NewGUIObject<ObjectStack>(kGUIClassObjectStack);
    stack->Construct();
    return stack;
}

// ---- GUIContent -----------------------------------------------------------------

GUIContent* GUIContent::s_TempCaption = nullptr;
// Caption and image have separate temporaries, so a temporary caption and a temporary image can be
// in use at the same time, but two captions cannot.
GUIContent* GUIContent::s_TempImage = nullptr;
GUIContent* GUIContent::s_None = nullptr;

GUIContent* GUIContent::New(ScriptRuntime::String* caption)
{
    auto* content = NewGUIObject<GUIContent>(kGUIClassContent);
    content->ConstructorFull(caption, nullptr, Literal(""));
    return content;
}

void GUIContent::Constructor() { ConstructorFull(Literal(""), nullptr, Literal("")); }
void GUIContent::ConstructorWithCaption(ScriptRuntime::String* caption) { ConstructorFull(caption, nullptr, Literal("")); }

void GUIContent::ConstructorFull(ScriptRuntime::String* caption, ScriptRuntime::Object* image, ScriptRuntime::String* hoverText)
{
    // Only references are stored. A content made by ConstructorCopy shares its strings and image
    // with the source, though setting a field on one does not change the other.
    m_Caption = caption;
    m_Image = image;
    m_HoverText = hoverText;
}

void GUIContent::ConstructorCopy(GUIContent* source)
{
    if (source == nullptr)
        ScriptRuntime::ThrowNullReference();
    ConstructorFull(source->m_Caption, source->m_Image, source->m_HoverText);
}

GUIContent* GUIContent::none()
{
    // One shared object stands for empty content. Code that receives it must not write to it, or
    // every later user of none would show the change.
    if (s_None == nullptr)
        s_None = New(Literal(""));
    return s_None;
}

GUIContent* GUIContent::TempCaption(ScriptRuntime::String* caption)
{
    if (s_TempCaption == nullptr)
        s_TempCaption = New(Literal(""));
    // Overwrites the same object on each call, so a pointer from an earlier call now shows the new
    // caption. Only caption and hover text are reset; code that sets the image on this object
    // would leave it there for the next user.
    s_TempCaption->m_Caption = caption;
    s_TempCaption->m_HoverText = Literal("");
    return s_TempCaption;
}

GUIContent* GUIContent::TempImage(ScriptRuntime::Object* image)
{
    if (s_TempImage == nullptr)
        s_TempImage = New(Literal(""));
    // Only image and hover text are reset here; the caption stays the empty one given at creation.
    s_TempImage->m_Image = image;
    s_TempImage->m_HoverText = Literal("");
    return s_TempImage;
}

void GUIContent::ClearTemporaries()
{
    // EndGUI calls this so that the temporaries do not hold on to the last caption and image
    // between passes. A temporary content kept beyond its pass has a null caption or image from
    // here on.
    if (s_TempCaption != nullptr)
    {
        s_TempCaption->m_Caption = nullptr;
        s_TempCaption->m_HoverText = Literal("");
    }
    if (s_TempImage != nullptr)
    {
        s_TempImage->m_Image = nullptr;
        s_TempImage->m_HoverText = Literal("");
    }
}

// ---- control states -------------------------------------------------------------

ScriptRuntime::DictionaryObject* GUIControlStates::s_ControlStates = nullptr;

ScriptRuntime::Object* GUIControlStates::GetControlState(ScriptRuntime::Class* type, int32_t controlID)
{
    if (s_ControlStates == nullptr)
        s_ControlStates = ScriptRuntime::NewDictionary(GUIClass(kGUIClassInt32), GUIClass(kGUIClassObject));
    // Only an exact class match is reused; an object of a derived class does not count. If ID 12
    // held a TextEditor and a SliderState is now asked for, a new object replaces the editor and
    // its state is gone.
    if (auto* slot = static_cast<ScriptRuntime::Object**>(ScriptRuntime::DictionaryFind(s_ControlStates, &controlID)))
        if (*slot != nullptr && ScriptRuntime::GetObjectClass(*slot) == type)
            return *slot;
    // Constructed before it is stored, so if the constructor throws, the entry in the dictionary
    // stays as it was.
    ScriptRuntime::Object* state = NewConstructed(type);
    ScriptRuntime::DictionarySet(s_ControlStates, &controlID, &state);
    return state;
}

// ---- GUIUtility -----------------------------------------------------------------

int32_t GUIUtility::s_SkinVariant = 0;
// Set by BeginGUI and read by EndGUI, so that the end of a pass selects the layout store of the
// owner that began it.
int32_t GUIUtility::s_PassOwnerID = 0;

float GUIUtility::get_pixelsPerPoint() { return EngineCall::GUIUtility_Internal_GetPixelsPerPoint(); }
int32_t GUIUtility::GetControlID(int32_t focus) { return EngineCall::GUIUtility_GetControlID(0, focus); }
int32_t GUIUtility::GetControlIDHinted(int32_t hint, int32_t focus) { return EngineCall::GUIUtility_GetControlID(hint, focus); }
int32_t GUIUtility::GetControlIDInRect(int32_t focus, Rect position) { return GetControlIDWithHint(0, focus, position); }

int32_t GUIUtility::GetControlIDWithHint(int32_t hint, int32_t focus, Rect position)
{
    return EngineCall::GUIUtility_INTERNAL_CALL_Internal_GetNextControlID2(hint, focus, &position);
}

int32_t GUIUtility::get_hotControl() { return EngineCall::GUIUtility_Internal_GetHotControl(); }
void GUIUtility::set_hotControl(int32_t id) { EngineCall::GUIUtility_Internal_SetHotControl(id); }
int32_t GUIUtility::get_keyboardControl() { return EngineCall::GUIUtility_Internal_GetKeyboardControl(); }
void GUIUtility::set_keyboardControl(int32_t id) { EngineCall::GUIUtility_Internal_SetKeyboardControl(id); }
ScriptRuntime::String* GUIUtility::get_systemCopyBuffer() { return EngineCall::GUIUtility_get_systemCopyBuffer(); }
void GUIUtility::set_systemCopyBuffer(ScriptRuntime::String* value) { EngineCall::GUIUtility_set_systemCopyBuffer(value); }
void GUIUtility::set_mouseUsed(bool value) { EngineCall::GUIUtility_set_mouseUsed(value); }
void GUIUtility::set_textFieldInput(bool value) { EngineCall::GUIUtility_set_textFieldInput(value); }

ScriptRuntime::Object* GUIUtility::GetControlState(ScriptRuntime::Object* type, int32_t controlID)
{
    if (type == nullptr)
        ScriptRuntime::Throw(ScriptRuntime::NewArgumentNullException("t"));
    // Scripts pass a system type object, while the states are compared by runtime class, so the
    // type is converted first.
    return GUIControlStates::GetControlState(ScriptRuntime::ClassFromSystemType(type), controlID);
}

GUISkin* GUIUtility::GetDefaultSkin()
{
    // The variant is the one stored by the latest BeginGUI. A missing skin stays null, and
    // anything else has to pass the class check before the cast.
    ScriptRuntime::Object* skin = EngineCall::GUIUtility_Internal_GetDefaultSkin(s_SkinVariant);
    return static_cast<GUISkin*>(skin ? ScriptRuntime::CastClass(skin, GUIClass(kGUIClassSkin)) : nullptr);
}

void GUIUtility::RequireGUIPass()
{
    // Depth is above 0 only within a GUI pass. Controls call this first, so a call from elsewhere
    // fails before it takes an ID or touches any state.
    if (EngineCall::GUIUtility_Internal_GetGUIDepth() <= 0)
        ThrowArgument("You can only call GUI functions from inside OnGUI.");
}

void GUIUtility::BeginGUI(int32_t skinVariant, int32_t ownerID, int32_t layoutMode)
{
    // The variant and the owner are stored before the calls below, since GetDefaultSkin and EndGUI
    // read them later.
    s_SkinVariant = skinVariant;
    s_PassOwnerID = ownerID;
    GUI::set_activeSkin(nullptr);
    // Mode 0 runs a pass without automatic layout; EndGUI tests the same mode and must be given
    // the matching value.
    if (layoutMode != 0)
        GUILayoutUtility::BeginPass(ownerID);
    // Each pass starts unchanged, so a true value afterwards comes from a control in this pass.
    GUI::set_changed(false);
}

void GUIUtility::EndGUI(int32_t layoutMode)
{
    // The engine's pass ends whatever the layout computation throws.
    struct ExitGUI
    {
        // The destructor runs when EndGUI is left by any route, so on the normal path the engine's
        // pass ends last, after the store is selected and the temporaries are cleared.
        ~ExitGUI() { EngineCall::GUIUtility_Internal_ExitGUI(); }
    } exit;
    // Sizes are worked out only on the measuring event; other events skip the computation. Mode 2
    // lays out for the screen, mode 1 uses the general layout, and other values compute nothing.
    if (layoutMode != 0 && CurrentGUIEventType() == EventType_Measure)
    {
        if (layoutMode == 2)
            GUILayoutUtility::ComputeScreenLayout();
        else if (layoutMode == 1)
            GUILayoutUtility::ComputeLayout();
    }
    GUILayoutUtility::SelectStore(s_PassOwnerID, false);
    GUIContent::ClearTemporaries();
}

bool GUIUtility::EndGUIFromException(ScriptRuntime::ExceptionObject* exception)
{
    // The engine's pass is ended before the exception is looked at, so it closes for real errors
    // as well as for the exit signal. The result tells the two apart.
    EngineCall::GUIUtility_Internal_ExitGUI();
    return IsExitSignal(exception);
}

// Only classifies the exception; unlike the method above, it does not end the engine's pass.
bool GUIUtility::EndContainerGUIFromException(ScriptRuntime::ExceptionObject* exception) { return IsExitSignal(exception); }

bool GUIUtility::IsExitSignal(ScriptRuntime::ExceptionObject* exception)
{
    ScriptRuntime::Class* wrapper = GUIClass(kGUIClassInvocationWrapper);
    ScriptRuntime::Class* signal = GUIClass(kGUIClassExitSignal);
    // Peels off invocation wrappers until something else turns up. A signal inside two wrappers
    // gives true; a wrapper with nothing inside is compared itself and gives false. If the wrapper
    // class was not found, the first exception is judged directly.
    while (exception != nullptr)
    {
        ScriptRuntime::Class* klass = ScriptRuntime::GetObjectClass(exception);
        if (klass != wrapper || wrapper == nullptr || exception->innerException == nullptr)
            return klass == signal;
        exception = exception->innerException;
    }
    return false;
}

// Reports false for every event, whatever the arguments.
bool GUIUtility::ProcessEvent(int32_t, void*) { return false; }

// ---- GUITargetAttribute ---------------------------------------------------------

int32_t GUITargetAttribute::GetGUITargetAttrValue(ScriptRuntime::Object* type, ScriptRuntime::String* methodName)
{
    ScriptRuntime::Class* klass = type ? ScriptRuntime::ClassFromSystemType(type) : nullptr;
    // -1 stands for no answer: no type, no such method or no attribute. It differs from 0, which
    // means an attribute was found but named no usable display.
    if (klass == nullptr)
        return -1;
    const std::string name = ScriptRuntime::StringToUtf8(methodName);
    const ScriptRuntime::Method* method = nullptr;
    // Searches from the class up through its parents and takes the nearest instance method. A
    // static method of the same name is passed over, and the search goes on in the parent.
    for (ScriptRuntime::Class* k = klass; k != nullptr && method == nullptr; k = ScriptRuntime::GetParentClass(k))
    {
        const ScriptRuntime::Method* found = ScriptRuntime::FindMethod(k, name.c_str(), -1, false);
        if (found != nullptr && ScriptRuntime::IsMethodInstance(found))
            method = found;
    }
    if (method == nullptr)
        return -1;
    // The attribute's arguments are its constructor's: the display indices it targets.
    const auto attributes = ScriptRuntime::GetMethodAttributeArguments(method, GUIClass(kGUIClassTargetAttribute));
    if (attributes.empty())
        return -1;
    int32_t mask = 0;
    // Only the first attribute found is read. Each index sets one bit, so displays 0 and 2 give 1
    // + 4 = 5, and naming a display twice changes nothing.
    for (const std::string& display : attributes.front())
    {
        const long index = std::strtol(display.c_str(), nullptr, 10);
        // Bits 0 to 30 keep the mask at zero or above, so it cannot be mistaken for the -1
        // returned when there is no answer. Indices outside that range are ignored.
        if (index >= 0 && index < 31)
            mask |= int32_t(1) << index;
    }
    return mask;
}
} // namespace VororEngine
