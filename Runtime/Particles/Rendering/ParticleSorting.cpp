/*
 * Turns a particle system into a draw order for one view by giving each particle a float key and
 * sorting the keys by their raw bits, largest first. SortParticles derives the view plane, has
 * ComputeParticleSortKeys fill the caller's array, sorts it in place with IntroSortParticleKeys
 * and pads the end. The sign of a key matters throughout: read as raw bits, a negative float
 * outranks any positive one.
 */
#include "Runtime/Particles/Rendering/ParticleSorting.h"

#include <cmath>
#include <utility>
#include "Runtime/Particles/ParticleStorage.h"

namespace
{
    // Among negative floats the bits grow with the magnitude: -10 is 0xC1200000 and -2 is
    // 0xC0000000, so the farther particle ranks higher. This value is the lowest a distance key
    // can rank.
    constexpr float kBehindCameraKey = -1.1920929e-7f;
    constexpr ptrdiff_t kInsertionSortLimit = 31;

    // The key bits as an unsigned integer: comparing them is the whole order.
    inline uint32_t Bits(const ParticleSortKey& k)
    {
        uint32_t b;
        std::memcpy(&b, &k.key, 4);
        return b;
    }

    inline void CompareSwap(ParticleSortKey& a, ParticleSortKey& b)
    {
        if (Bits(b) > Bits(a))
            std::swap(a, b);
    }

    // Leaves the median of the three in b.
    inline void Median3(ParticleSortKey& a, ParticleSortKey& b, ParticleSortKey& c)
    {
        CompareSwap(a, b);
        CompareSwap(b, c);
        CompareSwap(a, b);
    }

    // Leaves the pivot in the last slot, where the partition expects it. With 100 elements s is
    // 12: the triples 0, 12, 24, then 37, 49, 61, then 75, 87, 99 leave their medians in 12, 49
    // and 87, and the median of those ends in 49.
    void ChoosePivot(ParticleSortKey* first, ParticleSortKey* last)
    {
        const ptrdiff_t m = last - first - 1;
        ParticleSortKey* mid = first + m / 2;
        ParticleSortKey* end = last - 1;
        if (m > 64)
        {
            const ptrdiff_t s = m / 8;
            Median3(first[0], first[s], first[2 * s]);
            Median3(mid[-s], mid[0], mid[s]);
            Median3(end[-2 * s], end[-s], end[0]);
            Median3(first[s], mid[0], end[-s]);
            std::swap(mid[0], end[0]);
            return;
        }
        Median3(*first, *mid, *end);
        std::swap(*mid, *end);
    }

    // Keeps the smallest bits at the root: the value is held aside while smaller children move up,
    // then written once where it fits.
    void SiftDown(ParticleSortKey* heap, ptrdiff_t root, ptrdiff_t size)
    {
        // A heap whose root comes last: the sorted range ends up in order.
        const ParticleSortKey value = heap[root];
        for (;;)
        {
            ptrdiff_t child = 2 * root + 1;
            if (child >= size)
                break;
            if (child + 1 < size && Bits(heap[child]) > Bits(heap[child + 1]))
                ++child;
            if (!(Bits(value) > Bits(heap[child])))
                break;
            heap[root] = heap[child];
            root = child;
        }
        heap[root] = value;
    }

    void HeapSortParticleKeys(ParticleSortKey* first, ParticleSortKey* last)
    {
        const ptrdiff_t n = last - first;
        for (ptrdiff_t i = n / 2; i-- > 0;)
            SiftDown(first, i, n);
        for (ptrdiff_t end = n - 1; end > 0; --end)
        {
            std::swap(first[0], first[end]);
            SiftDown(first, 0, end);
        }
    }

    void InsertionSortParticleKeys(ParticleSortKey* first, ParticleSortKey* last)
    {
        for (ParticleSortKey* i = first + 1; i < last; ++i)
        {
            const ParticleSortKey value = *i;
            const uint32_t bits = Bits(value);
            ParticleSortKey* j = i;
            for (; j > first && bits > Bits(j[-1]); --j)
                *j = j[-1];
            *j = value;
        }
    }
}

void ComputeParticleSortKeys(const ParticleStorage& p, int mode, const Vector3f& n, float d, ParticleSortKey* out)
{
    const size_t count = p.GetParticleCount();
    switch (mode)
    {
    case kParticleSortByDistance:
    {
        const float* x = p.position[0].data();
        const float* y = p.position[1].data();
        const float* z = p.position[2].data();
        for (size_t i = 0; i < count; ++i)
        {
            const float k = n.x * x[i] + n.y * y[i] + n.z * z[i] + d;
            // A NaN distance fails the comparison and gets the clamp value too.
            out[i] = ParticleSortKey{ uint32_t(i), k < kBehindCameraKey ? k : kBehindCameraKey };
        }
        return;
    }
    case kParticleSortOldestOnTop:
        for (size_t i = 0; i < count; ++i)
        {
            const float k = 100.0f - p.agePercent[i];
            // Age 30 gives 70 and age 80 gives 20, so the older particle is drawn later, on top.
            // An age above 100 would give a negative key, which would rank first; the clamp puts
            // it last.
            out[i] = ParticleSortKey{ uint32_t(i), k > 0.0f ? k : 0.0f };
        }
        return;
    case kParticleSortYoungestOnTop:
        for (size_t i = 0; i < count; ++i)
            out[i] = ParticleSortKey{ uint32_t(i), p.agePercent[i] };
        return;
    default:
        return;
    }
}

void IntroSortParticleKeys(ParticleSortKey* first, ParticleSortKey* last, size_t budget)
{
    // The budget loses about a quarter per round (100, 75, 55, 40), so repeated lopsided splits
    // use it up and heap sort bounds the worst case.
    while (last - first > kInsertionSortLimit && budget >= 1)
    {
        ChoosePivot(first, last);
        ParticleSortKey* pivot = last - 1;
        const uint32_t p = Bits(*pivot);
        ParticleSortKey* l = first;
        ParticleSortKey* r = pivot - 1;
        for (;;)
        {
            // Both scans stop at keys equal to the pivot, so long runs of equal keys, such as
            // clamped distances, split near the middle.
            while (l < pivot && Bits(*l) > p)
                ++l;
            while (r > l && p > Bits(*r))
                --r;
            if (l >= r)
                break;
            std::swap(*l, *r);
            ++l, --r;
        }
        // Here l is at the first key not greater than the pivot, so the swap gives the pivot its
        // final place and neither part includes it.
        std::swap(*l, *pivot);
        budget = budget / 2 + budget / 4;
        // The smaller part by recursion, the larger by the loop.
        if (l - first < last - (l + 1))
        {
            IntroSortParticleKeys(first, l, budget);
            first = l + 1;
        }
        else
        {
            IntroSortParticleKeys(l + 1, last, budget);
            last = l;
        }
    }
    if (last - first > kInsertionSortLimit)
        HeapSortParticleKeys(first, last);
    else if (last - first > 1)
        InsertionSortParticleKeys(first, last);
}

bool SortParticles(const Matrix4x4f& toView, const Matrix4x4f& fromView, const ParticleStorage& storage, int mode, ParticleSortKey* out)
{
    if (mode < kParticleSortByDistance || mode > kParticleSortYoungestOnTop)
        return false;
    Vector3f n(toView.Get(2, 0), toView.Get(2, 1), toView.Get(2, 2));
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    if (length > 0.0f)
        n = n * (1.0f / length);
    // The offset puts the zero plane through the camera: at z = 10 with n = (0, 0, 1), d is -10,
    // so a particle at z = 4 gets -6 and one at z = 12 gets 2, which is clamped.
    const Vector3f c = fromView.GetPosition();
    const float d = -(n.x * c.x + n.y * c.y + n.z * c.z);
    ComputeParticleSortKeys(storage, mode, n, d, out);
    const size_t count = storage.GetParticleCount();
    IntroSortParticleKeys(out, out + count, count);
    // Five particles fill slots 5 to 7 with entry 4; with none the loop does not run, so out[count
    // - 1] is not read.
    for (size_t i = count; i < RoundUpToFour(count); ++i)
        out[i] = out[count - 1];
    return true;
}
