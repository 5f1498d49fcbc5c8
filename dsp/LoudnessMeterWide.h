#pragma once

// The loudness meters' four-lane road (AVX): two stereo meters side by side in one pass. Built
// without fused multiply-adds or contraction, each lane does the two-lane road's operations in
// its order, so the levels are bit for bit those of LoudnessMeter::process. Callers check
// usable() first. Only plain doubles cross this interface, so no code built for AVX can stand
// in for baseline code.

namespace loudnesswide
{

// True when the kernel was built for AVX and the processor runs it.
bool usable() noexcept;

// The two meters' sections (0 the shelf, 1 the high-pass, 2 the low-pass) as the kernel takes
// and leaves them.
struct MeterPair
{
    // [section][c0, c1, c2, fb1, fb2][meter]
    double coefficients[3][5][2];
    // [section][x1, x2, y1, y2][first meter's left and right, second meter's left and right]
    alignas (32) double state[3][4][4];
};

// levels[i] receives the meter's value after sample i of its input (stereo samples, left then
// right); inputs and levels may be the same buffers.
void measurePair (MeterPair& pair, const double* first, double* firstLevels,
                  const double* second, double* secondLevels, int n) noexcept;

} // namespace loudnesswide
