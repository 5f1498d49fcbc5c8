#pragma once

// The four-lane (AVX) and eight-lane (AVX-512) roads of the half-band stages' inner products.
// Each is built with FMA in its own translation unit and sums each term with a fused
// multiply-add, so its results differ from the two-lane road's by rounding; callers check
// usable() first. Nothing here is inline, so no code built for a wider instruction set can stand
// in for baseline code.

#include <cstdint>

namespace halfbandwide
{

// True when the kernel was built for AVX and FMA and the processor runs them.
bool usable() noexcept;

// HalfbandStage::branchProducts on plain doubles: samples of `lanes` doubles (1 mono, 2 stereo),
// out[i·stride] = Σ over j < length of branch[j] · history[newest − i + j], each output summing
// its even and its odd coefficients apart in ascending order, each term by a fused multiply-add,
// and adding the two sums at the end.
// length is even.
void branchProducts (const double* branch, uint32_t length, const double* history, int32_t newest,
                     double* out, uint32_t stride, uint32_t n, int lanes) noexcept;

} // namespace halfbandwide

namespace halfbandwide512
{

// True when the kernel was built for AVX-512 and FMA and the processor runs them.
bool usable() noexcept;

// As halfbandwide::branchProducts, in blocks of 16 outputs.
void branchProducts (const double* branch, uint32_t length, const double* history, int32_t newest,
                     double* out, uint32_t stride, uint32_t n, int lanes) noexcept;

} // namespace halfbandwide512
