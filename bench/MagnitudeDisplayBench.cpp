// The magnitude display at 1050×831 in a real window on the system's OpenGL (Mesa llvmpipe where
// there is no GPU driver).
//
// BM_DisplayAt100FramesPerSecond: the display fed four moving curves at 100 updates a second for
// 5 s, as the product editor feeds it. Reports the time each frame takes on the render thread (the
// GL work finished before the clock stops), its mean and 99th percentile, and the data updates
// that never reached a frame. Target on llvmpipe: 99 % of frames within 10 ms.
//
// BM_CurveProgramOldAgainstNew: the same plot, layers and moving curves drawn in turns by the
// plot's curve program and by a copy of the program it replaced (one full-screen quad that reads
// the packed data texture per fragment, kept here only for this comparison). Each turn renders
// frames back to back with new data for every frame; the process's CPU time per frame (render
// thread, the renderer's own threads and the feeding, alike for both) and the wall time of a
// frame are reported for each, with their ratios. Target: the new program at most half the CPU.
// The last frame of each is saved (old.png, new.png in the working folder) with their mean
// difference, for a look side by side.
//
// Needs a display: xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/bench_MagnitudeDisplayBench

#include "framework/display/AnalyzerCurve.h"
#include "framework/display/FrequencyMagnitudeDisplay.h"
#include "framework/display/OpenGLPlotVertexBuffer.h"
#include "framework/lookandfeel/ColourPalette.h"

// Last: Xlib's macros would break JUCE's headers.
#include "bench/support/GuiBench.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <ctime>
#include <memory>
#include <mutex>
#include <numeric>
#include <vector>

namespace juce
{
// Declared here so the bench can pump the message queue itself. pumpFor treats a false result as
// an empty queue and sleeps 1 ms instead of spinning.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
using namespace juce::gl;

// Four curves on the analyser grid of a 48 kHz session, moving with the phase.
struct Curves
{
    // f holds the grid's frequencies. The other four vectors are sized to f in the constructor and
    // are indexed alongside it, so index i of each curve belongs to frequency f[i].
    std::vector<double> f, response, band, in, out;

    // Takes the frequency grid from an AnalyzerCurve set to 28800, the same upper frequency the
    // displays are given. It sizes every value vector to that grid once, so feed only overwrites
    // values and never resizes.
    Curves()
    {
        AnalyzerCurve grid;
        grid.setFrequencyRange (28800.0);
        f = grid.getFrequencies();
        for (auto* v : { &response, &band, &in, &out })
            v->resize (f.size());
    }

    // Computes all four curves for one phase and hands them to the layers in the order response,
    // band, in, out (layers 0 to 3). response is a -9 dip with a Gaussian shape in octaves around
    // centre. For example, it is -9 at centre and -9·e⁻¹ ≈ -3.31 one octave away. band sits 1
    // below response. in falls 3 per octave from -40 at 1 kHz, with a ripple of ±6. out is in plus
    // response.
    void feed (const std::array<PlotLayer*, 4>& layers, double phase)
    {
        // centre swings between 250 Hz and 4 kHz as sin(phase) runs from -1 to 1. Phase 0 gives
        // 1000 Hz and phase π/2 gives 4000 Hz.
        const double centre = 1000.0 * std::exp2 (2.0 * std::sin (phase));
        for (size_t i = 0; i < f.size(); ++i)
        {
            const double octaves = std::log2 (f[i] / centre);
            response[i] = -9.0 * std::exp (-octaves * octaves);
            band[i] = response[i] - 1.0;
            // Worked case: at f = 2000 Hz with i = 0 and phase 0, the value is -40 - 3·1 +
            // 6·sin(0) = -43. The ripple's phase shifts with both the index and the phase, so the
            // ripple travels from frame to frame.
            in[i] = -40.0 - 3.0 * std::log2 (f[i] / 1000.0) + 6.0 * std::sin (0.07 * (double) i + 3.0 * phase);
            out[i] = in[i] + response[i];
        }
        const std::vector<double>* values[] = { &response, &band, &in, &out };
        for (size_t row = 0; row < 4; ++row)
            layers[row]->setData (f.data(), values[row]->data(), (int) f.size());
    }

    // Convenience overload that gathers the display's four layers in row order and feeds them.
    void feed (FrequencyMagnitudeDisplay& display, double phase)
    {
        feed ({ &display.getLayer (0), &display.getLayer (1), &display.getLayer (2), &display.getLayer (3) }, phase);
    }
};

using guiBench::Window;

// Dispatches messages on the calling thread until the deadline passes. A zero or negative duration
// returns at once without dispatching anything, which the 100 Hz loop relies on when a tick
// overruns.
void pumpFor (double milliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
    while (juce::Time::getMillisecondCounterHiRes() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

// CPU time of the whole process, summed over all its threads, in milliseconds. Only differences
// between two calls are meaningful. For example, 2 s plus 500000 ns reads as 2000.5.
double processCpuMs()
{
    timespec t {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return 1000.0 * (double) t.tv_sec + (double) t.tv_nsec / 1.0e6;
}

// Builds the display as the editor does and shows it in a window. After a one-second settle, it
// records every frame's render time through the plot's frame observer while feeding new curves
// every 10 ms for 5 s. Frame times and update coverage are then reduced to counters.
void BM_DisplayAt100FramesPerSecond (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;

    for (auto _ : state)
    {
        FrequencyMagnitudeDisplay display;
        // The ranges are set twice, once before and once after setSize, with different upper
        // frequencies. The state that remains uses 28800, the same grid Curves was built on.
        display.setRanges (-130.0f, 10.0f, 4.0f, 198000.0f);
        display.setSize (1050, 831);
        display.setRanges (-130.0f, 10.0f, 4.0f, 28800.0f);
        display.setAnalyserShown (FrequencyMagnitudeDisplay::outRow, true);
        display.setBandEdges (700.0f, 1400.0f);

        Curves curves;
        curves.feed (display, 0.0);
        Window window (display);
        pumpFor (1000.0); // the context comes up and the first frames settle

        // The frame observer runs on the render thread while this thread feeds data. The mutex
        // guards both vectors. latestUpdate is atomic because the observer reads it without taking
        // the feeding thread's lock.
        std::mutex mutex;
        std::vector<double> frameMs;
        // 5 s at up to 100 frames a second is about 500 entries. The reserve keeps push_back under
        // the lock from reallocating during the run.
        frameMs.reserve (10000);
        std::atomic<int> latestUpdate { 0 };
        std::vector<int> shownUpdates;
        shownUpdates.reserve (10000);
        // Each frame stores its time and the number of the last update fed before it. Frames that
        // repeat a number showed no new data, and numbers that no frame shows count as dropped.
        display.getPlot().setFrameObserver ([&] (double ms) {
            const std::lock_guard<std::mutex> guard (mutex);
            frameMs.push_back (ms);
            shownUpdates.push_back (latestUpdate.load());
        });

        // The loop runs 5000 / 10 = 500 ticks. At 0.02 per tick, the phase covers 10 radians over
        // the run.
        constexpr double runMs = 5000.0, tickMs = 10.0;
        const double cpu0 = processCpuMs();
        const double start = juce::Time::getMillisecondCounterHiRes();
        int ticks = 0;
        for (double next = start; next < start + runMs; next += tickMs)
        {
            // ticks is incremented before use, so the first update is number 1. Frames that carry
            // 0 saw no update of the run.
            curves.feed (display, 0.02 * ++ticks);
            latestUpdate = ticks;
            // Pumps until the next 10 ms boundary. next advances in fixed steps, so a tick whose
            // feed ran late gets a shorter pump (or none), and the schedule does not drift.
            pumpFor (next + tickMs - juce::Time::getMillisecondCounterHiRes());
        }
        // A further 100 ms lets the last frames finish. The observer is then removed before the
        // vectors and mutex it captures by reference go out of scope.
        pumpFor (100.0);
        display.getPlot().setFrameObserver (nullptr);
        // The CPU figure spans the 5 s run plus the 100 ms drain.
        const double cpu = processCpuMs() - cpu0;

        std::vector<double> sorted = frameMs;
        std::sort (sorted.begin(), sorted.end());
        const auto frames = (double) sorted.size();
        const double mean = frames > 0 ? std::accumulate (sorted.begin(), sorted.end(), 0.0) / frames : 0.0;
        // Nearest-rank 99th percentile: the index is ceil(0.99·n) - 1. With n = 500 that gives
        // index 494, the 495th smallest; with n = 1 it gives index 0. The min keeps the index in
        // range.
        const double p99 = frames > 0 ? sorted[(size_t) std::min (frames - 1.0, std::ceil (0.99 * frames) - 1.0)] : 0.0;
        const auto within = std::count_if (sorted.begin(), sorted.end(), [] (double ms) { return ms <= 10.0; });
        std::sort (shownUpdates.begin(), shownUpdates.end());
        // Sorting and then std::unique leaves one entry per distinct update number seen by any
        // frame. shown is the count of those entries.
        const auto shown = std::unique (shownUpdates.begin(), shownUpdates.end()) - shownUpdates.begin();

        // Manual time is the fixed run length, so the reported time is always 5000 ms. The results
        // are in the counters.
        state.SetIterationTime (runMs / 1000.0);
        state.counters["frames"] = frames;
        state.counters["mean_ms"] = mean;
        state.counters["p99_ms"] = p99;
        state.counters["max_ms"] = frames > 0 ? sorted.back() : 0.0;
        state.counters["within_10ms_pct"] = frames > 0 ? 100.0 * (double) within / frames : 0.0;
        // Average number of cores busy. For example, 7500 ms of CPU over 5000 ms gives 1.5.
        state.counters["process_cpu_cores"] = cpu / runMs;
        state.counters["updates"] = ticks;
        state.counters["dropped"] = (double) ticks - (double) shown;
        state.counters["gl_errors"] = display.getPlot().getGlErrorCount();
    }
}

//==============================================================================
// The curve program the plot used before its per-column redesign, as it was: drawn over one
// full-screen quad, reading the packed 24-bit data texture four times per layer per fragment.
const char* const previousLineProgram = R"program(// The curves of the magnitude plot, drawn per fragment over one full-screen quad: the two analyser
// spectra with their fills, the band curve, the response line with its glow, and the crosshair.
// Coordinates: FragPos runs from (0, 0) at the top left of the plot to (1, 1) at its bottom right;
// "pixels" are logical pixels of the plot with y growing downwards.

#vertex___
#version 330 core

in vec2 aPosition;
out vec2 FragPos;

void main()
{
    gl_Position = vec4 (aPosition.x, -aPosition.y, 0.0, 1.0);
    FragPos = vec2 (aPosition.x * 0.5 + 0.5, aPosition.y * 0.5 + 0.5);
}

#fragment___
#version 330 core

in vec2 FragPos;
out vec4 fragColour;

uniform sampler2D dataTexture;
uniform vec4 dataTexResolution;
uniform vec2 resolution;
uniform vec3 dividePos;
uniform vec4 divideColBelow;
uniform vec4 divideColAbove;
uniform vec4 mainLineColour;
uniform vec2 mainLineThickness;
uniform vec4 fftLineColour;
uniform vec2 fftLineThickness;
uniform vec4 backgroundColour;
uniform vec4 plotMinY;
uniform vec4 plotMaxY;
uniform vec4 plotMinX;
uniform vec4 plotMaxX;
uniform vec4 maskH;
uniform vec4 maskV;
uniform vec4 lineAlpha;
uniform vec3 mousePosAndAlpha;

// smoothstep with a hard step where both ends coincide (GLSL leaves that case undefined).
float rising (float a, float b, float x)
{
    return a < b ? smoothstep (a, b, x) : step (a, x);
}

float falling (float a, float b, float x)
{
    return 1.0 - rising (a, b, x);
}

float maskFactor (vec2 p)
{
    return rising (maskH.x, maskH.z, p.x) * falling (maskH.w, maskH.y, p.x)
         * rising (maskV.x, maskV.z, p.y) * falling (maskV.w, maskV.y, p.y);
}

ivec2 textureSizeInTexels;

// The value of layer r at a column, as a fraction of the plot height. Each texel holds 24 bits of
// fixed point (9 fraction bits) offset by 200 pixels; texture rows run bottom-up.
float value (float column, int r)
{
    int c = int (clamp (column, 0.0, float (textureSizeInTexels.x - 1)));
    vec3 bytes = floor (texelFetch (dataTexture, ivec2 (c, textureSizeInTexels.y - 1 - r), 0).rgb * 255.0 + 0.5);
    float n = bytes.r * 65536.0 + bytes.g * 256.0 + bytes.b;
    return (n / 512.0 - 200.0) / resolution.y;
}

// The four columns around x that both the curve and the line distance read: l - 1, l, h, h + 1,
// with l = floor and h = ceil of the column position (l + 1 where the two meet). Fetched once.
struct Neighbours
{
    float l;
    float h;
    vec4 y;
};

Neighbours neighbours (float x, int r)
{
    Neighbours n;
    float xi = x * dataTexResolution.x;
    n.l = floor (xi);
    n.h = ceil (xi);
    if (n.h == n.l)
        n.h = n.l + 1.0;
    n.y = vec4 (value (n.l - 1.0, r), value (n.l, r), value (n.h, r), value (n.h + 1.0, r));
    return n;
}

// The curve at x: linear between the two columns around it.
float curve (float x, Neighbours n)
{
    float xc = x * dataTexResolution.x;
    if (floor (xc) == ceil (xc))
        return n.y.y;
    return mix (n.y.y, n.y.z, xc - n.l);
}

float segDist2 (vec2 p1, vec2 p2, vec2 p0)
{
    vec2 d = p2 - p1;
    float len2 = dot (d, d);
    float t = len2 > 0.0 ? clamp (dot (p0 - p1, d) / len2, 0.0, 1.0) : 0.0;
    vec2 e = p0 - (p1 + t * d);
    return dot (e, e);
}

// Distance from p to the polyline through the four neighbours, in units of the plot height. Far
// from all four it gives up early and returns the limit.
float lineDistance (vec2 p, int r, float thickness, Neighbours n)
{
    if (lineAlpha[r] == 0.0)
        return 0.0;

    float ar = resolution.y / resolution.x;
    float u = thickness / resolution.y * 1.5;
    float columns = dataTexResolution.x * ar;
    vec2 a = vec2 ((n.l - 1.0) / columns, n.y.x);
    vec2 b = vec2 (n.l / columns, n.y.y);
    vec2 c = vec2 (n.h / columns, n.y.z);
    vec2 d = vec2 ((n.h + 1.0) / columns, n.y.w);
    vec2 q = vec2 (p.x / ar, p.y);

    float limit = 10.0 * u;
    float highest = max (max (a.y, b.y), max (c.y, d.y));
    float lowest = min (min (a.y, b.y), min (c.y, d.y));
    if (q.y > highest + limit || q.y < lowest - limit)
        return limit;

    return sqrt (min (segDist2 (b, c, q), min (segDist2 (a, b, q), segDist2 (d, c, q))));
}

float lineCoverage (vec2 p, int r, float thickness, Neighbours n)
{
    return falling (0.0, thickness / resolution.y * 1.5, lineDistance (p, r, thickness, n));
}

float noise (vec2 v)
{
    return fract (sin (dot (v, vec2 (12.9898, 78.233))) * 43758.5453);
}

void main()
{
    textureSizeInTexels = textureSize (dataTexture, 0);
    vec2 P = FragPos;
    vec2 pix = P * resolution;
    vec3 m = mousePosAndAlpha;
    float tF = fftLineThickness.x;
    float tM = mainLineThickness.x;

    // Crosshair: one pixel wide through the mouse, fading upwards and to the right.
    float colX = floor (P.x * resolution.x);
    float rowY = floor (P.y * resolution.y);
    float vertical = (1.0 - step (0.5 / resolution.x, abs (colX / resolution.x - m.x / resolution.x)))
                   * falling (0.5, resolution.y, m.y - rowY);
    float horizontal = (1.0 - step (0.5 / resolution.x, abs (rowY / resolution.y - m.y / resolution.y)))
                     * falling (0.5, resolution.x / 4.0, colX - m.x);
    float fadeIn = 200.0 - 200.0 * m.z;
    float cross = max (vertical, horizontal) * (0.4 + 0.6 * rising (5.0 * tF + fadeIn, 30.0 * tF + fadeIn, distance (m.xy, pix)));

    // The response line takes the band colours outside the band.
    float above = rising (0.9 * dividePos.y / resolution.x, 1.2 * dividePos.y / resolution.x, P.x);
    float below = falling (0.8 * max (0.0, dividePos.x) / resolution.x, 1.2 * max (0.0, dividePos.x) / resolution.x, P.x);

    float edge = falling (1.0, 4.0, pix.x) + falling (1.0, 4.0, resolution.x - pix.x);
    float inMask = 0.1 + 0.9 * maskFactor (pix);
    float outMask = 1.0 - inMask;

    bool inSpectra = pix.y > min (plotMinY[2], plotMinY[3])
                  && ((pix.x >= plotMinX[2] && pix.x <= plotMaxX[2]) || (pix.x >= plotMinX[3] && pix.x <= plotMaxX[3]));
    bool inResponse = plotMinY[0] < pix.y && pix.y < plotMaxY[0] && pix.x >= plotMinX[0] && pix.x <= plotMaxX[0];
    bool inBand = pix.y > plotMinY[1] && P.y <= 0.55 && pix.x >= plotMinX[1] && pix.x <= plotMaxX[1];

    vec4 result = backgroundColour;

    if (inSpectra)
    {
        // An invisible layer adds nothing, so its columns are not even read.
        float alpha[2] = float[2] (0.0, 0.0);
        for (int k = 2; k <= 3; ++k)
        {
            if (lineAlpha[k] == 0.0)
                continue;
            Neighbours n = neighbours (P.x, k);
            float v = curve (P.x, n);
            float fillMask = step (0.0, P.y - v);
            float line = lineCoverage (P, k, tF, n);
            float g = 0.12 / max ((0.05 + P.y - v) * 2.0, 0.01);
            float gradient = 0.18 + g * g;
            alpha[k - 2] = max (fillMask * lineAlpha[k] * 0.5 * gradient, line * lineAlpha[k] * 0.8);
        }
        // Where the second spectrum is the stronger one, the first adds nothing (a negative weight
        // would push the colour out of range).
        result = mix (result, mainLineColour, max (alpha[0] - alpha[1], 0.0));
        result = mix (result, fftLineColour, alpha[1]);
    }

    // The band curve and the response line are drawn at the response layer alpha.
    if (inBand && lineAlpha[0] != 0.0)
    {
        Neighbours n = neighbours (P.x, 1);
        float v = curve (P.x, n);
        float line = lineCoverage (P, 1, tF, n);
        float area = max (step (0.0, P.y - v), line);
        float fade = 1.0 - smoothstep (0.0, 0.55, P.y);
        result = mix (result, mainLineColour, line * 0.3 * fade * lineAlpha[0]);
        result = mix (result, mainLineColour, area * 0.3 * fade * fade * lineAlpha[0]);
    }

    if (inResponse && lineAlpha[0] != 0.0)
    {
        float d = lineDistance (P, 0, tM, neighbours (P.x, 0));
        float w = tM / resolution.y * 2.0;
        float core = falling (0.0, w, d);
        float glow = pow (falling (0.0, 4.0 * w, d), 1.5) * (0.4 + 0.6 * outMask);
        vec4 colour = mainLineColour;
        colour.rgb = mix (colour.rgb, divideColAbove.rgb, above);
        colour.rgb = mix (colour.rgb, divideColBelow.rgb, below);
        result = mix (result, colour, max (core, glow) * lineAlpha[0]);
    }

    result *= 1.0 - edge;
    result.rgb = mix (result.rgb, vec3 (0.9), cross * m.z);
    result.a = max (cross * m.z * 0.8, result.a);
    result.a *= inMask;

    // Back from linear light, dithered against banding; the base of pow stays non-negative.
    float dither = mix (-0.5 / 255.0, 0.5 / 255.0, noise (pix));
    fragColour = vec4 (pow (max (result.rgb + dither, vec3 (0.0)), vec3 (1.0 / 2.2)), result.a);
}
)program";

// A MagnitudePlot that can draw its curves either with its own program or with
// previousLineProgram. usePrevious is atomic because the bench thread flips it while drawCurves
// reads it on the render thread.
struct ComparedPlot : MagnitudePlot
{
    std::atomic<bool> usePrevious { false };

    // Shuts GL down here rather than in the base. Once the base destructor runs, virtual calls no
    // longer reach this class's shutdown, which releases the previous program's objects.
    ~ComparedPlot() override { shutdownOpenGL(); }

    // Releases the previous program's program, uniforms and attributes before the base shutdown.
    // The next drawPrevious would build them again.
    void shutdown() override
    {
        previousProgram.reset();
        previousUniforms.reset();
        previousAttributes.reset();
        MagnitudePlot::shutdown();
    }

    // The variant is chosen per frame, so a change to usePrevious takes effect at the next frame
    // drawn.
    void drawCurves (const FrameState& f) override
    {
        if (usePrevious)
            drawPrevious (f);
        else
            MagnitudePlot::drawCurves (f);
    }

private:
    // Built lazily by the first drawPrevious, inside a frame, because the program needs the plot's
    // live context.
    std::unique_ptr<juce::OpenGLShaderProgram> previousProgram;
    std::unique_ptr<LineUniforms> previousUniforms;
    std::unique_ptr<StandardAttributes> previousAttributes;
    // An ARGB image of the data texture's size. Each previous-style frame copies f.packed into it
    // and loads it as a whole.
    juce::Image packedImage { juce::Image::ARGB, imageWidth, imageHeight, true };

    // On first use it compiles and links previousLineProgram. If either step fails it returns
    // without drawing, and since previousProgram stays null it tries again next frame. Otherwise
    // it uploads the quad if dirty, copies the packed data into the texture, sets every uniform
    // the program uses, and draws the full-screen quad.
    void drawPrevious (const FrameState& f)
    {
        if (previousProgram == nullptr)
        {
            auto program = std::make_unique<juce::OpenGLShaderProgram> (openGLContext);
            const juce::String source (previousLineProgram);
            // splitShaderSource selects the vertex part (true) or the fragment part (false) of the
            // one source, which is divided at its #vertex___ and #fragment___ markers.
            if (! program->addShader (splitShaderSource (source, true), GL_VERTEX_SHADER)
                || ! program->addShader (splitShaderSource (source, false), GL_FRAGMENT_SHADER) || ! program->link())
                return;
            previousProgram = std::move (program);
            previousUniforms = std::make_unique<LineUniforms> (*previousProgram);
            previousAttributes = std::make_unique<StandardAttributes> (*previousProgram);
        }
        // Both objects belong to the base plot. Nothing is drawn until they exist.
        if (lineQuad == nullptr || dataTexture == nullptr)
            return;
        if (lineQuad->isDirty())
            lineQuad->upload();

        // As before: the packed image uploaded whenever it changed (the bench changes it every frame).
        {
            // The braces end the BitmapData's write access before loadImage reads the image. Each
            // of the imageHeight rows takes imageWidth·4 bytes from f.packed, starting imageWidth
            // elements further on per row.
            const juce::Image::BitmapData pixels (packedImage, juce::Image::BitmapData::writeOnly);
            for (int r = 0; r < imageHeight; ++r)
                std::memcpy (pixels.getLinePointer (r), f.packed.data() + (size_t) (r * imageWidth), (size_t) imageWidth * 4);
        }
        dataTexture->loadImage (packedImage);

        previousProgram->use();
        auto& u = *previousUniforms;
        const auto band = colourPalette::lightBlue;
        const int width = f.width, height = f.height;
        // Converts a colour byte to linear light with gamma 2.2, matching the pow(…, 1/2.2) at the
        // end of the fragment shader. For example, 128 gives (128/255)^2.2 ≈ 0.22.
        auto linear = [] (juce::uint8 c) { return std::pow (c / 255.0f, 2.2f); };

        // A uniform the program does not use stays null in LineUniforms, so each one is set only
        // when present.
        if (u.resolution)        u.resolution->set ((float) width, (float) height);
        // The shader reads x as the number of data columns across the plot width. It fetches
        // texels by index, so z and w are only passed along.
        if (u.dataTexResolution) u.dataTexResolution->set ((float) f.dataColumns, (float) f.dataRows, (float) imageWidth, (float) imageHeight);
        if (u.mousePosAndAlpha)  u.mousePosAndAlpha->set ((float) f.mouseX, (float) f.mouseY, f.crosshairAlpha);
        // Both divide colours are the same light blue, so above and below the band the response
        // line turns one colour.
        if (u.dividePos)         u.dividePos->set (f.bandLowerX, f.bandUpperX, f.dividerZ);
        if (u.divideColBelow)    u.divideColBelow->set (band.getFloatRed(), band.getFloatGreen(), band.getFloatBlue(), band.getFloatAlpha());
        if (u.divideColAbove)    u.divideColAbove->set (band.getFloatRed(), band.getFloatGreen(), band.getFloatBlue(), band.getFloatAlpha());
        if (u.dataTexture)       u.dataTexture->set ((GLint) 0);
        // The shader keeps one vec4 per extent with one component per layer. The loop transposes
        // f.extents: uniform e gets f.extents[0..3][e].
        const juce::OpenGLShaderProgram::Uniform* extents[] = { u.plotMinY.get(), u.plotMaxY.get(), u.plotMinX.get(), u.plotMaxX.get() };
        for (size_t e = 0; e < 4; ++e)
            if (extents[e] != nullptr)
                extents[e]->set ((float) f.extents[0][e], (float) f.extents[1][e], (float) f.extents[2][e], (float) f.extents[3][e]);
        // The main colour comes from layer 0 and the second spectrum colour from layer 2. Their
        // rgb is linearised and their alpha kept.
        for (auto [uniform, row] : { std::pair { u.mainLineColour.get(), 0 }, std::pair { u.fftLineColour.get(), 2 } })
            if (uniform != nullptr)
            {
                const auto c = f.colours[(size_t) row];
                uniform->set (linear (c.getRed()), linear (c.getGreen()), linear (c.getBlue()), c.getFloatAlpha());
            }
        // The shader reads only .x of both thickness uniforms, so the scaled second components
        // have no effect on the picture.
        if (u.mainLineThickness) u.mainLineThickness->set (f.thickness[0], 10.0f * f.thickness[0]);
        if (u.fftLineThickness)  u.fftLineThickness->set (f.thickness[1], 3.0f * f.thickness[1]);
        if (u.lineAlpha)         u.lineAlpha->set (f.alpha[0], f.alpha[1], f.alpha[2], f.alpha[3]);
        const auto m = f.curveMask;
        // The order is left edge, right edge, end of the left fade, start of the right fade, as
        // maskFactor's rising(x, z)·falling(w, y) expects. For example, width 1050, marginLeft 40,
        // fadeLeft 100, marginRight 0 and fadeRight 50 give (40, 1050, 140, 1000).
        if (u.maskH) u.maskH->set ((float) m.marginLeft, (float) (width - m.marginRight),
                                   (float) (m.marginLeft + m.fadeLeft), (float) (width - m.marginRight - m.fadeRight));
        if (u.maskV) u.maskV->set ((float) m.marginTop, (float) (height - m.marginBottom),
                                   (float) (m.marginTop + m.fadeTop), (float) (height - m.marginBottom - m.fadeBottom));
        // Zero alpha, so a fragment's alpha starts at nothing and builds only from the curves and
        // the crosshair.
        if (u.backgroundColour)
            u.backgroundColour->set (f.background.getFloatRed(), f.background.getFloatGreen(), f.background.getFloatBlue(), 0.0f);

        // Unit 0 matches the dataTexture sampler, which was set to 0 above.
        glActiveTexture (GL_TEXTURE0);
        dataTexture->bind();
        // The quad is drawn whatever its winding and whatever polygon mode was left set before.
        glDisable (GL_CULL_FACE);
        glPolygonMode (GL_FRONT_AND_BACK, GL_FILL);
        lineQuad->drawTriangles (openGLContext, *previousAttributes);
        dataTexture->unbind();
    }
};

// The plot and layers set up as FrequencyMagnitudeDisplay sets them up at scale 1 (the scales and
// the logo left out: they cost both programs the same).
struct ComparedDisplay : juce::Component
{
    // The plot receives raw pointers to the layers through addLayer.
    ComparedPlot plot;
    std::array<PlotLayer, 4> layers;

    // Layers 0 and 1 (response and band) get the dB range divided by 3.3333333 with offset -9.
    // Layers 2 and 3 (the spectra) get the full range with offset -10. Every layer is
    // uninverted-centred off, inverted, coloured, thickened and then switched on after being
    // added.
    ComparedDisplay (int width, int height)
    {
        const auto spectrum = colourPalette::lightBlue.withMultipliedSaturation (0.5f);
        const juce::Colour colours[] = { colourPalette::lightOrange, colourPalette::lightOrange, spectrum, spectrum };
        const float thickness[] = { 1.25f, 0.5f, 0.9f, 0.9f };
        constexpr float fMin = 4.0f, fMax = 28800.0f, dbMin = -130.0f, dbMax = 10.0f;
        for (size_t r = 0; r < layers.size(); ++r)
        {
            auto& layer = layers[r];
            layer.setCentred (false);
            layer.setInverted (true);
            if (r < 2)
            {
                // -130 / 3.3333333 ≈ -39 and 10 / 3.3333333 ≈ 3, so the response layers span about
                // -39 to 3.
                layer.setRange (dbMin / 3.3333333f, dbMax / 3.3333333f, fMin, fMax);
                layer.setOffset (-9.0f);
            }
            else
            {
                layer.setRange (dbMin, dbMax, fMin, fMax);
                layer.setOffset (-10.0f);
            }
            layer.setLineColour (colours[r]);
            layer.setLineThickness (thickness[r]);
            plot.addLayer (&layer);
            layer.on = true;
        }
        addAndMakeVisible (plot);
        setSize (width, height);
        // Plot area, bounds and the component are all width × height, so the plot covers the whole
        // window.
        plot.setPlotArea ({ 0, 0, width, height });
        plot.setBounds (0, 0, width, height);
        plot.setRanges (fMin, fMax, dbMin, dbMax);
        plot.updateGrid();
        plot.setGridMask (34, 20, 30, 50, 46, 20, 10, 150);
        // The arrays are indexed by layer: the response and band layers fade over 100 px and the
        // spectra over 60 px, each with its own left margin.
        const int fadeLeft[] = { 100, 100, 60, 60 }, marginLeft[] = { 40, 26, 36, 36 };
        for (size_t r = 0; r < layers.size(); ++r)
            layers[r].setMask (fadeLeft[r], 50, 0, 50, marginLeft[r], 0, 0, 154);
        // Maps frequency to pixel on a log scale from fMin to fMax. With width 1050, 700 Hz gives
        // 1050·ln(175)/ln(7200) ≈ 610.6 px and 1400 Hz gives ≈ 692.5 px.
        auto bandX = [&] (float hz) { return (float) width * std::log (hz / fMin) / std::log (fMax / fMin); };
        plot.setBandEdgesX (bandX (700.0f), bandX (1400.0f));
    }

    // The same four layers in row order, in the form Curves::feed takes.
    std::array<PlotLayer*, 4> layerPointers() { return { &layers[0], &layers[1], &layers[2], &layers[3] }; }
};

/** The back buffer after the next frame, read on the GL thread (Mesa keeps it after a swap). */
juce::Image lastFrame (juce::OpenGLContext& context, int width, int height)
{
    // stage is shared between the two GL-thread jobs and this thread's waits. shared_ptr keeps it
    // and the image alive in whichever thread finishes last. The steps are: wait until the GL
    // thread runs a job (stage 1), request a repaint and give it 20 ms, then read the back buffer
    // on the GL thread (stage 2).
    auto stage = std::make_shared<std::atomic<int>> (0);
    auto image = std::make_shared<juce::Image> (juce::Image::ARGB, width, height, true);
    context.executeOnGLThread ([stage] (juce::OpenGLContext&) { stage->store (1); }, false);
    while (stage->load() < 1)
        pumpFor (1.0);
    context.triggerRepaint();
    pumpFor (20.0);
    context.executeOnGLThread ([stage, image, width, height] (juce::OpenGLContext&) {
        std::vector<juce::uint8> rgba ((size_t) (width * height * 4));
        glBindFramebuffer (GL_READ_FRAMEBUFFER, 0);
        glReadBuffer (GL_BACK);
        // Waits for all queued rendering to finish so the read sees the completed frame.
        glFinish();
        glReadPixels (0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                // GL rows run bottom-up, so image row y comes from GL row height - 1 - y.
                const auto* p = &rgba[(size_t) (((height - 1 - y) * width + x) * 4)];
                // Alpha is dropped: every saved pixel is opaque, so the comparison covers colour
                // only.
                image->setPixelAt (x, y, juce::Colour (p[0], p[1], p[2]));
            }
        stage->store (2);
    }, false);
    while (stage->load() < 2)
        pumpFor (1.0);
    return *image;
}

// Alternates the two curve programs on one plot. Both see the same kind of moving data, so only
// the program differs, and CPU and wall time per frame are totalled for each. Afterwards it saves
// one frame of each and compares the pictures.
void BM_CurveProgramOldAgainstNew (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;

    for (auto _ : state)
    {
        constexpr int width = 1050, height = 831;
        ComparedDisplay display (width, height);
        auto& plot = display.plot;
        Curves curves;
        curves.feed (display.layerPointers(), 0.0);
        Window window (display);
        pumpFor (1000.0);
        // Ends the plot's animations so both variants draw the same settled state in every turn.
        plot.finishAnimations();
        pumpFor (200.0);

        std::mutex mutex;
        std::vector<double> frameMs;
        plot.setFrameObserver ([&] (double ms) {
            const std::lock_guard<std::mutex> guard (mutex);
            frameMs.push_back (ms);
        });

        struct Totals { double cpuMs = 0.0, wallMs = 0.0; int frames = 0; };
        Totals totals[2]; // previous, new
        double phase = 0.0;
        // 4 rounds × 40 frames gives 160 measured frames per variant. Alternating within each
        // round spreads any drift over time evenly over both.
        constexpr int rounds = 4, framesPerTurn = 40;

        for (int round = 0; round < rounds; ++round)
            for (int variant : { 0, 1 })
            {
                // The flip takes effect on the next frame. That frame is waited for and then
                // discarded by clearing frameMs.
                plot.usePrevious = variant == 0;
                // One frame to switch over, outside the measurement.
                int before = plot.getFrameCount();
                curves.feed (display.layerPointers(), phase += 0.02);
                // Feeding new data makes the plot draw another frame. The wait ends once the frame
                // counter moves.
                while (plot.getFrameCount() == before)
                    pumpFor (1.0);
                {
                    const std::lock_guard<std::mutex> guard (mutex);
                    frameMs.clear();
                }

                // Process CPU covers the render thread, the renderer's own threads and this
                // feeding thread, for exactly the 40 frames of the turn.
                const double cpu0 = processCpuMs();
                for (int i = 0; i < framesPerTurn; ++i)
                {
                    before = plot.getFrameCount();
                    curves.feed (display.layerPointers(), phase += 0.02);
                    // The same pumping as pumpFor, but with no deadline, so each wait ends as soon
                    // as one frame is counted.
                    while (plot.getFrameCount() == before)
                        if (! juce::dispatchNextMessageOnSystemQueue (true))
                            juce::Thread::sleep (1);
                }
                const double cpu = processCpuMs() - cpu0;
                const std::lock_guard<std::mutex> guard (mutex);
                totals[variant].cpuMs += cpu;
                // The frame count comes from the observer, so it can differ from 40 if the plot
                // drew extra frames.
                totals[variant].frames += (int) frameMs.size();
                totals[variant].wallMs += std::accumulate (frameMs.begin(), frameMs.end(), 0.0);
            }
        plot.setFrameObserver (nullptr);

        // The pictures side by side.
        juce::Image pictures[2];
        for (int variant : { 0, 1 })
        {
            // The variant is set before lastFrame, which triggers its own repaint, so each picture
            // comes from that variant's program.
            plot.usePrevious = variant == 0;
            pictures[variant] = lastFrame (plot.openGLContext, width, height);
            juce::FileOutputStream out (juce::File::getCurrentWorkingDirectory().getChildFile (variant == 0 ? "old.png" : "new.png"));
            // Rewinding and truncating replaces an existing file rather than leaving old bytes
            // past the new PNG.
            out.setPosition (0);
            out.truncate();
            juce::PNGImageFormat().writeImageToStream (pictures[variant], out);
        }
        double difference = 0.0;
        int largest = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const auto a = pictures[0].getPixelAt (x, y), b = pictures[1].getPixelAt (x, y);
                // Absolute per-channel differences of red, green and blue, each from 0 to 255.
                for (int d : { std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()), std::abs (a.getBlue() - b.getBlue()) })
                {
                    difference += d;
                    largest = std::max (largest, d);
                }
            }

        // The max with 1 turns a variant with no frames into 0 instead of a division by zero.
        const double oldCpu = totals[0].cpuMs / std::max (1, totals[0].frames), newCpu = totals[1].cpuMs / std::max (1, totals[1].frames);
        const double oldWall = totals[0].wallMs / std::max (1, totals[0].frames), newWall = totals[1].wallMs / std::max (1, totals[1].frames);
        // The iteration time is the summed wall time of all measured frames of both variants.
        state.SetIterationTime ((totals[0].wallMs + totals[1].wallMs) / 1000.0);
        state.counters["old_cpu_ms_per_frame"] = oldCpu;
        state.counters["new_cpu_ms_per_frame"] = newCpu;
        state.counters["cpu_new_over_old"] = oldCpu > 0.0 ? newCpu / oldCpu : 0.0;
        state.counters["old_frame_ms"] = oldWall;
        state.counters["new_frame_ms"] = newWall;
        state.counters["wall_new_over_old"] = oldWall > 0.0 ? newWall / oldWall : 0.0;
        state.counters["frames_each"] = totals[1].frames;
        // Mean over every channel of every pixel, on the 0 to 255 scale.
        state.counters["picture_mean_diff"] = difference / (3.0 * width * height);
        state.counters["picture_max_diff"] = largest;
        state.counters["gl_errors"] = plot.getGlErrorCount();
    }
}
} // namespace

// Each benchmark runs once, and its reported time is whatever it passes to SetIterationTime.
BENCHMARK (BM_DisplayAt100FramesPerSecond)->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (BM_CurveProgramOldAgainstNew)->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    // Runs once, before benchmark::Initialize and before any benchmark opens a window.
    guiBench::initialiseX();
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
