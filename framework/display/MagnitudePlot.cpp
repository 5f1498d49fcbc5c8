/*
 * Renders the magnitude plot with OpenGL from state that the message side leaves under plotLock:
 * pixelValuesChanged packs each layer's heights into one row of a data image and records its
 * extents, updateGrid builds the grid and the dashed markers, and setters store flags and colours.
 * Each render first takes a snapshot of that state under the same lock in copyFrameState and steps
 * the five alpha animators, then draws the grid, the curves and the handles. Curves are shaded
 * only inside quads that buildCurveGeometry places around them, using per-column data from
 * computeColumns bound one section of columns at a time. While any animator is unsettled, render
 * requests another frame.
 */
#include "framework/display/MagnitudePlot.h"

#include "framework/display/FrequencyAxis.h"
#include "framework/display/OpenGLPlotVertexBuffer.h"
#include "framework/lookandfeel/ColourPalette.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace juce::gl;

namespace
{
constexpr double pi = 3.141592653589793;

// Ranges far outside any display, so that a nonsense value cannot make a conversion undefined.
constexpr double pixelLimit = 1.0e7;
// The level loop runs k from 0 up to this value, so it draws at most 1001 lines.
constexpr int maxLevelLines = 1000;

// A lost context can report an error on every call: a few are enough to know.
int takeGlErrors()
{
    // Reads and discards pending error flags, stopping at 16 so that a context which keeps
    // reporting cannot hold the loop.
    int count = 0;
    while (count < 16 && glGetError() != GL_NO_ERROR)
        ++count;
    return count;
}

// Converts a display value to linear light with a 2.2 power; 128 gives about 0.22.
float linearLight (juce::uint8 channel)
{
    return std::pow (channel / 255.0f, 2.2f);
}

// Clamped before the cast so the int is always defined; infinity becomes 10000000.
int truncated (double v)
{
    return (int) juce::jlimit (-pixelLimit, pixelLimit, std::trunc (v));
}
} // namespace

//==============================================================================
void MagnitudePlot::Animator::step (double seconds) noexcept
{
    // A frame longer than a nominal one is that many nominal frames (so a slow renderer fades in
    // the same time); a shorter one steps by the formula as it stands.
    int frames = 1;
    // A frame three nominal frames long runs three iterations, each with the factor for one
    // nominal frame. The count stays between 1 and maxFramesPerStep.
    if (seconds > nominalFrame)
    {
        frames = (int) juce::jlimit (1.0, (double) maxFramesPerStep, std::round (seconds / nominalFrame));
        seconds = nominalFrame;
    }
    // When rate times seconds is 1 the factor is 0.5, so one iteration from value 0 toward target
    // 1 moves to 0.5, limited by maxStep.
    const double factor = std::exp2 (-rate * seconds);

    for (int i = 0; i < frames; ++i)
    {
        double d = target - value;
        // For a wrapping value the difference is brought into -pi to pi, so the shorter way round
        // is taken. Value 6.2 toward 0.1 gives d = -6.1 + 2 pi, about 0.18.
        if (wraps)
            d = d - 2.0 * pi * std::floor ((d + pi) / (2.0 * pi));

        // A value close enough snaps to the target and skips the remaining iterations.
        if (std::abs (d) <= threshold)
        {
            value = target;
            return;
        }
        value += juce::jlimit (-maxStep, maxStep, d * factor);
    }
    // The loop can end inside the threshold without reaching the check above; in that case the
    // snap happens here.
    if (isSettled())
        value = target;
}

bool MagnitudePlot::Animator::isSettled() const noexcept
{
    double d = target - value;
    if (wraps)
        d = d - 2.0 * pi * std::floor ((d + pi) / (2.0 * pi));
    return std::abs (d) <= threshold;
}

//==============================================================================
MagnitudePlot::MagnitudePlot()
{
    // Four animators for the layer alphas and one for the crosshair, each at its normal rate until
    // setFastAnimations changes it.
    for (auto& animator : layerAlphaAnimators)
    {
        animator = std::make_unique<Animator>();
        animator->rate = normalLayerRate;
    }
    crosshairAnimator = std::make_unique<Animator>();
    crosshairAnimator->rate = normalCrosshairRate;

    // The background is the palette's plot colour brightened 1.2 times, unless high contrast is
    // set.
    backgroundColour = juce::Colour (plotBackground).withMultipliedBrightness (1.2f).getARGB();
    frameClock = [] { return juce::Time::getMillisecondCounterHiRes(); };
}

MagnitudePlot::~MagnitudePlot()
{
    shutdownOpenGL();
}

void MagnitudePlot::setFastAnimations (bool fast)
{
    // Taken under the lock because copyFrameState reads and steps the same animators.
    const juce::ScopedLock lock (plotLock);
    if (fast == fastAnimations)
        return;

    fastAnimations = fast;
    for (auto& animator : layerAlphaAnimators)
        animator->rate = fast ? fastRate : normalLayerRate;
    crosshairAnimator->rate = fast ? fastRate : normalCrosshairRate;
}

void MagnitudePlot::finishAnimations()
{
    // The next copyFrameState takes the flag once and sets each animator straight to its target
    // instead of stepping it.
    finishPending = true;
    requestFrame();
}

void MagnitudePlot::setHighContrast (bool high)
{
    if (high == highContrast)
        return;

    highContrast = high;
    backgroundColour = juce::Colour (plotBackground).withMultipliedBrightness (high ? 1.0f : 1.2f).getARGB();
    requestFrame();
}

std::array<MagnitudePlot::Animator, 5> MagnitudePlot::getAnimators() const
{
    const juce::ScopedLock lock (plotLock);
    // Copies follow the order of copyFrameState's loop: layers 0 to 3, then the crosshair.
    return { *layerAlphaAnimators[0], *layerAlphaAnimators[1], *layerAlphaAnimators[2], *layerAlphaAnimators[3],
             *crosshairAnimator };
}

juce::Image MagnitudePlot::getDataImage() const
{
    const juce::ScopedLock lock (plotLock);
    // Returns a copy, so later packing does not change the caller's image.
    return dataImage.createCopy();
}

juce::uint32 MagnitudePlot::packPixelValue (float value) noexcept
{
    // A value that is not a number packs as the top edge's far side (0), like any value above it.
    const double n = ((double) value + 200.0) * 512.0 + 0.5;
    const double clamped = n >= 0.0 ? juce::jmin (n, 8388608.0) : 0.0;
    return 0xff000000u | (juce::uint32) clamped;
}

//==============================================================================
void MagnitudePlot::pixelValuesChanged (PlotLayer* layer)
{
    // The whole update holds plotLock, so copyFrameState never copies a half-written row.
    const juce::ScopedLock lock (plotLock);

    // Created on first use and cleared to zero.
    if (! dataImage.isValid())
        dataImage = juce::Image (juce::Image::ARGB, imageWidth, imageHeight, true);
    dataRows = 3;

    const int plotWidth = boundsWidth, plotHeight = boundsHeight;
    // Extents are widened by 8.5 units on each side, which is 17 pixels at scale 2.
    const int margin = (int) (8.5f * scale);
    const juce::Image::BitmapData pixels (dataImage, juce::Image::BitmapData::readWrite);
    bool frameWanted = false;

    for (int r = 0; r < layers.size(); ++r)
    {
        // A layer's row in the plot's list is also its row in the data image.
        if (layers.getUnchecked (r) != layer)
            continue;

        // The layer generates its values under this same lock, so they can be read in place.
        const auto& values = layer->getPixelValues();
        const int n = (int) values.size();
        // A change in the number of stored columns counts as a change even when no pixel differs.
        bool changed = dataColumns != juce::jmin (n, imageWidth);
        dataColumns = juce::jmin (n, imageWidth);

        int minY = 9999999, maxY = -9999999, minX = 0, maxX = 0;
        bool visibleSeen = false;

        for (int i = 0; i < n; ++i)
        {
            const float v = values[(size_t) i];
            // Columns beyond the image width and rows beyond its height are not stored, but they
            // still count for the extents.
            if (i < imageWidth && r < imageHeight)
            {
                auto* pixel = reinterpret_cast<juce::uint32*> (pixels.getPixelPointer (i, r));
                const auto packed = packPixelValue (v);
                changed = changed || *pixel != packed;
                *pixel = packed;
            }

            // A value that is not a number counts as below the plot.
            const double y = std::isnan (v) ? pixelLimit : (double) v;
            minY = juce::jmin (minY, truncated (y) - margin);
            maxY = juce::jmax (maxY, truncated (y) + margin);
            // y grows downward, so a value no greater than plotHeight is on the plot. minX keeps
            // the last column before the first visible one, and maxX keeps the last visible
            // column.
            if (y <= plotHeight)
            {
                visibleSeen = true;
                maxX = i;
            }
            else if (! visibleSeen)
            {
                minX = i;
            }
        }

        if (n > 0)
        {
            // Column indexes become plot pixels widened by the margin. With 512 values over 1024
            // pixels and a margin of 17, minX 10 becomes 20 - 17 = 3.
            minX = juce::jmax (0, juce::roundToInt ((double) minX * plotWidth / n) - margin);
            maxX = juce::jmin (plotWidth + 1, juce::roundToInt ((double) maxX * plotWidth / n) + margin);
        }
        // An empty or inverted range becomes all zeros.
        if (minX >= maxX)
            minX = maxX = 0;
        if (minY >= maxY)
            minY = maxY = 0;

        // The order is top, bottom, left, right, which is how buildCurveGeometry and
        // setCurveUniforms read it.
        const std::array<int, 4> extents { minY, maxY, minX, maxX };
        changed = changed || layer->dataExtents != extents;
        layer->dataExtents = extents;

        // Values repeated exactly change no pixel; those of a layer nobody sees wait for its fade.
        if (changed)
        {
            textureDirty = true;
            // drawnAlpha covers a layer whose target is 0 but which is still fading out on screen.
            // For a layer with neither alpha, the texture is only marked dirty and the next frame
            // copies it.
            const bool seen = layer->getAlpha() > 0.0f || (r < 4 && drawnAlpha[(size_t) r].load() > 0.0f);
            frameWanted = frameWanted || seen;
        }
    }

    if (frameWanted)
        requestFrame();
}

void MagnitudePlot::updateGrid()
{
    const juce::ScopedLock lock (plotLock);
    // There is nothing to fill until the grid buffers exist.
    if (gridBuffers.isEmpty())
        return;

    const double w = boundsWidth, h = boundsHeight;
    const float s = scale;
    // Vertical lines stop 20.5 units above the bottom; at scale 1 and height 400 that is y 380.
    const double bottom = h - std::trunc (20.5f * s);

    juce::Array<juce::Line<float>> lines;

    if (fMax > 10.0f)
    {
        double f = 10.0, step = 10.0;
        do
        {
            // Lines fall at 10, 20 and so on to 90. The step then grows tenfold at 100, 1000 and
            // 10000, giving 200 to 1000, then 2000 to 10000, and so on while below fMax. 20 and
            // 20000 are left to the dashed markers.
            const double x = std::trunc (frequencyAxis::xForFrequency (f, (double) fMin, (double) fMax, w)) - 0.5;
            if (x >= 0.0 && x <= w && f != 20.0 && f != 20000.0)
                lines.add ({ (float) x, 0.0f, (float) x, (float) bottom });
            if (f == 100.0)
                step *= 10.0;
            if (f == 1000.0)
                step *= 10.0;
            if (f == 10000.0)
                step *= 10.0;
            f += step;
        } while (f < fMax);
    }

    // Levels are the multiples of 10 dB inside the range, from the top down. The range -180 to 10
    // dB gives lo -180, hi 10 and 20 levels.
    const double lo = std::ceil (dbMin * 0.1) * 10.0, hi = std::floor (dbMax * 0.1) * 10.0;
    const double levelSteps = std::trunc ((hi - lo) / 10.0);
    for (int k = 0; k <= juce::jmin ((double) maxLevelLines, levelSteps); ++k)
    {
        const double level = hi - 10.0 * k;
        // This equals h x (dbMax - level) / (dbMax - dbMin) - 1. With -180 to 10 dB and h 380, 0
        // dB lands at 380 x 10 / 190 - 1 = 19. dbMax itself maps to -1 and is dropped by the check
        // below.
        const double y = h - h * (level / dbMin - 1.0) / (dbMax / dbMin - 1.0) - 1.0;
        if (y >= 0.0 && y <= h)
            lines.add ({ 0.0f, (float) y, (float) w, (float) y });
    }

    gridBuffers[0]->setLines (lines);

    if (gridBuffers.size() > 1)
    {
        // Dashed markers at the ends of the audible range, drawn even outside the plot (clipped).
        juce::Array<juce::Line<float>> markers;
        // Dashes are 2 units long every 4 units, from the top down to where the vertical lines
        // end. A scale of zero would never advance y, so that case draws none.
        if (bottom > 0.0 && s > 0.0f)
        {
            for (double fm : { 20.0, 20000.0 })
            {
                // A marker at the top of the range lies on the plot's right edge, whatever the
                // last bits of the mapping.
                const double x = fm == (double) fMax && fMax > fMin
                                     ? w
                                     : std::trunc (frequencyAxis::xForFrequency (fm, (double) fMin, (double) fMax, w));
                // A marker is skipped when the mapping gives no finite x, as when fMin equals
                // fMax.
                if (! std::isfinite (x))
                    continue;
                for (double y = 0.0; y < bottom; y += 4.0 * s)
                    markers.add ({ (float) x, (float) y, (float) x, (float) (y + 2.0 * s) });
            }
        }
        gridBuffers[1]->setLines (markers);
    }
}

//==============================================================================
void MagnitudePlot::initialise()
{
    OpenGLPlot::initialise();
    // Errors from the base initialisation are added to glErrors right away.
    glErrors += takeGlErrors();
}

void MagnitudePlot::setFrameObserver (std::function<void (double)> observer)
{
    const juce::ScopedLock lock (plotLock);
    // render copies the function under the lock and calls it outside, so a new observer can be set
    // while a frame runs.
    frameObserver = std::move (observer);
}

void MagnitudePlot::setFrameClock (std::function<double()> millisecondsNow)
{
    const juce::ScopedLock lock (plotLock);
    // A null clock falls back to the millisecond counter, so frameClock always stays callable.
    if (millisecondsNow == nullptr)
        millisecondsNow = [] { return juce::Time::getMillisecondCounterHiRes(); };
    frameClock = std::move (millisecondsNow);
}

void MagnitudePlot::shutdown()
{
    // The variants and the three buffers are released before the base shutdown. Their ids are
    // zeroed, so drawCurves generates new buffers if rendering starts again.
    fillVariant.reset();
    crosshairVariant.reset();
    for (auto* buffer : { &curveBuffer, &fillColumnBuffer, &lineColumnBuffer })
    {
        if (*buffer != 0)
            glDeleteBuffers (1, buffer);
        *buffer = 0;
    }
    OpenGLPlot::shutdown();
}

void MagnitudePlot::copyFrameState()
{
    const juce::ScopedLock lock (plotLock);
    auto& f = frame;

    f.width = boundsWidth;
    f.height = boundsHeight;
    f.renderScale = (float) openGLContext.getRenderingScale();

    // The packed copy is refreshed only when pixelValuesChanged has marked it dirty; otherwise the
    // frame reuses the last copy.
    if (textureDirty && dataImage.isValid())
    {
        const juce::Image::BitmapData pixels (dataImage, juce::Image::BitmapData::readOnly);
        for (int r = 0; r < imageHeight; ++r)
            std::memcpy (f.packed.data() + (size_t) (r * imageWidth), pixels.getLinePointer (r), (size_t) imageWidth * sizeof (juce::uint32));
        textureDirty = false;
    }
    f.dataColumns = dataColumns;
    f.dataRows = dataRows;
    f.numLayers = juce::jmin (4, layers.size());

    for (int i = 0; i < 4; ++i)
    {
        const auto* layer = i < layers.size() ? layers.getUnchecked (i) : nullptr;
        // A missing layer gets an empty extent (top below bottom) and a target alpha of 0, so it
        // fades out.
        f.extents[(size_t) i] = layer != nullptr ? layer->dataExtents : std::array<int, 4> { 9999999, -9999999, 0, 0 };
        f.colours[(size_t) i] = layer != nullptr ? layer->getLineColour() : juce::Colour();
        f.thickness[(size_t) i] = layer != nullptr ? layer->getLineThickness() : 0.0f;
        layerAlphaAnimators[(size_t) i]->target = layer != nullptr ? layer->getAlpha() : 0.0f;
    }
    // Row 1's mask is the curve mask that computeColumns and the line program uses.
    f.hasCurveMask = layers.size() > 1;
    if (f.hasCurveMask)
        f.curveMask = layers.getUnchecked (1)->getMask();
    f.gridMask = gridMask;
    f.plotArea = plotArea;

    f.mouseX = mouseX;
    f.mouseY = mouseY;
    // The crosshair shows only above the bottom 140.5 units; a height of 400 at scale 1 leaves a
    // 260-pixel-high area starting at boundsY.
    const juce::Rectangle<int> crosshairArea (boundsX, boundsY, f.width, juce::jmax (0, f.height - (int) (140.5f * scale)));
    crosshairAnimator->target = crosshairEnabled && crosshairArea.contains (juce::Point<int> (f.mouseX, f.mouseY)) ? 1.0 : 0.0;

    // The time since the last frame moves the alphas, unless they were at rest: then that time
    // was spent waiting for this change, and the fade starts with one nominal frame.
    const double now = frameClock();
    // No time passes on the first frame. After a rest the step is capped at one nominal frame, so
    // a change after 5 s of idling starts with one frame's fade rather than a jump.
    double seconds = lastFrameTime == 0.0 ? 0.0 : juce::jmax (0.0, (now - lastFrameTime) / 1000.0);
    if (lastFrameTime != 0.0 && settledAfterLastFrame)
        seconds = juce::jmin (seconds, Animator::nominalFrame);
    // 0 means no frame yet, so a clock reading of 0 is stored as a tiny positive time.
    lastFrameTime = now == 0.0 ? 1.0e-9 : now;

    const bool finish = finishPending.exchange (false);
    bool settled = true;
    for (auto* animator : { layerAlphaAnimators[0].get(), layerAlphaAnimators[1].get(), layerAlphaAnimators[2].get(),
                            layerAlphaAnimators[3].get(), crosshairAnimator.get() })
    {
        if (finish)
            animator->value = animator->target;
        else
            animator->step (seconds);
        // settled needs all five animators at rest, and render keeps requesting frames until it
        // is.
        settled = settled && animator->isSettled();
    }
    settledAfterLastFrame = settled;

    for (size_t i = 0; i < 4; ++i)
    {
        f.alpha[i] = (float) layerAlphaAnimators[i]->value;
        // drawnAlpha lets pixelValuesChanged see what is on screen without touching the animators.
        drawnAlpha[i] = f.alpha[i];
    }
    f.crosshairAlpha = (float) crosshairAnimator->value;
    f.bandLowerX = bandLowerX;
    f.bandUpperX = bandUpperX;
    f.dividerZ = dividerZ;
    f.background = juce::Colour (backgroundColour.load());
    f.handles = handles;
}

void MagnitudePlot::render()
{
    const auto frameStart = juce::Time::getHighResolutionTicks();
    copyFrameState();
    const auto& f = frame;

    // The viewport is in physical pixels: 800 by 400 at rendering scale 2 becomes 1600 by 800.
    glViewport (0, 0, juce::roundToInt ((float) f.width * f.renderScale), juce::roundToInt ((float) f.height * f.renderScale));

    glClearColor (f.background.getFloatRed(), f.background.getFloatGreen(), f.background.getFloatBlue(), f.background.getFloatAlpha());
    glClearDepth (1.0);
    glClear (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    // Colours blend by their alpha; the frame's own alpha stays opaque, as the component is.
    glEnable (GL_BLEND);
    glBlendFuncSeparate (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable (GL_MULTISAMPLE);
    glDisable (GL_LINE_SMOOTH);
    glDisable (GL_DEPTH_TEST);

    glBindVertexArray (vertexArray);
    drawGrid (f);
    drawCurves (f);
    drawHandles (f);

    // Depth test, culling, polygon mode and buffer bindings are reset after the plot's own
    // drawing.
    glDisable (GL_DEPTH_TEST);
    glDisable (GL_CULL_FACE);
    glPolygonMode (GL_FRONT_AND_BACK, GL_FILL);
    glBindBuffer (GL_ARRAY_BUFFER, 0);
    glBindBuffer (GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindVertexArray (0);

    // JUCE clears the error flags after each frame; they are counted here first.
    glErrors += takeGlErrors();
    ++frames;

    std::function<void (double)> observer;
    {
        const juce::ScopedLock lock (plotLock);
        observer = frameObserver;
    }
    if (observer)
    {
        // glFinish makes the measured time include the GPU's work; that cost is paid only while an
        // observer is set.
        glFinish();
        observer (juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - frameStart) * 1000.0);
    }

    // Requests another frame while any animation is still moving.
    if (! settledAfterLastFrame)
        requestFrame();
}

void MagnitudePlot::drawGrid (const FrameState& f)
{
    const auto m = f.gridMask;
    const int width = f.width, height = f.height;
    for (int i = 0; i < gridBuffers.size(); ++i)
    {
        auto& buffer = *gridBuffers.getUnchecked (i);
        // Grid buffers are uploaded here when dirty. A buffer that is still not uploaded, or a
        // missing ruler program, skips that buffer.
        if (buffer.isDirty())
            buffer.upload();
        if (! buffer.isUploaded() || rulerProgram == nullptr)
            continue;

        glPolygonMode (GL_FRONT_AND_BACK, GL_LINE);
        glDisable (GL_LINE_SMOOTH);
        glLineWidth (1.0f);

        rulerProgram->use();
        auto& u = *rulerUniforms;
        if (u.resolution)  u.resolution->set ((float) width, (float) height);
        if (u.position)    u.position->set ((float) f.plotArea.getX(), (float) f.plotArea.getY());
        // maskH holds the outer edges at the margins and the inner edges where the fade ends; the
        // shader fades between the two.
        if (u.maskH)       u.maskH->set ((float) m.marginLeft, (float) (width - m.marginRight),
                                         (float) (m.marginLeft + m.fadeLeft), (float) (width - m.marginRight - m.fadeRight));
        if (u.maskV)       u.maskV->set ((float) m.marginTop, (float) (height - m.marginBottom),
                                         (float) (m.marginTop + m.fadeTop), (float) (height - m.marginBottom - m.fadeBottom));
        // Light grey at alpha 32 / 255 for the grid lines and 59 / 255 for the dashed markers of
        // the second buffer.
        if (u.lineColour)  u.lineColour->set (240 / 255.0f, 240 / 255.0f, 240 / 255.0f, (i == 1 ? 59 : 32) / 255.0f);

        buffer.bind();
        rulerAttributes->enable (openGLContext);
        glDrawElements (GL_LINES, buffer.getNumIndices(), GL_UNSIGNED_INT, nullptr);
        rulerAttributes->disable (openGLContext);
    }
}

namespace
{
// The height in pixels of a packed value, as the data image holds it.
inline float unpacked (juce::uint32 pixel) noexcept
{
    // Inverts packPixelValue on the low 24 bits; 153600 gives 100.
    return (float) (pixel & 0xffffffu) / 512.0f - 200.0f;
}

// 1 / (b - a) where a < b, else 0: the rate of a smoothstep from a to b, or a hard step at a.
float rampRate (float a, float b) noexcept
{
    // With a at 0 and b at 4 the rate is 0.25.
    return a < b ? 1.0f / (b - a) : 0.0f;
}

// Binding points of the curve program's blocks.
constexpr GLuint fillColumnsBinding = 0, lineColumnsBinding = 1;
} // namespace

void MagnitudePlot::CurveQuads::clear()
{
    vertices.clear();
    sectionStarts.clear();
}

void MagnitudePlot::CurveProgram::reset()
{
    program.reset();
    uniforms.reset();
    attributes.reset();
}

// Fills three quad lists, in plot pixels, that limit shading to where a crosshair, a line or a
// fill can show. Each list is cut into sections whose starts drawCurves pairs with the matching
// columns of the uniform blocks.
void MagnitudePlot::buildCurveGeometry (const FrameState& f)
{
    crosshairQuads.clear();
    lineQuads.clear();
    fillQuads.clear();
    const float W = (float) f.width, H = (float) f.height;
    // Each quad is two triangles as 12 floats, clamped to the plot. The top is floored and the
    // bottom ceiled so partly covered rows are included; an empty quad adds nothing.
    auto quad = [W, H] (CurveQuads& out, float x0, float x1, float y0, float y1) {
        x0 = juce::jlimit (0.0f, W, x0);
        x1 = juce::jlimit (0.0f, W, x1);
        y0 = juce::jlimit (0.0f, H, std::floor (y0));
        y1 = juce::jlimit (0.0f, H, std::ceil (y1));
        if (x1 <= x0 || y1 <= y0)
            return;
        for (float v : { x0, y0, x1, y0, x1, y1, x0, y0, x1, y1, x0, y1 })
            out.vertices.push_back (v);
    };
    using Span = std::pair<float, float>;
    // Overlapping spans of a column become one quad.
    auto emit = [&quad] (CurveQuads& out, std::array<Span, 4>& spans, int count, float x0, float x1) {
        // Spans sort by top, then by bottom, and overlapping or touching spans merge. So (10, 20),
        // (15, 30) and (40, 50) give quads from 10 to 30 and from 40 to 50.
        for (int i = 1; i < count; ++i) // at most four: sorted by insertion
            for (int j = i; j > 0 && spans[(size_t) j] < spans[(size_t) (j - 1)]; --j)
                std::swap (spans[(size_t) j], spans[(size_t) (j - 1)]);
        for (int i = 0; i < count;)
        {
            auto [top, bottom] = spans[(size_t) i++];
            while (i < count && spans[(size_t) i].first <= bottom)
                bottom = juce::jmax (bottom, spans[(size_t) i++].second);
            quad (out, x0, x1, top, bottom);
        }
    };

    // Sections of viewport columns, as many as the program's blocks hold, in the plot's pixels.
    const int viewportWidth = juce::roundToInt (W * f.renderScale);
    // A viewport 1600 pixels wide with 1024 columns per section has 2 sections; on an 800-pixel
    // plot the second starts at x 512.
    const int sections = (viewportWidth + sectionColumns - 1) / sectionColumns;
    auto sectionStart = [&] (int section) { return juce::jmin (W, (float) (section * sectionColumns) * W / (float) viewportWidth); };

    // The crosshair: the mouse's column, and its row (or rows, on a plot taller than wide).
    for (int section = 0; section < sections; ++section)
    {
        // Every section is started even when empty, so the crosshair's starts line up with the
        // sections; the call after the loop closes the last one.
        crosshairQuads.startSection();
        if (f.crosshairAlpha != 0.0f)
        {
            const float mx = (float) f.mouseX, my = (float) f.mouseY;
            // There is more than one row only on a plot taller than twice its width. A plot 800
            // wide and 400 high gives 1, so the row runs from my - 2 to my + 3.
            const float rows = std::ceil (0.5f * H / juce::jmax (1.0f, W));
            const float x0 = sectionStart (section), x1 = sectionStart (section + 1);
            // A column three pixels wide around the mouse, cut at the section's edges.
            quad (crosshairQuads, juce::jmax (x0, mx - 1.0f), juce::jmin (x1, mx + 2.0f), 0.0f, H);
            quad (crosshairQuads, x0, x1, my - rows - 1.0f, my + rows + 2.0f);
        }
    }
    crosshairQuads.startSection();

    const int n = f.dataColumns;
    // Without data, only the crosshair is drawn.
    if (n <= 0 || f.numLayers == 0)
        return;

    // How far from a curve its line can colour a pixel: the response line's glow reaches four
    // core widths (8 thicknesses), the thin lines 1.5 thicknesses; a pixel more for rounding.
    const float tM = f.thickness[0], tF = f.numLayers > 1 ? f.thickness[1] : 0.0f;
    // With a thickness of 1.25 the response reach is 12 pixels. The thin-line reach uses row 1's
    // thickness for every thin line.
    const float responseReach = 8.0f * tM + 2.0f, lineReach = 1.5f * tF + 2.0f;
    const auto& e = f.extents;
    auto height = [&f] (int row, int column) {
        return unpacked (f.packed[(size_t) (row * imageWidth + juce::jlimit (0, imageWidth - 1, column))]);
    };

    const bool response = f.alpha[0] != 0.0f;
    const bool band = response && f.numLayers > 1;
    const bool spectrum[] = { f.numLayers > 2 && f.alpha[2] != 0.0f, f.numLayers > 3 && f.alpha[3] != 0.0f };
    // The higher of the two spectra's extent tops; their lines and fill start no higher than this.
    const float spectraTop = (float) juce::jmin (e[2][0], e[3][0]);
    // The band's fill and line stop here, at 222 on a 400-pixel plot.
    const float bandBottom = 0.55f * H + 2.0f;

    // Quads 64 pixels wide: a software renderer (Mesa llvmpipe) bins and shades in 64-pixel tiles
    // of 4 x 4 blocks, and narrow strips cost it more per pixel than the few pixels they save.
    // None crosses the border of a section.
    constexpr float chunk = 64.0f;
    int section = 0;
    // When x0 reaches the next section's start, new sections open in both lists, and x1 is cut at
    // that start. With a section starting at 512 the chunks run 0 to 64, and so on up to 448 to
    // 512, then 512 to 576.
    for (float x0 = 0.0f, x1 = 0.0f; x0 < W; x0 = x1)
    {
        if (x0 >= sectionStart (section))
        {
            lineQuads.startSection();
            fillQuads.startSection();
            ++section;
        }
        x1 = juce::jmin (x0 + chunk, sectionStart (section));
        // The data columns under the chunk; with 512 columns over 800 pixels, x0 = 64 falls at
        // column 40.
        const int first = juce::jlimit (0, n - 1, (int) std::floor (x0 * (float) n / W));
        const int last = juce::jlimit (0, n - 1, (int) std::floor (x1 * (float) n / W));
        auto coversX = [x0, x1] (const std::array<int, 4>& extent) {
            // One pixel of slack on each side of the layer's horizontal extent.
            return x1 >= (float) extent[2] - 1.0f && x0 <= (float) extent[3] + 1.0f;
        };
        // A layer's heights over the columns that fragments of this chunk read, with a margin.
        auto range = [&] (int row) {
            // Reads columns first - 2 to last + 3, which covers the window from c - 1 to c + 2
            // that computeColumns gives each viewport column in the chunk.
            float lo = height (row, first - 2), hi = lo;
            for (int k = first - 1; k <= last + 3; ++k)
            {
                lo = juce::jmin (lo, height (row, k));
                hi = juce::jmax (hi, height (row, k));
            }
            return Span (lo, hi);
        };

        std::array<Span, 4> fills, lines;
        int fillCount = 0, lineCount = 0;
        if (response && coversX (e[0]))
        {
            const auto [lo, hi] = range (0);
            // The response line's span reaches responseReach beyond its heights, kept inside its
            // vertical extent.
            lines[(size_t) lineCount++] = { juce::jmax ((float) e[0][0], lo - responseReach), juce::jmin ((float) e[0][1] + 1.0f, hi + responseReach) };
        }
        if (band && coversX (e[1]))
        {
            // Without its own alpha the band's line distance is 0: its line covers the whole area.
            if (f.alpha[1] == 0.0f)
                lines[(size_t) lineCount++] = { (float) e[1][0], bandBottom };
            else
            {
                const auto [lo, hi] = range (1);
                // The band fills from just above its highest point down to bandBottom, and its
                // line strip stops there too.
                fills[(size_t) fillCount++] = { juce::jmax ((float) e[1][0], lo - lineReach), bandBottom };
                lines[(size_t) lineCount++] = { juce::jmax ((float) e[1][0], lo - lineReach), juce::jmin (bandBottom, hi + lineReach) };
            }
        }
        if ((spectrum[0] || spectrum[1]) && (coversX (e[2]) || coversX (e[3])))
        {
            // The spectra share one fill from the highest line reach down to the plot's bottom,
            // starting no higher than spectraTop.
            float top = H;
            for (int k = 0; k < 2; ++k)
                if (spectrum[k])
                {
                    const auto [lo, hi] = range (2 + k);
                    top = juce::jmin (top, lo - lineReach);
                    lines[(size_t) lineCount++] = { juce::jmax (spectraTop, lo - lineReach), hi + lineReach };
                }
            fills[(size_t) fillCount++] = { juce::jmax (spectraTop, top), H };
        }

        // Lines and fills go into separate lists, so each pass draws only its own kind.
        emit (lineQuads, lines, lineCount, x0, x1);
        emit (fillQuads, fills, fillCount, x0, x1);
    }
    lineQuads.startSection();
    fillQuads.startSection();
}

void MagnitudePlot::computeColumns (const FrameState& f)
{
    // What the line program found per pixel from the data texture, now once per viewport column:
    // a layer's curve is linear between the two data columns around the column's centre, and its
    // line runs through the heights at the four data columns around it (clamped to the data
    // image). Beyond a layer's horizontal extent its curve lies far below, so it fills nothing.
    constexpr float far = 1.0e4f;
    const int viewportWidth = juce::roundToInt ((float) f.width * f.renderScale);
    // The column count is rounded up to whole sections so that every bound block range is full;
    // 1600 pixels at 1024 per section give 2048 columns.
    const auto columns = (size_t) (((viewportWidth + sectionColumns - 1) / sectionColumns) * sectionColumns);
    // Each column has 4 floats for the fills and 16 for the lines, four per image row; unused
    // columns stay 0.
    fillColumns.assign (columns * 4, 0.0f);
    lineColumns.assign (columns * 16, 0.0f);

    const float W = (float) f.width, H = (float) f.height, n = (float) f.dataColumns;
    const auto& e = f.extents;
    auto within = [] (const std::array<int, 4>& extent, float x) { return x >= (float) extent[2] && x <= (float) extent[3]; };
    auto rising = [] (float a, float b, float x) {
        const float rate = rampRate (a, b);
        const float t = rate > 0.0f ? juce::jlimit (0.0f, 1.0f, (x - a) * rate) : (x < a ? 0.0f : 1.0f);
        return t * t * (3.0f - 2.0f * t);
    };
    float maskH[4] {};
    if (f.hasCurveMask)
    {
        const auto& m = f.curveMask;
        maskH[0] = (float) m.marginLeft;
        maskH[1] = (float) (f.width - m.marginRight);
        maskH[2] = (float) (m.marginLeft + m.fadeLeft);
        maskH[3] = (float) (f.width - m.marginRight - m.fadeRight);
    }

    for (int x = 0; x < viewportWidth; ++x)
    {
        // At a viewport width of 1600 with 512 data columns, viewport column 0 has xi 0.16. So c =
        // 0, and the curve lies 16 % of the way from column 0's height to column 1's.
        const float px = ((float) x + 0.5f) / (float) viewportWidth;
        const float pixX = px * W;
        const float xi = px * n;
        const float l = std::floor (xi);
        // c stays inside the data, and stays at 0 when there is none.
        const int c = (int) juce::jlimit (0.0f, juce::jmax (0.0f, n - 1.0f), l);
        auto height = [&f, H] (int row, int column) {
            // Heights are divided by H, the same height-relative units that setCurveUniforms uses.
            return unpacked (f.packed[(size_t) (row * imageWidth + juce::jlimit (0, imageWidth - 1, column))]) / H;
        };
        auto curve = [&] (int row) {
            const float y1 = height (row, c), y2 = height (row, c + 1);
            return y1 + (y2 - y1) * (xi - l);
        };

        auto* fill = fillColumns.data() + (size_t) x * 4;
        const bool spectra = within (e[2], pixX) || within (e[3], pixX);
        // Spectra and band heights are used only inside their extents; outside, far keeps their
        // curves below the plot.
        fill[0] = spectra ? curve (2) : far;
        fill[1] = spectra ? curve (3) : far;
        fill[2] = within (e[1], pixX) ? curve (1) : far;
        // The curve mask's horizontal factor is a smoothstep up over the left fade, times one
        // minus a smoothstep over the right fade. With a margin of 26 and a fade of 100, x 76
        // gives 0.5.
        fill[3] = rising (maskH[0], maskH[2], pixX) * (1.0f - rising (maskH[3], maskH[1], pixX));

        auto* line = lineColumns.data() + (size_t) x * 16;
        for (int row = 0; row < imageHeight; ++row)
            for (int k = 0; k < 4; ++k)
                line[row * 4 + k] = height (row, c - 1 + k);
    }
}

void MagnitudePlot::drawCurves (const FrameState& f)
{
    if (lineProgram == nullptr || f.width <= 0 || f.height <= 0)
        return;

    buildCurveGeometry (f);
    // Nothing to draw means nothing to upload.
    if (lineQuads.vertices.empty() && fillQuads.vertices.empty() && crosshairQuads.vertices.empty())
        return;
    // Columns are computed only once there are quads to use them.
    computeColumns (f);

    // The three variants' quads in one buffer: the crosshair's, the lines', the fills'.
    if (curveBuffer == 0)
        glGenBuffers (1, &curveBuffer);
    glBindBuffer (GL_ARRAY_BUFFER, curveBuffer);
    const size_t crosshairFloats = crosshairQuads.vertices.size(), lineFloats = lineQuads.vertices.size();
    const size_t totalFloats = crosshairFloats + lineFloats + fillQuads.vertices.size();
    // The buffer is respecified at full size each frame and filled in three parts: crosshair,
    // lines, then fills. The pass offsets below are the starts of those parts, counted in floats.
    glBufferData (GL_ARRAY_BUFFER, (GLsizeiptr) (totalFloats * sizeof (float)), nullptr, GL_STREAM_DRAW);
    glBufferSubData (GL_ARRAY_BUFFER, 0, (GLsizeiptr) (crosshairFloats * sizeof (float)), crosshairQuads.vertices.data());
    glBufferSubData (GL_ARRAY_BUFFER, (GLintptr) (crosshairFloats * sizeof (float)), (GLsizeiptr) (lineFloats * sizeof (float)),
                     lineQuads.vertices.data());
    glBufferSubData (GL_ARRAY_BUFFER, (GLintptr) ((crosshairFloats + lineFloats) * sizeof (float)),
                     (GLsizeiptr) (fillQuads.vertices.size() * sizeof (float)), fillQuads.vertices.data());

    for (auto [buffer, data] : { std::pair { &fillColumnBuffer, &fillColumns }, std::pair { &lineColumnBuffer, &lineColumns } })
    {
        if (*buffer == 0)
            glGenBuffers (1, buffer);
        glBindBuffer (GL_UNIFORM_BUFFER, *buffer);
        // Both block buffers are uploaded whole, and each section later binds only its own slice.
        glBufferData (GL_UNIFORM_BUFFER, (GLsizeiptr) (data->size() * sizeof (float)), data->data(), GL_STREAM_DRAW);
    }

    glDisable (GL_CULL_FACE);
    glPolygonMode (GL_FRONT_AND_BACK, GL_FILL);
    // Every pixel is shaded once: the crosshair first, then the line strips, then the fills, each
    // kept by the depth test off the pixels already drawn.
    glEnable (GL_DEPTH_TEST);
    glDepthFunc (GL_LESS);
    glDepthMask (GL_TRUE);

    // A variant that failed to build leaves its quads to the full line program.
    struct Pass { CurveProgram* variant; const CurveQuads* quads; size_t offset; };
    const Pass passes[] = { { &crosshairVariant, &crosshairQuads, 0 },
                            { nullptr, &lineQuads, crosshairFloats },
                            { &fillVariant, &fillQuads, crosshairFloats + lineFloats } };
    for (const auto& pass : passes)
    {
        const bool own = pass.variant != nullptr && pass.variant->program != nullptr;
        auto& program = own ? *pass.variant->program : *lineProgram;
        auto& uniforms = own ? *pass.variant->uniforms : *lineUniforms;
        auto& attributes = own ? *pass.variant->attributes : *lineAttributes;
        if (pass.quads->vertices.empty())
            continue;

        program.use();
        setCurveUniforms (uniforms, f);
        glBindBuffer (GL_ARRAY_BUFFER, curveBuffer);
        attributes.enable (openGLContext);
        const auto& starts = pass.quads->sectionStarts;
        for (size_t section = 0; section + 1 < starts.size(); ++section)
        {
            if (starts[section + 1] == starts[section])
                continue;
            // Section s binds from column s x sectionColumns onwards, at 16 bytes per column for
            // the fill block and 64 for the line block. With 1024 columns, section 1 starts at
            // 16384 and 65536 bytes.
            for (auto [buffer, binding, bytesPerColumn] : { std::tuple { fillColumnBuffer, fillColumnsBinding, 16 },
                                                            std::tuple { lineColumnBuffer, lineColumnsBinding, 64 } })
                glBindBufferRange (GL_UNIFORM_BUFFER, binding, buffer, (GLintptr) (section * (size_t) (sectionColumns * bytesPerColumn)),
                                   (GLsizeiptr) (sectionColumns * bytesPerColumn));
            // firstColumn tells the shader which viewport column the first entry of the block
            // belongs to.
            if (uniforms.firstColumn)
                uniforms.firstColumn->set ((GLint) section * sectionColumns);
            // Starts and offsets count floats, two per vertex, so they are halved. A line section
            // starting at float 0 after 24 crosshair floats begins at vertex 12.
            glDrawArrays (GL_TRIANGLES, (GLint) ((pass.offset + starts[section]) / 2), (GLsizei) ((starts[section + 1] - starts[section]) / 2));
        }
        attributes.disable (openGLContext);
    }

    glBindBuffer (GL_UNIFORM_BUFFER, 0);
    glDisable (GL_DEPTH_TEST);
}

void MagnitudePlot::setCurveUniforms (LineUniforms& u, const FrameState& f)
{
    const auto bandColour = colourPalette::lightBlue;
    const float width = (float) f.width, height = (float) f.height;
    const float viewportWidth = (float) juce::roundToInt (width * f.renderScale);
    const float viewportHeight = (float) juce::roundToInt (height * f.renderScale);

    if (u.resolution)        u.resolution->set (width, height);
    // One viewport pixel in the 0-to-1 range of each axis.
    if (u.pixelSize)         u.pixelSize->set (1.0f / viewportWidth, 1.0f / viewportHeight);
    if (u.dataTexResolution) u.dataTexResolution->set ((float) f.dataColumns, (float) f.dataRows, (float) imageWidth, (float) imageHeight);
    // Data column spacing in units of plot height; a plot 800 wide and 400 high with 512 columns
    // gives about 0.0039.
    if (u.columnSpacing)     u.columnSpacing->set (width / ((float) f.dataColumns * height));
    if (u.mousePosAndAlpha)  u.mousePosAndAlpha->set ((float) f.mouseX, (float) f.mouseY, f.crosshairAlpha);
    if (u.divideColBelow)    u.divideColBelow->set (bandColour.getFloatRed(), bandColour.getFloatGreen(), bandColour.getFloatBlue(), bandColour.getFloatAlpha());
    if (u.divideColAbove)    u.divideColAbove->set (bandColour.getFloatRed(), bandColour.getFloatGreen(), bandColour.getFloatBlue(), bandColour.getFloatAlpha());
    if (u.divideRamps)
    {
        // The band colours: above from 0.9 to 1.2 times the upper edge, below from 1.2 to 0.8
        // times the lower edge.
        const float upper = f.bandUpperX, lower = juce::jmax (0.0f, f.bandLowerX);
        // With the upper edge at x 500, the upper ramp runs from 450 to 600 at a rate of 1 / 150;
        // the lower edge is held at 0 or more.
        u.divideRamps->set (0.9f * upper, rampRate (0.9f * upper, 1.2f * upper), 0.8f * lower, rampRate (0.8f * lower, 1.2f * lower));
    }

    // Transposed: each uniform holds one extent entry for all four layers, so plotMinY carries the
    // four tops.
    const juce::OpenGLShaderProgram::Uniform* extentUniforms[] = { u.plotMinY.get(), u.plotMaxY.get(), u.plotMinX.get(), u.plotMaxX.get() };
    for (size_t e = 0; e < 4; ++e)
        if (extentUniforms[e] != nullptr)
            extentUniforms[e]->set ((float) f.extents[0][e], (float) f.extents[1][e], (float) f.extents[2][e], (float) f.extents[3][e]);

    auto setLinearColour = [&f] (const juce::OpenGLShaderProgram::Uniform* uniform, int row) {
        if (uniform == nullptr || row >= f.numLayers)
            return;
        const auto c = f.colours[(size_t) row];
        // Colour channels are converted to linear light; alpha stays as stored.
        uniform->set (linearLight (c.getRed()), linearLight (c.getGreen()), linearLight (c.getBlue()), c.getFloatAlpha());
    };
    setLinearColour (u.mainLineColour.get(), 0);
    setLinearColour (u.fftLineColour.get(), 2);

    // The thin lines reach 1.5 thicknesses; the response line's core 2 and its glow 8.
    const float tM = f.numLayers > 0 ? f.thickness[0] : 0.0f, tF = f.numLayers > 1 ? f.thickness[1] : 0.0f;
    if (u.fftLineThickness != nullptr && f.numLayers > 1)
        u.fftLineThickness->set (tF, 3.0f * tF);
    // Rates over height-relative distances: a thickness of 0.5 on a 400-pixel plot gives a
    // thin-line reach of 0.001875, a rate of about 533.
    if (u.lineRates)
        u.lineRates->set (rampRate (0.0f, tF / height * 1.5f), rampRate (0.0f, tM / height * 2.0f), rampRate (0.0f, 4.0f * (tM / height * 2.0f)), 0.0f);
    if (u.lineAlpha)
        u.lineAlpha->set (f.alpha[0], f.alpha[1], f.alpha[2], f.alpha[3]);

    if (f.hasCurveMask)
    {
        const auto m = f.curveMask;
        const float h0 = (float) m.marginLeft, h1 = width - (float) m.marginRight;
        const float h2 = (float) (m.marginLeft + m.fadeLeft), h3 = width - (float) (m.marginRight + m.fadeRight);
        const float v0 = (float) m.marginTop, v1 = height - (float) m.marginBottom;
        const float v2 = (float) (m.marginTop + m.fadeTop), v3 = height - (float) (m.marginBottom + m.fadeBottom);
        if (u.maskV)     u.maskV->set (v0, v1, v2, v3);
        if (u.maskRates) u.maskRates->set (rampRate (h0, h2), rampRate (h3, h1), rampRate (v0, v2), rampRate (v3, v1));
    }
    // The background colour is passed with an alpha of 0.
    if (u.backgroundColour)
        u.backgroundColour->set (f.background.getFloatRed(), f.background.getFloatGreen(), f.background.getFloatBlue(), 0.0f);
}

juce::String MagnitudePlot::getLineProgramDefines()
{
    // sectionColumns becomes the shaders' COLUMNS, so it has to be set before any program is built
    // with these defines.
    return "#define COLUMNS " + juce::String (sectionColumns) + "\n";
}

bool MagnitudePlot::buildCurveVariant (CurveProgram& variant, const char* defines)
{
    // A failed compile leaves the variant empty, and drawCurves then uses the full line program
    // for its quads.
    auto built = compileProgram (lineShaderName, getLineProgramDefines() + defines);
    if (built == nullptr)
        return false;
    variant.program = std::move (built);
    variant.attributes = std::make_unique<StandardAttributes> (*variant.program);
    variant.uniforms = std::make_unique<LineUniforms> (*variant.program);
    return true;
}

void MagnitudePlot::createShaders()
{
    // A section holds as many columns as the smallest block size every implementation takes
    // (16 KiB) allows, or this one's, up to 1024.
    {
        const juce::ScopedLock lock (plotLock);
        GLint blockBytes = 0;
        glGetIntegerv (GL_MAX_UNIFORM_BLOCK_SIZE, &blockBytes);
        // The line block needs 64 bytes per column. 16384 bytes give 256 columns, 65536 or more
        // give 1024, and a failed query (0) gives 256; the result is always a multiple of 64.
        sectionColumns = juce::jlimit (256, 1024, (int) blockBytes / 64) / 64 * 64;
    }

    OpenGLPlot::createShaders();

    const juce::ScopedLock lock (plotLock);
    buildCurveVariant (fillVariant, "#define FILL_ONLY 1\n");
    buildCurveVariant (crosshairVariant, "#define CROSSHAIR 1\n");

    // Each block at its binding point, in every variant.
    for (auto* program : { lineProgram.get(), fillVariant.program.get(), crosshairVariant.program.get() })
    {
        if (program == nullptr)
            continue;
        for (auto [name, binding] : { std::pair { "FillColumns", fillColumnsBinding }, std::pair { "LineColumns", lineColumnsBinding } })
        {
            // A block the compiler dropped has no index and is skipped.
            const auto index = glGetUniformBlockIndex (program->getProgramID(), name);
            if (index != GL_INVALID_INDEX)
                glUniformBlockBinding (program->getProgramID(), index, binding);
        }
    }
}

void MagnitudePlot::drawHandles (const FrameState& f)
{
    if (handleQuad == nullptr)
        return;
    // The quad is uploaded even when there are no handles, so it is ready for the first frame that
    // has some.
    if (handleQuad->isDirty())
        handleQuad->upload();
    if (f.handles.isEmpty() || handleProgram == nullptr)
        return;

    handleProgram->use();
    auto& u = *handleUniforms;
    const auto background = f.background;

    for (const auto& handle : f.handles)
    {
        // Drawing stops when the quad could not be uploaded.
        if (! handleQuad->isUploaded())
            break;

        if (u.resolution)       u.resolution->set ((float) f.width, (float) f.height);
        if (u.handlePos)        u.handlePos->set ((float) handle.x, (float) handle.y, 50.0f * scale);
        if (u.handleIndex)      u.handleIndex->set ((GLint) handle.index);
        if (u.handleStyle)      u.handleStyle->set ((GLint) handle.style);
        if (u.handleMouseState) u.handleMouseState->set ((float) handle.mouseState[0], (float) handle.mouseState[1], (float) handle.mouseState[2]);
        // The four state values go to the shader in reverse order, index 3 first.
        if (u.handleState)      u.handleState->set ((float) handle.state[3], (float) handle.state[2], (float) handle.state[1], (float) handle.state[0]);
        if (u.handleColour)     u.handleColour->set (handle.colour.getFloatRed(), handle.colour.getFloatGreen(),
                                                     handle.colour.getFloatBlue(), handle.colour.getFloatAlpha());
        if (u.backgroundColour) u.backgroundColour->set (background.getFloatRed(), background.getFloatGreen(), background.getFloatBlue(), 0.0f);

        handleQuad->drawTriangles (openGLContext, *handleAttributes);
    }
}
