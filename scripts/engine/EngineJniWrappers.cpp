// The bridge's wrappers of Java objects and classes over the JNI calls.
#include <string>

#include "EngineCallWrappers.h"
#include "scripts/engine/EngineJava.h"
#include "scripts/engine/EngineText.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace VororEngine
{
// Raised as the message of a System.Exception by both construct functions when they are given a
// null handle. It is declared extern in the header, so other code can use the same text.
const char* const kJniNullHandle = "JNI: a Java wrapper cannot be made from the null handle";

namespace
{
ScriptRuntime::Class* s_ClassWrapper = nullptr;
ScriptRuntime::Class* s_ObjectWrapper = nullptr;
// Ties each script class name to the static pointer that receives the class. The count 2 in
// s_JniMetadata below must stay equal to the number of rows here.
const ScriptRuntime::ClassReference kJniClasses[] = {{"VororEngine.dll", "VororEngine", "JniClassWrapper", &s_ClassWrapper},
                                                  {"VororEngine.dll", "VororEngine", "JniObjectWrapper", &s_ObjectWrapper}};
ScriptRuntime::MethodMetadata s_JniMetadata{kJniClasses, 2, nullptr, 0, 0};

// The wrapper of the Java class class, made once per domain and kept alive.
uint32_t g_JavaLangClass = 0;
// The domain generation in which g_JavaLangClass was made. A handle from an earlier generation is
// not used again, because its wrapper belonged to that domain.
uint32_t g_JavaLangClassGeneration = 0;

[[noreturn]] void RaiseNullHandle() { ScriptRuntime::ThrowSystemException("Exception", kJniNullHandle); }

// Makes a script object and runs the constructor body on it by hand, since NewObject is given only
// the class. A null jclass raises from ConstructFromClass. The caller still owns its local
// reference and must delete it on both outcomes.
JniClassWrapper* NewClassWrapper(void* jclass)
{
    // Must come before NewObject: s_ClassWrapper is null until the metadata has been initialised.
    ScriptRuntime::InitializeMethodMetadata(s_JniMetadata);
    auto* wrapper = static_cast<JniClassWrapper*>(ScriptRuntime::NewObject(s_ClassWrapper));
    wrapper->ConstructFromClass(jclass);
    return wrapper;
}

JniClassWrapper* JavaLangClass()
{
    // Both tests are needed: a zero handle means nothing has been made yet, and a different
    // generation means the domain was replaced. If the handle's target is gone, control falls
    // through and a new wrapper is made.
    if (g_JavaLangClass != 0 && g_JavaLangClassGeneration == ScriptRuntime::GetDomainGeneration())
        if (auto* kept = static_cast<JniClassWrapper*>(ScriptRuntime::GetGCHandleTarget(g_JavaLangClass)))
            return kept;
    void* local = AndroidJNI::FindClass(ScriptRuntime::NewString("java/lang/Class"));
    JniClassWrapper* wrapper = nullptr;
    try
    {
        wrapper = NewClassWrapper(local);
    }
    catch (const ScriptRuntime::ScriptThrow&)
    {
        // The local reference is released before the same exception is passed on. The cache is
        // written only after success, so a failed lookup leaves it unchanged and the next call
        // tries again.
        if (local)
            EngineCall::AndroidJNI_DeleteLocalRef(local);
        throw;
    }
    if (local)
        EngineCall::AndroidJNI_DeleteLocalRef(local);
    // The strong handle keeps the collector from freeing the wrapper, which no script object needs
    // to refer to.
    g_JavaLangClass = ScriptRuntime::NewGCHandle(wrapper, ScriptRuntime::kHandleStrong);
    g_JavaLangClassGeneration = ScriptRuntime::GetDomainGeneration();
    return wrapper;
}
} // namespace

void JniObjectWrapper::ConstructFromObject(void* jobject)
{
    if (!jobject)
        RaiseNullHandle();
    void* klass = AndroidJNI::GetObjectClass(jobject);
    m_GlobalObject = AndroidJNI::NewGlobalRef(jobject);
    // The global reference to the class is taken while the local one is still valid; the local one
    // is deleted just after. The jobject reference itself stays with the caller.
    m_GlobalClass = AndroidJNI::NewGlobalRef(klass);
    if (klass)
        EngineCall::AndroidJNI_DeleteLocalRef(klass);
}

void JniObjectWrapper::Dispose()
{
    if (m_Disposed)
        return;
    // Set before the references are deleted, so a second call returns at once and no reference is
    // deleted twice.
    m_Disposed = true;
    // Each reference is tested on its own, because a class wrapper has a null m_GlobalObject and a
    // valid m_GlobalClass.
    if (m_GlobalObject)
        EngineCall::AndroidJNI_DeleteGlobalRef(m_GlobalObject);
    if (m_GlobalClass)
        EngineCall::AndroidJNI_DeleteGlobalRef(m_GlobalClass);
    m_GlobalObject = m_GlobalClass = nullptr;
    // The references are gone, so the finaliser, which only calls Dispose, has nothing left to do.
    ScriptRuntime::SuppressFinalize(this);
}

void JniClassWrapper::ConstructFromClass(void* jclass)
{
    if (!jclass)
        RaiseNullHandle();
    m_GlobalObject = nullptr;
    m_GlobalClass = AndroidJNI::NewGlobalRef(jclass);
}

JniClassWrapper* JniClassWrapper::ForName(ScriptRuntime::String* name)
{
    // Java's Class.forName expects dots where JNI names have slashes: "java/lang/String" becomes
    // "java.lang.String". A name already written with dots passes unchanged.
    std::string dotted = ScriptRuntime::StringToUtf8(name);
    for (char& c : dotted)
        if (c == '/')
            c = '.';
    JniClassWrapper* javaLangClass = JavaLangClass();
    void* forName = AndroidJNI::GetStaticMethodID(javaLangClass->m_GlobalClass, ScriptRuntime::NewString("forName"),
                                                  ScriptRuntime::NewString("(Ljava/lang/String;)Ljava/lang/Class;"));
    ScriptRuntime::Array* args = ScriptRuntime::NewArray(ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", "jvalue"), 1);
    void* text = AndroidJNI::NewStringUTF(ScriptRuntime::NewString(dotted.c_str()));
    // A jvalue is 64 bits wide, so the string handle goes through intptr_t to fit on 32-bit and
    // 64-bit hosts alike. A null handle is stored as 0.
    ScriptRuntime::ArrayAt<jvalue>(args, 0).j = int64_t(reinterpret_cast<intptr_t>(text));
    void* local = AndroidJNI::CallStaticObjectMethod(javaLangClass->m_GlobalClass, forName, args);
    if (text)
        EngineCall::AndroidJNI_DeleteLocalRef(text);
    try
    {
        // A class that was not found arrives as a null local reference, and this call turns it
        // into the null-handle exception. The local reference is deleted on success and on
        // failure, as the wrapper holds its own global one.
        JniClassWrapper* wrapper = NewClassWrapper(local);
        if (local)
            EngineCall::AndroidJNI_DeleteLocalRef(local);
        return wrapper;
    }
    catch (const ScriptRuntime::ScriptThrow&)
    {
        if (local)
            EngineCall::AndroidJNI_DeleteLocalRef(local);
        throw;
    }
}

void DefineJniWrappers(ScriptRuntime::ModuleBuilder& m)
{
    using ScriptRuntime::kFieldPrivate;
    m.DefineClass<JniObjectWrapper>("VororEngine", "JniObjectWrapper")
        .Implements("System.IDisposable")
        .Field("m_Disposed", &JniObjectWrapper::m_Disposed, kFieldPrivate)
        .Field("m_GlobalObject", &JniObjectWrapper::m_GlobalObject, kFieldPrivate)
        .Field("m_GlobalClass", &JniObjectWrapper::m_GlobalClass, kFieldPrivate)
        .Method<&JniObjectWrapper::ConstructFromObject>(".ctor", {"jobject"})
        .Method<&JniObjectWrapper::Dispose>("Dispose")
        .Method<&JniObjectWrapper::Finalize>("Finalize");
    // Inherits the fields, Dispose and Finalize from JniObjectWrapper, which is defined first.
    // ForName is a static method, so scripts call it without an instance.
    m.DefineClass<JniClassWrapper>("VororEngine", "JniClassWrapper")
        .Parent<JniObjectWrapper>()
        .Method<&JniClassWrapper::ConstructFromClass>(".ctor", {"jclass"})
        .Method<&JniClassWrapper::ForName>("ForName", {"className"});
    // The script exception of a Java exception; it never occurs without a Java runtime.
    m.DefineClass<ScriptRuntime::ExceptionObject>("VororEngine", "JniException").Parent("System.Exception");
}
} // namespace VororEngine
