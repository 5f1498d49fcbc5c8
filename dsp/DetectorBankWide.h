#pragma once

// The wide roads of the detector bank for the two banks of a core. The AVX road runs two stereo
// banks in one 256-bit value (the bank's own kernel) and two mono banks with their halves
// packed (dsp/DetectorBankPacked.h); the AVX-512 road runs two stereo banks packed in 512-bit
// values. Each is built in its own translation unit without FMA, so every result is the same as
// on the two-lane road; callers check usable() first. Nothing here is inline, so no code built
// for a wider instruction set can stand in for baseline code.

#include "dsp/S_Sample.h"
#include "dsp/SampleChunk.h"

template <typename T> struct DetectorBank;

namespace detectorwide
{

// True when the kernels were built for AVX and the processor runs them.
bool usable() noexcept;

// DetectorBank<T>::bandEnergies for the two banks banks[0] and banks[1].
void bandEnergies (DetectorBank<S_Sample>* const* banks, const SampleChunk<S_Sample>* const* inputs,
                   S_Sample (*energies)[4][SampleChunk<S_Sample>::numSlots], int n) noexcept;
void bandEnergies (DetectorBank<double>* const* banks, const SampleChunk<double>* const* inputs,
                   double (*energies)[4][SampleChunk<double>::numSlots], int n) noexcept;

} // namespace detectorwide

namespace detectorwide512
{

// True when the kernel was built for AVX-512 and the processor runs it.
bool usable() noexcept;

void bandEnergies (DetectorBank<S_Sample>* const* banks, const SampleChunk<S_Sample>* const* inputs,
                   S_Sample (*energies)[4][SampleChunk<S_Sample>::numSlots], int n) noexcept;

} // namespace detectorwide512
