// Domain, modules, images, class resolution and layout, metadata queries,
// internal calls, class constructors and per-method metadata.
#include "shims/ScriptRuntime/ScriptClassBuilder.h"
#include "shims/ScriptRuntime/ScriptInternal.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <map>
#include <typeindex>
#include <unordered_map>

namespace ScriptRuntime
{
namespace
{
using ModuleDefiner = void (*)(ModuleBuilder&);

// What native code registers: module definers by file name and internal calls by signature. It is
// kept apart from State because Shutdown leaves it alone, so a later domain can open the same
// modules again. The transparent std::less<> lets a string_view be looked up without building a
// string.
struct Registries
{
    std::mutex mutex;
    std::map<std::string, ModuleDefiner, std::less<>> modules;
    std::map<std::string, InternalCallBinding, std::less<>> internalCalls;
};

Registries& Reg()
{
    // Made on first use and never destroyed, so registration works from static initialisers in any
    // order, and lookups still work while the process exits.
    static Registries* r = new Registries;
    return *r;
}

// Everything that belongs to the current domain; Shutdown empties the class tables, the images and
// the interned strings. The images own the classes, and the maps hold plain pointers into them.
struct State
{
    std::vector<std::unique_ptr<Image>> images;
    std::unordered_map<std::type_index, Class*> cppClasses;
    std::unordered_map<std::string, Class*> byFullName; // top-level classes, "Ns.Name"
    std::unordered_map<std::string, String*> interned;
    Image* corlib = nullptr;
    CorlibClasses corlibClasses;
    std::unique_ptr<Domain> domain;
    // Starts at 1 and goes up with each Shutdown. InitializeMethodMetadata compares it with the
    // number stored in a method's record to see whether the cached slots belong to this domain.
    std::atomic<uint32_t> generation{1};
    std::vector<std::string> arguments;
    std::string assembliesFolder;
    std::string configFolder;
};

State& S()
{
    static State* s = new State;
    return *s;
}

constexpr const char* kCorlibName = "mscorlib.dll";

// Reduces a path to the key used for images and modules, with either slash: "a/b\mscorlib.dll"
// gives "mscorlib.dll", and a bare name comes back unchanged.
std::string_view FileNamePart(std::string_view path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// An empty namespace adds no dot, so ("System", "String") gives "System.String" and ("", "Foo")
// gives "Foo".
std::string FullKey(std::string_view ns, std::string_view name)
{
    std::string k(ns);
    if (!k.empty()) k += '.';
    k += name;
    return k;
}

void Complain(const std::string& what) { std::fprintf(stderr, "ScriptRuntime: %s\n", what.c_str()); }

// The caller holds MetadataMutex. The comparison is exact, so the name must have been through
// FileNamePart already.
Image* FindImageLocked(std::string_view fileName)
{
    for (auto& img : S().images)
        if (img->name == fileName) return img.get();
    return nullptr;
}

// The global map keeps the first class registered under a full name. When that one belongs to
// another image, the asked image's own list is searched, and null means this image has none, which
// lets ResolveName go on to the references. A null image accepts the first class registered
// anywhere.
Class* FindTopLevel(const Image* image, std::string_view ns, std::string_view name)
{
    auto it = S().byFullName.find(FullKey(ns, name));
    if (it == S().byFullName.end()) return nullptr;
    // One full name may exist in several images; prefer the asked one.
    if (!image || it->second->image == image) return it->second;
    const auto mine = image->classesByFullName.find(it->first);
    if (mine == image->classesByFullName.end()) return nullptr;
    for (Class* c : mine->second)
        if (!c->declaringClass && !c->rank && !c->genericInstance) return c;
    return nullptr;
}

// "Ns.Outer/Inner" in the image.
Class* FindByPath(const Image* image, std::string_view ns, std::string_view path)
{
    size_t slash = path.find('/');
    Class* k = FindTopLevel(image, ns, path.substr(0, slash));
    // Each round takes one nested name off the path. For "Outer/Inner/Deep" the top-level lookup
    // finds Outer, then the loop looks for Inner in its nested classes and Deep in Inner's. A
    // missing part makes k null and ends the search.
    while (k && slash != std::string_view::npos)
    {
        path = path.substr(slash + 1);
        slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        Class* found = nullptr;
        for (Class* n : k->nested)
            if (n->name == part)
            {
                found = n;
                break;
            }
        k = found;
    }
    return k;
}

Class* ResolveName(const Image* context, std::string_view full);

// "Ns.Def`2[Arg1,Ns.Arg2[]]": a generic instance.
Class* ResolveGenericInstance(const Image* context, std::string_view full)
{
    int depth = 0;
    size_t open = std::string_view::npos;
    std::vector<std::string_view> args;
    size_t argEnd = full.size() - 1;
    // Reads from the right, counting brackets, so that only commas at depth 1 split arguments. In
    // "Ns.D[A,B[]]" the comma at 6 yields "B[]" and moves argEnd to 6; the bracket at 4 brings the
    // depth to 0 and leaves "A" for the insert after the loop. Inserting at the front restores the
    // written order.
    for (size_t i = full.size(); i-- > 0;)
    {
        if (full[i] == ']') ++depth;
        else if (full[i] == '[' && --depth == 0)
        {
            open = i;
            break;
        }
        else if (full[i] == ',' && depth == 1)
        {
            args.insert(args.begin(), full.substr(i + 1, argEnd - i - 1));
            argEnd = i;
        }
    }
    if (open == std::string_view::npos || open == 0) return nullptr;
    args.insert(args.begin(), full.substr(open + 1, argEnd - open - 1));
    Class* definition = ResolveName(context, full.substr(0, open));
    std::vector<Class*> resolved;
    for (std::string_view a : args)
    {
        Class* k = ResolveName(context, a);
        if (!k) return nullptr;
        resolved.push_back(k);
    }
    // A wrong number of arguments, or a class that is no generic definition, also ends as null,
    // since GetGenericInstance checks both.
    return definition ? GetGenericInstance(definition, resolved.data(), resolved.size()) : nullptr;
}

// Turns a written type name into a class, making array classes and generic instances as needed. A
// plain name is looked for in the context's image, then in its direct references in order, then
// among all images. Returns null when nothing matches.
Class* ResolveName(const Image* context, std::string_view full)
{
    // The array suffix is taken off before the generic test, so "Ns.D[A][]" is an array of
    // instances, while "Ns.D[A[]]" ends in "]]" and goes to ResolveGenericInstance.
    if (full.size() > 2 && full.substr(full.size() - 2) == "[]")
    {
        Class* element = ResolveName(context, full.substr(0, full.size() - 2));
        return element ? GetArrayClass(element, 1) : nullptr;
    }
    if (!full.empty() && full.back() == ']') return ResolveGenericInstance(context, full);
    // Only a dot before the first slash can end the namespace. "Ns.Sub.Outer/Inner" splits into
    // "Ns.Sub" and "Outer/Inner".
    const std::string_view head = full.substr(0, full.find('/'));
    const size_t dot = head.rfind('.');
    const std::string_view ns = dot == std::string_view::npos ? std::string_view() : full.substr(0, dot);
    const std::string_view path = dot == std::string_view::npos ? full : full.substr(dot + 1);
    if (context)
    {
        if (Class* k = FindByPath(context, ns, path)) return k;
        for (Image* r : context->references)
            if (Class* k = FindByPath(r, ns, path)) return k;
    }
    return FindByPath(nullptr, ns, path);
}

// "!0" and "!0[]": a type parameter of the generic definition `owner`.
Class* ResolveTypeParameter(const Class* owner, std::string_view name)
{
    // For "!1[]" the suffix is dropped, index 1 picks the second parameter, and its array class is
    // returned. An index beyond the owner's parameters gives null.
    const bool array = name.size() > 2 && name.substr(name.size() - 2) == "[]";
    if (array) name.remove_suffix(2);
    const size_t index = size_t(std::atoi(std::string(name.substr(1)).c_str()));
    if (!owner || index >= owner->genericParameters.size()) return nullptr;
    Class* p = owner->genericParameters[index].get();
    return array ? GetArrayClass(p, 1) : p;
}

// Tries a type parameter first, then the registered C++ type, then the name. When all fail it
// reports the type with its user and falls back to System.Object, so one bad name does not stop
// the image from loading.
Class* ResolveSpec(const Class* owner, const TypeSpec& spec, const std::string& user)
{
    const Image* context = owner ? owner->image : nullptr;
    if (!spec.name.empty() && spec.name[0] == '!')
        if (Class* p = ResolveTypeParameter(owner, spec.name)) return p;
    if (spec.cppType)
    {
        auto it = S().cppClasses.find(std::type_index(*spec.cppType));
        if (it != S().cppClasses.end()) return it->second;
    }
    if (!spec.name.empty())
        if (Class* k = ResolveName(context, spec.name)) return k;
    Complain("cannot resolve type '" + (spec.name.empty() && spec.cppType ? std::string(spec.cppType->name()) : spec.name) +
             "' used by " + user);
    return S().corlibClasses.object;
}

// Each class holds its own two Type records, so equal types have equal addresses. The signature
// comparison in ResolveClass relies on that.
Type* TypeOf(Class* k, bool byRef) { return byRef ? &k->byref : &k->byval; }

// Rounds v up to a multiple of a, which must not be 0: 13 with 8 gives 20 / 8 * 8 = 16, and 16
// stays 16.
int32_t AlignUp(int32_t v, int32_t a) { return (v + a - 1) / a * a; }

// Size and alignment of a field of this type inside an object.
void SlotSize(const Type* t, int32_t& size, int32_t& align)
{
    const Class* k = t->klass;
    // References and by-ref fields take one 8-byte pointer. Any other field is stored inline, so
    // its class must have been laid out before, or valueSize is not known yet.
    if (t->byRef || !k->valueType)
    {
        size = align = 8;
        return;
    }
    size = k->valueSize;
    align = k->alignment;
}

// Turns the type names and C++ types recorded by the builder into class and Type pointers. Runs
// once per class; LayOut calls it too, for classes reached before FinishImage comes to them.
void ResolveClass(Class* k)
{
    if (k->resolved) return;
    // Set before the work, because resolving a field can make a generic instance or array that
    // leads back to this class. It therefore means started, not finished.
    k->resolved = true;
    const std::string who = GetClassFullName(k);
    // Without a stated parent a class derives from System.Object. Interfaces, arrays and
    // System.Object itself are left out; giving the last one itself as parent would make every
    // walk up the parents endless.
    if (!k->parentSpec.name.empty() || k->parentSpec.cppType) k->parent = ResolveSpec(k, k->parentSpec, who);
    else if (!(k->flags & kTypeInterface) && k != S().corlibClasses.object && !k->rank)
        k->parent = S().corlibClasses.object;
    for (auto& s : k->interfaceSpecs) k->interfaces.push_back(ResolveSpec(k, s, who));
    for (auto& s : k->attributeSpecs) k->attributes.push_back(ResolveSpec(k, s, who));
    // The serializable attribute is the type's serializable bit, which is what
    // the serializer reads.
    for (const Class* a : k->attributes)
        if (a && GetClassFullName(a) == "System.SerializableAttribute") k->flags |= kTypeSerializable;
    if (k->isEnum) k->enumBase = TypeOf(ResolveSpec(k, k->enumBaseSpec, who), false);
    for (auto& f : k->fields)
    {
        f->type = TypeOf(ResolveSpec(k, f->spec, who + "::" + f->name), f->spec.byRef);
        for (auto& s : f->attributeSpecs) f->attributes.push_back(ResolveSpec(k, s, who + "::" + f->name));
    }
    for (auto& m : k->methods)
    {
        const std::string mw = who + "::" + m->name;
        m->returnType = TypeOf(ResolveSpec(k, m->returnSpec, mw), m->returnSpec.byRef);
        for (auto& p : m->params) p.type = TypeOf(ResolveSpec(k, p.spec, mw), p.spec.byRef);
        for (auto& s : m->attributeSpecs) m->attributes.push_back(ResolveSpec(k, s, mw));
    }
    // Compares name, static or instance, and parameter types by address, so it can run only after
    // the parameters above are resolved. The return type does not count.
    auto sameSignature = [](const Method& a, const Method& b) {
        if (a.name != b.name || (a.flags & kMethodStatic) != (b.flags & kMethodStatic) || a.params.size() != b.params.size()) return false;
        for (size_t i = 0; i < a.params.size(); ++i)
            if (a.params[i].type != b.params[i].type) return false;
        return true;
    };
    // A method marked givesWay is dropped when an unmarked one has the same signature; with no
    // such rival it stays. Matches are collected first, since erasing during the nested loops
    // would disturb the vector being walked. This happens before LayOut hands out slots, so a
    // dropped method never enters a vtable.
    std::vector<const Method*> replaced;
    for (const auto& m : k->methods)
        if (m->givesWay)
            for (const auto& other : k->methods)
                if (!other->givesWay && sameSignature(*other, *m))
                {
                    replaced.push_back(m.get());
                    break;
                }
    std::erase_if(k->methods, [&](const std::unique_ptr<Method>& m) { return std::find(replaced.begin(), replaced.end(), m.get()) != replaced.end(); });
}

// Gives the class its field offsets, sizes, reference offsets, vtable and finalizer. The parent
// goes first because all of these build on its finished values. The flag is set at the start, so a
// second call returns at once.
void LayOut(Class* k)
{
    if (k->laidOut) return;
    k->laidOut = true;
    ResolveClass(k);
    Class* parent = k->parent;
    if (parent) LayOut(parent);

    // Fields continue where the parent's instance ends. A value type starts right behind the
    // object header instead, so its offsets describe the boxed form.
    int32_t end = parent ? parent->instanceSize : int32_t(kObjectHeaderSize);
    if (k->valueType) end = int32_t(kObjectHeaderSize);
    int32_t align = k->explicitLayout ? k->alignment : 1;
    for (auto& f : k->fields)
    {
        if (f->flags & kFieldStatic) continue;
        ResolveClass(f->type->klass);
        // Only inline value types have to be laid out here. A reference takes 8 bytes whatever it
        // points to, so two classes may refer to each other without needing each other's size.
        if (f->type->klass->valueType && !f->type->byRef) LayOut(f->type->klass);
        int32_t size, a;
        SlotSize(f->type, size, a);
        // A negative offset means that no C++ member supplied one, and the field goes to the next
        // aligned place.
        if (f->offset < 0)
        {
            if (k->explicitLayout) Complain("field " + f->name + " of " + GetClassFullName(k) + " has no C++ member");
            f->offset = AlignUp(end, a);
        }
        end = std::max(end, f->offset + size);
        align = std::max(align, a);
    }
    // Example: a value type with a 4-byte and a 1-byte field, behind a header that is a multiple
    // of 4, ends 5 bytes past the header. With alignment 4 its valueSize is 8, so array elements
    // stay aligned. The instance size adds the header and is rounded up to 8.
    if (!k->explicitLayout)
    {
        k->alignment = align;
        if (k->valueType)
        {
            k->valueSize = AlignUp(end - int32_t(kObjectHeaderSize), align);
            k->instanceSize = AlignUp(int32_t(kObjectHeaderSize) + k->valueSize, 8);
        }
        else k->instanceSize = AlignUp(end, 8);
    }

    // refOffsets lists where an instance holds references, counted from the start of the object. A
    // class begins with its parent's list, as those fields sit at the same offsets.
    if (parent && !k->valueType) k->refOffsets = parent->refOffsets;
    for (auto& f : k->fields)
    {
        // Static fields are no part of an instance. Literals are left out of staticFields too.
        if (f->flags & kFieldStatic)
        {
            if (!(f->flags & kFieldLiteral)) k->staticFields.push_back(f.get());
            continue;
        }
        const Class* fc = f->type->klass;
        if (f->type->byRef || !fc->valueType) k->refOffsets.push_back(uint32_t(f->offset));
        else
            for (uint32_t r : fc->refOffsets) k->refOffsets.push_back(uint32_t(f->offset) + r - uint32_t(kObjectHeaderSize));
    }

    // Starting from a copy of the parent's table keeps every inherited slot number valid here,
    // which GetVirtualMethod needs when it uses the slot of a base method on a derived object.
    if (parent) k->vtable = parent->vtable;
    for (auto& m : k->methods)
    {
        if (!(m->flags & kMethodVirtual)) continue;
        if (m->wantsOverride)
        {
            for (size_t s = 0; s < k->vtable.size(); ++s)
            {
                const Method* base = k->vtable[s];
                // Matches by name and parameter count, not by parameter types, and the first slot
                // that fits is taken. Replacing the entry in place is what makes the override take
                // effect.
                if (base->name == m->name && base->params.size() == m->params.size())
                {
                    m->slot = int32_t(s);
                    m->overrides = base;
                    k->vtable[s] = m.get();
                    break;
                }
            }
            // An override without a base method is reported and then gets a slot of its own below,
            // like a new virtual method.
            if (m->slot < 0) Complain(GetClassFullName(k) + "::" + m->name + " overrides no virtual method");
        }
        if (m->slot < 0)
        {
            m->slot = int32_t(k->vtable.size());
            k->vtable.push_back(m.get());
        }
    }
    // The parent's finalizer is inherited unless this class has an instance method Finalize
    // without parameters.
    if (parent) k->finalizer = parent->finalizer;
    for (auto& m : k->methods)
        if (m->name == "Finalize" && m->params.empty() && !(m->flags & kMethodStatic)) k->finalizer = m.get();
    Internal::RegisterStaticRoots(k);
}

// Two passes, so that the parents, fields and methods of all the image's classes are resolved
// before the first layout. Classes made on the way may be finished already, and for them both
// calls return at once.
void FinishImage(Image* image)
{
    // Indexing by position: resolving may add array classes to the image.
    for (size_t i = 0; i < image->classes.size(); ++i) ResolveClass(image->classes[i].get());
    for (size_t i = 0; i < image->classes.size(); ++i) LayOut(image->classes[i].get());
}

// Returns the loaded image, or builds it from its registered definer. The caller holds
// MetadataMutex. Null means that no module has this name; corlib is the exception, as it can be
// built without a registration.
Image* OpenLocked(std::string_view fileName)
{
    if (Image* img = FindImageLocked(fileName)) return img;
    ModuleDefiner define = nullptr;
    {
        Registries& r = Reg();
        std::lock_guard lock(r.mutex);
        auto it = r.modules.find(fileName);
        if (it != r.modules.end()) define = it->second;
    }
    if (!define && fileName != kCorlibName) return nullptr;
    auto image = std::make_unique<Image>();
    image->name = std::string(fileName);
    Image* img = image.get();
    // Listed before its definer runs, so modules that reference each other find the half-built
    // image instead of building it again without end.
    S().images.push_back(std::move(image));
    ModuleBuilder builder(img);
    if (define) define(builder);
    else
    {
        // Set before the classes are defined, so that FindCorlibClass already has an image to
        // search during DefineCorlib.
        S().corlib = img;
        Internal::DefineCorlib(builder);
    }
    FinishImage(img);
    return img;
}
} // namespace

namespace Detail
{
// A trailing '&' marks a by-ref type: "System.Int32&" becomes the name "System.Int32" with byRef
// set. Nothing is looked up here; ResolveSpec does that later, so a name may refer to a class
// defined further on.
TypeSpec ParseTypeSpec(const char* name)
{
    TypeSpec s;
    s.name = name;
    if (!s.name.empty() && s.name.back() == '&')
    {
        s.name.pop_back();
        s.byRef = true;
    }
    return s;
}
std::string DefaultParamName(size_t index)
{
    char name[32];
    std::snprintf(name, sizeof name, "arg%zu", index);
    return name;
}

// Adds placeholder classes for the type parameters, named "T" when there is one and "T0", "T1" and
// so on when there are more. Substitute recognises them by address when an instance is made.
void MakeGenericDefinition(Class* klass, int parameterCount)
{
    klass->genericDefinition = true;
    for (int i = 0; i < parameterCount; ++i)
    {
        auto p = std::make_unique<Class>();
        char name[16] = "T";
        if (parameterCount > 1) std::snprintf(name, sizeof name, "T%d", i);
        p->name = name;
        p->image = klass->image;
        p->declaringClass = klass;
        p->byval = {kTypeVar, false, p.get()};
        p->byref = {kTypeVar, true, p.get()};
        // A placeholder has nothing to resolve or lay out, so both flags are set and ResolveClass
        // and LayOut leave it alone.
        p->resolved = p->laidOut = true;
        klass->genericParameters.push_back(std::move(p));
    }
}
} // namespace Detail

namespace Internal
{
// Recursive because the locked functions call each other: GetGenericInstance holds it while
// Substitute calls GetArrayClass, which locks again.
std::recursive_mutex& MetadataMutex()
{
    static std::recursive_mutex* m = new std::recursive_mutex;
    return *m;
}
const CorlibClasses& Corlib() { return S().corlibClasses; }
void SetCorlibClasses(const CorlibClasses& classes) { S().corlibClasses = classes; }
uint32_t Generation() { return S().generation.load(std::memory_order_acquire); }
} // namespace Internal

// ---- module builder ----------------------------------------------------------------

void ModuleBuilder::Reference(const char* assemblyFileName)
{
    // The referenced module is opened and finished before this returns, so its classes can be
    // resolved at once. A missing one is reported and left out of the references.
    if (Image* img = OpenLocked(FileNamePart(assemblyFileName))) m_Image->references.push_back(img);
    else Complain(std::string("module ") + m_Image->name + " references missing assembly " + assemblyFileName);
}

Class* ModuleBuilder::NewClass(const char* nameSpace, const char* name, const std::type_info* cppType, size_t size, size_t align,
                               bool valueType)
{
    auto k = std::make_unique<Class>();
    k->name = name;
    k->nameSpace = nameSpace;
    k->image = m_Image;
    k->valueType = valueType;
    k->cppType = cppType;
    // A size means the layout comes from a C++ type. It is the whole instance for a reference
    // type, but only the value for a value type, where the header is added. With size 0, LayOut
    // works out the sizes from the fields.
    if (size)
    {
        k->explicitLayout = true;
        k->alignment = int32_t(align);
        if (valueType)
        {
            k->valueSize = int32_t(size);
            k->instanceSize = AlignUp(int32_t(kObjectHeaderSize + size), 8);
        }
        else k->instanceSize = int32_t(size);
    }
    // The records point back to the class. That holds after k is moved into the image, because
    // moving the unique_ptr does not move the class.
    k->byval = {valueType ? kTypeValueType : kTypeClass, false, k.get()};
    k->byref = {k->byval.kind, true, k.get()};
    if (valueType) k->flags |= kTypeSealed;
    Class* raw = k.get();
    if (cppType) S().cppClasses.emplace(std::type_index(*cppType), raw); // first registration wins
    std::string key = FullKey(nameSpace, name);
    // The global map ignores a second class of the same name, while the image's own list takes it.
    // FindTopLevel uses that list when the global entry belongs to another image.
    S().byFullName.emplace(key, raw);
    m_Image->classesByFullName[std::move(key)].push_back(raw);
    m_Image->classes.push_back(std::move(k));
    return raw;
}

Class* ModuleBuilder::NewEnum(const char* nameSpace, const char* name, const std::type_info* cppType, TypeSpec underlying)
{
    // Size 0 leaves the layout to LayOut, which takes it from the one instance field value__. An
    // enum over a 4-byte type thus gets a valueSize of 4.
    Class* k = NewClass(nameSpace, name, cppType, 0, 1, true);
    k->isEnum = true;
    k->enumBaseSpec = underlying;
    k->parentSpec = Detail::ParseTypeSpec("System.Enum");
    auto f = std::make_unique<Field>();
    f->name = "value__";
    f->parent = k;
    f->spec = underlying;
    f->flags = kFieldPublic;
    k->fields.push_back(std::move(f));
    return k;
}

ClassBuilder<Object> ModuleBuilder::DefineInterface(const char* nameSpace, const char* name)
{
    Class* k = NewClass(nameSpace, name, nullptr, 0, 8, false);
    // The interface flag also keeps ResolveClass from giving it System.Object as parent.
    k->flags |= kTypeInterface | kTypeAbstract;
    return ClassBuilder<Object>(*this, k);
}

ClassBuilder<Object> ModuleBuilder::DefineRuntimeClass(const char* nameSpace, const char* name)
{
    return ClassBuilder<Object>(*this, NewClass(nameSpace, name, nullptr, 0, 8, false));
}

// ---- start-up -------------------------------------------------------------------------

void RegisterModule(const char* assemblyFileName, void (*define)(ModuleBuilder&))
{
    Registries& r = Reg();
    std::lock_guard lock(r.mutex);
    // Stores the definer without running it; OpenLocked does that on first use. A later
    // registration under the same file name replaces the earlier one, but an image already open is
    // not rebuilt.
    r.modules[std::string(FileNamePart(assemblyFileName))] = define;
}

void SetCommandLine(int argc, const char* const* argv)
{
    std::lock_guard lock(Internal::MetadataMutex());
    S().arguments.assign(argv, argv + argc);
}

void SetFolders(const char* assembliesFolder, const char* configFolder)
{
    std::lock_guard lock(Internal::MetadataMutex());
    S().assembliesFolder = assembliesFolder ? assembliesFolder : "";
    S().configFolder = configFolder ? configFolder : "";
}

// Only one domain can exist at a time: a second call returns null until Shutdown has run. The
// caller becomes the main thread before corlib is opened.
Domain* CreateRootDomain(const char* name)
{
    std::lock_guard lock(Internal::MetadataMutex());
    State& s = S();
    if (s.domain)
    {
        Complain("the root domain exists already");
        return nullptr;
    }
    s.domain = std::make_unique<Domain>();
    s.domain->name = name ? name : "";
    Internal::SetMainThread();
    OpenLocked(kCorlibName);
    return s.domain.get();
}

Domain* GetDomain() { return S().domain.get(); }
bool IsRunning() { return S().domain != nullptr; }
uint32_t GetDomainGeneration() { return Internal::Generation(); }

// Ends the domain and returns the tables to their empty state. The heap goes first, while the
// classes its objects point to still exist, and the maps of plain class pointers are cleared
// before the images that own the classes.
void Shutdown()
{
    std::lock_guard lock(Internal::MetadataMutex());
    State& s = S();
    Internal::ResetHeap();
    // The strings went with the heap, so an entry left here would make InternString return a freed
    // object.
    s.interned.clear();
    s.byFullName.clear();
    s.cppClasses.clear();
    s.images.clear();
    s.corlib = nullptr;
    s.corlibClasses = {};
    s.domain.reset();
    // Raised after everything is gone, so that InitializeMethodMetadata sees its cached class and
    // string pointers as outdated and fetches them again.
    s.generation.fetch_add(1, std::memory_order_acq_rel);
}

Image* OpenAssembly(Domain* domain, const char* assemblyFileName)
{
    if (!domain || !assemblyFileName) return nullptr;
    std::lock_guard lock(Internal::MetadataMutex());
    return OpenLocked(FileNamePart(assemblyFileName));
}

// Looks among the open images only; unlike OpenAssembly it never builds one.
Image* FindLoadedImage(const char* assemblyFileName)
{
    std::lock_guard lock(Internal::MetadataMutex());
    return FindImageLocked(FileNamePart(assemblyFileName));
}

Image* GetCorlibImage() { return S().corlib; }
const char* GetImageName(const Image* image) { return image ? image->name.c_str() : nullptr; }

// ---- classes ----------------------------------------------------------------------------

Class* FindClass(const Image* image, const char* nameSpace, const char* name)
{
    if (!image || !nameSpace || !name) return nullptr;
    std::lock_guard lock(Internal::MetadataMutex());
    return FindByPath(image, nameSpace, name);
}

// Gives null while no corlib is open, because FindClass rejects a null image.
Class* FindCorlibClass(const char* nameSpace, const char* name) { return FindClass(S().corlib, nameSpace, name); }

const char* GetClassName(const Class* k) { return k->name.c_str(); }
const char* GetClassNamespace(const Class* k) { return k->nameSpace.c_str(); }

// Writes names in the form ResolveName reads: "Ns.Outer/Inner" for nested classes, "Ns.D[A,B]" for
// instances and "A[]" for arrays. A higher rank gets rank - 1 commas, so rank 3 gives "[,,]".
std::string GetClassFullName(const Class* k)
{
    if (!k) return "<null>";
    if (k->rank) return GetClassFullName(k->elementClass) + (k->rank == 1 ? "[]" : "[" + std::string(size_t(k->rank - 1), ',') + "]");
    std::string name = k->declaringClass ? GetClassFullName(k->declaringClass) + "/" + k->name : FullKey(k->nameSpace, k->name);
    if (k->genericInstance)
    {
        name += '[';
        for (size_t i = 0; i < k->genericArguments.size(); ++i) name += (i ? "," : "") + GetClassFullName(k->genericArguments[i]);
        name += ']';
    }
    return name;
}

Image* GetClassImage(const Class* k) { return k->image; }
Class* GetParentClass(const Class* k) { return k->parent; }
Class* GetDeclaringClass(const Class* k) { return k->declaringClass; }
uint32_t GetClassFlags(const Class* k) { return k->flags; }
bool IsClassValueType(const Class* k) { return k->valueType; }
bool IsClassEnum(const Class* k) { return k->isEnum; }
bool IsClassAbstract(const Class* k) { return (k->flags & kTypeAbstract) != 0; }
bool IsClassInterface(const Class* k) { return (k->flags & kTypeInterface) != 0; }
bool IsClassGenericDefinition(const Class* k) { return k->genericDefinition; }
bool IsClassGenericInstance(const Class* k) { return k->genericInstance; }
Type* GetEnumBaseType(const Class* k) { return k->enumBase; }
int32_t GetClassInstanceSize(const Class* k) { return k->instanceSize; }
int32_t GetClassElementSize(const Class* k)
{
    // For an array class this is the size of one of its elements. For any other class it is the
    // room one value takes in an array: the value itself, or a pointer.
    if (k->rank) return k->elementSize;
    return k->valueType ? k->valueSize : int32_t(sizeof(Object*));
}
Class* GetElementClass(const Class* k) { return k->elementClass; }

Class* GetArrayClass(Class* element, int rank)
{
    if (!element || rank < 1) return nullptr;
    // Rank 1 is cached on the element class and found without a lock. The acquire load pairs with
    // the release store below, so a thread that sees the pointer also sees the filled-in class.
    if (rank == 1)
        if (Class* made = element->arrayClass.load(std::memory_order_acquire)) return made;
    std::lock_guard lock(Internal::MetadataMutex());
    // Looked up again under the lock, as another thread may have made the class in the meantime.
    // Higher ranks have no cache and are found by the scan of the element's image.
    if (rank == 1)
        if (Class* made = element->arrayClass.load(std::memory_order_relaxed)) return made;
    Image* img = element->image;
    for (auto& c : img->classes)
        if (c->rank == rank && c->elementClass == element) return c.get();
    auto k = std::make_unique<Class>();
    k->name = element->name + (rank == 1 ? "[]" : "[" + std::string(size_t(rank - 1), ',') + "]");
    k->nameSpace = element->nameSpace;
    k->image = img;
    k->rank = rank;
    k->elementClass = element;
    k->parent = S().corlibClasses.array;
    k->flags = kTypePublic | kTypeSealed | kTypeSerializable;
    k->byval = {kTypeSZArray, false, k.get()};
    k->byref = {kTypeSZArray, true, k.get()};
    k->instanceSize = int32_t(kArrayHeaderSize);
    k->resolved = true;
    // The element's valueSize exists only after its layout, and elementSize is taken from it next.
    if (element->valueType) LayOut(element);
    k->elementSize = element->valueType ? element->valueSize : 8;
    k->laidOut = true;
    Class* raw = k.get();
    if (rank == 1) element->arrayClass.store(raw, std::memory_order_release);
    img->classes.push_back(std::move(k));
    return raw;
}

// An attribute derived from the asked one counts as well. Attributes of parent classes are not
// looked at.
bool ClassHasAttribute(const Class* k, const Class* attribute)
{
    for (const Class* a : k->attributes)
        if (IsSubclassOf(a, attribute)) return true;
    return false;
}

namespace
{
bool Implements(const Class* k, const Class* iface)
{
    // Goes through the class and its parents, and for each interface also through the interfaces
    // that one extends. If C implements IB and IB extends IA, then C implements IA.
    for (; k; k = k->parent)
        for (const Class* i : k->interfaces)
            if (i == iface || Implements(i, iface)) return true;
    return false;
}
} // namespace

bool IsDerivedFromClass(const Class* a, const Class* b)
{
    for (; a; a = a->parent)
        if (a == b) return true;
    return false;
}

bool IsSubclassOf(const Class* a, const Class* b)
{
    if (!a || !b) return false;
    // A class counts as a subclass of itself. The interface search runs only when b is an
    // interface.
    return IsDerivedFromClass(a, b) || ((b->flags & kTypeInterface) && Implements(a, b));
}

bool IsAssignableFrom(const Class* target, const Class* source)
{
    if (!target || !source) return false;
    if (IsSubclassOf(source, target)) return true;
    // Arrays of the same rank follow their elements: String[] can be used as Object[]. Value-type
    // elements must be the same class, because they are stored inline and cannot be read as
    // references or as another value.
    if (target->rank && target->rank == source->rank)
    {
        const Class* te = target->elementClass;
        const Class* se = source->elementClass;
        if (te->valueType || se->valueType) return te == se;
        return IsAssignableFrom(te, se);
    }
    return false;
}

Class* GetNestedClass(const Class* k, size_t i) { return i < k->nested.size() ? k->nested[i] : nullptr; }
Field* GetClassField(const Class* k, size_t i) { return i < k->fields.size() ? k->fields[i].get() : nullptr; }
Method* GetClassMethod(const Class* k, size_t i) { return i < k->methods.size() ? k->methods[i].get() : nullptr; }
Class* GetClassInterface(const Class* k, size_t i) { return i < k->interfaces.size() ? k->interfaces[i] : nullptr; }

// Searches the fields of this class alone, without its parents.
Field* GetFieldByName(const Class* k, const char* name)
{
    for (auto& f : k->fields)
        if (f->name == name) return f.get();
    return nullptr;
}

Method* FindMethod(const Class* k, const char* name, int paramCount, bool searchParents)
{
    // Methods of the class come before those of its parents, so the nearest match wins, and within
    // a class the first one declared. A negative paramCount accepts any number, and generic method
    // definitions are skipped.
    for (; k; k = searchParents ? k->parent : nullptr)
        for (auto& m : k->methods)
            if (m->name == name && (paramCount < 0 || size_t(paramCount) == m->params.size()) && !m->genericDefinition)
                return m.get();
    return nullptr;
}

Type* GetClassType(const Class* k) { return const_cast<Type*>(&k->byval); }
Class* ClassFromType(const Type* t) { return t ? t->klass : nullptr; }
TypeKind GetTypeKind(const Type* t) { return t->kind; }
bool IsTypeByRef(const Type* t) { return t->byRef; }
std::string GetTypeName(const Type* t) { return GetClassFullName(t->klass) + (t->byRef ? "&" : ""); }

const char* GetFieldName(const Field* f) { return f->name.c_str(); }
Class* GetFieldParent(const Field* f) { return f->parent; }
Type* GetFieldType(const Field* f) { return f->type; }
uint32_t GetFieldFlags(const Field* f) { return f->flags; }
int32_t GetFieldOffset(const Field* f) { return f->offset; }
void* GetStaticFieldAddress(const Field* f) { return f->staticAddress; }

bool FieldHasAttribute(const Field* f, const Class* attribute)
{
    for (const Class* a : f->attributes)
        if (IsSubclassOf(a, attribute)) return true;
    return false;
}

// The arguments of the member's attributes of that class, in declaration order.
template <class Member> std::vector<std::vector<std::string>> AttributeArguments(const Member* m, const Class* attribute)
{
    std::vector<std::vector<std::string>> out;
    // The two lists run in parallel by index. An attribute without recorded arguments adds an
    // empty entry, so the result has one entry for each matching attribute.
    for (size_t i = 0; i < m->attributes.size(); ++i)
        if (m->attributes[i] && IsSubclassOf(m->attributes[i], attribute))
            out.push_back(i < m->attributeArguments.size() ? m->attributeArguments[i] : std::vector<std::string>());
    return out;
}

std::vector<std::vector<std::string>> GetClassAttributeArguments(const Class* k, const Class* attribute) { return AttributeArguments(k, attribute); }

Class* FindClassByTypeName(const Class* context, const char* fullName)
{
    if (fullName == nullptr || *fullName == 0) return nullptr;
    // Takes every form ResolveName does, arrays and generic instances included. The context only
    // decides which image and references are searched first.
    return ResolveName(context ? context->image : nullptr, fullName);
}

std::vector<std::vector<std::string>> GetFieldAttributeArguments(const Field* f, const Class* attribute) { return AttributeArguments(f, attribute); }

const char* GetMethodName(const Method* m) { return m->name.c_str(); }
Class* GetMethodClass(const Method* m) { return m->klass; }
int GetMethodParamCount(const Method* m) { return int(m->params.size()); }
Type* GetMethodParamType(const Method* m, int i) { return i >= 0 && size_t(i) < m->params.size() ? m->params[size_t(i)].type : nullptr; }
const char* GetMethodParamName(const Method* m, int i)
{
    return i >= 0 && size_t(i) < m->params.size() ? m->params[size_t(i)].name.c_str() : nullptr;
}
Type* GetMethodReturnType(const Method* m) { return m->returnType; }
uint32_t GetMethodFlags(const Method* m) { return m->flags; }
bool IsMethodInstance(const Method* m) { return !(m->flags & kMethodStatic); }
bool IsMethodGenericDefinition(const Method* m) { return m->genericDefinition; }
const Method* GetOverriddenMethod(const Method* m) { return m->overrides; }

bool MethodHasAttribute(const Method* m, const Class* attribute)
{
    for (const Class* a : m->attributes)
        if (IsSubclassOf(a, attribute)) return true;
    return false;
}
std::vector<std::vector<std::string>> GetMethodAttributeArguments(const Method* m, const Class* attribute) { return AttributeArguments(m, attribute); }

const Method* GetVirtualMethod(const Object* obj, const Method* m)
{
    // Without an object, or for a method that is not virtual, the method itself is the one to
    // call.
    if (!obj || !(m->flags & kMethodVirtual)) return m;
    const Class* k = obj->klass;
    // An interface method's slot belongs to the interface's own table and says nothing about the
    // object's class, so the method is found by name and parameter count instead.
    if (m->klass->flags & kTypeInterface)
    {
        const Method* impl = FindMethod(k, m->name.c_str(), int(m->params.size()));
        return impl ? impl : m;
    }
    // Overrides sit in the same slot in derived classes, so the base method's number finds them. A
    // slot of -1 turns into a huge size_t, fails the test and gives back m.
    return size_t(m->slot) < k->vtable.size() ? k->vtable[size_t(m->slot)] : m;
}

// ---- generic instances -------------------------------------------------------------------

namespace
{
// Replaces a type parameter T, or T[], by the matching argument. With String for T, T[] becomes
// String[]; any other class comes back unchanged.
Class* Substitute(Class* k, const Class* definition, const std::vector<Class*>& arguments)
{
    for (size_t i = 0; i < definition->genericParameters.size(); ++i)
    {
        const Class* p = definition->genericParameters[i].get();
        if (k == p) return arguments[i];
        if (k->rank == 1 && k->elementClass == p) return GetArrayClass(arguments[i], 1);
    }
    return k;
}

Type* SubstituteType(const Type* t, const Class* definition, const std::vector<Class*>& arguments)
{
    // Keeps the by-ref mark, so T& with Int32 becomes Int32&.
    return TypeOf(Substitute(t->klass, definition, arguments), t->byRef);
}
} // namespace

Class* GetGenericInstance(Class* definition, Class* const* arguments, size_t count)
{
    if (!definition || !definition->genericDefinition || count != definition->genericParameters.size()) return nullptr;
    std::lock_guard lock(Internal::MetadataMutex());
    const std::vector<Class*> args(arguments, arguments + count);
    // Instances are shared: the same definition with the same argument classes in the same order
    // gives the instance made before.
    for (Class* existing : definition->genericInstances)
        if (existing->genericArguments == args) return existing;
    // The definition must be resolved first, because the copies below start from its parent, field
    // types and parameter types.
    LayOut(definition);
    auto k = std::make_unique<Class>();
    k->name = definition->name;
    k->nameSpace = definition->nameSpace;
    k->image = definition->image;
    k->parent = definition->parent;
    k->declaringClass = definition->declaringClass;
    k->interfaces = definition->interfaces;
    k->attributes = definition->attributes;
    k->flags = definition->flags;
    k->valueType = definition->valueType;
    k->genericInstance = true;
    k->genericDefinitionClass = definition;
    k->genericArguments = args;
    k->byval = {kTypeGenericInst, false, k.get()};
    k->byref = {kTypeGenericInst, true, k.get()};
    k->resolved = true;
    for (auto& f : definition->fields)
    {
        auto copy = std::make_unique<Field>(*f);
        copy->parent = k.get();
        copy->type = SubstituteType(f->type, definition, args);
        copy->offset = -1; // laid out anew: a value-type argument changes the layout
        copy->staticAddress = nullptr;
        k->fields.push_back(std::move(copy));
    }
    for (auto& m : definition->methods)
    {
        auto copy = std::make_unique<Method>();
        copy->name = m->name;
        copy->klass = k.get();
        copy->params = m->params;
        for (Parameter& p : copy->params) p.type = SubstituteType(p.type, definition, args);
        copy->returnType = SubstituteType(m->returnType, definition, args);
        // Without the virtual flag LayOut gives the copies no slot, so GetVirtualMethod returns
        // them as they are.
        copy->flags = m->flags & ~kMethodVirtual;
        copy->attributes = m->attributes;
        // All instances share the definition's native entry points; only the types around them are
        // substituted.
        copy->invoker = m->invoker;
        copy->direct = m->direct;
        copy->directType = m->directType;
        copy->genericDefinition = m->genericDefinition;
        k->methods.push_back(std::move(copy));
    }
    Class* raw = k.get();
    // Only the image's class list receives the instance, not the name maps. It is found again
    // through the definition's genericInstances.
    definition->image->classes.push_back(std::move(k));
    LayOut(raw);
    definition->genericInstances.push_back(raw);
    return raw;
}

Class* GetGenericDefinition(const Class* instance) { return instance ? instance->genericDefinitionClass : nullptr; }

Class* GetGenericArgument(const Class* instance, size_t index)
{
    return instance && index < instance->genericArguments.size() ? instance->genericArguments[index] : nullptr;
}

// ---- reflection types ------------------------------------------------------------------

namespace
{
// Deriving from Object puts the header first, so the same memory serves as a script object and as
// this struct. The class pointer stays valid because Shutdown frees the heap before the images.
struct TypeObject : Object
{
    Class* impl;
};
} // namespace

Object* SystemTypeFromClass(Class* k)
{
    if (!k) return nullptr;
    // Generic script code asks for T's type object on every call: no lock once it exists.
    if (Object* made = k->typeObject.load(std::memory_order_acquire)) return made;
    std::lock_guard lock(Internal::MetadataMutex());
    // Checked again under the lock, so two threads asking at once get the same type object. It is
    // published only after impl is set, which the lock-free read above depends on.
    if (!k->typeObject.load(std::memory_order_relaxed))
    {
        auto* t = static_cast<TypeObject*>(NewObject(S().corlibClasses.runtimeType));
        t->impl = k;
        NewGCHandle(t, kHandleStrong); // lives as long as the domain
        k->typeObject.store(t, std::memory_order_release);
    }
    return k->typeObject.load(std::memory_order_relaxed);
}

Class* ClassFromSystemType(const Object* reflectionType)
{
    // The cast is valid only for objects of exactly the runtime type class; null and any other
    // object give null.
    if (!reflectionType || reflectionType->klass != S().corlibClasses.runtimeType) return nullptr;
    return static_cast<const TypeObject*>(reflectionType)->impl;
}

namespace Internal
{
// The runtime's reflection type class, laid out from TypeObject.
void DefineRuntimeType(ModuleBuilder& module)
{
    module.DefineClass<TypeObject>("System", "RuntimeType").Parent("System.Type").Field("_impl", &TypeObject::impl, kFieldPrivate);
}
} // namespace Internal

// ---- strings interned for the domain -------------------------------------------------------

String* InternString(const char* utf8)
{
    std::lock_guard lock(Internal::MetadataMutex());
    auto& map = S().interned;
    auto it = map.find(utf8);
    if (it != map.end()) return it->second;
    String* s = NewString(utf8);
    NewGCHandle(s, kHandleStrong);
    map.emplace(utf8, s);
    return s;
}

// ---- internal calls ---------------------------------------------------------------------------

void AddInternalCall(const char* name, InternalCallBinding binding)
{
    Registries& r = Reg();
    std::lock_guard lock(r.mutex);
    r.internalCalls[name] = binding;
}

InternalCallBinding ResolveInternalCall(const char* signature)
{
    if (!signature) return {};
    Registries& r = Reg();
    std::lock_guard lock(r.mutex);
    const std::string_view text(signature);
    // The full signature is tried before the bare name, so one overload can have a binding of its
    // own. "Ns.C::M(int)" falls back to "Ns.C::M" when only that is registered, and with neither
    // the result is an empty binding.
    auto it = r.internalCalls.find(text);
    if (it != r.internalCalls.end()) return it->second;
    const size_t paren = text.find('(');
    if (paren == std::string_view::npos) return {};
    it = r.internalCalls.find(text.substr(0, paren));
    return it != r.internalCalls.end() ? it->second : InternalCallBinding{};
}

namespace
{
std::string DemangledName(const std::type_info& type)
{
    int status = 0;
    // The demangler allocates its result with malloc, hence the free below, which also accepts
    // null. If it fails, the mangled name is used.
    char* text = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && text ? text : type.name();
    std::free(text);
    return name;
}
} // namespace

void (*BindInternalCall(const char* signature, const std::type_info& type))()
{
    const InternalCallBinding b = ResolveInternalCall(signature);
    if (!b.function) Throw(NewMissingMethodException(signature));
    // The pointer is stored as void (*)(), and calling it through a type other than its own is
    // undefined. The registered type is therefore compared with the caller's before the pointer is
    // handed out.
    if (*b.type != type)
    {
        // A fault of the build (a binding or a double declared unlike its
        // callers): name both types so it is found at once.
        const std::string text = std::string(signature) + ": bound as " + DemangledName(*b.type) + ", called as " +
                                 DemangledName(type);
        Throw(NewMissingMethodException(text.c_str()));
    }
    return b.function;
}

void ThrowMismatchedDirectCall(const Method* m, const std::type_info& called)
{
    const std::string text = GetClassFullName(m->klass) + "::" + m->name + ": entry is " + DemangledName(*m->directType) +
                             ", called as " + DemangledName(called);
    Throw(NewMissingMethodException(text.c_str()));
}

// ---- per-method metadata and class constructors ----------------------------------------------

void InitializeMethodMetadata(MethodMetadata& md)
{
    const uint32_t generation = Internal::Generation();
    std::atomic_ref<uint32_t> done(md.generation);
    if (done.load(std::memory_order_acquire) == generation) return;
    std::lock_guard lock(Internal::MetadataMutex());
    if (done.load(std::memory_order_relaxed) == generation) return;
    for (size_t i = 0; i < md.classCount; ++i)
    {
        const ClassReference& c = md.classes[i];
        // Opens the assembly if it is not loaded yet. A class that cannot be found leaves null in
        // its slot.
        Image* img = S().domain ? OpenLocked(FileNamePart(c.assembly)) : nullptr;
        *c.slot = img ? FindByPath(img, c.nameSpace, c.name) : nullptr;
    }
    for (size_t i = 0; i < md.stringCount; ++i) *md.strings[i].slot = InternString(md.strings[i].utf8);
    // Stored last with release, so a thread that reads the current generation without the lock
    // also sees every slot filled.
    done.store(generation, std::memory_order_release);
}

// Runs the class constructor at most once. cctorState is 0 before it, 1 while it runs, 2 when done
// and 3 after a script exception.
void RunClassConstructor(Class* k)
{
    int state = k->cctorState.load(std::memory_order_acquire);
    if (state == 2) return;
    ExceptionObject* failure = nullptr;
    {
        // One lock serves all classes, so two threads whose constructors need each other's classes
        // cannot each hold one and wait for the other. It is recursive because a constructor may
        // start another on the same thread.
        static std::recursive_mutex cctorMutex;
        std::lock_guard lock(cctorMutex);
        state = k->cctorState.load(std::memory_order_acquire);
        if (state == 1 || state == 2) return; // 1: this thread is inside the constructor already
        if (state == 0)
        {
            if (!k->classConstructor)
            {
                k->cctorState.store(2, std::memory_order_release);
                return;
            }
            k->cctorState.store(1, std::memory_order_relaxed);
            try
            {
                k->classConstructor();
                k->cctorState.store(2, std::memory_order_release);
                return;
            }
            catch (const ScriptThrow& t)
            {
                k->cctorFailure = t.exception;
                // The exception is reported again on every later use of the class, so a strong
                // handle keeps it alive.
                k->cctorFailureHandle = NewGCHandle(t.exception, kHandleStrong);
                k->cctorState.store(3, std::memory_order_release);
            }
        }
        // Reached right after a failure and by each later call that finds state 3. Each gets a new
        // exception with the first failure inside, and the constructor is not tried again.
        const std::string text = "The type initializer for '" + GetClassFullName(k) + "' threw an exception.";
        failure = NewSystemException("TypeInitializationException", text.c_str());
        failure->innerException = k->cctorFailure;
    }
    // Thrown outside the block, after the lock has been released.
    Throw(failure);
}
} // namespace ScriptRuntime
