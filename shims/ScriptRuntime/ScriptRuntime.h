// The managed script runtime: a small runtime of our own on which the engine's
// scripting layer and every script (written in C++, see docs/scripting.md) run.
//
// Object layouts (64-bit) that engine and script code rely on:
//   every object       [class][monitor] then its fields         header 16 bytes
//   boxed value        header, value at +16                     (Unbox = +16)
//   engine object      header, native Object* at +16 (first field)
//   array              [class][monitor][bounds][length], element i at +32 + i*size
//   string             header, int32 length at +16, UTF-16 characters at +20
// Field offsets in the metadata are offsets inside the heap object, so for
// a value type they include the 16-byte header of its boxed form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace ScriptRuntime
{
struct Class;
struct Method;
struct Field;
struct Type;
struct Image;
struct Domain;
struct ThreadInfo;
class ModuleBuilder;

struct Object
{
    Class* klass;
    void* monitor;
};

struct String : Object
{
    int32_t length;
    // UTF-16 characters follow at +20 (see Chars), then a terminating zero.
};

struct Array : Object
{
    void* bounds;
    uintptr_t length;
    // Elements follow at +32.
};

struct ExceptionObject : Object
{
    String* message;
    String* stackTrace;
    ExceptionObject* innerException;
};

struct ArgumentExceptionObject : ExceptionObject
{
    String* paramName;
};

struct DelegateObject : Object
{
    Object* target;
    const Method* method;
    Array* invocationList; // Delegate[] of a combined delegate, null for a single one
};

// Instances of System.Collections.Generic.List`1.
struct ListObject : Object
{
    Array* items;
    int32_t size;
    int32_t version;
};

// Instances of System.Collections.Generic.Stack`1.
struct StackObject : Object
{
    Array* array;
    int32_t size;
    int32_t version;
};

// Instances of System.Collections.Generic.Dictionary`2 and HashSet`1 (whose
// values array stays null): open hashing over parallel arrays, so that the
// collector sees keys and values through the ordinary array metadata.
struct HashedObject : Object
{
    Array* buckets; // Int32[]: first slot + 1 of each chain, 0 for none
    Array* next;    // Int32[]: next slot in the chain, -1 at its end; also the free list
    Array* hashes;  // Int32[]: a live slot's hash (non-negative), -1 for a free one
    Array* keys;
    Array* values;
    int32_t count;     // slots used so far (live and freed)
    int32_t freeList;  // first free slot, -1 for none
    int32_t freeCount;
    int32_t version;
};
using DictionaryObject = HashedObject;
using HashSetObject = HashedObject;

// Instances of System.Collections.Stack: a stack of references over an Object[]
// (same layout as Stack`1), made with a capacity of 16.
struct ObjectStackBase : StackObject
{
    void Construct();
    void Push(Object* item);
    Object* Pop();  // an empty stack raises InvalidOperationException ("Stack empty.")
    Object* Peek(); // likewise
    int32_t get_Count() const { return size; }
    void Clear();
};

// Base of compiler-style coroutine enumerators (System.Collections.IEnumerator).
struct IteratorObject : Object
{
    Object* current;
    int32_t state; // -1 once finished or disposed

    Object* get_Current() { return current; }
    void Reset();
    void Dispose() { state = -1; }
};

inline constexpr size_t kObjectHeaderSize = 16;
inline constexpr size_t kArrayHeaderSize = 32;
inline constexpr size_t kStringLengthOffset = 16;
inline constexpr size_t kStringCharsOffset = 20;

inline char16_t* Chars(String* s) { return reinterpret_cast<char16_t*>(reinterpret_cast<char*>(s) + kStringCharsOffset); }
inline void* ArrayData(Array* a) { return reinterpret_cast<char*>(a) + kArrayHeaderSize; }
inline void* Unbox(Object* o) { return reinterpret_cast<char*>(o) + kObjectHeaderSize; }

// ECMA-335 element type codes.
enum TypeKind : uint8_t
{
    kTypeVoid = 1, kTypeBoolean = 2, kTypeChar = 3, kTypeI1 = 4, kTypeU1 = 5, kTypeI2 = 6,
    kTypeU2 = 7, kTypeI4 = 8, kTypeU4 = 9, kTypeI8 = 10, kTypeU8 = 11, kTypeR4 = 12,
    kTypeR8 = 13, kTypeString = 14, kTypeValueType = 17, kTypeClass = 18,
    kTypeVar = 19, kTypeGenericInst = 21, kTypeI = 24, kTypeU = 25, kTypeObject = 28, kTypeSZArray = 29
};

// Runtime attribute bits (ECMA-335 TypeAttributes, FieldAttributes, MethodAttributes).
enum : uint32_t
{
    kTypePublic = 0x1, kTypeNestedPublic = 0x2, kTypeInterface = 0x20, kTypeAbstract = 0x80,
    kTypeSealed = 0x100, kTypeSerializable = 0x2000,

    kFieldPrivate = 0x1, kFieldPublic = 0x6, kFieldStatic = 0x10, kFieldInitOnly = 0x20,
    kFieldLiteral = 0x40, kFieldNotSerialized = 0x80,

    kMethodPrivate = 0x1, kMethodPublic = 0x6, kMethodStatic = 0x10, kMethodVirtual = 0x40,
    kMethodAbstract = 0x400
};

// Uniform entry of a method: receiver (null for static methods) and one
// address per argument: the value's address for value kinds, the reference
// itself for references, the slot's address for by-reference parameters.
// Returns the result, boxed for value types, null for void.
using Invoker = Object* (*)(const Method* method, void* self, void** args);

// ---- start-up and modules ----------------------------------------------

// Makes a module (code linked into the program) openable under an assembly file
// name such as "VororEngine.dll". Its definer runs when the assembly is opened.
void RegisterModule(const char* assemblyFileName, void (*define)(ModuleBuilder&));
void SetCommandLine(int argc, const char* const* argv);
void SetFolders(const char* assembliesFolder, const char* configFolder);
// Creates the one domain of the process; the calling thread becomes the main
// thread. Null (with a message on stderr) when a domain exists already.
Domain* CreateRootDomain(const char* name);
Domain* GetDomain();
// Changes at every Shutdown: native code that keeps a GC handle past the
// script code that made it tells a handle of an earlier domain by it.
uint32_t GetDomainGeneration();
// Frees every object, image and handle; registered modules and internal calls stay.
void Shutdown();
bool IsRunning();

// Only the file-name part counts: assemblies are modules linked into the
// program, never code read from a folder. Null when no such module exists.
Image* OpenAssembly(Domain* domain, const char* assemblyFileName);
Image* FindLoadedImage(const char* assemblyFileName);
Image* GetCorlibImage();
const char* GetImageName(const Image* image);

// ---- metadata ------------------------------------------------------------

// Exact, case-sensitive; "Outer/Inner" walks nested classes.
Class* FindClass(const Image* image, const char* nameSpace, const char* name);
Class* FindCorlibClass(const char* nameSpace, const char* name);
const char* GetClassName(const Class* klass);
const char* GetClassNamespace(const Class* klass);
std::string GetClassFullName(const Class* klass); // "Ns.Outer/Inner"
Image* GetClassImage(const Class* klass);
Class* GetParentClass(const Class* klass);
Class* GetDeclaringClass(const Class* klass);
uint32_t GetClassFlags(const Class* klass);
bool IsClassValueType(const Class* klass);
bool IsClassEnum(const Class* klass);
bool IsClassAbstract(const Class* klass);
bool IsClassInterface(const Class* klass);
bool IsClassGenericDefinition(const Class* klass);
bool IsClassGenericInstance(const Class* klass);
Type* GetEnumBaseType(const Class* klass);
// The instance of a generic definition for these type arguments (made once).
Class* GetGenericInstance(Class* definition, Class* const* arguments, size_t count);
Class* GetGenericDefinition(const Class* instance);
Class* GetGenericArgument(const Class* instance, size_t index); // null past the end
int32_t GetClassInstanceSize(const Class* klass);
// Arrays: one element; other classes: one element of an array of them (a value, or a reference).
int32_t GetClassElementSize(const Class* klass);
Class* GetElementClass(const Class* klass);
Class* GetArrayClass(Class* elementClass, int rank);
bool ClassHasAttribute(const Class* klass, const Class* attributeClass);
// The text arguments of each of the class's own attributes of that class (or a
// subclass), in declaration order; a type argument is a full type name.
std::vector<std::vector<std::string>> GetClassAttributeArguments(const Class* klass, const Class* attributeClass);
// A full type name ("Ns.Name", "Ns.Outer/Inner") as seen from the class's
// assembly and its references; null when it names no class.
Class* FindClassByTypeName(const Class* context, const char* fullName);
// True when a equals b, derives from it or implements it.
bool IsSubclassOf(const Class* a, const Class* b);
// Along the base-class chain only.
bool IsDerivedFromClass(const Class* a, const Class* b);
// What a reference of static class `target` may hold (arrays are covariant).
bool IsAssignableFrom(const Class* target, const Class* source);

// Iteration in declaration order; index past the end gives null.
Class* GetNestedClass(const Class* klass, size_t index);
Field* GetClassField(const Class* klass, size_t index);
Method* GetClassMethod(const Class* klass, size_t index);
Class* GetClassInterface(const Class* klass, size_t index);
Field* GetFieldByName(const Class* klass, const char* name); // own fields only
// The class's own methods, then (when searchParents) each ancestor's; paramCount -1 is any.
Method* FindMethod(const Class* klass, const char* name, int paramCount, bool searchParents = true);

Type* GetClassType(const Class* klass);
Class* ClassFromType(const Type* type);
TypeKind GetTypeKind(const Type* type);
bool IsTypeByRef(const Type* type);
std::string GetTypeName(const Type* type); // "System.Int32", "Ns.A/B[]", "System.String&"

const char* GetFieldName(const Field* field);
Class* GetFieldParent(const Field* field);
Type* GetFieldType(const Field* field);
uint32_t GetFieldFlags(const Field* field);
int32_t GetFieldOffset(const Field* field);    // inside the heap object
void* GetStaticFieldAddress(const Field* field);
bool FieldHasAttribute(const Field* field, const Class* attributeClass);
// The text arguments of each of the field's attributes of that class (or a
// subclass), in declaration order; empty when it has none.
std::vector<std::vector<std::string>> GetFieldAttributeArguments(const Field* field, const Class* attributeClass);

const char* GetMethodName(const Method* method);
Class* GetMethodClass(const Method* method);
int GetMethodParamCount(const Method* method);
Type* GetMethodParamType(const Method* method, int index); // null past the end
const char* GetMethodParamName(const Method* method, int index);
Type* GetMethodReturnType(const Method* method);
uint32_t GetMethodFlags(const Method* method);
bool IsMethodInstance(const Method* method);
bool IsMethodGenericDefinition(const Method* method);
bool MethodHasAttribute(const Method* method, const Class* attributeClass);
// The text arguments of the method's attributes of that class, in declaration order.
std::vector<std::vector<std::string>> GetMethodAttributeArguments(const Method* method, const Class* attributeClass);
const Method* GetOverriddenMethod(const Method* method); // the base method it overrides
// The override of a virtual method in the object's class (the method itself otherwise).
const Method* GetVirtualMethod(const Object* obj, const Method* method);

// Reflection type objects (System.Type), one per class, kept alive by the runtime.
Object* SystemTypeFromClass(Class* klass);
Class* ClassFromSystemType(const Object* reflectionType);

// ---- objects -------------------------------------------------------------

Object* NewObject(Class* klass); // zeroed, no constructor run
Class* GetObjectClass(const Object* obj);
Object* Box(Class* valueClass, const void* value);
bool IsInstance(const Object* obj, const Class* klass);          // `is`; false for null
Object* As(Object* obj, const Class* klass);                     // `as`; null when not an instance
// Cast: null passes; a failure throws InvalidCastException naming both classes.
Object* CastClass(Object* obj, const Class* klass);
// Atomic compare-and-exchange of a reference field; returns the previous value.
Object* CompareExchangeReference(Object** field, Object* value, Object* comparand);

// ---- strings -------------------------------------------------------------

String* NewString(const char* utf8);
// The whole text, embedded zero bytes included.
String* NewString(const std::string& utf8);
String* NewStringWithLength(const char* utf8, size_t byteLength);
String* NewStringUtf16(const char16_t* chars, size_t length);
// An interned string, alive for the life of the domain (string literals).
String* InternString(const char* utf8);
std::string StringToUtf8(const String* s); // null gives ""
int32_t GetStringLength(const String* s);  // 0 for null
std::u16string_view StringView(const String* s);

// ---- arrays ----------------------------------------------------------------

// Zeroed one-dimensional array; a negative length throws OverflowException.
Array* NewArray(Class* elementClass, intptr_t length);
int32_t GetArrayLength(const Array* a); // 0 for null
// Bounds-checked (IndexOutOfRangeException); null array throws NullReferenceException.
void* ArrayElementAddress(Array* a, intptr_t index);
Object* ArrayGetRef(Array* a, intptr_t index);
// Also checks the element class (ArrayTypeMismatchException).
void ArraySetRef(Array* a, intptr_t index, Object* value);

template <class T> T& ArrayAt(Array* a, intptr_t index) { return *static_cast<T*>(ArrayElementAddress(a, index)); }

// ---- collections -------------------------------------------------------------

// Elements pass by address: a value's own address for value types, the address
// of the reference for classes. References are type-checked as array stores are.
// Keys hash and compare by content for strings and value types (their bytes),
// by identity for other classes; a null key raises ArgumentNullException.
ListObject* NewList(Class* elementClass, int32_t capacity = 0);
int32_t ListCount(const ListObject* list); // 0 for null
// Out of range raises ArgumentOutOfRangeException.
void* ListElementAddress(ListObject* list, int32_t index);
void ListAdd(ListObject* list, const void* element);
void ListRemoveAt(ListObject* list, int32_t index);
void ListClear(ListObject* list);
// Stable; any comparison (even an inconsistent one) leaves every element in the
// list once, and a comparison that throws leaves the list as it was.
using ElementComparison = int (*)(const void* a, const void* b, void* context);
void ListSort(ListObject* list, ElementComparison compare, void* context);
// A System.Comparison`1 delegate: int (T x, T y).
void ListSort(ListObject* list, DelegateObject* comparison);
// Numbers by value, strings ordinally (null first); other elements raise InvalidOperationException.
void ListSort(ListObject* list);

StackObject* NewStack(Class* elementClass);
void StackPush(StackObject* stack, const void* element);
// The top element's address; an empty stack raises InvalidOperationException ("Stack empty.").
void* StackPeek(StackObject* stack);
void StackPop(StackObject* stack, void* out); // out may be null
// Takes out the element at index (0 the bottom), the ones above moving down.
void StackRemoveAt(StackObject* stack, int32_t index);
void StackClear(StackObject* stack);

DictionaryObject* NewDictionary(Class* keyClass, Class* valueClass);
HashSetObject* NewHashSet(Class* elementClass);
int32_t HashedCount(const HashedObject* table); // 0 for null
// The value's address for a key, null when absent (a hash set's: the stored key's).
void* DictionaryFind(DictionaryObject* dictionary, const void* key);
// A present key raises ArgumentException ("An item with the same key has already been added.").
void DictionaryAdd(DictionaryObject* dictionary, const void* key, const void* value);
void DictionarySet(DictionaryObject* dictionary, const void* key, const void* value); // adds or replaces
bool HashSetAdd(HashSetObject* set, const void* element);                            // false when present
bool HashedContains(HashedObject* table, const void* key);
bool HashedRemove(HashedObject* table, const void* key);
void HashedClear(HashedObject* table);
// Live slots in order: start with -1, go on until -1 comes back.
int32_t HashedNextSlot(const HashedObject* table, int32_t slot);

// ---- invocation and exceptions ---------------------------------------------

// Calls a method. A script exception never leaves this call: it comes back in
// *exception (set to null first) and the result is null.
Object* Invoke(const Method* method, void* self, void** args, ExceptionObject** exception);

// The C++ exception that carries a script exception through script frames
// (running their cleanups) up to the Invoke that called them. Not derived
// from std::exception so that native catch-alls of std::exception never take it.
struct ScriptThrow
{
    ExceptionObject* exception;
};

[[noreturn]] void Throw(ExceptionObject* exception);
[[noreturn]] void ThrowNullReference();
// Throws System.<name> with the message.
[[noreturn]] void ThrowSystemException(const char* name, const char* message);

// A new exception of the class found in the image (null image: corlib). Null
// when the class is missing. The message may be null.
ExceptionObject* NewException(const Image* image, const char* nameSpace, const char* name, const char* message);
ExceptionObject* NewSystemException(const char* name, const char* message);
ExceptionObject* NewMissingMethodException(const char* signature);
ExceptionObject* NewArgumentNullException(const char* paramName);
ExceptionObject* NewInvalidCastException(const Class* from, const Class* to);
// The script methods entered through Invoke on this thread, innermost first,
// one "Ns.Class:Method(ParamTypes)" line each; a thrown exception keeps the
// trace of its first throw in its stackTrace field.
std::string CaptureStackTrace();
// "Namespace.Class: message" for diagnostics.
std::string DescribeException(const ExceptionObject* exception);

// ---- internal calls ----------------------------------------------------------

// A binding as registered: the function and the C++ type it was declared
// with. A caller calls it only through that very type (a call through another
// function type is undefined, however alike the two look).
struct InternalCallBinding
{
    void (*function)() = nullptr;
    const std::type_info* type = nullptr;

    constexpr InternalCallBinding() = default;
    template <class R, class... A>
    InternalCallBinding(R (*f)(A...)) : function(reinterpret_cast<void (*)()>(f)), type(&typeid(R(A...)))
    {
    }
};

// Registers a binding under "Ns.Class::Method"; a present name is replaced.
// Usable before start-up; the table survives Shutdown.
void AddInternalCall(const char* name, InternalCallBinding binding);
// Exact text, else the text before the first '(', else none.
InternalCallBinding ResolveInternalCall(const char* signature);
// The function bound to `signature` for a caller of C++ type `type`: throws
// MissingMethodException when none is bound or it was bound with another type.
void (*BindInternalCall(const char* signature, const std::type_info& type))();

// ---- per-method metadata and class constructors --------------------------------

struct ClassReference
{
    const char* assembly;
    const char* nameSpace;
    const char* name;
    Class** slot;
};

struct StringLiteral
{
    const char* utf8;
    String** slot;
};

// The class and string references of one compiled method, resolved once per
// domain before the method's first use (InitializeMethodMetadata).
struct MethodMetadata
{
    const ClassReference* classes;
    size_t classCount;
    const StringLiteral* strings;
    size_t stringCount;
    uint32_t generation; // domain generation it was resolved for; 0 = never
};

void InitializeMethodMetadata(MethodMetadata& metadata);
// Runs the class's static constructor once before first use of its statics;
// a constructor that throws makes every use throw TypeInitializationException.
void RunClassConstructor(Class* klass);

// ---- delegates and coroutines -------------------------------------------------

DelegateObject* NewDelegate(Class* delegateClass, Object* target, const Method* method);
// A new delegate whose chain is a's then b's; null operands give the other one.
DelegateObject* CombineDelegates(DelegateObject* a, DelegateObject* b);
// Removes the last occurrence of b's chain from a's chain.
DelegateObject* RemoveDelegate(DelegateObject* a, DelegateObject* b);
int GetDelegateCount(const DelegateObject* d);
DelegateObject* GetDelegateAt(const DelegateObject* d, int index); // each single delegate in order
// Invokes each delegate of the chain in order of addition; stops at the first exception.
Object* InvokeDelegate(DelegateObject* d, void** args, ExceptionObject** exception);

// ---- the domain's unhandled-exception event --------------------------------------

// Instances of System.UnhandledExceptionEventArgs.
struct UnhandledExceptionEventArgsObject : Object
{
    Object* exceptionObject;
    bool isTerminating;
};

// Handlers are System.UnhandledExceptionEventHandler delegates taking
// (System.Object sender, System.UnhandledExceptionEventArgs e). When a script
// exception reaches an Invoke that does not take it (a null exception slot),
// they run in order of addition on that thread, with a null sender and
// IsTerminating false (the runtime goes on), before the exception is printed.
// An exception of a handler is printed and dropped. Shutdown forgets them.
void AddUnhandledExceptionHandler(Domain* domain, DelegateObject* handler);
void RemoveUnhandledExceptionHandler(Domain* domain, DelegateObject* handler);

// ---- reflection: methods, stack traces, custom attributes ---------------------------

// Instances of System.Reflection.RuntimeMethodInfo (a System.Reflection.MethodInfo),
// one per method, kept alive by the runtime like the type objects.
struct MethodInfoObject : Object
{
    const Method* impl;
};
Object* MethodInfoFromMethod(const Method* method);      // null for null
const Method* MethodFromMethodInfo(const Object* info);  // null for null and for other objects

// Instances of System.Diagnostics.StackFrame: the method's MethodInfo (null when
// unknown), the file name (null without file information) and the line (0).
struct StackFrameObject : Object
{
    Object* method;
    String* fileName;
    int32_t lineNumber;

    Object* GetMethod() const { return method; }
    String* GetFileName() const { return fileName; }
    int32_t GetFileLineNumber() const { return lineNumber; }
};

// Instances of System.Diagnostics.StackTrace: the frames, innermost first.
struct StackTraceObject : Object
{
    Array* frames; // StackFrame[]

    int32_t get_FrameCount() const;
    StackFrameObject* GetFrame(int32_t index); // null past the end
};

// The script methods entered through Invoke on this thread (as CaptureStackTrace
// lists them), less the innermost skipFrames. Compiled script code keeps no
// source positions, so frames never carry a file name, asked for or not.
StackTraceObject* NewStackTrace(int32_t skipFrames, bool needFileInfo);

// System.Delegate.CreateDelegate(Type, object, MethodInfo): a delegate of the
// delegate class for the method, bound to the target (null for a static method).
// ArgumentNullException for a null type or method; ArgumentException when the
// type is no delegate class, or an instance method has no target (open delegates
// are not supported) or a target that is not of its class.
DelegateObject* CreateDelegate(Object* delegateType, Object* target, Object* method);
// The MethodInfo of the last delegate of a chain; NullReferenceException for null.
Object* GetDelegateMethodInfo(const DelegateObject* d);

// Type.GetCustomAttributes(attributeType, inherit): new attribute objects of the
// class's attributes that are (or derive from) attributeClass, the class's own
// first, then its ancestors' when inherit. Each is made by the attribute's
// constructor taking its text arguments (strings, System.Type by full name,
// numbers, booleans), or left zeroed when it has no such constructor.
Array* GetCustomAttributes(Class* klass, Class* attributeClass, bool inherit);

// ---- System.Guid -----------------------------------------------------------------

struct Guid;
// The forms "D" (8-4-4-4-12 hex digits), "N" (32 digits), "B" ({D}) and "P" ((D)),
// surrounding white space allowed. False for anything else.
bool TryParseGuid(std::u16string_view text, Guid& out);
// ArgumentNullException for null; FormatException ("Unrecognized Guid format.") for a bad text.
Guid ParseGuid(const String* text);
std::string GuidToString(const Guid& g); // the "D" form, lower case

// The value type System.Guid: the 128 bits in the class library's field order.
struct Guid
{
    int32_t a;
    int16_t b;
    int16_t c;
    uint8_t d, e, f, g, h, i, j, k;

    friend bool operator==(const Guid& x, const Guid& y);
    // Script members: Guid(string), Parse, ToString, Equals, == and !=.
    void Construct(String* text) { *this = ParseGuid(text); }
    static Guid Parse(String* text) { return ParseGuid(text); }
    String* ToString() const;
    bool Equals(Guid other) const { return *this == other; }
    static bool op_Equality(Guid x, Guid y) { return x == y; }
    static bool op_Inequality(Guid x, Guid y) { return !(x == y); }
};

// ---- GC handles and collection ---------------------------------------------------

enum GCHandleKind : int
{
    kHandleWeak = 1,
    kHandleStrong = 2
};
uint32_t NewGCHandle(Object* obj, GCHandleKind kind); // never 0 or 0xffffffff
Object* GetGCHandleTarget(uint32_t handle);           // null once collected
void FreeGCHandle(uint32_t handle);

// A full collection when the calling thread is at a safe point (the main
// thread, outside script code); otherwise it is recorded and runs at the next
// SafePoint(). Returns whether it ran now.
bool CollectGarbage();
// Called by the engine where no native code holds unrooted script references
// (once per frame): runs a collection requested meanwhile or due to allocation.
void SafePoint();

// Finalizers: an object whose class (or an ancestor) has an instance method
// "Finalize()" is registered for finalization when made. Once a collection
// finds it unreachable it is kept (with what it references) and queued, and its
// finalizer runs at the next SafePoint(), once; the collection after that frees it.
// An exception of a finalizer is unhandled (the domain's handlers run, the rest go on).
void SuppressFinalize(Object* obj);      // its finalizer will not run (Dispose)
void ReRegisterForFinalize(Object* obj); // runs again once unreachable; no effect without a finalizer
// Runs the queued finalizers now when at a safe point; returns how many ran.
size_t RunPendingFinalizers();

struct HeapStats
{
    size_t liveObjects;
    size_t liveBytes;
    uint64_t collections;
    size_t lastFreedObjects;
};
HeapStats GetHeapStats();

// Reachability scan over the collector's mark phase: reports objects of the
// filter class (null: every object) in batches of at most maxCount.
using ReachabilityReport = void (*)(Object** objects, size_t count, void* userData);
struct ReachabilityScan;
ReachabilityScan* BeginReachabilityScan(Class* filter, size_t maxCount, ReachabilityReport report, void* userData,
                                        void (*onWorldStopped)(), void (*onWorldStarted)());
void ScanReachableFromObject(Object* root, ReachabilityScan* scan);
void ScanReachableFromStatics(ReachabilityScan* scan);
void EndReachabilityScan(ReachabilityScan* scan);

// ---- threads ------------------------------------------------------------------------

ThreadInfo* AttachCurrentThread(Domain* domain);
ThreadInfo* GetCurrentThread(); // null when not attached; the main thread is attached
void DetachThread(ThreadInfo* thread);
bool IsCurrentThreadAttached();
bool IsMainThread();

// While alive, the calling thread may hold unrooted script references: no
// collection runs (on another thread one waits for the scope to end). Invoke
// enters one; native code on other threads that builds script objects does too.
class ManagedScope
{
public:
    ManagedScope();
    ~ManagedScope();
    ManagedScope(const ManagedScope&) = delete;
    ManagedScope& operator=(const ManagedScope&) = delete;
};
} // namespace ScriptRuntime
