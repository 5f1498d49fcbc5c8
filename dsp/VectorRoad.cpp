/*
 * Keeps one process-wide road limit, starting at the widest road; every kernel's requested road is
 * clamped to it.
 */
#include "dsp/VectorRoad.h"

#include <atomic>

namespace
{
std::atomic<VectorRoad> processLimit { VectorRoad::avx512 };
}

void limitVectorRoads (VectorRoad widest) noexcept
{
    processLimit.store (widest, std::memory_order_relaxed);
}

VectorRoad allowedVectorRoad (VectorRoad widest) noexcept
{
    const VectorRoad limit = processLimit.load (std::memory_order_relaxed);
    // Enum order runs from baseline to avx512, so the smaller value is the narrower road.
    return (int) limit < (int) widest ? limit : widest;
}
