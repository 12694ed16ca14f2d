#pragma once
#include <cstdint>

// Jenkins' one-at-a-time hash, fed one unit at a time: h = Step(h, unit) for every unit from h = 0, then
// Finish(h). Callers fold the units first where names that compare equal must hash alike.
struct ZOneAtATimeHash
{
    static constexpr uint32_t Step(uint32_t h, uint32_t unit) noexcept
    {
        h += unit;
        h += h << 10;
        h ^= h >> 6;
        return h;
    }
    static constexpr uint32_t Finish(uint32_t h) noexcept
    {
        h += h << 3;
        h ^= h >> 11;
        h += h << 15;
        return h;
    }
};
