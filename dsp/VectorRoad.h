#pragma once

// The vector roads of the detector bank, the half-band stages and the dynamic band core. Each
// road's kernels live in a translation unit built for its instruction set and are chosen at run
// time; a road the build or the processor lacks falls back to the next narrower one. The two-lane
// road runs the plain definitions; the wider roads use fused multiply-adds, so they differ from
// it by rounding (each component's tests hold the difference to a tolerance).

enum class VectorRoad
{
    baseline,  // the build's own instruction set (two lanes with SSE2)
    avx,       // four lanes
    avx512     // eight lanes
};

// Limits every detector bank, half-band stage and core of the process to roads up to widest,
// whatever their own limits: renders that must give the same bits on every machine run on the
// baseline road. Set it while no audio runs.
void limitVectorRoads (VectorRoad widest) noexcept;

// The narrower of widest and the process's limit.
VectorRoad allowedVectorRoad (VectorRoad widest) noexcept;
