/*
 * Two separate routes lead to the debug log: Log compares a level with a minimum, LogTagged
 * matches a tag against the entries of an array. They share the `enabled` switch and end in Write,
 * which formats the line and filters nothing itself. The values that LevelPasses and TaggedWrites
 * test come from the class constructor, so both call Ready before they read them.
 */
#include "scripts/app/framework/LogFilter.h"

#include "scripts/app/AppModule.h"
#include "scripts/app/frontend/ByName.h"
#include "scripts/app/platform/VelmoraDebug.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
bool LogFilter::enabled = false;
bool LogFilter::levelFilterOn = true;
int32_t LogFilter::minLevel = 1;
bool LogFilter::tagFilterOn = true;
ScriptRuntime::Array* LogFilter::tags = nullptr;

namespace
{
struct StaticClass : ScriptRuntime::Object
{
};

std::u16string_view ViewOf(ScriptRuntime::String* s) { return s ? ScriptRuntime::StringView(s) : std::u16string_view(); }
} // namespace

void LogFilter::ClassConstructor()
{
    enabled = false;
    levelFilterOn = true;
    minLevel = 1;
    tagFilterOn = true;
    tags = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "String"), 2);
    // Slot 0 keeps the null a new array starts with, which is the entry a null tag matches in
    // TaggedWrites.
    ScriptRuntime::ArraySetRef(tags, 1, ScriptRuntime::NewString(kLogFilterTag));
}

void LogFilter::Ready() { ScriptRuntime::RunClassConstructor(AppClassNamed("LogFilter")); }

void LogFilter::SetEnabled(bool on)
{
    // Has to come before the assignment: a constructor run later would put `enabled` back to
    // false.
    Ready();
    enabled = on;
}

bool LogFilter::LevelPasses(int32_t level)
{
    Ready();
    return enabled && levelFilterOn && level >= minLevel;
}

int32_t LogFilter::TaggedWrites(ScriptRuntime::String* tag)
{
    Ready();
    if (!enabled || !tagFilterOn) return 0;
    int32_t n = 0;
    for (intptr_t i = 0; i < ScriptRuntime::GetArrayLength(tags); ++i)
    {
        auto* entry = static_cast<ScriptRuntime::String*>(ScriptRuntime::ArrayGetRef(tags, i));
        // ViewOf turns null into an empty view, so the null tests keep a null tag and an empty one
        // apart. With the initial array, "Kavrim" and null each count 1 and "Log" counts 0.
        if (entry == nullptr ? tag == nullptr : tag != nullptr && ViewOf(entry) == ViewOf(tag)) ++n;
    }
    return n;
}

std::u16string LogFilter::Line(ScriptRuntime::String* message, ScriptRuntime::String* tag)
{
    if (!tag) return std::u16string(ViewOf(message));
    std::u16string line = u"[";
    line += ViewOf(tag);
    line += u"] ";
    line += ViewOf(message);
    return line;
}

void LogFilter::Log(ScriptRuntime::String* message, int32_t level)
{
    if (LevelPasses(level)) Write(message, nullptr);
}

void LogFilter::LogTagged(ScriptRuntime::String* tag, ScriptRuntime::String* message)
{
    ScriptRuntime::String* shown = tag ? tag : ScriptRuntime::InternString(kLogFilterDefaultTag);
    // Counts with the caller's tag, not `shown`: a null tag matches the null entry and is written
    // as "[Log] message", while "Log" itself matches nothing.
    for (int32_t n = TaggedWrites(tag); n > 0; --n) Write(message, shown);
}

void LogFilter::Write(ScriptRuntime::String* message, ScriptRuntime::String* tag)
{
    const std::u16string line = Line(message, tag);
    VelmoraDebug::Log(ScriptRuntime::NewStringUtf16(line.data(), line.size()));
}

void DefineLogFilter(ScriptRuntime::ModuleBuilder& m)
{
    using L = LogFilter;
    using ScriptRuntime::String;
    // The casts choose between the two overloads of Log, whose name alone would be ambiguous.
    m.DefineClass<StaticClass>(kAppNamespace, "LogFilter")
        .ClassConstructor(&L::ClassConstructor)
        .StaticField("enabled", &L::enabled)
        .StaticField("levelFilterOn", &L::levelFilterOn)
        .StaticField("minLevel", &L::minLevel)
        .StaticField("tagFilterOn", &L::tagFilterOn)
        .StaticField("tags", &L::tags, "System.String[]")
        .Method<static_cast<void (*)(String*, int32_t)>(&L::Log)>("Log", {"message", "level"})
        .Method<static_cast<void (*)(int32_t, String*)>(&L::Log)>("Log", {"level", "message"})
        .Method<&L::LogTagged>("LogTagged", {"tag", "message"})
        .Method<&L::Write>("Write", {"message", "tag"});
}
} // namespace Kavrim
