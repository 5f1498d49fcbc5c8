#pragma once

// The wide roads of the detector bank for the two banks of a core, both on the packed kernel
// (dsp/DetectorBankPacked.h): the AVX road runs two mono banks, or one stereo bank at a time, in
// 256-bit values; the AVX-512 road runs two stereo banks in 512-bit values. Both use fused
// multiply-adds, so their results differ from the two-lane road's by rounding; a channel gives
// the same on both, mono or stereo. Callers check usable() first. Nothing here is inline, so no
// code built for a wider instruction set can stand in for baseline code.

#include "dsp/S_Sample.h"
#include "dsp/SampleChunk.h"

template <typename T> struct DetectorBank;

namespace detectorwide
{

// True when the kernels were built for AVX and FMA and the processor runs them.
bool usable() noexcept;

// DetectorBank<T>::bandEnergies for the two banks banks[0] and banks[1].
void bandEnergies (DetectorBank<S_Sample>* const* banks, const SampleChunk<S_Sample>* const* inputs,
                   S_Sample (*energies)[4][SampleChunk<S_Sample>::numSlots], int n) noexcept;
void bandEnergies (DetectorBank<double>* const* banks, const SampleChunk<double>* const* inputs,
                   double (*energies)[4][SampleChunk<double>::numSlots], int n) noexcept;

} // namespace detectorwide

namespace detectorwide512
{

// True when the kernel was built for AVX-512 and FMA and the processor runs it.
bool usable() noexcept;

// Two stereo banks' coefficients and filter states as the kernel holds them in its registers,
// so that a pair that runs slice after slice on this road loads and stores them whole, without
// gathering them from the banks' records and scattering them back every time.
struct alignas (64) PairState
{
    double values[848];
};

// PairState from the records of banks[0] and banks[1], and back (the records' coefficients
// stay as they are). Both are exact: a pair gives the same whether or not its state stays
// packed between slices.
void pack (DetectorBank<S_Sample>* const* banks, PairState& state) noexcept;
void unpack (const PairState& state, DetectorBank<S_Sample>* const* banks) noexcept;

// The band energies of the pair whose state is packed in state, sample by sample:
// energies[sample][band][bank], the array aligned to 64 bytes.
void bandEnergies (PairState& state, const SampleChunk<S_Sample>* const* inputs, S_Sample (*energies)[4][2], int n) noexcept;

// The same from and back to the records of banks[0] and banks[1].
void bandEnergies (DetectorBank<S_Sample>* const* banks, const SampleChunk<S_Sample>* const* inputs,
                   S_Sample (*energies)[4][2], int n) noexcept;

} // namespace detectorwide512
