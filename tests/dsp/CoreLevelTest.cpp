#include "dsp/BandFilterDesign.h"
#include "dsp/DynamicBandCore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

// How the core's reduction depends on the level: the core held against a plain model of it written
// from its defining equations (one channel, sample by sample, the bell only), and the core's own
// reduction and onset on tones from -14 to -90 dB. The ratio and the knee law know nothing of the
// level; two terms do: the smoothers' speed follows the whole
// signal's RMS level (base speed from -30 dB up, eight times faster below -60 dB, and between the
// two a factor that falls from 1 towards 0 as the level rises), and the whole energy is floored
// at 1e-8 (-80 dB RMS) before the ratio is taken, so that near silence the band no longer counts
// as loud against it.
namespace
{
    constexpr double pi = 3.141592653589793;
    constexpr double rate = 96000.0;   // the internal rate at 48 kHz and a factor of 2

    struct Section
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

        double process (double x)
        {
            const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            return y;
        }
    };

    Section highPass (double fn, double q)
    {
        Section s;
        const double w = 2.0 * pi * fn, alpha = std::sin (w) / (2.0 * q), c = std::cos (w);
        s.b0 = s.b2 = (1.0 + c) / 2.0 / (1.0 + alpha);
        s.b1 = -(1.0 + c) / (1.0 + alpha);
        s.a1 = -2.0 * c / (1.0 + alpha);
        s.a2 = (1.0 - alpha) / (1.0 + alpha);
        return s;
    }

    // Second-order low-pass with the bilinear transform prewarped at its cut-off; damping 2ζ is
    // √2 for Butterworth and 2 for two coincident poles.
    Section lowPass (double fn, double damping)
    {
        Section s;
        const double k = 1.0 / std::tan (pi * fn), d = k * k + damping * k + 1.0;
        s.b0 = s.b2 = 1.0 / d;
        s.b1 = 2.0 / d;
        s.a1 = 2.0 * (1.0 - k * k) / d;
        s.a2 = (k * k - damping * k + 1.0) / d;
        return s;
    }

    // (b2·s² + b1·s + b0)/(a2·s² + a1·s + a0) with s = j landing on fn.
    Section bilinear (double b2, double b1, double b0, double a2, double a1, double a0, double fn)
    {
        const double k = 1.0 / std::tan (pi * fn);
        const double B2 = b2 * k * k, B1 = b1 * k, A2 = a2 * k * k, A1 = a1 * k, d = A2 + A1 + a0;
        Section s;
        s.b0 = (B2 + B1 + b0) / d;
        s.b1 = 2.0 * (b0 - B2) / d;
        s.b2 = (B2 - B1 + b0) / d;
        s.a1 = 2.0 * (a0 - A2) / d;
        s.a2 = (A2 - A1 + a0) / d;
        return s;
    }

    struct Delay
    {
        std::vector<double> line;
        size_t position = 0;

        double process (double x)
        {
            if (line.empty())
                return x;
            const double out = line[position];
            line[position] = x;
            position = (position + 1) % line.size();
            return out;
        }
    };

    // The energy above 50 Hz in four bands, each from a 90-degree pair, smoothed and lined up
    // with the slowest band.
    struct Detector
    {
        Section split[7], smoothers[4];
        Delay align[4];
        size_t delay = 0;
        struct Allpass
        {
            double a, x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
        } allpasses[4][8];
        double previous[4] = {};

        Detector()
        {
            split[0] = highPass (50.0 / rate, 0.5);
            const double crossovers[] = { 250.0, 1250.0, 6250.0 };
            for (int i = 0; i < 3; ++i)
            {
                split[1 + 2 * i] = lowPass (crossovers[i] / rate, std::sqrt (2.0));
                split[2 + 2 * i] = highPass (crossovers[i] / rate, 1.0 / std::sqrt (2.0));
            }
            const double tau[] = { 0.015707375937942795, 0.003141475187588559, 0.0006282950375177119, 0.00012565900750354235 };
            for (int k = 0; k < 4; ++k)
                smoothers[k] = lowPass (1.0 / (2.0 * pi * tau[k]) / rate, 2.0);
            delay = (size_t) std::floor (tau[0] * rate + 0.5);
            for (int k = 1; k < 4; ++k)
                align[k].line.assign (delay - (size_t) std::floor (tau[k] * rate + 0.5), 0.0);
            const double a[] = { 0.16175849836770106, 0.47940086558884,   0.7330289323414905, 0.8762184935393101,
                                 0.9453497003291133,  0.9765975895081993, 0.9905991566845292, 0.9974992559355491 };
            for (auto& band : allpasses)
                for (int i = 0; i < 8; ++i)
                    band[i].a = a[i];
        }

        double process (double x)
        {
            double bands[4];
            x = split[0].process (x);
            bands[3] = split[6].process (x);
            x = split[5].process (x);
            bands[2] = split[4].process (x);
            x = split[3].process (x);
            bands[1] = split[2].process (x);
            bands[0] = split[1].process (x);

            double energy = 0.0;
            for (int k = 0; k < 4; ++k)
            {
                double i = bands[k], q = previous[k];
                previous[k] = bands[k];
                for (int s = 0; s < 4; ++s)
                {
                    auto step = [] (Allpass& p, double v) {
                        const double y = p.a * (v + p.y2) - p.x2;
                        p.x2 = p.x1;
                        p.x1 = v;
                        p.y2 = p.y1;
                        p.y1 = y;
                        return y;
                    };
                    i = step (allpasses[k][2 * s], i);
                    q = step (allpasses[k][2 * s + 1], q);
                }
                const double e = smoothers[k].process (0.5 * (i * i + q * q));
                energy += k == 0 ? e : align[k].process (e);
            }
            return energy;
        }
    };

    struct Settings
    {
        double frequency, width, rangeDb, timing;
        int slopeIndex;
    };

    const Settings smoothDeEsser { 5000.0, 14.0, -8.0, 0.3, 0 };
    const Settings band6k5 { 6500.0, 10.0, -8.0, 0.5, 3 };   // the Default preset at 6.5 kHz, range -8 dB

    struct FirstOrder
    {
        double b0 = 1.0, b1 = 0.0, p = 0.0, x1 = 1.0, y1 = 1.0;   // at rest at unity gain

        void design (double cutoff)
        {
            if (! (cutoff < 0.5))
            {
                b0 = 1.0;
                b1 = p = 0.0;
                return;
            }
            const double k = 1.0 / (pi * cutoff);
            b0 = b1 = 1.0 / (1.0 + k);
            p = (k - 1.0) / (k + 1.0);
        }
    };

    // The core, a bell band on a detector that is the main signal itself.
    struct PlainCore
    {
        Settings settings;
        Detector bandDetector, wholeDetector;
        Delay mainDelay;
        Section slope[3], detectorBell, bell;
        double ceiling, kneeStart, kneeWidth, kneeEnd;
        double gainBase, recoveryBase, gainApplied = 0.001;
        FirstOrder gainSmoother, recoverySmoother;

        explicit PlainCore (const Settings& s) : settings (s)
        {
            mainDelay.line.assign (bandDetector.delay, 0.0);

            const double fc = std::clamp (s.frequency, 100.0, 10000.0);
            const double q = fc / ((24.7 + 0.108 * fc) * s.width) * (pi / 2.0);
            detectorBell = bell = bilinear (0.0, 1.0 / q, 0.0, 1.0, 1.0 / q, 1.0, s.frequency / rate);

            const double tilt = (3.0 + 0.5 * s.slopeIndex) * 1.0033333333333332 - 3.01;
            const double a = std::exp (tilt * 3.3219280948873626 * 0.1151292546497023);
            const double f0 = 1000.0 / rate;
            const double at[] = { f0 / 10.0, f0, f0 * 10.0 };
            for (int i = 0; i < 3; ++i)
                slope[i] = bilinear (std::sqrt (a), std::pow (a, 0.25) / 0.428762, 1.0, 1.0, std::pow (a, 0.25) / 0.428762,
                                     std::sqrt (a), at[i]);

            ceiling = std::pow (10.0, s.rangeDb / 20.0);
            const double kneeRatio = std::pow (10.0, -3.0 / 20.0);
            kneeStart = kneeRatio * ceiling;
            kneeWidth = (1.0 - kneeRatio) * ceiling;
            kneeEnd = kneeStart + 1.8046875 * kneeWidth;

            auto cutoff = [] (double seconds) {
                const double n = seconds * rate;
                return 0.442947 / std::sqrt (n * n - 1.0);
            };
            gainBase = cutoff (0.001 * std::pow (250.0, 1.0 - s.timing));
            recoveryBase = cutoff (0.001 * std::pow (140.0, 1.0 - s.timing));
            gainSmoother.design (gainBase);
            recoverySmoother.design (recoveryBase);
        }

        double gainFor (double r) const
        {
            if (r < kneeStart)
                return 1.0;
            if (r > kneeEnd)
                return ceiling / r;
            const double t = (r - kneeStart) / kneeWidth, t4 = t * t * t * t;
            const double knee = t * (1.0 - 0.1885480107003341 * t4 + 0.08270273922137554 * t4 * t * t
                                     - 0.01481264680793888 * t4 * t4 + 0.0009923096247055638 * t4 * t4 * t * t);
            return (kneeStart + kneeWidth * knee) / r;
        }

        static double speedFactor (double level)
        {
            const double l30 = std::pow (10.0, -30.0 / 20.0), l60 = std::pow (10.0, -60.0 / 20.0);
            if (level >= l30)
                return 1.0;
            if (level <= l60)
                return 8.0;
            return 1.0 - (level - l60) / (l30 - l60);
        }

        void processSlice (double* x, int n)
        {
            double bandEnergy[32], wholeEnergy[32];
            for (int i = 0; i < n; ++i)
            {
                double whole = x[i];
                for (auto& s : slope)
                    whole = s.process (whole);
                bandEnergy[i] = bandDetector.process (detectorBell.process (whole));
                wholeEnergy[i] = wholeDetector.process (whole);
                x[i] = mainDelay.process (x[i]);
            }

            const double largest = *std::max_element (wholeEnergy, wholeEnergy + n);
            const double factor = speedFactor (std::sqrt (std::max (0.0, largest)));
            if (! (factor * gainBase == gainApplied))
            {
                gainSmoother.design (factor * gainBase);
                recoverySmoother.design (factor * recoveryBase);
                gainApplied = factor * gainBase;
            }

            for (int i = 0; i < n; ++i)
            {
                const double r = std::min (1.0, std::sqrt (std::max (0.0, bandEnergy[i] / std::max (1e-8, wholeEnergy[i]))));
                auto& a = gainSmoother;
                const double smoothed = a.b0 * gainFor (r) + a.b1 * a.x1 + a.p * a.y1;
                a.x1 = gainFor (r);
                a.y1 = smoothed;
                auto& b = recoverySmoother;
                const double g = smoothed < b.y1 ? smoothed : b.b0 * smoothed + b.b1 * b.x1 + b.p * b.y1;
                b.x1 = smoothed;
                b.y1 = g;

                // The band-pass inside a zero-delay feedback loop: g at the centre, 1 far from it.
                const double k = 1.0 / g - 1.0;
                const double rest = bell.b1 * bell.x1 + bell.b2 * bell.x2 - bell.a1 * bell.y1 - bell.a2 * bell.y2;
                const double y = (x[i] - rest) / (1.0 + bell.b0 * k);
                const double u = k * y;
                bell.x2 = bell.x1;
                bell.x1 = u;
                bell.y2 = bell.y1;
                bell.y1 = bell.b0 * u + rest;
                x[i] = y;
            }
        }
    };

    // Speech-like: voiced syllables (a pulse train through five formants) with sibilants (noise
    // around 6.5 kHz) before and after them, and pauses between words; peak 1.
    std::vector<double> speechLike (double seconds)
    {
        std::mt19937 rng (7);
        std::normal_distribution<double> noise (0.0, 1.0);
        std::uniform_real_distribution<double> unit (0.0, 1.0);
        std::vector<double> x;

        auto resonator = [] (double f, double bandwidth) {
            Section s;
            const double r = std::exp (-pi * bandwidth / rate);
            s.b0 = 1.0 - r;
            s.a1 = -2.0 * r * std::cos (2.0 * pi * f / rate);
            s.a2 = r * r;
            return s;
        };
        auto fade = [] (size_t i, size_t n, double ramp) {
            const double a = std::min (1.0, (double) std::min (i, n - 1 - i) / (ramp * rate));
            return 0.5 - 0.5 * std::cos (pi * a);
        };
        auto pause = [&] (double s) { x.insert (x.end(), (size_t) (s * rate), 0.0); };
        auto hiss = [&] (double s, double amplitude) {
            const size_t n = (size_t) (s * rate);
            Section around = bilinear (0.0, 1.0 / 1.6, 0.0, 1.0, 1.0 / 1.6, 1.0, 6500.0 / rate), above = highPass (4200.0 / rate, 0.7);
            for (size_t i = 0; i < n; ++i)
                x.push_back (amplitude * fade (i, n, 0.02) * above.process (around.process (noise (rng))));
        };
        auto vowel = [&] (double s, double amplitude) {
            static const double formants[6][5] = { { 730, 1090, 2440, 3400, 4500 }, { 270, 2290, 3010, 3700, 4500 },
                                                   { 300, 870, 2240, 3300, 4400 },  { 530, 1840, 2480, 3500, 4500 },
                                                   { 570, 840, 2410, 3300, 4400 },  { 440, 1020, 2240, 3300, 4400 } };
            const double bandwidths[5] = { 80, 100, 140, 200, 280 }, weights[5] = { 1.0, 0.7, 0.35, 0.2, 0.12 };
            const auto& f = formants[rng() % 6];
            Section tract[5];
            for (int k = 0; k < 5; ++k)
                tract[k] = resonator (f[k], bandwidths[k]);
            Section glottis = resonator (0.0, 300.0);
            const size_t n = (size_t) (s * rate);
            const double pitch = 105.0 + 30.0 * unit (rng);
            double phase = 0.0, last = 0.0;
            for (size_t i = 0; i < n; ++i)
            {
                phase += pitch * (1.0 + 0.08 * std::sin (2.0 * pi * 2.3 * (double) i / rate) + 0.01 * noise (rng)) / rate;
                const double pulse = phase >= 1.0 ? 1.0 : 0.0;
                phase -= pulse;
                const double source = 20.0 * glottis.process (pulse) + 0.02 * noise (rng);
                const double d = source - last;
                last = source;
                double y = 0.0;
                for (int k = 0; k < 5; ++k)
                    y += weights[k] * tract[k].process (d);
                x.push_back (amplitude * fade (i, n, 0.025) * y);
            }
        };

        pause (0.2);
        while ((double) x.size() < (seconds - 1.0) * rate)
        {
            const double word = std::pow (10.0, -6.0 * unit (rng) / 20.0);
            for (int s = 0, syllables = 1 + (int) (rng() % 3); s < syllables; ++s)
            {
                if (rng() % 2 != 0)
                    hiss (0.1 + 0.08 * unit (rng), 0.1 * word);
                vowel (0.09 + 0.12 * unit (rng), word);
                if (rng() % 4 == 0)
                    hiss (0.12 + 0.1 * unit (rng), 0.12 * word);
            }
            pause (0.05 + 0.25 * unit (rng));
        }
        pause (0.3);

        double peak = 0.0;
        for (double v : x)
            peak = std::max (peak, std::abs (v));
        for (double& v : x)
            v /= peak;
        return x;
    }

    // The energy between 5 and 10 kHz (fourth-order Butterworth edges: two sections each, of Q
    // 0.5412 and 1.3066), from sample from on.
    double sibilantEnergy (const std::vector<double>& x, size_t from = 0)
    {
        const double q[] = { 0.5411961001461970, 1.3065629648763766 };
        Section edges[4] = { highPass (5000.0 / rate, q[0]), highPass (5000.0 / rate, q[1]),
                             lowPass (10000.0 / rate, 1.0 / q[0]), lowPass (10000.0 / rate, 1.0 / q[1]) };
        double sum = 0.0;
        for (size_t i = 0; i < x.size(); ++i)
        {
            double v = x[i];
            for (auto& s : edges)
                v = s.process (v);
            if (i >= from)
                sum += v * v;
        }
        return sum;
    }

    struct Rendered
    {
        std::vector<double> input, output;   // the input delayed as the output is

        double reductionDb() const { return 10.0 * std::log10 (sibilantEnergy (output) / sibilantEnergy (input)); }
    };

    Rendered renderPlainly (const std::vector<double>& x, const Settings& s)
    {
        PlainCore core (s);
        Rendered r { std::vector<double> (x.size(), 0.0), x };
        std::copy (x.begin(), x.end() - (long) core.bandDetector.delay, r.input.begin() + (long) core.bandDetector.delay);
        for (size_t done = 0; done < x.size(); done += 32)
            core.processSlice (r.output.data() + done, (int) std::min<size_t> (32, x.size() - done));
        return r;
    }

    std::unique_ptr<DynamicBandCore<double>> coreFor (const Settings& s)
    {
        auto core = std::make_unique<DynamicBandCore<double>>();
        core->prepare (rate);
        core->designBand (BandShape::bell, s.frequency / rate, s.width, 0.5);
        designSlopeWeighting (core->filters, s.slopeIndex);
        core->setRange (std::pow (10.0, s.rangeDb / 20.0));
        core->setTiming (s.timing);
        core->reset();
        return core;
    }

    // x through the core in slices of 32, as the engine runs it at this rate; afterSlice (core,
    // samples done) is called after each.
    template <typename AfterSlice>
    Rendered renderByTheCore (const std::vector<double>& x, const Settings& s, AfterSlice&& afterSlice)
    {
        const auto core = coreFor (s);
        Rendered r { std::vector<double> (x.size()), std::vector<double> (x.size()) };
        for (size_t done = 0; done < x.size();)
        {
            SampleChunk<double> chunk;
            chunk.count = (int32_t) std::min<size_t> (32, x.size() - done);
            std::copy (x.begin() + (long) done, x.begin() + (long) done + chunk.count, chunk.samples);
            core->processCore (chunk, chunk, r.input.data() + done);
            std::copy (chunk.samples, chunk.samples + chunk.count, r.output.begin() + (long) done);
            done += (size_t) chunk.count;
            afterSlice (*core, done);
        }
        return r;
    }

    Rendered renderByTheCore (const std::vector<double>& x, const Settings& s)
    {
        return renderByTheCore (x, s, [] (const DynamicBandCore<double>&, size_t) {});
    }

    std::vector<double> scaled (std::vector<double> x, double levelDb)
    {
        for (double& v : x)
            v *= std::pow (10.0, levelDb / 20.0);
        return x;
    }

    const double levelsDb[] = { 0.0, -6.0, -16.0, -26.0, -36.0, -46.0, -60.0 };
}

TEST (CoreLevel, TheCoreFollowsItsPlainEquationsAtEveryLevel)
{
    // On speech-like input from 0 to -60 dBFS peak, for the "Smooth DeEsser" band and a band at
    // 6.5 kHz with range -8 dB: the core's output stays within rounding of the plain model's,
    // so whatever its reduction does with the level, the equations do too.
    // What each takes off the 5-10 kHz band at each level: the figures docs/measurements.md
    // quotes, held within 0.01 dB (they are printed rounded to two decimals).
    const std::map<const Settings*, std::vector<double>> quotedDb {
        { &smoothDeEsser, { -1.81, -1.78, -2.10, -2.20, -2.53, -2.47, 0.0 } },
        { &band6k5, { -3.39, -3.21, -3.34, -3.41, -3.48, -3.59, -0.27 } },
    };
    const auto speech = speechLike (5.0);
    for (const auto* s : { &smoothDeEsser, &band6k5 })
    {
        for (size_t level = 0; level < std::size (levelsDb); ++level)
        {
            const double levelDb = levelsDb[level];
            const auto x = scaled (speech, levelDb);
            const auto plain = renderPlainly (x, *s);
            const auto core = renderByTheCore (x, *s);
            double largest = 0.0;
            for (size_t i = 0; i < x.size(); ++i)
                largest = std::max (largest, std::abs (core.output[i] - plain.output[i]));
            const double peak = std::pow (10.0, levelDb / 20.0);
            EXPECT_LT (largest / peak, 1e-9) << s->frequency << " Hz at " << levelDb << " dBFS";
            std::printf ("%g Hz at %g dBFS: 5-10 kHz %+.2f dB (plain model %+.2f dB)\n", s->frequency, levelDb,
                         core.reductionDb(), plain.reductionDb());
            EXPECT_NEAR (core.reductionDb(), quotedDb.at (s)[level], 0.01) << s->frequency << " Hz at " << levelDb << " dBFS";
        }
    }
}

TEST (CoreLevel, OnlyTheSmootherSpeedAndTheEnergyFloorFollowTheLevel)
{
    // The product's core on "Smooth DeEsser" at 48 kHz ("Precise" runs it at 96 kHz): a 1 kHz
    // tone throughout and, from 0.5 s on, a 6.5 kHz tone of the same level in the band; the
    // whole signal then lies 3 dB above each tone. What the core takes off the 6.5 kHz tone once
    // settled does not depend on the level; how soon it gets there does, through the speed factor
    // the whole signal's level sets; and near silence the energy floor takes the reduction away.
    constexpr double toneStart = 0.5, length = 4.0, settled = 3.0;
    struct Measured
    {
        double levelDb, wholeDb, reductionDb, onsetMs, factor;
    };
    auto measure = [&] (double levelDb) {
        const double amplitude = std::sqrt (2.0) * std::pow (10.0, levelDb / 20.0);
        std::vector<double> x ((size_t) (length * rate));
        for (size_t i = 0; i < x.size(); ++i)
        {
            const double t = (double) i / rate;
            x[i] = amplitude * (std::sin (2.0 * pi * 1000.0 * t) + (t >= toneStart ? std::sin (2.0 * pi * 6500.0 * (t - toneStart)) : 0.0));
        }
        const auto from = (size_t) (settled * rate);

        // The level the core's speed follows: the whole signal's, slope-weighted.
        auto weighted = x;
        coreFor (smoothDeEsser)->filters.slopeWeighting.process (weighted.data(), (int) weighted.size());
        double sum = 0.0;
        for (size_t i = from; i < x.size(); ++i)
            sum += weighted[i] * weighted[i];
        const double wholeDb = 10.0 * std::log10 (sum / (double) (x.size() - from));

        std::vector<std::pair<size_t, double>> gains;   // the band gain after each slice
        double factor = 0.0;
        const auto r = renderByTheCore (x, smoothDeEsser, [&] (const DynamicBandCore<double>& core, size_t done) {
            gains.emplace_back (done, 20.0 * std::log10 (core.getAppliedBandGain()));
            factor = core.gainCutoffApplied / core.gainCutoffBase;
        });

        // The onset: from the tone's start until the band gain has come 90 % of its way, in dB.
        double onsetMs = 0.0;
        for (const auto& [done, gainDb] : gains)
            if ((double) done > toneStart * rate && gainDb <= 0.9 * gains.back().second)
            {
                onsetMs = 1000.0 * ((double) done / rate - toneStart);
                break;
            }
        const double reductionDb = 10.0 * std::log10 (sibilantEnergy (r.output, from) / sibilantEnergy (r.input, from));
        return Measured { levelDb, wholeDb, reductionDb, onsetMs, factor };
    };

    std::printf ("RMS per tone  whole, weighted  6.5 kHz tone  onset (90 %%)  speed factor\n");
    std::map<double, Measured> m;
    for (const double levelDb : { -14.0, -20.0, -30.0, -32.0, -34.0, -38.0, -46.0, -54.0, -62.0, -66.0, -74.0, -82.0, -86.0, -90.0 })
    {
        const auto& r = m[levelDb] = measure (levelDb);
        const auto onset = r.reductionDb < -0.1 ? std::to_string ((int) std::lround (r.onsetMs)) + " ms" : std::string ("-");
        std::printf ("%6.0f dB     %6.1f dB        %+6.2f dB   %10s     %6.3f\n", r.levelDb, r.wholeDb, r.reductionDb, onset.c_str(), r.factor);
    }

    const auto& base = m[-14.0];
    EXPECT_LT (base.reductionDb, -3.0);
    for (const auto& [levelDb, r] : m)
    {
        if (levelDb >= -82.0)
        {
            EXPECT_NEAR (r.reductionDb, base.reductionDb, 0.01) << levelDb << " dB per tone";
        }
    }

    // The speed: the base one while the whole signal lies above -30 dB, almost stopped just
    // below, back towards it by -60 dB, eight times faster below.
    EXPECT_NEAR (m[-32.0].onsetMs, base.onsetMs, 1.0);
    EXPECT_GT (m[-34.0].onsetMs, 4.0 * base.onsetMs);
    EXPECT_GT (m[-38.0].onsetMs, m[-46.0].onsetMs);
    EXPECT_GT (m[-46.0].onsetMs, m[-54.0].onsetMs);
    EXPECT_NEAR (m[-62.0].onsetMs, base.onsetMs, 0.1 * base.onsetMs);
    for (const double levelDb : { -66.0, -74.0, -82.0 })
        EXPECT_LT (m[levelDb].onsetMs, 0.5 * base.onsetMs) << levelDb << " dB per tone";

    // The floor: below -80 dB RMS the 6.5 kHz tone no longer counts as loud.
    EXPECT_GT (m[-86.0].reductionDb, 0.5 * base.reductionDb);
    EXPECT_GT (m[-90.0].reductionDb, -0.01);

    // The figures docs/measurements.md quotes, held within what they are printed to: 0.1 dB for the
    // whole signal's level, 0.01 dB for the reduction, and 1 ms for the onset (counted in slices
    // of a third of a millisecond). NaN: no onset, since nothing is taken off.
    const struct
    {
        double levelDb, wholeDb, reductionDb, onsetMs;
    } quoted[] = {
        { -14.0, -11.0, -3.47, 60.0 }, { -32.0, -29.0, -3.47, 60.0 }, { -34.0, -31.0, -3.47, 401.0 },
        { -38.0, -35.0, -3.47, 112.0 }, { -46.0, -43.0, -3.47, 70.0 }, { -62.0, -59.0, -3.47, 59.0 },
        { -66.0, -63.0, -3.47, 22.0 }, { -82.0, -79.0, -3.47, 22.0 }, { -86.0, -83.0, -0.89, 22.0 },
        { -90.0, -87.0, 0.0, NAN },
    };
    for (const auto& q : quoted)
    {
        const auto& r = m[q.levelDb];
        EXPECT_NEAR (r.wholeDb, q.wholeDb, 0.1) << q.levelDb << " dB per tone";
        EXPECT_NEAR (r.reductionDb, q.reductionDb, 0.01) << q.levelDb << " dB per tone";
        if (! std::isnan (q.onsetMs))
        {
            EXPECT_NEAR (r.onsetMs, q.onsetMs, 1.0) << q.levelDb << " dB per tone";
        }
    }
}
