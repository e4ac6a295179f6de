#include "Runtime/Math/Random.h"

#include <ctime>

void Rand4::SetSeed(uint32_t seed)
{
    for (int k = 0; k < 4; ++k)
    {
        Rand r(seed + 367u * uint32_t(k));
        x[k] = r.x;
        y[k] = r.y;
        z[k] = r.z;
        w[k] = r.w;
    }
}

void Rand4::Next(uint32_t out[4])
{
    for (int k = 0; k < 4; ++k)
    {
        uint32_t t = x[k] ^ (x[k] << 11);
        x[k] = y[k];
        y[k] = z[k];
        z[k] = w[k];
        w[k] = w[k] ^ (w[k] >> 19) ^ t ^ (t >> 8);
        out[k] = w[k];
    }
}

Rand& GetGlobalRand()
{
    // Made on first use, so start-up code of any unit finds it seeded.
    static Rand s_GlobalRand(uint32_t(std::time(nullptr)));
    return s_GlobalRand;
}
