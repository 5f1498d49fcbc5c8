#pragma once

// Measures, sample by sample, the energy (mean square) of a signal above 50 Hz. Four bands, each
// with a 90-degree pair so a steady sine gives a steady energy, each smoothed with a time
// constant that suits its range and delayed to line up with the slowest before they are summed.

#include "dsp/BiquadSection.h"
#include "dsp/DetectorBankWide.h"
#include "dsp/DelayLine.h"
#include "dsp/DspConstants.h"
#include "dsp/VectorRoad.h"
#include "dsp/SampleChunk.h"
#include "dsp/ScratchSamples.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

// One sample through a record holding an allpass coefficient a and its state:
// y = a·(x + y2) − x2, the second-order allpass (a − z⁻²)/(1 − a·z⁻²).
template <typename Record, typename X>
inline X stepAllpass (Record& s, const X& x) noexcept
{
    const X y = s.a * (x + s.y2) - s.x2;
    s.x2 = s.x1;
    s.x1 = x;
    s.y2 = s.y1;
    s.y1 = y;
    return y;
}

template <typename T>
struct AllpassSection
{
    T x1 {}, x2 {}, y1 {}, y2 {};
    double a = 0.0;

    T processSample (const T& x) noexcept { return stepAllpass (*this, x); }

    void clearState() noexcept { x1 = x2 = y1 = y2 = T {}; }
};

// Two chains of four allpass sections whose outputs stay 90 degrees apart over the audio band;
// the quadrature chain is fed one sample late. Sections in the order I0, Q0, I1, Q1, ...
template <typename T>
struct PhaseSplitter
{
    T delayedSample {};
    std::array<AllpassSection<T>, 8> sections;

    PhaseSplitter() noexcept
    {
        static constexpr double coefficients[8] = { 0.16175849836770106, 0.47940086558884,
                                                    0.7330289323414905,  0.8762184935393101,
                                                    0.9453497003291133,  0.9765975895081993,
                                                    0.9905991566845292,  0.9974992559355491 };
        for (size_t i = 0; i < sections.size(); ++i)
            sections[i].a = coefficients[i];
    }

    void clearState() noexcept
    {
        delayedSample = T {};
        for (auto& s : sections)
            s.clearState();
    }
};

// The bank's kernel runs one or two banks at once. Two banks go side by side in one wider value,
// so their recursions, which are independent, overlap instead of each waiting on its own result.
struct StereoSamplePair
{
    S_Sample first, second;
};

inline StereoSamplePair operator+ (const StereoSamplePair& a, const StereoSamplePair& b) noexcept { return { a.first + b.first, a.second + b.second }; }
inline StereoSamplePair operator- (const StereoSamplePair& a, const StereoSamplePair& b) noexcept { return { a.first - b.first, a.second - b.second }; }
inline StereoSamplePair operator* (const StereoSamplePair& a, const StereoSamplePair& b) noexcept { return { a.first * b.first, a.second * b.second }; }

// How a value of the lane type V holds one sample of each bank: one bank in its own sample type,
// two mono banks as the two lanes of an S_Sample, two stereo banks as a StereoSamplePair.

// join and split move samples (v[b] is bank b's), coefficients spreads each bank's coefficient
// over its lanes.
template <typename T, typename V> struct BankLanes;

template <typename T> struct BankLanes<T, T>
{
    static constexpr int banks = 1;
    static T join (const T* v) noexcept { return v[0]; }
    static void split (const T& x, T* v) noexcept { v[0] = x; }
    static T coefficients (const double* c) noexcept { return T (c[0]); }
};

template <> struct BankLanes<double, S_Sample>
{
    static constexpr int banks = 2;
    static S_Sample join (const double* v) noexcept { return loadPair (v); }
    static S_Sample coefficients (const double* c) noexcept { return loadPair (c); }

    static void split (const S_Sample& x, double* v) noexcept
    {
        // Whole-vector stores: reading the lanes one by one would make the compiler keep them
        // apart from the vector inside the loops as well.
       #if KESTRUM_SAMPLE_SSE2
        _mm_storeu_pd (v, x.vector());
       #else
        v[0] = x.left;
        v[1] = x.right;
       #endif
    }
};

template <> struct BankLanes<S_Sample, StereoSamplePair>
{
    static constexpr int banks = 2;
    static StereoSamplePair join (const S_Sample* v) noexcept { return { v[0], v[1] }; }
    static void split (const StereoSamplePair& x, S_Sample* v) noexcept { v[0] = x.first; v[1] = x.second; }
    static StereoSamplePair coefficients (const double* c) noexcept { return { S_Sample (c[0]), S_Sample (c[1]) }; }
};

template <typename T> struct BankPairLanes;
template <> struct BankPairLanes<double>   { using type = S_Sample; };
template <> struct BankPairLanes<S_Sample> { using type = StereoSamplePair; };

template <typename T>
struct DetectorBank
{
    static constexpr int numBands = 4;

    // High-pass 50 Hz, then low-pass and high-pass at 250, 1250 and 6250 Hz.
    std::array<BiquadSection<T>, 7> bandSplit;
    // The energy smoothers' cut-offs in Hz, each five times the one before, and their time
    // constants τ = 1/(2π·f), which set each band's delay.
    static constexpr std::array<double, numBands> smootherFrequencies { 10.132497224277932, 50.662486121389655,
                                                                        253.31243060694828, 1266.5621530347414 };
    static constexpr std::array<double, numBands> smootherTimeConstants {
        1.0 / (dspConstants::twoPi * smootherFrequencies[0]), 1.0 / (dspConstants::twoPi * smootherFrequencies[1]),
        1.0 / (dspConstants::twoPi * smootherFrequencies[2]), 1.0 / (dspConstants::twoPi * smootherFrequencies[3])
    };
    // One per band, at the band's smootherFrequencies entry.
    std::array<BiquadSection<T>, numBands> energySmoothers;
    // The slowest band's delay in samples.
    uint32_t alignDelay = 0;
    // [0] delays the input by alignDelay (process() only); [k] delays band k's energy by
    // alignDelay minus its own.
    std::array<DelayLine<T>, numBands> alignmentDelays;
    std::array<PhaseSplitter<T>, numBands> phaseSplitters;

    DetectorBank() = default;
    DetectorBank (const DetectorBank&) = delete;
    DetectorBank& operator= (const DetectorBank&) = delete;
    ~DetectorBank() { settle(); }

    // Designs every section and sets the delays for the (internal) rate. Filter states and delay
    // contents are kept.
    void prepare (double rate)
    {
        settle();
        designHighPass (bandSplit[0], 50.0 / rate, 0.5);

        const double crossovers[] = { 250.0, 1250.0, 6250.0 };
        for (int i = 0; i < 3; ++i)
        {
            const double fn = crossovers[i] / rate;
            designButterworthLowPass (bandSplit[size_t (1 + 2 * i)], fn);
            designHighPass (bandSplit[size_t (2 + 2 * i)], fn, dspConstants::inverseSqrt2);
        }

        for (int k = 0; k < numBands; ++k)
            designCriticalLowPass (energySmoothers[size_t (k)], smootherFrequencies[size_t (k)] / rate);

        const auto lengths = alignmentLengths (rate);
        alignDelay = lengths[0];
        for (int k = 0; k < numBands; ++k)
            alignmentDelays[size_t (k)].setLength (lengths[size_t (k)]);
    }

    // The alignment delays prepare(rate) sets: [0] the slowest band's delay (alignDelay), [k]
    // that minus band k's own.
    static std::array<uint32_t, numBands> alignmentLengths (double rate) noexcept
    {
        std::array<uint32_t, numBands> lengths {};
        for (int k = 0; k < numBands; ++k)
            lengths[size_t (k)] = uint32_t (std::floor (smootherTimeConstants[size_t (k)] * rate + 0.5));
        for (int k = 1; k < numBands; ++k)
            lengths[size_t (k)] = lengths[0] - lengths[size_t (k)];
        return lengths;
    }

    // Makes room for the delays of a rate, so that preparing for it later allocates nothing.
    void reserve (double rate)
    {
        const auto lengths = alignmentLengths (rate);
        for (int k = 0; k < numBands; ++k)
            alignmentDelays[size_t (k)].reserve (lengths[size_t (k)]);
    }

    // Zeroes every filter, splitter and delay state.
    void reset() noexcept
    {
        settle();
        for (auto& s : bandSplit)
            s.clearState();
        for (auto& s : energySmoothers)
            s.clearState();
        for (auto& d : alignmentDelays)
            d.clear();
        for (auto& p : phaseSplitters)
            p.clearState();
    }

    // output (whose count already equals input's) receives the summed band energy per sample;
    // input is delayed in place by alignDelay samples, in step with the energy.
    void process (SampleChunk<T>& input, SampleChunk<T>& output) noexcept
    {
        settle();
        DetectorBank* banks[] = { this };
        const SampleChunk<T>* inputs[] = { &input };
        SampleChunk<T>* outputs[] = { &output };
        processBanks<T> (banks, inputs, outputs, VectorRoad::baseline);
        alignmentDelays[0].process (input.samples, input.count);
    }

    // Two banks at once, each giving the energy its own process() would give; both inputs hold
    // the same number of samples. The inputs are left as they are: the core, which runs the
    // pair, delays its audio itself and never reads the detector signals again, so delay line 0
    // stays idle. The pair takes the widest vector road the processor has, up to widest (the
    // wide roads round differently from the two-lane road; see dsp/DetectorBankPacked.h).
    static void processPair (DetectorBank& first, const SampleChunk<T>& firstInput, SampleChunk<T>& firstOutput,
                             DetectorBank& second, const SampleChunk<T>& secondInput, SampleChunk<T>& secondOutput,
                             VectorRoad widest = VectorRoad::avx512) noexcept
    {
        DetectorBank* banks[] = { &first, &second };
        const SampleChunk<T>* inputs[] = { &firstInput, &secondInput };
        SampleChunk<T>* outputs[] = { &firstOutput, &secondOutput };
        processBanks<typename BankPairLanes<T>::type> (banks, inputs, outputs, widest);
    }

    // Banks that run slice after slice on a wide road keep their filter states packed between
    // slices, as the road's kernel holds them, in the first bank's room: a pair of stereo banks
    // on the AVX-512 road, a stereo bank alone or a pair of mono banks on the AVX road. The
    // banks' records of those states are then out of date. settle() brings them up to date (and
    // ends the packing until the next slice on such a road). Everything here that reads or
    // changes the records settles first; code that reads the records directly must too.
    void settle() noexcept
    {
        if (packedPeer == nullptr)
            return;
        DetectorBank* const holder = holdsPacked ? this : packedPeer;
        DetectorBank* const other = holdsPacked ? packedPeer : this;
        DetectorBank* const banks[] = { holder, other };
        if constexpr (std::is_same<T, S_Sample>::value)
        {
            if (holder->packedKind == PackedKind::avx512Pair)
                detectorwide512::unpack (holder->packedRoom, banks);
            else
                detectorwide::unpack (holder->packedRoom, *holder);
        }
        else
        {
            detectorwide::unpack (holder->packedRoom, banks);
        }
        holder->packedPeer = nullptr;
        other->packedPeer = nullptr;
        holder->holdsPacked = false;
    }

    // The road processPair takes when allowed up to widest (and the process's limit).
    static VectorRoad pairRoad (VectorRoad widest = VectorRoad::avx512) noexcept
    {
        widest = allowedVectorRoad (widest);
        if constexpr (std::is_same<T, S_Sample>::value)
        {
            if (widest == VectorRoad::avx512 && detectorwide512::usable())
                return VectorRoad::avx512;
        }
        if (widest != VectorRoad::baseline && detectorwide::usable())
            return VectorRoad::avx;
        return VectorRoad::baseline;
    }

private:
    static constexpr int slots = SampleChunk<T>::numSlots;

    // The packed states (see settle()): held by the first bank, which points at the second (or
    // at itself, packed alone); the second points back.
    enum class PackedKind : uint8_t { avx512Pair, avxPair, avxAlone };
    PackedRoom packedRoom;
    DetectorBank* packedPeer = nullptr;
    bool holdsPacked = false;
    PackedKind packedKind = PackedKind::avxAlone;

    // Packs the states of first and second (the same bank for one packed alone) into first's
    // room for the kernel of kind, unless they are packed there so already.
    static void keepPacked (DetectorBank& first, DetectorBank& second, PackedKind kind) noexcept
    {
        if (first.holdsPacked && first.packedPeer == &second && first.packedKind == kind)
            return;
        first.settle();
        second.settle();
        DetectorBank* const banks[] = { &first, &second };
        if constexpr (std::is_same<T, S_Sample>::value)
        {
            if (kind == PackedKind::avx512Pair)
                detectorwide512::pack (banks, first.packedRoom);
            else
                detectorwide::pack (first, first.packedRoom);
        }
        else
        {
            detectorwide::pack (banks, first.packedRoom);
        }
        second.packedPeer = &first;
        first.packedPeer = &second;
        first.holdsPacked = true;
        first.packedKind = kind;
    }

    // Working copies of a section of every bank in the lane type, kept in registers over a slice
    // (the biquads in a RunningBiquad).
    template <typename V>
    struct LaneAllpass
    {
        V a, x1, x2, y1, y2;

        V processSample (const V& x) noexcept { return stepAllpass (*this, x); }
    };

    // get (bank) gives a state value of the bank (a sample) or a coefficient (a double, which a
    // stereo bank spreads over both channels).
    template <typename V, typename Get>
    static V gather (DetectorBank* const* banks, Get get) noexcept
    {
        using Lanes = BankLanes<T, V>;
        using Value = std::decay_t<decltype (get (*banks[0]))>;
        Value values[Lanes::banks];
        for (int b = 0; b < Lanes::banks; ++b)
            values[b] = get (*banks[b]);
        if constexpr (std::is_same<Value, T>::value)
            return Lanes::join (values);
        else
            return Lanes::coefficients (values);
    }

    template <typename V, typename Get>
    static void scatter (DetectorBank* const* banks, const V& x, Get get) noexcept
    {
        using Lanes = BankLanes<T, V>;
        T values[Lanes::banks];
        Lanes::split (x, values);
        for (int b = 0; b < Lanes::banks; ++b)
            get (*banks[b]) = values[b];
    }

    // The four state values every section keeps: its last two inputs and outputs. Returned by
    // value, so that the working copies never have their address taken and stay in registers.
    template <typename V>
    struct LaneState
    {
        V x1, x2, y1, y2;
    };

    template <typename V, typename Section>
    static LaneState<V> loadState (DetectorBank* const* banks, Section section) noexcept
    {
        return { gather<V> (banks, [&] (DetectorBank& b) -> const T& { return section (b).x1; }),
                 gather<V> (banks, [&] (DetectorBank& b) -> const T& { return section (b).x2; }),
                 gather<V> (banks, [&] (DetectorBank& b) -> const T& { return section (b).y1; }),
                 gather<V> (banks, [&] (DetectorBank& b) -> const T& { return section (b).y2; }) };
    }

    template <typename V, typename Running, typename Section>
    static void storeState (DetectorBank* const* banks, const Running& q, Section section) noexcept
    {
        scatter<V> (banks, q.x1, [&] (DetectorBank& b) -> T& { return section (b).x1; });
        scatter<V> (banks, q.x2, [&] (DetectorBank& b) -> T& { return section (b).x2; });
        scatter<V> (banks, q.y1, [&] (DetectorBank& b) -> T& { return section (b).y1; });
        scatter<V> (banks, q.y2, [&] (DetectorBank& b) -> T& { return section (b).y2; });
    }

    template <typename V, typename Section>
    static RunningBiquad<V> loadBiquad (DetectorBank* const* banks, Section section) noexcept
    {
        RunningBiquad<V> q;
        q.c0 = gather<V> (banks, [&] (DetectorBank& b) { return section (b).c0; });
        q.c1 = gather<V> (banks, [&] (DetectorBank& b) { return section (b).c1; });
        q.c2 = gather<V> (banks, [&] (DetectorBank& b) { return section (b).c2; });
        q.fb1 = gather<V> (banks, [&] (DetectorBank& b) { return section (b).fb1; });
        q.fb2 = gather<V> (banks, [&] (DetectorBank& b) { return section (b).fb2; });
        const auto state = loadState<V> (banks, section);
        q.x1 = state.x1;
        q.x2 = state.x2;
        q.y1 = state.y1;
        q.y2 = state.y2;
        return q;
    }

    template <typename V, typename Section>
    static LaneAllpass<V> loadAllpass (DetectorBank* const* banks, Section section) noexcept
    {
        LaneAllpass<V> q;
        q.a = gather<V> (banks, [&] (DetectorBank& b) { return section (b).a; });
        const auto state = loadState<V> (banks, section);
        q.x1 = state.x1;
        q.x2 = state.x2;
        q.y1 = state.y1;
        q.y2 = state.y2;
        return q;
    }

public:
    // The four smoothed band energies of every bank: energies[bank][band][sample]. Each section
    // runs over the whole slice before the next, as the bank's definition has it; two sections
    // that do not feed each other share one loop, so that their recursions overlap.
    template <typename V>
    static void bandEnergies (DetectorBank* const* banks, const SampleChunk<T>* const* inputs,
                              T (*energies)[numBands][slots], int n) noexcept
    {
        using Lanes = BankLanes<T, V>;
        for (int b = 0; b < Lanes::banks; ++b)
            banks[b]->settle();
        ScratchSamples<V, slots> x;
        ScratchSamples<V[slots], numBands> bandRoom, quadratureRoom;
        auto& bands = bandRoom.samples;
        auto& quadrature = quadratureRoom.samples;

        for (int i = 0; i < n; ++i)
        {
            T values[Lanes::banks];
            for (int b = 0; b < Lanes::banks; ++b)
                values[b] = inputs[b]->samples[i];
            x[i] = Lanes::join (values);
        }

        {
            auto highPass = loadBiquad<V> (banks, [] (DetectorBank& b) -> auto& { return b.bandSplit[0]; });
            for (int i = 0; i < n; ++i)
                x[i] = highPass.processSample (x[i]);
            storeState<V> (banks, highPass, [] (DetectorBank& b) -> auto& { return b.bandSplit[0]; });
        }

        // Peel the bands off from the top: each high-pass takes one band, the low-pass passes
        // the rest on; the pairs are power-complementary, so the band energies add up.
        for (int k = numBands - 1; k >= 1; --k)
        {
            auto highSection = [k] (DetectorBank& b) -> auto& { return b.bandSplit[size_t (2 * k)]; };
            auto lowSection = [k] (DetectorBank& b) -> auto& { return b.bandSplit[size_t (2 * k - 1)]; };
            auto high = loadBiquad<V> (banks, highSection);
            auto low = loadBiquad<V> (banks, lowSection);
            V* const band = bands[k];
            for (int i = 0; i < n; ++i)
            {
                const V v = x[i];
                band[i] = high.processSample (v);
                x[i] = low.processSample (v);
            }
            storeState<V> (banks, high, highSection);
            storeState<V> (banks, low, lowSection);
        }
        std::copy (x.samples, x.samples + n, bands[0]);

        // The in-phase chain runs on the band, the quadrature chain on the band one sample late.
        for (int k = 0; k < numBands; ++k)
        {
            V* const inPhase = bands[k];
            V* const quad = quadrature[k];
            auto section = [k] (int index) {
                return [k, index] (DetectorBank& b) -> auto& { return b.phaseSplitters[size_t (k)].sections[size_t (index)]; };
            };
            auto delayed = [k] (DetectorBank& b) -> T& { return b.phaseSplitters[size_t (k)].delayedSample; };

            {
                auto i0 = loadAllpass<V> (banks, section (0));
                auto q0 = loadAllpass<V> (banks, section (1));
                V previous = gather<V> (banks, delayed);
                for (int i = 0; i < n; ++i)
                {
                    const V v = inPhase[i];
                    inPhase[i] = i0.processSample (v);
                    quad[i] = q0.processSample (previous);
                    previous = v;
                }
                scatter<V> (banks, previous, delayed);
                storeState<V> (banks, i0, section (0));
                storeState<V> (banks, q0, section (1));
            }

            for (int stage = 1; stage < 4; ++stage)
            {
                auto ip = loadAllpass<V> (banks, section (2 * stage));
                auto qp = loadAllpass<V> (banks, section (2 * stage + 1));
                for (int i = 0; i < n; ++i)
                {
                    inPhase[i] = ip.processSample (inPhase[i]);
                    quad[i] = qp.processSample (quad[i]);
                }
                storeState<V> (banks, ip, section (2 * stage));
                storeState<V> (banks, qp, section (2 * stage + 1));
            }
        }

        // E = 0.5·(I² + Q²), smoothed; two bands per loop.
        const V half = gather<V> (banks, [] (DetectorBank&) { return 0.5; });
        for (int k = 0; k < numBands; k += 2)
        {
            auto firstSection = [k] (DetectorBank& b) -> auto& { return b.energySmoothers[size_t (k)]; };
            auto secondSection = [k] (DetectorBank& b) -> auto& { return b.energySmoothers[size_t (k + 1)]; };
            auto first = loadBiquad<V> (banks, firstSection);
            auto second = loadBiquad<V> (banks, secondSection);
            for (int i = 0; i < n; ++i)
            {
                const V i0 = bands[k][i], q0 = quadrature[k][i];
                const V i1 = bands[k + 1][i], q1 = quadrature[k + 1][i];
                bands[k][i] = first.processSample ((i0 * i0 + q0 * q0) * half);
                bands[k + 1][i] = second.processSample ((i1 * i1 + q1 * q1) * half);
            }
            storeState<V> (banks, first, firstSection);
            storeState<V> (banks, second, secondSection);
        }

        for (int k = 0; k < numBands; ++k)
        {
            for (int i = 0; i < n; ++i)
            {
                T values[Lanes::banks];
                Lanes::split (bands[k][i], values);
                for (int b = 0; b < Lanes::banks; ++b)
                    energies[b][k][i] = values[b];
            }
        }
    }

private:
    template <typename V>
    static void processBanks (DetectorBank* const* banks, const SampleChunk<T>* const* inputs, SampleChunk<T>* const* outputs,
                              VectorRoad widest) noexcept
    {
        constexpr int count = BankLanes<T, V>::banks;
        const int n = inputs[0]->count;
        if (n <= 0)
            return;

        bool done = false;
        if constexpr (count == 2)
        {
            const VectorRoad road = pairRoad (widest);
            if constexpr (std::is_same<T, S_Sample>::value)
            {
                if (road == VectorRoad::avx512)
                {
                    // Sample by sample, as the kernel holds them: energies[i][band][bank].
                    struct alignas (64) Packed
                    {
                        Packed() noexcept {}
                        union { T energies[slots][numBands][2]; };
                    } room;
                    auto& energies = room.energies;
                    keepPacked (*banks[0], *banks[1], PackedKind::avx512Pair);
                    detectorwide512::bandEnergies (banks[0]->packedRoom, inputs, energies, n);
                    for (int b = 0; b < 2; ++b)
                    {
                        const T* const e = &energies[0][0][b];
                        banks[b]->template sumAligned<2 * numBands> ({ e, e + 2, e + 4, e + 6 }, outputs[b]->samples, n);
                    }
                    return;
                }
            }
            if (road == VectorRoad::avx)
            {
                ScratchSamples<T[numBands][slots], count> energyRoom;
                auto& energies = energyRoom.samples;
                if constexpr (std::is_same<T, S_Sample>::value)
                {
                    // A stereo bank fills the four lanes alone; the two run one after the other.
                    for (int b = 0; b < count; ++b)
                    {
                        keepPacked (*banks[b], *banks[b], PackedKind::avxAlone);
                        detectorwide::bandEnergies (banks[b]->packedRoom, *inputs[b], energies[b], n);
                    }
                }
                else
                {
                    keepPacked (*banks[0], *banks[1], PackedKind::avxPair);
                    detectorwide::bandEnergies (banks[0]->packedRoom, inputs, energies, n);
                }
                for (int b = 0; b < count; ++b)
                    banks[b]->template sumAligned<1> ({ energies[b][0], energies[b][1], energies[b][2], energies[b][3] }, outputs[b]->samples, n);
                done = true;
            }
        }
        if (! done)
        {
            ScratchSamples<T[numBands][slots], count> energyRoom;
            auto& energies = energyRoom.samples;
            bandEnergies<V> (banks, inputs, energies, n);
            for (int b = 0; b < count; ++b)
                banks[b]->template sumAligned<1> ({ energies[b][0], energies[b][1], energies[b][2], energies[b][3] }, outputs[b]->samples, n);
        }
    }

    // out[i] = E0 + E1 + E2 + E3 with each faster band's energy through its delay line: one loop
    // that reads each line's oldest sample and stores the new one in its place, in runs that end
    // where a line wraps. Band k's energy at sample i is bands[k][stride·i].
    template <int stride>
    void sumAligned (std::array<const T*, numBands> bands, T* out, int n) noexcept
    {
        auto& d1 = alignmentDelays[1];
        auto& d2 = alignmentDelays[2];
        auto& d3 = alignmentDelays[3];
        if (d1.getLength() == 0 || d2.getLength() == 0 || d3.getLength() == 0)
        {
            // Only at rates so low that a band's delay vanishes.
            ScratchSamples<T[slots], numBands> room;
            auto& e = room.samples;
            for (int k = 0; k < numBands; ++k)
                for (int i = 0; i < n; ++i)
                    e[k][i] = bands[size_t (k)][stride * i];
            for (int k = 1; k < numBands; ++k)
                alignmentDelays[size_t (k)].process (e[k], n);
            for (int i = 0; i < n; ++i)
                out[i] = ((e[0][i] + e[1][i]) + e[2][i]) + e[3][i];
            return;
        }

        for (int done = 0; done < n;)
        {
            const uint32_t run = std::min ({ (uint32_t) (n - done), d1.slotsBeforeWrap(), d2.slotsBeforeWrap(), d3.slotsBeforeWrap() });
            T* const s1 = d1.nextSlots();
            T* const s2 = d2.nextSlots();
            T* const s3 = d3.nextSlots();
            const T* const e0 = bands[0] + stride * done;
            const T* const e1 = bands[1] + stride * done;
            const T* const e2 = bands[2] + stride * done;
            const T* const e3 = bands[3] + stride * done;
            T* const o = out + done;
            for (uint32_t i = 0; i < run; ++i)
            {
                const T late1 = s1[i], late2 = s2[i], late3 = s3[i];
                s1[i] = e1[stride * i];
                s2[i] = e2[stride * i];
                s3[i] = e3[stride * i];
                o[i] = ((e0[stride * i] + late1) + late2) + late3;
            }
            d1.advance (run);
            d2.advance (run);
            d3.advance (run);
            done += (int) run;
        }
    }

    // Second-order high-pass with w = 2π·fn and α = sin(w)/(2Q); outputs zeros when the
    // frequency is above half the rate.
    static void designHighPass (BiquadSection<T>& s, double fn, double q) noexcept
    {
        if (fn > 0.5)
        {
            s.c0 = s.c1 = s.c2 = s.fb1 = s.fb2 = 0.0;
            s.one = 1.0;
            return;
        }
        const double w = dspConstants::twoPi * fn, cw = std::cos (w);
        const double alpha = std::sin (w) / (2.0 * q);
        s.setCoefficients ((1.0 + cw) / 2.0, -(1.0 + cw), (1.0 + cw) / 2.0, 1.0 + alpha, -2.0 * cw, 1.0 - alpha);
    }

    // Bilinear second-order Butterworth low-pass; the identity at or above half the rate.
    static void designButterworthLowPass (BiquadSection<T>& s, double fn) noexcept
    {
        if (fn >= 0.5)
        {
            s.setIdentity();
            return;
        }
        const double k = 1.0 / std::tan (dspConstants::pi * fn);
        const double rootTwoK = k / dspConstants::inverseSqrt2;
        s.setCoefficients (1.0, 2.0, 1.0, k * k + rootTwoK + 1.0, 2.0 * (1.0 - k * k), k * k - rootTwoK + 1.0);
    }

    // Bilinear low-pass with two coincident real poles (Q = 0.5): no overshoot on a step of
    // energy. The identity at or above half the rate.
    static void designCriticalLowPass (BiquadSection<T>& s, double fn) noexcept
    {
        if (fn >= 0.5)
        {
            s.setIdentity();
            return;
        }
        const double k = 1.0 / std::tan (dspConstants::pi * fn);
        s.setCoefficients (1.0, 2.0, 1.0, k * k + 2.0 * k + 1.0, 2.0 * (1.0 - k * k), k * k - 2.0 * k + 1.0);
    }
};
