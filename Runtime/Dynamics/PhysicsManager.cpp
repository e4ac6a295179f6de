// The physics manager's settings, their stored form, the pair filter, the
// default material and the module's world. The per-step work is in PhysicsStep.cpp.
#include "Runtime/Dynamics/PhysicsManager.h"

#include <algorithm>
#include <cmath>

#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Math/VectorTransfer.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/ControllerCallbacks.h"
#include "Runtime/Dynamics/KitGlue.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Dynamics/KitConversions.h"
#include "Runtime/GameCode/PlayerLoop.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GameManager.h"
#include "Runtime/Serialize/TypeTreeReader.h"

namespace
{
using KitConversions::IsFinite;
using KitConversions::KitVec;
const char* const kFile = "Runtime/Dynamics/PhysicsManager.cpp";
// The module's one world, shared by every manager method here. It is null before InitializeClass
// and after CleanupClass, and methods that need the kit check for that. RecreateEmptyScene may
// replace it, so a pointer from GetPhysicsWorld must not be kept across scene loads.
PhysicsKit::World* s_World = nullptr;
bool s_Initialized = false;

// Player-loop fields: before the fixed steps, inside them, after them.
enum : int
{
    kResetInterpolationField = 32,
    kFixedStepField = 41,
    kInterpolateField = 47
};

void ResetInterpolationStep()
{
    if (!IsPlayingThisFrame())
        return;
    PhysicsManager* manager = GetPhysicsManagerPtr();
    TimeManager* time = GetTimeManagerPtr();
    // Does nothing in frames without a due fixed step, so the interpolated transforms are left as
    // they are then.
    if (manager && time && time->IsFixedStepDue())
        manager->ResetInterpolatedTransforms();
}
void FixedStep()
{
    if (IsPlayingThisFrame())
        if (PhysicsManager* manager = GetPhysicsManagerPtr())
            manager->FixedUpdate();
}
void InterpolateStep()
{
    if (IsPlayingThisFrame())
        if (PhysicsManager* manager = GetPhysicsManagerPtr())
            manager->InterpolateRigidbodies();
}
void RecreateAfterSceneLoad()
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->RecreateEmptyScene();
}

// Two controllers, as the kit names them: their components and filter data.
bool FilterControllerPair(void* a, const PhysicsKit::FilterData& aFilter, void* b, const PhysicsKit::FilterData& bFilter)
{
    // The void pointers must have been Collider pointers: a cast from void* cannot adjust an
    // address, so Collider is named first and the conversion to Component follows from it. A null
    // pointer stays null and makes ControllerFilter reject the pair.
    return ControllerFilter(ControllerInfo{ static_cast<Collider*>(a), aFilter }, ControllerInfo{ static_cast<Collider*>(b), bFilter });
}

void CreateWorld()
{
    // Gravity and material are only starting values; Awake and ApplyDefaultMaterial replace them
    // with the manager's own. The two filters belong to the world, so they have to be set again
    // for each new one, which is why RecreateEmptyScene comes through here too.
    s_World = PhysicsKit::GetKit().CreateWorld(PhysicsKit::Vec3{ 0, -9.81f, 0 });
    PhysicsKit::GetKit().SetPairFilter(s_World, &PhysicsManager::FilterShapePair);
    PhysicsKit::GetKit().SetControllerFilter(s_World, &FilterControllerPair);
    PhysicsKit::GetKit().SetMaterial(s_World, PhysicsKit::Material{ 1, 1, 0.01f, 0, 0 });
}
} // namespace

PhysicsManager* GetPhysicsManagerPtr()
{
    return static_cast<PhysicsManager*>(GetManagerFromTable(kPhysicsManagerIndex));
}

PhysicsKit::World* GetPhysicsWorld()
{
    return s_World;
}

// Builds the kit's flags for a pair that passed the filter. In the filter data, the low byte of
// word0 is the layer and the 16 bits above it are extra pair flags, while word1 and word3 hold the
// two halves of the collider's address.
uint32_t PhysicsPairFlags(const PhysicsKit::FilterData& a, bool aTrigger, const PhysicsKit::FilterData& b, bool bTrigger)
{
    // Extra flags of either shape count for the pair: words 0x103 and 0x205 combine to 0x307, and
    // the shift drops the layer byte and leaves 3.
    uint32_t flags = ((a.word0 | b.word0) >> 8) & 0xFFFF;
    flags |= (aTrigger || bTrigger) ? (PhysicsKit::kTouchFound | PhysicsKit::kTouchLost | PhysicsKit::kDiscreteContact)
                                    : (PhysicsKit::kSolveContact | PhysicsKit::kDiscreteContact);
    // A bit in one word2 must meet the bit two places higher in the other: 0x1 against 0x4
    // matches, since 0x4 >> 2 is 0x1. The mask leaves out matches at bits 2 and 3, so 0x4 against
    // 0x10 does not count.
    if (((a.word2 & (b.word2 >> 2)) | (b.word2 & (a.word2 >> 2))) & 0x3FF3)
        flags |= PhysicsKit::kSolveContact | PhysicsKit::kCCDContact;
    return flags;
}

PhysicsManager::PhysicsManager(MemLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    // All bits set means every layer collides with every other. This is done before the world
    // check because the layer tests index the matrix even when there is no world.
    m_LayerCollisionMatrix.resize_initialized(32, 0xFFFFFFFFu);
    if (s_World == nullptr)
        return;
    ApplyDefaultMaterial();
    PhysicsKit::GetKit().SetEventSink(s_World, nullptr);
    PhysicsKit::GetKit().SetEventSink(s_World, this);
    dynamic_array<const TypeRecord*> colliders;
    TypeRegistry::FindAllDerivedClasses(TypeOf<Collider>(), colliders, false);
    // Unregistered types have no valid runtime index and are left out.
    for (const TypeRecord* type : colliders)
        if (type->runtimeTypeIndex != TypeRecord::kUnregistered)
            m_ColliderClassIndices.push_back(type->runtimeTypeIndex);
    m_InterpolationEnabled = true;
}

PhysicsManager::~PhysicsManager() = default;

void PhysicsManager::InitializeClass()
{
    RegisterFieldNameConversion("PhysicsManager", "m_BounceTreshold", "m_BounceThreshold");
    RegisterFieldNameConversion("PhysicsManager", "m_SolverIterationCount", "m_DefaultSolverIterations");
    RegisterFieldNameConversion("PhysicsManager", "m_SolverVelocityIterationCount", "m_DefaultSolverVelocityIterations");
    RegisterFieldNameConversion("PhysicsManager", "m_SolverVelocityIterations", "m_DefaultSolverVelocityIterations");
    // The world has to exist before a manager is constructed, or the constructor skips the
    // material, the event sink and the collider class list.
    CreateWorld();
    PlayerLoopCallbacks& loop = GetPlayerLoopCallbacks();
    loop.fields[kResetInterpolationField] = &ResetInterpolationStep;
    loop.fields[kFixedStepField] = &FixedStep;
    loop.fields[kInterpolateField] = &InterpolateStep;
    GlobalCallbacks::Get()[kAfterSceneLoadPlayerStepList].Register(&RecreateAfterSceneLoad);
    s_Initialized = true;
    KitGlue::SetReportingGate(true, true);
}

void PhysicsManager::CleanupClass()
{
    s_Initialized = false;
    KitGlue::SetReportingGate(false, true);
    GlobalCallbacks::Get()[kAfterSceneLoadPlayerStepList].Unregister(&RecreateAfterSceneLoad);
    // The loop and scene-load callbacks are taken out before the world is destroyed, so that none
    // of them runs against a world that is gone.
    PlayerLoopCallbacks& loop = GetPlayerLoopCallbacks();
    loop.fields[kResetInterpolationField] = nullptr;
    loop.fields[kFixedStepField] = nullptr;
    loop.fields[kInterpolateField] = nullptr;
    if (s_World)
    {
        PhysicsKit::GetKit().SetEventSink(s_World, nullptr);
        PhysicsKit::GetKit().DestroyWorld(s_World);
        s_World = nullptr;
    }
}

void PhysicsManager::Awake(int awakeMode)
{
    Super::Awake(awakeMode);
    if (s_World == nullptr)
        return;
    // Pushes the stored settings into the kit. It runs after loading and again from
    // RecreateEmptyScene, whose new world knows only the starting values.
    PhysicsKit::GetKit().SetGravity(s_World, KitVec(m_Gravity));
    PhysicsKit::GetKit().SetBounceThreshold(s_World, m_BounceThreshold);
    ApplyDefaultMaterial();
}

void PhysicsManager::ResetSettings()
{
    m_Gravity = Vector3f(0, -9.81f, 0);
    m_BounceThreshold = 2.0f;
    m_SleepThreshold = 0.005f;
    m_DefaultContactOffset = 0.01f;
    m_DefaultSolverIterations = 6;
    m_DefaultSolverVelocityIterations = 1;
    m_QueriesHitTriggers = true;
    m_QueriesHitBackfaces = false;
    m_EnableAdaptiveForce = false;
    m_EnablePCM = true;
    m_ColliderTransformMessagesEnabled = true;
    // Emptied first so that the resize fills all 32 rows and no old row survives.
    m_LayerCollisionMatrix.clear();
    m_LayerCollisionMatrix.resize_initialized(32, 0xFFFFFFFFu);
}

void PhysicsManager::Reset()
{
    Super::Reset();
    if (s_World == nullptr)
        return;
    // Settings go first, then the material reference is emptied, so ApplyDefaultMaterial sends the
    // built-in values. The trigger pairs and their pending removals are dropped together, as the
    // removals refer to those pairs.
    ResetSettings();
    m_DefaultMaterial = PPtr<PhysicMaterial>();
    ApplyDefaultMaterial();
    m_TriggerStayPairs.clear();
    m_TriggerPairs.clear();
    m_TriggerStayRemovals.clear();
    m_TriggerPairRemovals.clear();
}

void PhysicsManager::CleanupBeforeDestroy()
{
    // The lists are intrusive, their nodes being part of the bodies, so clearing unlinks the
    // bodies without deleting them.
    m_InterpolatedBodies.Clear();
    for (PhysicsList<Rigidbody>& list : m_DepthLists)
        list.Clear();
    // The kit holds a plain pointer to this manager as its sink and must lose it before the object
    // goes away.
    if (s_World)
        PhysicsKit::GetKit().SetEventSink(s_World, nullptr);
    Super::CleanupBeforeDestroy();
}

bool PhysicsManager::GetIgnoreLayerCollision(int32_t a, int32_t b) const
{
    // Out-of-range layers are logged and treated as colliding. The test also guards the index and
    // the shift below, where 32 or more would be undefined.
    if (a < 0 || a > 31 || b < 0 || b > 31)
    {
        DebugLogMessage(FormatString("layer numbers must be between 0 and %d", 31).c_str(), 0, kFile, __LINE__, kLogModeError);
        return false;
    }
    // The matrix stores what collides, so a clear bit means ignored: for layers 3 and 5, bit 0x20
    // of row 3.
    return (m_LayerCollisionMatrix[size_t(a)] & (1u << uint32_t(b))) == 0;
}

bool PhysicsManager::IsIgnoredColliderPair(const PhysicsKit::FilterData& a, const PhysicsKit::FilterData& b)
{
    // Each collider's address is joined from two 32-bit halves, word1 low and word3 high. Zero
    // means no collider, and such a pair is never ignored. Any other value is dereferenced below,
    // so the collider must still be alive while its filter data is in use.
    const uint64_t idA = uint64_t(a.word1) | (uint64_t(a.word3) << 32);
    const uint64_t idB = uint64_t(b.word1) | (uint64_t(b.word3) << 32);
    if (idA == 0 || idB == 0)
        return false;
    const dynamic_array<uint64_t>& list = reinterpret_cast<Collider*>(uintptr_t(idA))->GetIgnoreList();
    // The binary search relies on the ignore list being sorted in ascending order of address.
    const uint64_t* at = std::lower_bound(list.begin(), list.end(), idB);
    return at != list.end() && *at == idB;
}

bool PhysicsManager::FilterShapePair(const PhysicsKit::FilterData& a, bool aTrigger, const PhysicsKit::FilterData& b, bool bTrigger,
    uint32_t& pairFlags)
{
    // Bit 0x10 of word2 on either shape turns off all its pairs, before any layer or collider
    // test.
    if ((a.word2 & 0x10) || (b.word2 & 0x10))
        return false;
    if (const PhysicsManager* manager = GetPhysicsManagerPtr())
        if (manager->GetIgnoreLayerCollision(int32_t(a.word0 & 0xFF), int32_t(b.word0 & 0xFF)))
            return false;
    if (IsIgnoredColliderPair(a, b))
        return false;
    // Flags are written only for accepted pairs; on false the caller's value is left untouched.
    pairFlags = PhysicsPairFlags(a, aTrigger, b, bTrigger);
    return true;
}

void PhysicsManager::SetDefaultContactOffset(float offset)
{
    if (s_World == nullptr)
        return;
    // Written as a negated comparison so that NaN is refused along with zero and negative offsets.
    if (!(offset > 0.0f))
    {
        DebugLogMessage("The default contact offset must be greater than zero", 0, kFile, __LINE__, kLogModeError);
        return;
    }
    m_DefaultContactOffset = offset;
}

void PhysicsManager::SetGravity(const Vector3f& gravity)
{
    if (!IsFinite(gravity))
        return;
    // Kept even without a world; Awake hands it to the kit when there is one.
    m_Gravity = gravity;
    if (s_World)
        PhysicsKit::GetKit().SetGravity(s_World, KitVec(gravity));
}

void PhysicsManager::ApplyDefaultMaterial()
{
    if (s_World == nullptr)
        return;
    const PhysicMaterial* material = GetDefaultMaterialObject();
    // The fallback equals the values of a freshly reset PhysicMaterial, so an empty reference and
    // an untouched material behave alike.
    PhysicsKit::GetKit().SetMaterial(s_World, material ? material->GetKitMaterial() : PhysicsKit::Material{ 0.6f, 0.6f, 0.0f, 0, 0 });
}

PhysicMaterial* PhysicsManager::GetDefaultMaterialObject() const
{
    return ResolvePhysicMaterial(m_DefaultMaterial.GetInstanceID());
}

void PhysicsManager::RecreateEmptyScene()
{
    if (s_World == nullptr)
        return;
    // Trigger records are dropped even if the world turns out to be in use and is kept.
    m_TriggerStayPairs.clear();
    m_TriggerPairs.clear();
    m_TriggerStayRemovals.clear();
    m_TriggerPairRemovals.clear();
    PhysicsKit::Kit& kit = PhysicsKit::GetKit();
    // A single dynamic body or static shape keeps the world, because destroying it would leave
    // colliders and bodies with dangling kit objects.
    if (kit.CountDynamicBodies(s_World) != 0 || kit.CountStaticShapes(s_World) != 0)
        return;
    kit.SetEventSink(s_World, nullptr);
    kit.DestroyWorld(s_World);
    CreateWorld();
    kit.SetEventSink(s_World, this);
    // Sends gravity, bounce threshold and material to the new world.
    Awake(kAwakeInactive);
}

template<class TransferFunction>
void PhysicsManager::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    // Without a world, the sleep threshold and both iteration counts keep their current values,
    // though the fields are still read to keep the stream in step.
    const bool kit = s_World != nullptr;
    Vector3f gravity = m_Gravity;
    transfer.Transfer(gravity, "m_Gravity");
    // A non-finite stored gravity keeps the one there was.
    if (IsFinite(gravity))
        m_Gravity = gravity;
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
    transfer.Transfer(m_BounceThreshold, "m_BounceThreshold");
    if constexpr (TransferFunction::IsReading())
    {
        // Read into temporaries: the kit decides what is kept, and the
        // converting read keeps only what the stored data holds.
        auto found = [&]() {
            // Only the type-tree reader can meet data that lacks a field; the other readers take
            // each field as present.
            if constexpr (std::is_same_v<TransferFunction, TypeTreeReader>)
                return transfer.DidReadLastField();
            else
                return true;
        };
        float sleep = m_SleepThreshold;
        transfer.Transfer(sleep, "m_SleepThreshold");
        if (found() && kit && std::isfinite(sleep))
            m_SleepThreshold = sleep;
        float offset = m_DefaultContactOffset;
        transfer.Transfer(offset, "m_DefaultContactOffset");
        // The setter does the checking: it needs a world and refuses offsets that are not above
        // zero.
        if (found())
            SetDefaultContactOffset(offset);
        int32_t iterations = m_DefaultSolverIterations;
        transfer.Transfer(iterations, "m_DefaultSolverIterations");
        // A stored 0 becomes 1 and 300 becomes 255.
        if (found() && kit)
            m_DefaultSolverIterations = std::clamp(iterations, 1, 255);
        int32_t velocityIterations = m_DefaultSolverVelocityIterations;
        transfer.Transfer(velocityIterations, "m_DefaultSolverVelocityIterations");
        if (found() && kit)
            m_DefaultSolverVelocityIterations = std::clamp(velocityIterations, 1, 255);
        transfer.Transfer(m_QueriesHitBackfaces, "m_QueriesHitBackfaces");
        // Data of version 1 or older has this setting under its former name.
        if (transfer.IsVersionAtMost(1))
            transfer.Transfer(m_QueriesHitTriggers, "m_RaycastsHitTriggers");
        else
            transfer.Transfer(m_QueriesHitTriggers, "m_QueriesHitTriggers");
    }
    else
    {
        // The fields must come in the same order as in the reading branch, since streams without
        // field names depend on position.
        transfer.Transfer(m_SleepThreshold, "m_SleepThreshold");
        transfer.Transfer(m_DefaultContactOffset, "m_DefaultContactOffset");
        transfer.Transfer(m_DefaultSolverIterations, "m_DefaultSolverIterations");
        transfer.Transfer(m_DefaultSolverVelocityIterations, "m_DefaultSolverVelocityIterations");
        transfer.Transfer(m_QueriesHitBackfaces, "m_QueriesHitBackfaces");
        transfer.Transfer(m_QueriesHitTriggers, "m_QueriesHitTriggers");
    }
    transfer.Transfer(m_EnableAdaptiveForce, "m_EnableAdaptiveForce");
    transfer.Transfer(m_EnablePCM, "m_EnablePCM");
    // The single-byte flags above can end off a word boundary, so readers and writers both pad
    // before the matrix.
    transfer.Align();
    transfer.Transfer(m_LayerCollisionMatrix, "m_LayerCollisionMatrix", 1);
    if constexpr (TransferFunction::IsReading())
    {
        // The layer tests read 32 words: shorter stored matrices collide on the rest.
        if (m_LayerCollisionMatrix.size() < 32)
            m_LayerCollisionMatrix.resize_initialized(32, 0xFFFFFFFFu);
    }
}

VR_DEFINE_OBJECT_TRANSFERS(PhysicsManager)
