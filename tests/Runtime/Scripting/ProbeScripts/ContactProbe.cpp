// ContactProbe (in "ProbeScripts.dll"): prints what its game object's
// collision and controller messages carry, so a test can follow them from
// the physics engines into scripts:
//   "ContactProbe <self> enter other=<game object> collider=<its collider's
//    game object> contacts=<n> normal=<x>,<y>,<z>" from OnCollisionEnter,
//   "ContactProbe <self> enter2d other=<game object> contacts=<n>
//    normal=<x>,<y>" from OnCollisionEnter2D,
//   "ContactProbe <self> hit other=<game object> normal=<x>,<y>,<z> motion=<x>,<y>,<z> length=<l>" from
//    OnControllerColliderHit, the first time each object is hit;
// normals as the receiver sees them (the first contact's), to two places. With "controller"
// set it moves that controller by "walk" every frame; every 50th frame it
// prints "ContactProbe <self> frame=<n> x=<x> y=<y>".
#include <cmath>
#include <cstdio>
#include <set>
#include <string>

#include "EngineCallWrappers.h"
#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EnginePhysicsResults.h"
#include "scripts/engine/EngineText.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace ProbeScripts
{
namespace
{
// The layouts of the records' contact arrays.
struct ContactPointRecord
{
    VororEngine::Vector3 point;
    VororEngine::Vector3 normal;
    int32_t thisCollider;
    int32_t otherCollider;
    float separation;
};
struct ContactPoint2DRecord
{
    VororEngine::Vector2 point;
    VororEngine::Vector2 normal;
    VororEngine::Vector2 relativeVelocity;
    float separation, normalImpulse, tangentImpulse;
    int32_t collider, otherCollider, rigidbody, otherRigidbody, enabled;
};

std::string ContactNameOf(VororEngine::Object* o)
{
    return o ? ScriptRuntime::StringToUtf8(EngineCall::Object_get_name(o)) : std::string("none");
}

void ContactSay(const std::string& text)
{
    VororEngine::DebugApi::Log(ScriptRuntime::NewString(text.c_str()));
}

// A component printed to two places, without the sign of a zero.
double Tidy(float v)
{
    return std::fabs(v) < 0.005f ? 0.0 : double(v);
}

struct ContactProbe : VororEngine::ScriptBehaviour
{
    VororEngine::CharacterController* controller;
    VororEngine::Vector3 walk;
    int32_t frames;

    std::string Self() { return "ContactProbe " + ContactNameOf(get_gameObject()); }

    void Update()
    {
        if (controller != nullptr)
            controller->Move(walk);
        if (++frames % 50 != 0)
            return;
        const VororEngine::Vector3 p = get_transform()->get_position();
        char text[96];
        std::snprintf(text, sizeof(text), " frame=%d x=%.3f y=%.3f", int(frames), double(p.x), double(p.y));
        ContactSay(Self() + text);
    }

    void OnCollisionEnter(VororEngine::Collision* c)
    {
        ScriptRuntime::Array* contacts = c->get_contacts();
        const int32_t count = ScriptRuntime::GetArrayLength(contacts);
        char text[160];
        const VororEngine::Vector3 n = count > 0 ? ScriptRuntime::ArrayAt<ContactPointRecord>(contacts, 0).normal : VororEngine::Vector3{ 0, 0, 0 };
        std::snprintf(text, sizeof(text), " contacts=%d normal=%.2f,%.2f,%.2f", int(count), Tidy(n.x), Tidy(n.y), Tidy(n.z));
        VororEngine::Collider* collider = c->get_collider();
        ContactSay(Self() + " enter other=" + ContactNameOf(c->get_gameObject()) + " collider=" + ContactNameOf(collider ? collider->get_gameObject() : nullptr) + text);
    }

    void OnCollisionEnter2D(VororEngine::Collision2D* c)
    {
        ScriptRuntime::Array* contacts = c->get_contacts();
        const int32_t count = ScriptRuntime::GetArrayLength(contacts);
        const VororEngine::Vector2 n = count > 0 ? ScriptRuntime::ArrayAt<ContactPoint2DRecord>(contacts, 0).normal : VororEngine::Vector2{ 0, 0 };
        char text[96];
        std::snprintf(text, sizeof(text), " contacts=%d normal=%.2f,%.2f", int(count), Tidy(n.x), Tidy(n.y));
        ContactSay(Self() + " enter2d other=" + ContactNameOf(c->get_gameObject()) + text);
    }

    void OnControllerColliderHit(VororEngine::ControllerColliderHit* hit)
    {
        const std::string other = ContactNameOf(hit->get_gameObject());
        static std::set<std::string> printed;
        if (!printed.insert(Self() + " " + other).second)
            return;
        const VororEngine::Vector3 n = hit->get_normal();
        const VororEngine::Vector3 m = hit->get_motionDirection();
        char text[160];
        std::snprintf(text, sizeof(text), " normal=%.2f,%.2f,%.2f motion=%.2f,%.2f,%.2f length=%.3f", Tidy(n.x), Tidy(n.y), Tidy(n.z), Tidy(m.x),
                      Tidy(m.y), Tidy(m.z), Tidy(hit->get_motionLength()));
        ContactSay(Self() + " hit other=" + other + text);
    }
};
} // namespace

void DefineContactProbe(ScriptRuntime::ModuleBuilder& m)
{
    m.DefineClass<ContactProbe>("", "ContactProbe")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("controller", &ContactProbe::controller, "VororEngine.CharacterController")
        .Field("walk", &ContactProbe::walk)
        .Field("frames", &ContactProbe::frames, ScriptRuntime::kFieldPrivate)
        .Method<&ContactProbe::Update>("Update")
        .Method<&ContactProbe::OnCollisionEnter>("OnCollisionEnter", { "collision" })
        .Method<&ContactProbe::OnCollisionEnter2D>("OnCollisionEnter2D", { "collision" })
        .Method<&ContactProbe::OnControllerColliderHit>("OnControllerColliderHit", { "hit" });
}
} // namespace ProbeScripts
