// Built with AVX and FMA (see dsp/CMakeLists.txt). The kernel is instantiated only with the
// packed lanes, whose anonymous namespace gives every function compiled here internal linkage.

#include "dsp/DetectorBankWide.h"

#if defined(__AVX__) && defined(__FMA__)

#include "dsp/DetectorBankPacked.h"

namespace detectorwide
{

bool usable() noexcept
{
    static const bool avx = __builtin_cpu_supports ("avx") && __builtin_cpu_supports ("fma");
    return avx;
}

void bandEnergies (DetectorBank<S_Sample>* const* banks, const SampleChunk<S_Sample>* const* inputs,
                   S_Sample (*energies)[4][SampleChunk<S_Sample>::numSlots], int n) noexcept
{
    // A stereo bank's two channels fill the four lanes' halves; the two banks run one after
    // the other.
    for (int b = 0; b < 2; ++b)
        PackedKernel<StereoLanes> { *banks[b], *banks[b] }.run (inputs[b], inputs[b], energies[b], energies[b], n);
}

void bandEnergies (DetectorBank<double>* const* banks, const SampleChunk<double>* const* inputs,
                   double (*energies)[4][SampleChunk<double>::numSlots], int n) noexcept
{
    PackedKernel<MonoPairLanes> { *banks[0], *banks[1] }.run (inputs[0], inputs[1], energies[0], energies[1], n);
}

} // namespace detectorwide

#else

namespace detectorwide
{

bool usable() noexcept { return false; }

void bandEnergies (DetectorBank<S_Sample>* const*, const SampleChunk<S_Sample>* const*,
                   S_Sample (*)[4][SampleChunk<S_Sample>::numSlots], int) noexcept
{
}

void bandEnergies (DetectorBank<double>* const*, const SampleChunk<double>* const*,
                   double (*)[4][SampleChunk<double>::numSlots], int) noexcept
{
}

} // namespace detectorwide

#endif
