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

// The coefficients and filter states of the banks a wide kernel runs, as the kernel holds them in
// its registers: a bank that runs slice after slice on one road keeps them so (see
// DetectorBank::settle()), and the kernel loads and stores them whole instead of gathering them
// from the banks' records and scattering them back every slice. Packing and unpacking are exact:
// a bank gives the same whether or not its states stay packed between slices.
struct alignas (64) PackedRoom
{
    double values[848];
};

namespace detectorwide
{

// True when the kernels were built for AVX and FMA and the processor runs them.
bool usable() noexcept;

// DetectorBank<T>::bandEnergies for the two banks banks[0] and banks[1].
void bandEnergies (DetectorBank<S_Sample>* const* banks, const SampleChunk<S_Sample>* const* inputs,
                   S_Sample (*energies)[4][SampleChunk<S_Sample>::numSlots], int n) noexcept;
void bandEnergies (DetectorBank<double>* const* banks, const SampleChunk<double>* const* inputs,
                   double (*energies)[4][SampleChunk<double>::numSlots], int n) noexcept;

// One stereo bank's states packed, and its band energies (energies[band][sample]) from them.
void pack (DetectorBank<S_Sample>& bank, PackedRoom& room) noexcept;
void unpack (const PackedRoom& room, DetectorBank<S_Sample>& bank) noexcept;
void bandEnergies (PackedRoom& room, const SampleChunk<S_Sample>& input, S_Sample (*energies)[SampleChunk<S_Sample>::numSlots],
                   int n) noexcept;

// Two mono banks' states packed, and their band energies (energies[bank][band][sample]).
void pack (DetectorBank<double>* const* banks, PackedRoom& room) noexcept;
void unpack (const PackedRoom& room, DetectorBank<double>* const* banks) noexcept;
void bandEnergies (PackedRoom& room, const SampleChunk<double>* const* inputs, double (*energies)[4][SampleChunk<double>::numSlots],
                   int n) noexcept;

} // namespace detectorwide

namespace detectorwide512
{

// True when the kernel was built for AVX-512 and FMA and the processor runs it.
bool usable() noexcept;

// Two stereo banks' states packed, and back.
void pack (DetectorBank<S_Sample>* const* banks, PackedRoom& room) noexcept;
void unpack (const PackedRoom& room, DetectorBank<S_Sample>* const* banks) noexcept;

// The band energies of the pair whose states are packed in room, sample by sample:
// energies[sample][band][bank], the array aligned to 64 bytes.
void bandEnergies (PackedRoom& room, const SampleChunk<S_Sample>* const* inputs, S_Sample (*energies)[4][2], int n) noexcept;

// The same from and back to the records of banks[0] and banks[1].
void bandEnergies (DetectorBank<S_Sample>* const* banks, const SampleChunk<S_Sample>* const* inputs,
                   S_Sample (*energies)[4][2], int n) noexcept;

} // namespace detectorwide512
