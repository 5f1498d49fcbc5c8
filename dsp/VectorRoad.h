#pragma once

// The vector roads of the DSP. A kernel with wider roads has each in a translation unit built for
// its instruction set, chosen at run time; a road the build or the processor lacks falls back to
// the next narrower one, and no kernel takes a road wider than the process's limit
// (limitVectorRoads). The two-lane road runs the plain definitions. Which wide roads fuse
// multiply-adds:
//   - fused, so they differ from the two-lane road by rounding (each component's tests hold the
//     difference to a tolerance): the detector banks and the half-band stages (AVX, AVX-512), the
//     core's band filters, bell loop and display smoothers (AVX, AVX-512), and the FFT of the
//     mono analysers (AVX: fused in its join and wherever the compiler contracts, its transform
//     split four ways instead of two; it shapes only the display). Where a kernel has both, AVX
//     and AVX-512 agree with each other bit for bit.
//   - not fused, the two-lane road's results bit for bit: the gain law (AVX, AVX-512), the core's
//     cube roots, exciter signal, slope weighting and gain and recovery smoothers (AVX, AVX-512),
//     and the loudness meters (AVX, stereo meters only).

enum class VectorRoad
{
    baseline,  // the build's own instruction set (two lanes with SSE2)
    avx,       // four lanes
    avx512     // eight lanes
};

// Limits every road of the process to widest, whatever a component's own limit: renders that
// must give the same bits on every machine run on the baseline road. Set it while no audio runs;
// an FFT setup takes its road when it is made.
void limitVectorRoads (VectorRoad widest) noexcept;

// The narrower of widest and the process's limit.
VectorRoad allowedVectorRoad (VectorRoad widest) noexcept;
