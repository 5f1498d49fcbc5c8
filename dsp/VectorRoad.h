#pragma once

// The vector roads of the detector bank and the half-band stages. Each road's kernels live in a
// translation unit built for its instruction set and are chosen at run time; every road gives
// the same results bit for bit, so the choice only changes the speed. A road the build or the
// processor lacks falls back to the next narrower one.

enum class VectorRoad
{
    baseline,  // the build's own instruction set (two lanes with SSE2)
    avx,       // four lanes
    avx512     // eight lanes
};
