// The animator controller lines of player data descriptions:
//
//   parameter NAME float|int|bool|trigger [DEFAULT]
//   layer NAME [WEIGHT] [additive] [noik]
//   state NAME [@CLIP] [speed S]
//   blend1d PARAM
//   blend2d simple|cartesian PARAMX PARAMY
//   child @CLIP THRESHOLD        (of a blend1d)
//   child @CLIP X Y              (of a blend2d)
//   default STATE
//   transition FROM|any TO [exit T] [duration D] [interrupt source|destination|source-then-destination|destination-then-source]
//              [unordered] [if|ifnot|greater|less|equals PARAM [V]]…
//
// States, defaults and transitions belong to the last layer; a blend1d line
// makes the last state a one-dimensional blend over its child lines, a
// blend2d line a two-dimensional one (simple directional, or freeform
// cartesian) over children at their positions. Names
// are checked as they come (a transition names states declared before it,
// conditions and blends parameters declared before them). The controller is
// built once a run of its lines is taken (before a field line, which may
// change what they made, and at the object's end): the constant (IDs are
// CRC-32 of the names, a state's path "LAYER.STATE"), the names behind its
// IDs, its clips in the order they are first named, and the stored size
// reading the constant takes.
#include "tools/mkplayerdata/ControllerExtras.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <unordered_set>

#include "Runtime/Animation/Clip/AnimationClip.h"
#include "Runtime/Animation/Controller/AnimatorController.h"
#include "Runtime/Animation/Data/ControllerBuilder.h"
#include "Runtime/Animation/Data/ValueArrayOperations.h"
#include "Runtime/Serialize/BlobSerializer.h"
#include "tools/mkplayerdata/PlayerDataDescription.h"

namespace
{
using namespace animation;
using Description = ControllerDescription;

// What the lines of one object have said so far. The line handlers only add to it or check against
// it; the controller itself is touched in Rebuild, which reads the description and the clips from
// here.
struct DescribedController
{
    Description description;
    // States and children hold positions in this list, so entries are only appended: reordering or
    // removing one would make indexes already given out point at another clip.
    std::vector<int32_t> clips; // instance IDs by clip index
    // Has to match the states of description.layers.back(): a layer line empties it and a state
    // line adds to both.
    std::unordered_set<std::string> lastLayersStates; // the names of the last layer's states, looked up at every line naming one
};

// One entry per object, by instance ID, kept for the whole run. Nothing here erases an entry, so
// when an object has several runs of lines, a later rebuild still sees the lines of the earlier
// ones. References into a std::map also stay valid while other objects are added.
std::map<int32_t, DescribedController>& Controllers()
{
    static std::map<int32_t, DescribedController> controllers;
    return controllers;
}

// Splits at whitespace. Runs of blanks give no empty words, so callers may read the first
// character of any word, but a name cannot contain a blank.
std::vector<std::string> Words(const std::string& value)
{
    std::istringstream in(value);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// Takes the text only if strtof consumes all of it and the result is finite: "1.5" passes, while
// "1.5x", "nan" and the overflowing "1e999" fail. The output is written even on failure, so
// callers must look at the result first.
bool Number(const std::string& text, float& out)
{
    char* end = nullptr;
    out = std::strtof(text.c_str(), &end);
    return !text.empty() && end == text.c_str() + text.size() && std::isfinite(out);
}

// A number an int default takes, read as written (not as the float nearest it).
bool IntDefault(const std::string& text, double& out)
{
    char* end = nullptr;
    // A double holds every 32-bit integer exactly. Through a float, 16777217 would come back as
    // 16777216.
    out = std::strtod(text.c_str(), &end);
    return !text.empty() && end == text.c_str() + text.size() && HoldsAsIntDefault(out);
}

// Returns false so that a handler can set its message and leave in one statement; functions
// returning a pointer follow the call with a comma and nullptr.
bool Fail(std::string& error, const std::string& reason)
{
    error = reason;
    return false;
}

// The first call for an object creates its empty entry, so no line has to open a description
// explicitly.
DescribedController& Described(Object& object)
{
    return Controllers()[object.GetInstanceID()];
}

// The result points into the parameter vector and is good only until the next parameter is added;
// callers use it within their own line. Null means no such name.
const Description::Parameter* FindParameter(const Description& d, const std::string& name)
{
    for (const Description::Parameter& p : d.parameters)
        if (p.name == name)
            return &p;
    return nullptr;
}


// The clip index of a reference, adding the clip on first sight.
bool ClipIndex(DescribedController& c, const std::string& text, uint32_t& index, std::string& error)
{
    Object* object = ResolvePlayerDataReference(text, error);
    if (!object)
        return false;
    if (!object->Is<AnimationClip>())
        return Fail(error, text + " is no AnimationClip");
    // A clip named again gets its first index back: naming @A, @B, @A gives 0, 1, 0 and a list of
    // two.
    for (size_t i = 0; i < c.clips.size(); ++i)
        if (c.clips[i] == object->GetInstanceID())
            return index = static_cast<uint32_t>(i), true;
    // Taken before the push, while the size is still the position the new clip will get.
    index = static_cast<uint32_t>(c.clips.size());
    c.clips.push_back(object->GetInstanceID());
    return true;
}

// Builds the controller anew from everything described so far rather than patching the last
// result, so it can run several times for one object. If the build fails, the controller is left
// cleared and the builder's reason becomes the error.
bool Rebuild(Object& object, std::string& error)
{
    // The cast is unchecked; it rests on this function being registered for AnimatorController
    // alone.
    AnimatorController& controller = static_cast<AnimatorController&>(object);
    DescribedController& c = Described(object);
    // All three results of an earlier run go first. Without this the clips below would be appended
    // a second time, and names no longer built would linger.
    controller.ClearControllerConstant();
    controller.m_TOS.clear();
    controller.m_AnimationClips.clear();
    std::map<uint32_t, std::string> names;
    std::string reason;
    ControllerConstant* constant = BuildControllerConstant(c.description, controller.GetControllerAllocator(), names, &reason);
    if (!constant)
        return Fail(error, reason);
    // Reading the constant takes about what its flattened form takes.
    dynamic_array<uint8_t> blob(kMemTempAlloc);
    BlobSerializer writer(blob, 0, BlobSerializer::kPlayerTarget, false);
    writer.Transfer(*constant);
    controller.SetControllerConstant(constant, static_cast<uint32_t>(blob.size()));
    for (const auto& entry : names)
        controller.m_TOS.emplace(entry.first, core::string(entry.second.c_str()));
    // Same order as the list, since the constant refers to clips by their position in it.
    for (int32_t clip : c.clips)
        controller.m_AnimationClips.push_back(PPtr<AnimationClip>(clip));
    return true;
}

// The pointer is into the layer vector and holds until the next layer line adds to it. Null means
// the error is already set.
Description::Layer* LastLayer(Object& object, const char* what, std::string& error)
{
    Description& d = Described(object).description;
    if (d.layers.empty())
        return Fail(error, std::string("a ") + what + " comes after its layer line"), nullptr;
    return &d.layers.back();
}

bool ParameterLine(Object& object, const std::string& value, std::string& error)
{
    const std::vector<std::string> words = Words(value);
    static const std::pair<const char*, uint32_t> kKinds[] = {{"float", kFloatValue}, {"int", kIntValue}, {"bool", kBoolValue}, {"trigger", kTriggerValue}};
    Description::Parameter p;
    bool known = false;
    if (words.size() >= 2)
        for (const auto& kind : kKinds)
            if (words[1] == kind.first)
                p.type = kind.second, known = true;
    float number = 0;
    // An int default is read as a double to keep its digits; the other kinds go through float, so
    // a bool is written 0 or 1 and "true" is refused. The comma gives true after the assignment,
    // as a default of 0 would otherwise count as a failed read.
    const bool given = words.size() == 3 && (p.type == kIntValue ? IntDefault(words[2], p.value) : (Number(words[2], number) && (p.value = number, true)));
    if (!known || words.size() > 3 || (words.size() == 3 && !given))
        return Fail(error, "a parameter is NAME float|int|bool|trigger [DEFAULT]");
    p.name = words[0];
    Description& d = Described(object).description;
    // Checked before the push, so a refused line leaves the description as it was.
    if (FindParameter(d, p.name))
        return Fail(error, "parameter '" + p.name + "' is named twice");
    d.parameters.push_back(p);
    return true;
}

bool LayerLine(Object& object, const std::string& value, std::string& error)
{
    const std::vector<std::string> words = Words(value);
    Description::Layer layer;
    std::vector<std::string> rest = words;
    // Options are peeled off the end, noik before additive, which fixes their order: "Base 0.5
    // additive noik" shrinks to "Base 0.5", but in "Base noik additive" the word noik is left
    // where a weight belongs and the line is refused. Asking for two words keeps the first one as
    // the name, even if it is spelled like an option.
    if (rest.size() >= 2 && rest.back() == "noik")
    {
        layer.ikPass = false;
        rest.pop_back();
    }
    if (rest.size() >= 2 && rest.back() == "additive")
    {
        layer.additive = true;
        rest.pop_back();
    }
    if (rest.empty() || rest.size() > 2 || (rest.size() == 2 && !Number(rest[1], layer.weight)))
        return Fail(error, "a layer is NAME [WEIGHT] [additive] [noik]");
    layer.name = words[0];
    Described(object).description.layers.push_back(layer);
    // State names need to be unique only within a layer, and from here on lines can name only
    // states of the new one.
    Described(object).lastLayersStates.clear();
    return true;
}

bool StateLine(Object& object, const std::string& value, std::string& error)
{
    Description::Layer* layer = LastLayer(object, "state", error);
    if (!layer)
        return false;
    const std::vector<std::string> words = Words(value);
    Description::State state;
    // Index of the next unread word; a clip reference moves it on, so the speed check below works
    // with or without one.
    size_t at = 1;
    bool ok = !words.empty();
    if (ok && words.size() > at && words[at][0] == '@')
    {
        if (!ClipIndex(Described(object), words[at], state.clip, error))
            return false;
        ++at;
    }
    // Exactly two words must be left. In "Run @Run speed 1.5" the index is 2 of 4 words and the
    // speed is read; "Run speed" leaves one word and is refused.
    if (ok && words.size() == at + 2 && words[at] == "speed")
        ok = Number(words[at + 1], state.speed);
    else if (words.size() != at)
        ok = false;
    if (!ok)
        return Fail(error, "a state is NAME [@CLIP] [speed S]");
    state.name = words[0];
    // The insert is also the test for a duplicate. It comes after the syntax checks, so a
    // malformed line does not reserve its name.
    if (!Described(object).lastLayersStates.insert(state.name).second)
        return Fail(error, "layer '" + layer->name + "' names state '" + state.name + "' twice");
    layer->states.push_back(state);
    return true;
}

Description::State* LastState(Object& object, const char* what, std::string& error)
{
    Description::Layer* layer = LastLayer(object, what, error);
    if (!layer)
        return nullptr;
    if (layer->states.empty())
        return Fail(error, std::string("a ") + what + " comes after its state line"), nullptr;
    return &layer->states.back();
}

bool BlendLine(Object& object, const std::string& value, std::string& error)
{
    Description::State* state = LastState(object, "blend1d", error);
    if (!state)
        return false;
    const std::vector<std::string> words = Words(value);
    if (words.size() != 1)
        return Fail(error, "a blend1d is PARAM");
    const Description::Parameter* p = FindParameter(Described(object).description, words[0]);
    if (!p || p->type != kFloatValue)
        return Fail(error, "no float parameter '" + words[0] + "'");
    state->blendType = kBlend1d;
    state->blendParameter = words[0];
    // A blend plays its children, so a clip given on the state line no longer applies. It keeps
    // its place in the clip list, where other indexes depend on it.
    state->clip = kNoBlendID;
    return true;
}

bool Blend2dLine(Object& object, const std::string& value, std::string& error)
{
    Description::State* state = LastState(object, "blend2d", error);
    if (!state)
        return false;
    const std::vector<std::string> words = Words(value);
    if (words.size() != 3 || (words[0] != "simple" && words[0] != "cartesian"))
        return Fail(error, "a blend2d is simple|cartesian PARAMX PARAMY");
    // Both parameters are checked before the state is changed, so a refused line does not leave
    // half a blend.
    for (size_t i = 1; i < 3; ++i)
    {
        const Description::Parameter* p = FindParameter(Described(object).description, words[i]);
        if (!p || p->type != kFloatValue)
            return Fail(error, "no float parameter '" + words[i] + "'");
    }
    state->blendType = words[0] == "simple" ? kBlend2dSimpleDirectional : kBlend2dFreeformCartesian;
    state->blendParameter = words[1];
    state->blendParameterY = words[2];
    state->clip = kNoBlendID;
    return true;
}

bool ChildLine(Object& object, const std::string& value, std::string& error)
{
    Description::State* state = LastState(object, "child", error);
    if (!state)
        return false;
    // A non-empty parameter name is what marks the state as a blend; both blend lines set it.
    if (state->blendParameter.empty())
        return Fail(error, "a child comes after its blend1d or blend2d line");
    const std::vector<std::string> words = Words(value);
    Description::Child child;
    const bool plane = state->blendType != kBlend1d;
    // The word count is tested first and guards the indexing after it.
    const bool read = words.size() == (plane ? 3u : 2u) && !words[0].empty() && words[0][0] == '@' &&
        (plane ? Number(words[1], child.x) && Number(words[2], child.y) : Number(words[1], child.threshold));
    if (!read)
        return Fail(error, plane ? "a child of a blend2d is @CLIP X Y" : "a child is @CLIP THRESHOLD");
    // Equal neighbours pass: 0, 0.5, 0.5 is accepted, and a following 0.25 is refused. Positions
    // of a two-dimensional blend may come in any order.
    if (!plane && !state->children.empty() && child.threshold < state->children.back().threshold)
        return Fail(error, "children come in rising threshold");
    // Looked up last, so that a child refused for its form or order adds no clip to the list.
    if (!ClipIndex(Described(object), words[0], child.clip, error))
        return false;
    state->children.push_back(child);
    return true;
}

bool DefaultLine(Object& object, const std::string& value, std::string& error)
{
    Description::Layer* layer = LastLayer(object, "default", error);
    if (!layer)
        return false;
    const std::vector<std::string> words = Words(value);
    if (words.size() != 1)
        return Fail(error, "a default is STATE");
    if (Described(object).lastLayersStates.count(words[0]) == 0)
        return Fail(error, "layer '" + layer->name + "' has no state '" + words[0] + "'");
    // A later default line of the same layer replaces this one.
    layer->defaultState = words[0];
    return true;
}

bool TransitionLine(Object& object, const std::string& value, std::string& error)
{
    Description::Layer* layer = LastLayer(object, "transition", error);
    if (!layer)
        return false;
    const Description& d = Described(object).description;
    const std::vector<std::string> words = Words(value);
    const char* usage = "a transition is FROM|any TO [exit T] [duration D] [interrupt source|destination|source-then-destination|"
                        "destination-then-source] [unordered] [if|ifnot|greater|less|equals PARAM [V]]";
    static const std::pair<const char*, TransitionInterruptionSource> kSources[] = {{"source", kInterruptionSource},
        {"destination", kInterruptionDestination}, {"source-then-destination", kInterruptionSourceThenDestination},
        {"destination-then-source", kInterruptionDestinationThenSource}};
    if (words.size() < 2)
        return Fail(error, usage);
    Description::Transition t;
    // An empty source stands for any state, and the name check below skips it. The word is special
    // only as the source; as the target it is looked up like other names.
    t.from = words[0] == "any" ? std::string() : words[0];
    t.to = words[1];
    for (const std::string& name : {t.from, t.to})
        if (!name.empty() && Described(object).lastLayersStates.count(name) == 0)
            return Fail(error, "layer '" + layer->name + "' has no state '" + name + "'");
    static const std::pair<const char*, uint32_t> kModes[] = {
        {"if", kConditionIf}, {"ifnot", kConditionIfNot}, {"greater", kConditionGreater}, {"less", kConditionLess}, {"equals", kConditionEquals}};
    // There is no step in the loop head: each branch moves past the words it used. For "Idle Run
    // duration 0.2 greater Speed 0.1" the index goes 2, 4, 7. Options may come in any order, a
    // repeated one overwrites the earlier, and conditions add up.
    for (size_t i = 2; i < words.size();)
    {
        const std::string& word = words[i];
        // An option that is the last word, without its value, falls through to the condition
        // lookup, which does not know it and reports the usage.
        if ((word == "exit" || word == "duration") && i + 1 < words.size())
        {
            float number = 0;
            if (!Number(words[i + 1], number))
                return Fail(error, usage);
            if (word == "exit")
                t.hasExitTime = true, t.exitTime = number;
            else
                t.duration = number;
            i += 2;
            continue;
        }
        if (word == "interrupt" && i + 1 < words.size())
        {
            bool known = false;
            for (const auto& source : kSources)
                if (words[i + 1] == source.first)
                    t.interruption = source.second, known = true;
            if (!known)
                return Fail(error, usage);
            i += 2;
            continue;
        }
        if (word == "unordered")
        {
            t.orderedInterruption = false;
            ++i;
            continue;
        }
        const uint32_t* mode = nullptr;
        for (const auto& m : kModes)
            if (word == m.first)
                mode = &m.second;
        if (!mode || i + 1 >= words.size())
            return Fail(error, usage);
        Description::Condition condition;
        condition.mode = *mode;
        condition.parameter = words[i + 1];
        const Description::Parameter* p = FindParameter(d, condition.parameter);
        if (!p)
            return Fail(error, "no parameter '" + condition.parameter + "'");
        const bool boolean = p->type == kBoolValue || p->type == kTriggerValue;
        const bool wantsValue = *mode != kConditionIf && *mode != kConditionIfNot;
        // Bools and triggers take only the tests without a number, floats and ints only those with
        // one. The two flags must therefore differ: "greater" on a bool gives true and true, "if"
        // on a float false and false, and both are refused.
        if (boolean == wantsValue)
            return Fail(error, "parameter '" + condition.parameter + "' cannot be tested with " + word);
        i += 2;
        if (wantsValue)
        {
            if (i >= words.size() || !Number(words[i], condition.threshold))
                return Fail(error, word + " takes PARAM and a number");
            ++i;
        }
        t.conditions.push_back(condition);
    }
    // Reached only once every word has been understood, so a refused line adds no partial
    // transition.
    layer->transitions.push_back(t);
    return true;
}
} // namespace

// Ties each keyword to its handler and makes Rebuild the finishing step, all under the one class
// name the handlers and the cast in Rebuild count on. A new kind of line needs its entry here as
// well as its handler.
void RegisterPlayerDataControllerExtras()
{
    RegisterPlayerDataFinish("AnimatorController", &Rebuild);
    RegisterPlayerDataExtra("AnimatorController", "parameter", &ParameterLine);
    RegisterPlayerDataExtra("AnimatorController", "layer", &LayerLine);
    RegisterPlayerDataExtra("AnimatorController", "state", &StateLine);
    RegisterPlayerDataExtra("AnimatorController", "blend1d", &BlendLine);
    RegisterPlayerDataExtra("AnimatorController", "blend2d", &Blend2dLine);
    RegisterPlayerDataExtra("AnimatorController", "child", &ChildLine);
    RegisterPlayerDataExtra("AnimatorController", "default", &DefaultLine);
    RegisterPlayerDataExtra("AnimatorController", "transition", &TransitionLine);
}
