/*
 * Supplies script classes written in C++ whose lifecycle methods, messages and coroutines leave
 * traces that tests can check. Most of them append a line to one shared log, while others raise
 * counters in their own fields, throw, or return null. Coroutine methods don't run their body:
 * they create an iterator object, give it its owner and return it, and the work happens in the
 * iterator's MoveNext. One builder function describes the classes to the runtime, and the
 * registration function at the end makes that description available under the module's dll name.
 */
#include "tests/Runtime/Scripting/TestScripts.h"

#include "Runtime/BaseClasses/Object.h"

#include <cstdio>

using ScriptRuntime::Class;
using ScriptRuntime::ClassReference;
using ScriptRuntime::MethodMetadata;

namespace TestScripts
{
// One list for the whole process, returned by reference so that callers can also empty it. Entries
// stay until someone does, so a test that compares the full log must clear it first.
std::vector<std::string>& Log()
{
    static std::vector<std::string> log;
    return log;
}

namespace
{
void Note(const std::string& text)
{
    Log().push_back(text);
}

template <class T>
T* NewIterator(const char* nestedName)
{
    // Nested classes are looked up as outer name, slash, inner name, for example
    // Waiter/<Wait>c__Iterator0. The module must already be open. The new iterator has to begin
    // with state 0, as its MoveNext starts from that case.
    Class* klass = ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("ScriptingTests.dll"), "ScriptingTests", nestedName);
    return static_cast<T*>(ScriptRuntime::NewObject(klass));
}

void DefineTestScripts(ScriptRuntime::ModuleBuilder& m)
{
    using ScriptRuntime::kFieldPrivate;
    m.Reference("VororEngine.dll");
    m.DefineClass<ImageEffect>("ScriptingTests", "ImageEffect")
        .Parent<VororEngine::ScriptBehaviour>()
        .Method<&ImageEffect::OnRenderImage>("OnRenderImage", {"source", "destination"});
    // Adds no method of its own: it inherits OnRenderImage and differs from its parent only by the
    // attribute.
    m.DefineClass<OpaqueImageEffect>("ScriptingTests", "OpaqueImageEffect")
        .Parent<ImageEffect>()
        .Attribute("VororEngine.ImageEffectOpaque");
    m.DefineClass<Recorder>("ScriptingTests", "Recorder")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("updates", &Recorder::updates, kFieldPrivate)
        .Method<&Recorder::Awake>("Awake")
        .Method<&Recorder::OnEnable>("OnEnable")
        .Method<&Recorder::Start>("Start")
        .Method<&Recorder::Update>("Update")
        .Method<&Recorder::LateUpdate>("LateUpdate")
        .Method<&Recorder::OnDisable>("OnDisable")
        .Method<&Recorder::OnDestroy>("OnDestroy")
        .Method<&Recorder::OnPing>("OnPing")
        .Method<&Recorder::OnValue>("OnValue", {"value"})
        .Method<&Recorder::OnPair>("OnPair", {"a", "b"});
    m.DefineClass<Thrower>("ScriptingTests", "Thrower")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("updates", &Thrower::updates)
        .Method<&Thrower::Update>("Update");
    // The class pointer is kept because the enumerator declarations and the nested iterators below
    // both need it.
    Class* waiter = m.DefineClass<Waiter>("ScriptingTests", "Waiter")
                        .Parent<VororEngine::ScriptBehaviour>()
                        .Field("seconds", &Waiter::seconds)
                        .Field("loopSteps", &Waiter::loopSteps)
                        .Field("resumed", &Waiter::resumed)
                        .Method<&Waiter::Wait>("Wait")
                        .Method<&Waiter::Loop>("Loop")
                        .Method<&Waiter::Nest>("Nest")
                        .Get();
    // The C++ return type is just Object, so the runtime must be told separately that these
    // methods return an enumerator.
    for (const char* name : {"Wait", "Loop", "Nest"})
        VororEngine::DeclareEnumeratorMethod(waiter, name);
    // The namespace is empty because the class is found through its outer class. The name must
    // match the one given to NewIterator, or the lookup in Nest fails.
    m.DefineClass<NestIterator>("", "<Nest>c__Iterator2")
        .NestedIn(waiter)
        .Parent<ScriptRuntime::IteratorObject>()
        .Field("owner", &NestIterator::owner)
        .Method<&NestIterator::MoveNext>("MoveNext").Override();
    m.DefineClass<AwakeThrower>("ScriptingTests", "AwakeThrower")
        .Parent<VororEngine::ScriptBehaviour>()
        .Method<&AwakeThrower::Awake>("Awake")
        .Method<&AwakeThrower::OnEnable>("OnEnable");
    m.DefineClass<WaitIterator>("", "<Wait>c__Iterator0")
        .NestedIn(waiter)
        .Parent<ScriptRuntime::IteratorObject>()
        .Field("owner", &WaitIterator::owner)
        .Method<&WaitIterator::MoveNext>("MoveNext").Override();
    m.DefineClass<LoopIterator>("", "<Loop>c__Iterator1")
        .NestedIn(waiter)
        .Parent<ScriptRuntime::IteratorObject>()
        .Field("owner", &LoopIterator::owner)
        .Method<&LoopIterator::MoveNext>("MoveNext").Override();
    m.DefineInterface("ScriptingTests", "IGreeter").AbstractMethod("Greet", "System.Void");
    m.DefineClass<Greeter>("ScriptingTests", "Greeter")
        .Parent<VororEngine::ScriptBehaviour>()
        .Implements("ScriptingTests.IGreeter")
        .Method<&Greeter::Greet>("Greet");
    // Uses known message names with unusual signatures: Update takes an argument, while OnEnable
    // and Start are declared as returning an enumerator.
    Class* misdeclared = m.DefineClass<Misdeclared>("ScriptingTests", "Misdeclared")
                             .Parent<VororEngine::ScriptBehaviour>()
                             .Method<&Misdeclared::Update>("Update", {"frame"})
                             .Method<&Misdeclared::OnEnable>("OnEnable")
                             .Method<&Misdeclared::Start>("Start")
                             .Get();
    VororEngine::DeclareEnumeratorMethod(misdeclared, "OnEnable");
    VororEngine::DeclareEnumeratorMethod(misdeclared, "Start");
    Class* counter = m.DefineClass<Counter>("ScriptingTests", "Counter")
                         .Parent<VororEngine::ScriptBehaviour>()
                         .Field("count", &Counter::count)
                         .Method<&Counter::Update>("Update")
                         .Method<&Counter::Once>("Once")
                         .Get();
    VororEngine::DeclareEnumeratorMethod(counter, "Once");
    // Shares its short name with the iterator of Waiter's Wait; being nested in Counter keeps the
    // two apart.
    m.DefineClass<OnceIterator>("", "<Once>c__Iterator0")
        .NestedIn(counter)
        .Parent<ScriptRuntime::IteratorObject>()
        .Field("owner", &OnceIterator::owner)
        .Method<&OnceIterator::MoveNext>("MoveNext").Override();
    m.DefineClass<Settings>("ScriptingTests", "Settings")
        .Parent<VororEngine::ScriptableObject>()
        .Field("value", &Settings::value)
        .Method<&Settings::OnEnable>("OnEnable");
    m.DefineClass<MouseListener>("ScriptingTests", "MouseListener")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("id", &MouseListener::id)
        .Method<&MouseListener::OnMouseDown>("OnMouseDown")
        .Method<&MouseListener::OnMouseUp>("OnMouseUp")
        .Method<&MouseListener::OnMouseUpAsButton>("OnMouseUpAsButton")
        .Method<&MouseListener::OnMouseDrag>("OnMouseDrag")
        .Method<&MouseListener::OnMouseEnter>("OnMouseEnter")
        .Method<&MouseListener::OnMouseOver>("OnMouseOver")
        .Method<&MouseListener::OnMouseExit>("OnMouseExit");
    // Has no behaviour as parent, so it is an ordinary script object whose methods serve as
    // callbacks for scene events.
    m.DefineClass<SceneListener>("ScriptingTests", "SceneListener")
        .Method<&SceneListener::OnLoaded>("OnLoaded", {"scene", "mode"})
        .Method<&SceneListener::OnUnloaded>("OnUnloaded", {"scene"})
        .Method<&SceneListener::OnActiveChanged>("OnActiveChanged", {"previous", "next"});
}
} // namespace

void Recorder::Awake() { Note("Recorder Awake"); }
void Recorder::OnEnable() { Note("Recorder OnEnable"); }
void Recorder::Start() { Note("Recorder Start"); }
// Counts before writing, so the first entry reads "Recorder Update 1".
void Recorder::Update() { Note("Recorder Update " + std::to_string(++updates)); }
void Recorder::LateUpdate() { Note("Recorder LateUpdate"); }
void Recorder::OnDisable() { Note("Recorder OnDisable"); }
void Recorder::OnDestroy() { Note("Recorder OnDestroy"); }
void Recorder::OnPing() { Note("Recorder OnPing"); }
void Recorder::OnValue(int32_t value) { Note("Recorder OnValue " + std::to_string(value)); }
// Logs the sum, so arguments 2 and 3 give "Recorder OnPair 5". The text cannot tell whether the
// two were swapped.
void Recorder::OnPair(int32_t a, int32_t b) { Note("Recorder OnPair " + std::to_string(a + b)); }

// The id comes first so that entries of several listeners can be told apart: a listener with id 7
// writes "7 Down".
void MouseListener::OnMouseDown() { Note(std::to_string(id) + " Down"); }
void MouseListener::OnMouseUp() { Note(std::to_string(id) + " Up"); }
void MouseListener::OnMouseUpAsButton() { Note(std::to_string(id) + " UpAsButton"); }
void MouseListener::OnMouseDrag() { Note(std::to_string(id) + " Drag"); }
void MouseListener::OnMouseEnter() { Note(std::to_string(id) + " Enter"); }
void MouseListener::OnMouseOver() { Note(std::to_string(id) + " Over"); }
void MouseListener::OnMouseExit() { Note(std::to_string(id) + " Exit"); }

void SceneListener::OnLoaded(VororEngine::Scene scene, int32_t mode)
{
    // Handle first, then mode: handle 3 with mode 1 gives "loaded 3 1".
    Note("loaded " + std::to_string(scene.m_Handle) + " " + std::to_string(mode));
}
void SceneListener::OnUnloaded(VororEngine::Scene scene) { Note("unloaded " + std::to_string(scene.m_Handle)); }
void SceneListener::OnActiveChanged(VororEngine::Scene previous, VororEngine::Scene next)
{
    Note("active " + std::to_string(previous.m_Handle) + " " + std::to_string(next.m_Handle));
}

void Thrower::Update()
{
    // The count goes up before the throw, so only the first call fails. The second one logs
    // "Thrower Update 2", which shows that the script is still being updated after its exception.
    if (++updates == 1)
        ScriptRuntime::ThrowSystemException("InvalidOperationException", "first update fails");
    Note("Thrower Update " + std::to_string(updates));
}

ScriptRuntime::Object* Waiter::Wait()
{
    auto* it = NewIterator<WaitIterator>("Waiter/<Wait>c__Iterator0");
    // The iterator reads its settings from the owner and writes its results there, so this must be
    // set before the first MoveNext.
    it->owner = this;
    return it;
}

ScriptRuntime::Object* Waiter::Loop()
{
    auto* it = NewIterator<LoopIterator>("Waiter/<Loop>c__Iterator1");
    it->owner = this;
    return it;
}

bool WaitIterator::MoveNext()
{
    // The first call moves from 0 to 1 and yields a wait. The second moves to -1, logs and reports
    // the end. Later calls fall to the default and do nothing, so resumed rises once per iterator.
    switch (state)
    {
    case 0:
        state = 1;
        // The owner's seconds are read here, at the first step, not when Wait was called. A change
        // made in between still counts.
        current = VororEngine::NewWaitForSeconds(owner->seconds);
        return true;
    case 1:
        state = -1;
        current = nullptr;
        ++owner->resumed;
        Note("Waiter resumed");
        return false;
    default: return false;
    }
}

ScriptRuntime::Object* Waiter::Nest()
{
    auto* it = NewIterator<NestIterator>("Waiter/<Nest>c__Iterator2");
    it->owner = this;
    return it;
}

bool NestIterator::MoveNext()
{
    switch (state)
    {
    case 0:
        state = 1;
        // Yields a second coroutine instead of a wait object. If the runner finishes that one
        // before it resumes this iterator, "Waiter resumed" comes before "Waiter nest done" in the
        // log.
        current = owner->Wait();
        return true;
    case 1:
        state = -1;
        current = nullptr;
        Note("Waiter nest done");
        return false;
    default: return false;
    }
}

// Throws without logging, so an entry from OnEnable is what shows that the object was enabled in
// spite of the failed Awake.
void AwakeThrower::Awake() { ScriptRuntime::ThrowSystemException("InvalidOperationException", "awake fails"); }
void AwakeThrower::OnEnable() { Note("AwakeThrower OnEnable"); }

bool LoopIterator::MoveNext()
{
    // Nothing here changes state, so the loop goes on until it is stopped from outside; a negative
    // state ends it. Yielding null counts as a plain step, and loopSteps tells how many were
    // taken.
    if (state < 0)
        return false;
    ++owner->loopSteps;
    current = nullptr;
    return true;
}

void Counter::Update() { ++count; }

ScriptRuntime::Object* Counter::Once()
{
    static Class* s_Iterator;
    static const ClassReference kClasses[] = {{"ScriptingTests.dll", "ScriptingTests", "Counter/<Once>c__Iterator0", &s_Iterator}};
    static MethodMetadata s_Metadata{kClasses, 1, nullptr, 0, 0};
    // Fills s_Iterator from the table above, so it has to run before the object is created. This
    // is another way to the iterator class than the lookup by name in NewIterator.
    InitializeMethodMetadata(s_Metadata);
    auto* it = static_cast<OnceIterator*>(ScriptRuntime::NewObject(s_Iterator));
    it->owner = this;
    return it;
}

bool OnceIterator::MoveNext()
{
    // The count rises when the iterator is stepped, not when Once is called. It returns false on
    // its first step, so the coroutine ends without yielding.
    ++owner->count;
    state = -1;
    return false;
}

void Greeter::Greet() { Note("Greeter Greet"); }
void Misdeclared::Update(int32_t) {}
// Gives null where an enumerator was declared, so a caller has to cope with having nothing to
// step.
ScriptRuntime::Object* Misdeclared::OnEnable() { return nullptr; }
ScriptRuntime::Object* Misdeclared::Start() { return nullptr; }
void Settings::OnEnable() { Note("Settings OnEnable"); }
void ImageEffect::OnRenderImage(VororEngine::RenderTexture* source, VororEngine::RenderTexture* destination)
{
    // Both a null script reference and a script object without a native texture give "null". With
    // neither texture present the entry reads "ImageEffect null null".
    auto name = [](VororEngine::RenderTexture* t) {
        const ::Object* native = t ? static_cast<const ::Object*>(t->m_CachedPtr) : nullptr;
        return std::string(native ? native->GetName() : "null");
    };
    Note("ImageEffect " + name(source) + " " + name(destination));
}
} // namespace TestScripts

void RegisterTestScriptModule()
{
    // Only registers the description. The classes can be found once the assembly has been opened
    // under this same name, which NewIterator and Once also use.
    ScriptRuntime::RegisterModule("ScriptingTests.dll", &TestScripts::DefineTestScripts);
}
