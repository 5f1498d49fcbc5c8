#pragma once

// The four-lane (AVX) road of the double FFT: x is read as N/4 elements of four consecutive samples,
// so lane l holds the samples 4n + l. The passes transform the four lanes at once (each a real
// transform of N/4), and the join combines them into the ordered spectrum of N:
//   X_k = Σ over l of e^(-2πi·l·k/N) · A_l[k mod N/4].
// The kernels live in their own translation unit built for AVX and FMA; callers must check
// fftwide::usable() before calling them. Nothing here is inline, so no code built for AVX can be
// picked up by the rest of the program.

#include <cstdint>

namespace fftwide
{

// True when the kernels were built for AVX and FMA (x86-64 builds with GCC or Clang).
extern const bool kernelsBuilt;

// forwardPasses of FftPasses.h over n four-lane elements, with the twiddles stored four times each.
const double* forwardPasses (int n, const int32_t* ifac, const double* twiddles,
                             const double* input, double* last, double* other) noexcept;

// Joins the four half-complex spectra (quarters: n/4 four-lane elements) into the ordered spectrum of
// n values. joinTwiddles holds, for l = 1 to 3, the cosines and then the sines of 2π·l·m/n for
// m = 0 to n/8, each run joinStride values long.
void joinQuarters (const double* quarters, double* out, int n, const double* joinTwiddles, int joinStride) noexcept;

} // namespace fftwide
