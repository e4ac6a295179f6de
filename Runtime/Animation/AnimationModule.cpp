#include "Runtime/Animation/AnimationModule.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Animation/AnimationStandIns.h"
#include "Runtime/Animation/Animator/BoneMatrices.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/Binding/GenericAnimationBindingCache.h"
#include "Runtime/Animation/Clip/AnimationClip.h"
#include "Runtime/Animation/Clip/MuscleCurveNames.h"
#include "Runtime/Animation/Controller/AnimatorController.h"
#include "Runtime/Animation/Controller/StateMachineBehaviours.h"
#include "Runtime/Animation/Evaluation/AvatarConstant.h"
#include "Runtime/Animation/Evaluation/HumanNameLists.h"
#include "Runtime/Animation/IAnimation.h"
#include "Runtime/Animation/SkeletonPose.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/EngineModules.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptAssetCache.h"
#include "Runtime/Scripting/ScriptRuntimeManager.h"
#include "Runtime/Sprites/SpriteBonePoseHook.h"

namespace
{
// The module's animation interface: bones of skinned meshes mapped onto the
// animator's avatar skeleton, other modules' bindings into the binding
// cache, and the animator's job fence.
class RoduzizAnimation final : public IAnimation
{
public:
    bool MapBonesToSkeleton(const Animator& animator, const uint32_t* boneHashes, size_t count, uint16_t* outIndices) override
    {
        const animation::Skeleton* skeleton = animator.m_AvatarSkeleton;
        if (animator.m_HasTransformHierarchy || skeleton == nullptr)
            return false;
        for (size_t bone = 0; bone < count; ++bone)
        {
            const int32_t node = animation::Skeleton::FindNode(skeleton, boneHashes[bone]);
            if (node < 0)
            {
                const NamedObject* avatar = animator.m_Avatar;
                DebugLogMessage(FormatString("The input bones do not match the skeleton of the Avatar(%s).\nPlease check if the Avatar is "
                                             "generated in optimized mode, or if the Avatar is valid for the attached SkinnedMeshRenderer.",
                                             avatar != nullptr ? avatar->GetName() : "NULL")
                                    .c_str(),
                                0, "", 0, kLogModeError, avatar != nullptr ? avatar->GetInstanceID() : 0);
                return false;
            }
            outIndices[bone] = uint16_t(node);
        }
        return true;
    }
    void RegisterAnimationBinding(const TypeRecord* classType, int32_t bindingType, const IAnimationBinding* binding) override
    {
        if (GenericAnimationBindingCache* cache = GetGenericAnimationBindingCache())
            cache->RegisterBinding(classType, bindingType, binding);
    }
    JobFence GetAnimatorJobFence(const Animator& animator) override { return animator.m_PendingJobFence; }
};

RoduzizAnimation* s_Animation = nullptr;
GenericAnimationBindingCache* s_BindingCache = nullptr;

// No sprite renderer has animated bones yet.
bool ProvideSpriteBonePoses(const SpriteRenderer&, Matrix4x4f*, size_t)
{
    return false;
}

// The two per-class facts the animator asks of a script class.
void MarkAnimationScriptClass(ScriptAssetCache& cache)
{
    cache.flag0 = false;
    cache.flag1 = false;
    if (cache.klass == nullptr)
        return;
    const CommonScriptingClasses& common = GetCommonScriptingClasses();
    if (common.engineImage == nullptr)
        return;
    if (ScriptingClassPtr behaviour = ScriptRuntime::FindClass(common.engineImage, "VororEngine", "StateMachineBehaviour"))
        cache.flag0 = ScriptRuntime::IsDerivedFromClass(cache.klass, behaviour);
    if (ScriptingClassPtr shared = ScriptRuntime::FindClass(common.engineImage, "VororEngine", "SharedBetweenAnimatorsAttribute"))
        cache.flag1 = ScriptRuntime::ClassHasAttribute(cache.klass, shared);
}
} // namespace

void InitializeAnimationModule()
{
    if (s_Animation != nullptr)
        return;
    SetSpriteBonePoseHook(&ProvideSpriteBonePoses);
    SetBoneMatrixJobFunction(&ComputeAnimatorBoneMatrices);
    void* memory = AllocateMemory(sizeof(RoduzizAnimation), alignof(RoduzizAnimation), kMemAnimation);
    s_Animation = new (memory) RoduzizAnimation();
    SetAnimationInterface(s_Animation);
    void* cacheMemory = AllocateMemory(sizeof(GenericAnimationBindingCache), alignof(GenericAnimationBindingCache), kMemAnimation);
    s_BindingCache = new (cacheMemory) GenericAnimationBindingCache(&animation::FindMuscleCurveIndex);
    SetGenericAnimationBindingCache(s_BindingCache);
    GetScriptCacheBuiltCallbacks().Register(&MarkAnimationScriptClass);
    // Avatar constants stored under the skeleton's and pose's old names still load.
    animation::RegisterAvatarConstantRenames();
    animation::InitMuscleCurveNames();
    animation::InitHumanNameLists();
    RegisterStateMachineBehaviourMethods();
}

void CleanupAnimationModule()
{
    if (s_Animation == nullptr)
        return;
    GetScriptCacheBuiltCallbacks().Unregister(&MarkAnimationScriptClass);
    animation::ReleaseMuscleCurveNames();
    animation::ReleaseHumanNameLists();
    SetGenericAnimationBindingCache(nullptr);
    s_BindingCache->~GenericAnimationBindingCache();
    FreeMemory(s_BindingCache, kMemAnimation);
    s_BindingCache = nullptr;
    SetSpriteBonePoseHook(nullptr);
    SetBoneMatrixJobFunction(nullptr);
    s_Animation->~RoduzizAnimation();
    FreeMemory(s_Animation, kMemAnimation);
    s_Animation = nullptr;
    SetAnimationInterface(nullptr);
}

ModuleClassRegistrar gAnimationClasses([] {
    RegisterNativeClass<Motion, NamedObject>("Motion", "", 207, true);
    RegisterNativeClass<Avatar, NamedObject>("Avatar", "", 90, false);
    RegisterNativeClass<AnimationClip, Motion>("AnimationClip", "", 74, false, ClassCallbacks{ &AnimationClip::InitializeClass, nullptr, nullptr });
    RegisterNativeClass<RuntimeAnimatorController, NamedObject>("RuntimeAnimatorController", "", 93, true);
    RegisterNativeClass<AnimatorController, RuntimeAnimatorController>(
        "AnimatorController", "", 91, false, ClassCallbacks{ &AnimatorController::InitializeClass, nullptr, nullptr });
    SetModuleCallbacks(kModuleAnimation, &InitializeAnimationModule, &CleanupAnimationModule);
});
