// Built with AVX and FMA (see dsp/CMakeLists.txt). The kernel is instantiated only with the
// packed lanes, whose anonymous namespace gives every function compiled here internal linkage.

#include "dsp/DetectorBankWide.h"

#if defined(__AVX__) && defined(__FMA__)

#include "dsp/DetectorBankPacked.h"

namespace detectorwide
{

// The answer is worked out once, on the first call, and kept in a function-local static. Both AVX
// and FMA must be reported; either one alone gives false.
bool usable() noexcept
{
    static const bool avx = __builtin_cpu_supports ("avx") && __builtin_cpu_supports ("fma");
    return avx;
}

// Each pass builds a kernel from the same bank twice and feeds it that bank's single input and
// output row for both lanes. So banks, inputs and energies must each hold two valid entries, and
// banks[0] finishes before banks[1] starts.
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
    // Unlike the stereo road, one kernel carries both mono banks together, each with its own input
    // chunk and its own energies row.
    PackedKernel<MonoPairLanes> { *banks[0], *banks[1] }.run (inputs[0], inputs[1], energies[0], energies[1], n);
}

using StereoKernel = PackedKernel<StereoLanes>;
using MonoPairKernel = PackedKernel<MonoPairLanes>;

// The room is filled with a freshly constructed state gathered from the bank's records. After
// that, any number of room-based bandEnergies calls may run, and unpack writes the states back
// into the records.
void pack (DetectorBank<S_Sample>& bank, PackedRoom& room) noexcept
{
    StereoKernel { bank, bank }.gather (newStateIn<StereoKernel::State> (room));
}

void unpack (const PackedRoom& room, DetectorBank<S_Sample>& bank) noexcept
{
    StereoKernel { bank, bank }.scatter (stateIn<StereoKernel::State> (room));
}

void bandEnergies (PackedRoom& room, const SampleChunk<S_Sample>& input, S_Sample (*energies)[SampleChunk<S_Sample>::numSlots], int n) noexcept
{
    // Runs on the packed state in place, so the room carries the filter states on into the next
    // slice. The bank's records stay untouched until unpack.
    StereoKernel::runInto (stateIn<StereoKernel::State> (room), input.samples, input.samples, energies, energies, n);
}

void pack (DetectorBank<double>* const* banks, PackedRoom& room) noexcept
{
    // Both banks[0] and banks[1] must be non-null. Their states share one room, and unpack must
    // receive the same pair in the same order.
    MonoPairKernel { *banks[0], *banks[1] }.gather (newStateIn<MonoPairKernel::State> (room));
}

void unpack (const PackedRoom& room, DetectorBank<double>* const* banks) noexcept
{
    MonoPairKernel { *banks[0], *banks[1] }.scatter (stateIn<MonoPairKernel::State> (room));
}

void bandEnergies (PackedRoom& room, const SampleChunk<double>* const* inputs, double (*energies)[4][SampleChunk<double>::numSlots], int n) noexcept
{
    MonoPairKernel::runInto (stateIn<MonoPairKernel::State> (room), inputs[0]->samples, inputs[1]->samples, energies[0], energies[1], n);
}

} // namespace detectorwide

#else

namespace detectorwide
{

// Without AVX and FMA at build time, usable() is false and every function below does nothing,
// leaving energies and rooms unwritten.
bool usable() noexcept { return false; }

void bandEnergies (DetectorBank<S_Sample>* const*, const SampleChunk<S_Sample>* const*,
                   S_Sample (*)[4][SampleChunk<S_Sample>::numSlots], int) noexcept
{
}

void bandEnergies (DetectorBank<double>* const*, const SampleChunk<double>* const*,
                   double (*)[4][SampleChunk<double>::numSlots], int) noexcept
{
}

void pack (DetectorBank<S_Sample>&, PackedRoom&) noexcept {}
void unpack (const PackedRoom&, DetectorBank<S_Sample>&) noexcept {}
void bandEnergies (PackedRoom&, const SampleChunk<S_Sample>&, S_Sample (*)[SampleChunk<S_Sample>::numSlots], int) noexcept {}
void pack (DetectorBank<double>* const*, PackedRoom&) noexcept {}
void unpack (const PackedRoom&, DetectorBank<double>* const*) noexcept {}
void bandEnergies (PackedRoom&, const SampleChunk<double>* const*, double (*)[4][SampleChunk<double>::numSlots], int) noexcept {}

} // namespace detectorwide

#endif
