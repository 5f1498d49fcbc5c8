// Built with AVX-512F and FMA (see dsp/CMakeLists.txt). The kernel is instantiated only with the packed
// lanes, whose anonymous namespace gives every function compiled here internal linkage.

#include "dsp/DetectorBankWide.h"

#if defined(__AVX512F__) && defined(__FMA__)

// GCC 12's 512-bit insert and extract intrinsics pass an uninitialised "undefined" vector as the
// unused merge operand, and -Wuninitialized reports it wherever they are inlined.
#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC diagnostic ignored "-Wuninitialized"
 #pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "dsp/DetectorBankPacked.h"

namespace detectorwide512
{

bool usable() noexcept
{
    static const bool avx512 = __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("fma");
    return avx512;
}

using Kernel = PackedKernel<StereoPairLanes>;

void pack (DetectorBank<S_Sample>* const* banks, PackedRoom& room) noexcept
{
    Kernel { *banks[0], *banks[1] }.gather (newStateIn<Kernel::State> (room));
}

void unpack (const PackedRoom& room, DetectorBank<S_Sample>* const* banks) noexcept
{
    Kernel { *banks[0], *banks[1] }.scatter (stateIn<Kernel::State> (room));
}

void bandEnergies (PackedRoom& room, const SampleChunk<S_Sample>* const* inputs, S_Sample (*energies)[4][2], int n) noexcept
{
    // The kernel's values are laid out as the result is: bands 0 and 1 of both banks, then
    // bands 2 and 3.
    Kernel::run (stateIn<Kernel::State> (room), inputs[0]->samples, inputs[1]->samples, n, [energies] (int i, __m512d y01, __m512d y23) __attribute__ ((always_inline)) {
        _mm512_store_pd (&energies[i][0][0].left, y01);
        _mm512_store_pd (&energies[i][2][0].left, y23);
    });
}

void bandEnergies (DetectorBank<S_Sample>* const* banks, const SampleChunk<S_Sample>* const* inputs,
                   S_Sample (*energies)[4][2], int n) noexcept
{
    PackedRoom room;
    pack (banks, room);
    bandEnergies (room, inputs, energies, n);
    unpack (room, banks);
}

} // namespace detectorwide512

#else

namespace detectorwide512
{

bool usable() noexcept { return false; }

void pack (DetectorBank<S_Sample>* const*, PackedRoom&) noexcept {}
void unpack (const PackedRoom&, DetectorBank<S_Sample>* const*) noexcept {}
void bandEnergies (PackedRoom&, const SampleChunk<S_Sample>* const*, S_Sample (*)[4][2], int) noexcept {}
void bandEnergies (DetectorBank<S_Sample>* const*, const SampleChunk<S_Sample>* const*, S_Sample (*)[4][2], int) noexcept {}

} // namespace detectorwide512

#endif
