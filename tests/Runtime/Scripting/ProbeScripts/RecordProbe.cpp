// RecordProbe (in "ProbeScripts.dll"): serialised fields whose values are
// engine records, printed from Start one line each as the player read them:
// "RecordProbe curve keys=<n> last=<time>:<value> post=<wrap mode>",
// "RecordProbe gradient mode=<mode> colours=<n> key1=<r> <g> <b> <a>",
// "RecordProbe offset <left> <right> <top> <bottom>" and
// "RecordProbe name <id>"; "none" for a field without its record. When its
// `json` text is set, the same fields of a RecordSet read from it by
// JsonUtility.FromJson follow, as "RecordProbe json curve ..." and so on.
#include <cstdio>
#include <string>

#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/engine/EngineAnimation.h"
#include "scripts/engine/EngineGenerics.h"
#include "scripts/engine/EngineObjects.h"
#include "scripts/engine/EngineText.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace ProbeScripts
{
namespace
{
// The same fields in a plain serializable class, for JSON.
struct RecordSet : ScriptRuntime::Object
{
    VororEngine::AnimationCurve* curve;
    VororEngine::Gradient* gradient;
    VororEngine::RectOffset* offset;
    VororEngine::PropertyName name;
};

struct RecordProbe : VororEngine::ScriptBehaviour
{
    VororEngine::AnimationCurve* curve;
    VororEngine::Gradient* gradient;
    VororEngine::RectOffset* offset;
    VororEngine::PropertyName name;
    ScriptRuntime::String* json;

    void Start();
};

void SayRecord(const std::string& text) { VororEngine::DebugApi::Log(ScriptRuntime::NewString(text.c_str())); }

std::string RecordNumber(float value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%g", double(value));
    return text;
}

std::string CurveText(const ::AnimationCurve* c)
{
    if (c == nullptr)
        return "none";
    const int count = c->GetKeyCount();
    std::string text = "keys=" + std::to_string(count);
    if (count > 0)
        text += " last=" + RecordNumber(c->GetKey(count - 1).time) + ":" + RecordNumber(c->GetKey(count - 1).value);
    return text + " post=" + std::to_string(int(c->GetPostInfinity()));
}

std::string GradientText(const ::Gradient* g)
{
    if (g == nullptr)
        return "none";
    const ColorRGBAf& key = g->GetKey(1);
    return "mode=" + std::to_string(g->GetMode()) + " colours=" + std::to_string(g->GetColorKeyCount()) + " key1=" + RecordNumber(key.r) + " " +
           RecordNumber(key.g) + " " + RecordNumber(key.b) + " " + RecordNumber(key.a);
}

std::string OffsetText(const ::RectOffset* o)
{
    if (o == nullptr)
        return "none";
    return std::to_string(o->left) + " " + std::to_string(o->right) + " " + std::to_string(o->top) + " " + std::to_string(o->bottom);
}

template<class Fields>
void SayRecords(const std::string& prefix, const Fields& f)
{
    SayRecord(prefix + "curve " + CurveText(static_cast<const ::AnimationCurve*>(VororEngine::CachedPtrOf(f.curve))));
    SayRecord(prefix + "gradient " + GradientText(static_cast<const ::Gradient*>(VororEngine::CachedPtrOf(f.gradient))));
    SayRecord(prefix + "offset " + OffsetText(static_cast<const ::RectOffset*>(VororEngine::CachedPtrOf(f.offset))));
    SayRecord(prefix + "name " + std::to_string(f.name.id));
}

void RecordProbe::Start()
{
    SayRecords("RecordProbe ", *this);
    if (ScriptRuntime::StringToUtf8(json).empty())
        return;
    ScriptRuntime::Class* set = ScriptRuntime::FindClass(ScriptRuntime::GetClassImage(ScriptRuntime::GetObjectClass(this)), "", "RecordSet");
    if (const auto* read = static_cast<const RecordSet*>(VororEngine::FromJsonGeneric(json, set)))
        SayRecords("RecordProbe json ", *read);
}

// The record fields, declared alike in both classes.
template<class T>
ScriptRuntime::ClassBuilder<T> RecordFields(ScriptRuntime::ClassBuilder<T> builder)
{
    return builder.Field("curve", &T::curve, "VororEngine.AnimationCurve")
        .Field("gradient", &T::gradient, "VororEngine.Gradient")
        .Field("offset", &T::offset, "VororEngine.RectOffset")
        .Field("name", &T::name, "VororEngine.PropertyName");
}
} // namespace

void DefineRecordProbe(ScriptRuntime::ModuleBuilder& m)
{
    RecordFields(m.DefineClass<RecordSet>("", "RecordSet").Attribute("System.SerializableAttribute"));
    RecordFields(m.DefineClass<RecordProbe>("", "RecordProbe").Parent<VororEngine::ScriptBehaviour>())
        .Field("json", &RecordProbe::json)
        .Method<&RecordProbe::Start>("Start");
}
} // namespace ProbeScripts
