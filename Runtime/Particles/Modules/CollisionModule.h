#pragma once

// Particles colliding with up to six planes given by scene transforms, or with
// the physics scene's colliders (3D or 2D) through the physics interfaces. A
// collision reflects position and velocity about the surface (bounce and
// dampen), takes lifetime away, kills by a speed window, starts the collision
// sub-emitters and records an event for "OnParticleCollision".

#include <cstddef>
#include <memory>
#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Particles/Modules/ModulePropertyBindings.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/ParticleCollisionRecords.h"
#include "Runtime/Particles/ParticleSystemModule.h"
#include "Runtime/Particles/ParticleSystemSettings.h"

class ParticleCollisionCache;
class ParticleStorage;
class IRaycast;
class IPhysics2D;
struct ParticleSystemMainSettings;
struct ParticleSystemUpdateData;

// The layer mask of the world query, stored as a "BitField". Older records
// with bit 5 set meant every later layer too.
struct ParticleLayerMask
{
    uint32_t bits = 0xFFFFFFFFu;

    static const char* GetTypeString() { return "BitField"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(bits, "m_Bits", 0x400001);
        if constexpr (TransferFunction::IsReading())
            if (transfer.IsVersionAtMost(1) && (bits & (1u << 5)))
                bits |= 0xFFFF0000u;
    }
};

enum CollisionType
{
    kCollisionPlanes = 0,
    kCollisionWorld = 1,
};

enum CollisionMode
{
    kCollision3D = 0,
    kCollision2D = 1,
};

// What one step's collision works with.
struct CollisionUpdateParams
{
    const MinMaxCurve* bounce;
    const MinMaxCurve* energyLoss;
    const MinMaxCurve* dampen;
    float minKillSpeedSq, maxKillSpeedSq;
    float radiusFactor;
    // World collision at quality 1 and 2: a moving window of queried particles.
    bool budgeted;
    ParticleCollisionCache* cache;
    IRaycast* raycast;
    IPhysics2D* physics2D;
    size_t windowStart;
    float voxelSize;
};

class CollisionModule : public ParticleSystemModule
{
public:
    // Colliders gathered per world query: the physics layer sizes its gathering by it.
    static constexpr int32_t kMaxCollisionShapesLimit = 65536;

    CollisionModule();
    ~CollisionModule() override;
    CollisionModule(const CollisionModule&) = delete;
    CollisionModule& operator=(const CollisionModule&) = delete;
    void ResetToDefaults();
    void CheckConsistency();
    void ResetSeed(const ParticleSystemMainSettings& settings);

    // Main thread, before the update: the hit cache when needed, and the planes' world form.
    void CollectPlanes(ParticleSystemUpdateData& data);
    // Once per update: the planes into a local system's space.
    void PlanesToSimulationSpace(ParticleSystemUpdateData& data) const;
    // One step for the particles from `first` on, dt seconds.
    void Update(ParticleSystemUpdateData& data, ParticleStorage& storage, size_t first, float dt);

    void CollidePlanes(const ParticleSystemUpdateData& data, const ParticleStorage& storage, size_t first, float radiusFactor,
        dynamic_array<CollisionHit>& hits) const;
    void CollideWorld(dynamic_array<CollisionHit>& hits, ParticleSystemUpdateData& data, const ParticleStorage& storage,
        const CollisionUpdateParams& params, size_t first, bool dynamic, float dt) const;
    void CollideWorldFromCache(dynamic_array<CollisionHit>& hits, const ParticleSystemUpdateData& data, const ParticleStorage& storage,
        const CollisionUpdateParams& params, size_t from, size_t to, float dt) const;
    void ApplyCollisions(ParticleSystemUpdateData& data, ParticleStorage& storage, const CollisionUpdateParams& params,
        const dynamic_array<CollisionHit>& hits, float dt);

    ParticleCollisionCache* GetCache() const { return m_Cache.get(); }
    // Whether the module would keep a hit cache (world, quality above 0, a usable voxel size).
    bool UsesCache() const;

    static const char* GetTypeString() { return "CollisionModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    int32_t type;
    int32_t collisionMode;
    MinMaxCurve m_Dampen;
    MinMaxCurve m_Bounce;
    MinMaxCurve m_EnergyLossOnCollision;
    float minKillSpeed;
    float maxKillSpeed;
    float radiusScale;
    bool collidesWithDynamic;
    bool interiorCollisions;
    int32_t maxCollisionShapes;
    ParticleLayerMask collidesWith;
    int32_t quality;
    float voxelSize;
    bool collisionMessages;
    ModuleReference<TransformReferenceTag> planes[6];
    Rand4 generator;

private:
    struct CacheDeleter
    {
        void operator()(ParticleCollisionCache* cache) const;
    };
    std::unique_ptr<ParticleCollisionCache, CacheDeleter> m_Cache;
};

template<class TransferFunction>
void CollisionModule::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(type, "type");
    transfer.Transfer(collisionMode, "collisionMode");
    static const char* const kPlaneNames[6] = { "plane0", "plane1", "plane2", "plane3", "plane4", "plane5" };
    for (int i = 0; i < 6; ++i)
        transfer.Transfer(planes[i], kPlaneNames[i]);
    transfer.Transfer(m_Dampen, "m_Dampen");
    transfer.Transfer(m_Bounce, "m_Bounce");
    transfer.Transfer(m_EnergyLossOnCollision, "m_EnergyLossOnCollision");
    transfer.Transfer(minKillSpeed, "minKillSpeed");
    transfer.Transfer(maxKillSpeed, "maxKillSpeed");
    transfer.Transfer(radiusScale, "radiusScale");
    transfer.Transfer(collidesWith, "collidesWith");
    transfer.Transfer(maxCollisionShapes, "maxCollisionShapes");
    transfer.Transfer(quality, "quality");
    transfer.Transfer(voxelSize, "voxelSize");
    transfer.Transfer(collisionMessages, "collisionMessages");
    transfer.Transfer(collidesWithDynamic, "collidesWithDynamic");
    transfer.Transfer(interiorCollisions, "interiorCollisions");
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
    {
        if (transfer.IsVersionAtMost(1))
        {
            // Scalars of their own before the curves; a field the record lacks leaves its curve.
            MinMaxCurve* curves[3] = { &m_Dampen, &m_Bounce, &m_EnergyLossOnCollision };
            static const char* const kOldNames[3] = { "dampen", "bounce", "energyLossOnCollision" };
            for (int i = 0; i < 3; ++i)
            {
                float value = curves[i]->scalar;
                transfer.Transfer(value, kOldNames[i]);
                curves[i]->scalar = value;
                curves[i]->BuildOptimizedCurves();
            }
        }
        if (transfer.IsVersionAtMost(2) && type == kCollisionWorld && collisionMode == kCollision3D)
            radiusScale = 0.01f;
    }
}

VR_MODULE_PROPERTY_BINDINGS(CollisionModule, 9);
