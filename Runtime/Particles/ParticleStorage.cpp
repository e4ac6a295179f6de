/*
 * Stores particles as one array per attribute, all indexed by the same particle number. Optional
 * attributes have a flag, and ForEachPresentArray visits only the arrays whose flag is set, so
 * Reserve, Resize and MoveParticle treat them alike; the bit sets and the trail history are
 * handled beside it. An Enable method builds its arrays first and sets the flag last, so a failed
 * allocation leaves the attribute off. Memory is obtained for the whole capacity, apart from the
 * trigger flags, which are first fitted to the count. ReleaseParticleData deletes the storage with
 * its last reference.
 */
#include "Runtime/Particles/ParticleStorage.h"

#include <algorithm>
#include "Runtime/Particles/ParticleSystemModuleSet.h"

namespace
{
    size_t BitWords(size_t bits)
    {
        // Rounds up: 32 bits take one word, 33 take two, 0 take none.
        return (bits + 31) / 32;
    }

    bool GetBit(const dynamic_array<uint32_t>& bits, size_t i)
    {
        return ((bits[i / 32] >> (i % 32)) & 1u) != 0;
    }

    void SetBit(dynamic_array<uint32_t>& bits, size_t i, bool on)
    {
        const uint32_t mask = 1u << (i % 32);
        bits[i / 32] = on ? (bits[i / 32] | mask) : (bits[i / 32] & ~mask);
    }

    // A bit set of at least `bits` bits; new words are 0.
    bool FitBits(dynamic_array<uint32_t>& words, size_t bits)
    {
        const size_t n = BitWords(bits);
        if (!words.try_reserve(n))
            return false;
        // Only ever grows, so bits already set survive a smaller request.
        if (words.size() < n)
            words.resize_initialized(n, 0u);
        return true;
    }
}

bool ParticleTrailHistory::Resize(size_t particles, int32_t entries)
{
    // A negative count keeps the present ring length; any other is raised to at least 4.
    const uint32_t e = entries < 0 ? entriesPerParticle : uint32_t(std::max(entries, 4));
    const size_t oldParticles = particleCount;
    const uint32_t oldEntries = entriesPerParticle;
    if (particles > oldParticles)
    {
        // All three reservations come before the first resize, so a failure here leaves the
        // history as it was.
        if (!head.try_reserve(particles) || !start.try_reserve(particles) || !count.try_reserve(particles))
            return false;
        head.resize_uninitialized(particles);
        start.resize_uninitialized(particles);
        count.resize_uninitialized(particles);
    }
    // Fewer particles with the same ring length need no work; the spare slots stay for later
    // growth.
    if (particles <= oldParticles && e == oldEntries && points.size() >= oldParticles * oldEntries)
        return true;
    const size_t kept = std::min(particles, oldParticles);
    // Keeps the total byte size within half of size_t's range, so the multiplications below cannot
    // wrap into a buffer that is too small.
    if (particles != 0 && e > (~size_t(0) >> 1) / sizeof(Vector4f) / particles)
        return false;
    dynamic_array<Vector4f> rebuilt(kMemDynamicArray);
    if (!rebuilt.try_reserve(particles * e))
        return false;
    rebuilt.resize_initialized(particles * e);
    for (size_t i = 0; i < kept; ++i)
    {
        const uint32_t n = std::min(count[i], e);
        const uint32_t oldCap = oldEntries;
        // Copies only from a ring whose points are really there and whose head and count fit the
        // old length; otherwise the slot starts empty.
        const bool hasRing = points.size() >= (i + 1) * oldCap && count[i] <= oldCap && head[i] < oldCap;
        const uint32_t copied = hasRing ? n : 0;
        for (uint32_t k = 0; k < copied; ++k)
        {
            // Oldest kept first: head is the newest point.
            const uint32_t from = (head[i] + oldCap - (copied - 1 - k)) % oldCap;
            // The ring is straightened while it is copied: with an old length of 8, head 1, 6
            // points and a new length of 4, old entries 6, 7, 0 and 1 land in 0 to 3.
            rebuilt[i * e + k] = points[i * oldCap + from];
        }
        count[i] = copied;
        start[i] = 0;
        // The newest point is now the last one copied. With nothing copied this gives e - 1, the
        // same empty state ResetSlot sets.
        head[i] = (copied + e - 1) % e;
    }
    points = std::move(rebuilt);
    entriesPerParticle = e;
    // Must come after entriesPerParticle is updated, because ResetSlot derives the head from it.
    for (size_t i = oldParticles; i < particles; ++i)
        ResetSlot(i);
    particleCount = std::max(particles, oldParticles);
    return true;
}

void ParticleTrailHistory::ResetSlot(size_t i)
{
    // One step past the last entry wraps to entry 0, so an empty ring begins there.
    head[i] = entriesPerParticle - 1;
    start[i] = 0;
    count[i] = 0;
}

void ParticleTrailHistory::MoveSlot(size_t to, size_t from)
{
    if (to == from)
        return;
    head[to] = head[from];
    start[to] = start[from];
    count[to] = count[from];
    // Copies the whole block, unused entries too, since head and start are positions within it and
    // stay valid only if the layout is unchanged.
    std::copy(points.begin() + from * entriesPerParticle, points.begin() + (from + 1) * entriesPerParticle, points.begin() + to * entriesPerParticle);
}

ParticleStorage::ParticleStorage() = default;

// The one list of per-particle arrays. An array left out here would be neither grown nor resized,
// and would not follow its particle in MoveParticle.
template<class Visit>
void ParticleStorage::ForEachPresentArray(Visit&& visit)
{
    for (int k = 0; k < 3; ++k)
    {
        visit(position[k]);
        visit(velocity[k]);
        visit(animatedVelocity[k]);
    }
    for (int k = 0; k < 3; ++k)
    {
        if (m_HasEmitterVelocity)
            visit(emitterVelocity[k]);
        if (m_HasAxisOfRotation)
            visit(axisOfRotation[k]);
    }
    visit(rotation[2]);
    visit(size[0]);
    if (m_Has3DRotation)
    {
        visit(rotation[0]);
        visit(rotation[1]);
    }
    if (m_HasAngularVelocity)
    {
        visit(angularVelocity[2]);
        // The x and y angular velocities exist only when both angular velocity and 3D rotation are
        // on.
        if (m_Has3DRotation)
        {
            visit(angularVelocity[0]);
            visit(angularVelocity[1]);
        }
    }
    if (m_Has3DSize)
    {
        visit(size[1]);
        visit(size[2]);
    }
    visit(color);
    visit(randomSeed);
    visit(agePercent);
    visit(invStartLifetime);
    for (int k = 0; k < m_EmitAccumulatorCount; ++k)
        visit(emitAccumulator[k]);
    for (int s = 0; s < 2; ++s)
        if (m_HasCustomData[s])
            for (dynamic_array<float>& channel : customData[s])
                visit(channel);
}

bool ParticleStorage::Reserve(size_t n)
{
    if (n <= m_Capacity)
        return true;
    bool ok = true;
    // After the first failure the remaining arrays are skipped, because ok is tested before
    // try_reserve.
    ForEachPresentArray([&](auto& array) { ok = ok && array.try_reserve(n); });
    if (ok && m_HasLightFlags)
        ok = lightFlags.try_reserve(BitWords(n));
    if (ok && m_HasTriggerFlags)
        ok = triggerFlags.try_reserve(BitWords(n));
    if (ok && m_HasTrailHistory)
        ok = trailHistory.Resize(n, -1);
    // Arrays that did grow keep their room; the capacity stays what every array has.
    if (ok)
        m_Capacity = n;
    return ok;
}

bool ParticleStorage::Resize(size_t n)
{
    // Past this point every visited array has room for n, so the resizing below needs no new
    // memory for them. Shrinking never comes through Reserve.
    if (n > m_Capacity && !Reserve(n))
        return false;
    const size_t old = m_Count;
    // New elements are left uninitialized, so whoever adds particles must write them. Custom data
    // and trail slots are the exceptions, set up below.
    ForEachPresentArray([&](auto& array) { array.resize_uninitialized(n); });
    for (int s = 0; s < 2; ++s)
        if (m_HasCustomData[s] && n > old)
            for (dynamic_array<float>& channel : customData[s])
                std::fill(channel.begin() + old, channel.end(), 0.0f);
    if (m_HasLightFlags)
        FitBits(lightFlags, m_Capacity);
    if (m_HasTriggerFlags)
        FitBits(triggerFlags, n);
    if (m_HasTrailHistory)
        for (size_t i = old; i < n; ++i)
            trailHistory.ResetSlot(i);
    m_Count = n;
    return true;
}

bool ParticleStorage::Fit(dynamic_array<float>& array, float fill)
{
    // Reserves for the capacity although only m_Count elements are filled, so that a later Resize
    // within the capacity finds the room already there.
    if (!array.try_reserve(m_Capacity))
        return false;
    array.resize_initialized(m_Count, fill);
    // resize_initialized fills only added elements; this also overwrites values left from an
    // earlier use of the array.
    std::fill(array.begin(), array.end(), fill);
    return true;
}

bool ParticleStorage::EnableAxisOfRotation()
{
    if (m_HasAxisOfRotation)
        return true;
    // The default axis is (0, 1, 0), the same one CopyToParticleRecords reports while the arrays
    // are absent.
    if (!Fit(axisOfRotation[0], 0.0f) || !Fit(axisOfRotation[1], 1.0f) || !Fit(axisOfRotation[2], 0.0f))
        return false;
    m_HasAxisOfRotation = true;
    return true;
}

bool ParticleStorage::EnableAngularVelocity()
{
    if (m_HasAngularVelocity)
        return true;
    if (!Fit(angularVelocity[2], 0.0f))
        return false;
    // Whichever of angular velocity and 3D rotation is enabled second creates the x and y arrays;
    // Enable3DRotation has the matching check.
    if (m_Has3DRotation && (!Fit(angularVelocity[0], 0.0f) || !Fit(angularVelocity[1], 0.0f)))
        return false;
    m_HasAngularVelocity = true;
    return true;
}

bool ParticleStorage::Enable3DRotation()
{
    if (m_Has3DRotation)
        return true;
    if (!Fit(rotation[0], 0.0f) || !Fit(rotation[1], 0.0f))
        return false;
    if (m_HasAngularVelocity && (!Fit(angularVelocity[0], 0.0f) || !Fit(angularVelocity[1], 0.0f)))
        return false;
    m_Has3DRotation = true;
    return true;
}

bool ParticleStorage::Enable3DSize()
{
    if (m_Has3DSize)
        return true;
    for (int k = 1; k < 3; ++k)
    {
        if (!size[k].try_reserve(m_Capacity))
            return false;
        // y and z start as copies of x, so particles that already exist keep their uniform size.
        size[k].assign(size[0].begin(), size[0].end());
    }
    m_Has3DSize = true;
    return true;
}

bool ParticleStorage::EnableEmitterVelocity()
{
    if (m_HasEmitterVelocity)
        return true;
    for (dynamic_array<float>& axis : emitterVelocity)
        if (!Fit(axis, 0.0f))
            return false;
    m_HasEmitterVelocity = true;
    return true;
}

bool ParticleStorage::EnableLightFlags()
{
    if (m_HasLightFlags)
        return true;
    // One bit for each particle the capacity allows, so adding particles within it needs no more
    // words.
    if (!FitBits(lightFlags, m_Capacity))
        return false;
    m_HasLightFlags = true;
    return true;
}

bool ParticleStorage::EnableTrailHistory()
{
    if (m_HasTrailHistory)
        return true;
    // Read before the Resize, which raises particleCount. Slots from m_Count up need no reset
    // here: ParticleStorage::Resize resets them when they come into use.
    const size_t before = std::min(trailHistory.particleCount, m_Count);
    if (!trailHistory.Resize(m_Capacity, -1))
        return false;
    // Slots kept from an earlier use hold other particles' points now.
    for (size_t i = 0; i < before; ++i)
        trailHistory.ResetSlot(i);
    m_HasTrailHistory = true;
    return true;
}

bool ParticleStorage::EnableCustomData(CustomDataStream stream)
{
    if (m_HasCustomData[stream])
        return true;
    // Existing particles get 0 in every channel, as Resize gives to those added later.
    for (dynamic_array<float>& channel : customData[stream])
        if (!Fit(channel, 0.0f))
            return false;
    m_HasCustomData[stream] = true;
    return true;
}

bool ParticleStorage::SetEmitAccumulatorCount(int count)
{
    count = std::clamp(count, 0, 2);
    for (int k = m_EmitAccumulatorCount; k < count; ++k)
    {
        if (!Fit(emitAccumulator[k], 0.0f))
            return false;
        // Raised one array at a time, so if the second allocation fails the first stays in use and
        // the count still matches the arrays that exist.
        m_EmitAccumulatorCount = k + 1;
    }
    // Lowering the count only stops the arrays from being visited; raising it again goes through
    // Fit, which sets them back to 0.
    m_EmitAccumulatorCount = count;
    return true;
}

void ParticleStorage::SetTriggerFlags(bool on)
{
    if (on)
    {
        // Stays off if the memory cannot be had. Switching on twice keeps the bits, since FitBits
        // only adds words.
        m_HasTriggerFlags = FitBits(triggerFlags, m_Count);
        return;
    }
    // Drops the words altogether, so that switching on again starts from all zeros.
    triggerFlags = dynamic_array<uint32_t>();
    m_HasTriggerFlags = false;
}

void ParticleStorage::SetRecordCollisionEvents(bool on)
{
    m_RecordCollisionEvents = on;
    // Events not yet read are discarded when recording stops.
    if (!on)
        collisionEvents.clear();
}

void ParticleStorage::MoveParticle(size_t i, size_t j)
{
    // Overwrites particle i with particle j and leaves j in place; the caller drops the duplicate,
    // as KillParticle does.
    ForEachPresentArray([&](auto& array) { array[i] = array[j]; });
    if (m_HasLightFlags)
        SetBit(lightFlags, i, GetBit(lightFlags, j));
    // The trigger module's previous-inside bit travels with its particle.
    if (m_HasTriggerFlags)
        SetBit(triggerFlags, i, GetBit(triggerFlags, j));
    if (m_HasTrailHistory)
        trailHistory.MoveSlot(i, j);
}

void ParticleStorage::KillParticle(size_t i)
{
    if (i >= m_Count)
        return;
    // The last particle fills the gap, so the order changes: killing 1 of 5 puts particle 4 at
    // index 1. A loop that kills must look at index i again. The move comes first because Resize
    // gives up the last slot.
    MoveParticle(i, m_Count - 1);
    Resize(m_Count - 1);
}

void ParticleStorage::CopyToParticleRecords(ParticleRecord* out, size_t count, size_t first) const
{
    // The range first to first + count must lie within the stored particles, and out must have
    // room for count records; neither is checked.
    for (size_t n = 0; n < count; ++n)
    {
        const size_t i = first + n;
        ParticleRecord& r = out[n];
        auto triple = [i](const dynamic_array<float>* a) { return Vector3f(a[0][i], a[1][i], a[2][i]); };
        r.position = triple(position);
        r.velocity = triple(velocity);
        r.animatedVelocity = triple(animatedVelocity);
        // Attributes that are not stored get their neutral value, so a record is complete
        // whichever flags are set.
        r.emitterVelocity = m_HasEmitterVelocity ? triple(emitterVelocity) : Vector3f(0, 0, 0);
        r.axisOfRotation = m_HasAxisOfRotation ? triple(axisOfRotation) : Vector3f(0, 1, 0);
        r.rotation = m_Has3DRotation ? triple(rotation) : Vector3f(0, 0, rotation[2][i]);
        r.angularVelocity = !m_HasAngularVelocity ? Vector3f(0, 0, 0)
            : m_Has3DRotation                     ? triple(angularVelocity)
                                                  : Vector3f(0, 0, angularVelocity[2][i]);
        r.size = m_Has3DSize ? triple(size) : Vector3f(size[0][i], size[0][i], size[0][i]);
        r.color = color[i];
        r.randomSeed = randomSeed[i];
        // Age is a percentage and lifetime is stored inverted: at 25 percent with an inverse of
        // 0.5, 0.75 / 0.5 leaves 1.5 of 2 seconds.
        r.remainingLifetime = (1.0f - agePercent[i] / 100.0f) / invStartLifetime[i];
        r.startLifetime = 1.0f / invStartLifetime[i];
        for (int k = 0; k < 2; ++k)
            r.emitAccumulator[k] = k < m_EmitAccumulatorCount ? emitAccumulator[k][i] : 0.0f;
    }
}

bool ReleaseParticleData(ParticleStorage* storage, ParticleSystemModuleSet* modules)
{
    // fetch_sub returns the count before the decrement, so 1 marks the last holder. The acquire
    // and release order lets that holder see the other threads' writes before it deletes. After
    // false the caller has given up its share and must not touch either object.
    if (storage->m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return false;
    // The modules have no count of their own here; they live exactly as long as the storage's
    // references.
    DeleteWithLabel(modules, kMemParticles);
    DeleteWithLabel(storage, kMemParticles);
    return true;
}
