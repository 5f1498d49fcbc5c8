#include "framework/display/MagnitudePlot.h"
#include "framework/display/OpenGLPlotVertexBuffer.h"
#include "framework/lookandfeel/ColourPalette.h"

#include <cmath>

using namespace juce::gl;

namespace
{
constexpr double pi = 3.141592653589793;

// Ranges far outside any display, so that a nonsense value cannot make a conversion undefined.
constexpr double pixelLimit = 1.0e7;
constexpr int maxLevelLines = 1000;

// A lost context can report an error on every call: a few are enough to know.
int takeGlErrors()
{
    int count = 0;
    while (count < 16 && glGetError() != GL_NO_ERROR)
        ++count;
    return count;
}

float linearLight (juce::uint8 channel)
{
    return std::pow (channel / 255.0f, 2.2f);
}

int truncated (double v)
{
    return (int) juce::jlimit (-pixelLimit, pixelLimit, std::trunc (v));
}
} // namespace

//==============================================================================
void MagnitudePlot::Animator::step (double seconds) noexcept
{
    double d = target - value;
    if (wraps)
        d = d - 2.0 * pi * std::floor ((d + pi) / (2.0 * pi));

    if (std::abs (d) > threshold)
        value += juce::jlimit (-maxStep, maxStep, d * std::exp2 (-rate * seconds));
    else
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
    for (auto& animator : layerAlphaAnimators)
    {
        animator = std::make_unique<Animator>();
        animator->rate = normalLayerRate;
    }
    crosshairAnimator = std::make_unique<Animator>();
    crosshairAnimator->rate = normalCrosshairRate;

    backgroundColour = juce::Colour (plotBackground).withMultipliedBrightness (1.2f).getARGB();
}

MagnitudePlot::~MagnitudePlot()
{
    shutdownOpenGL();
}

void MagnitudePlot::setFastAnimations (bool fast)
{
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
    finishPending = true;
    openGLContext.triggerRepaint();
}

void MagnitudePlot::setHighContrast (bool high)
{
    if (high == highContrast)
        return;

    highContrast = high;
    backgroundColour = juce::Colour (plotBackground).withMultipliedBrightness (high ? 1.0f : 1.2f).getARGB();
    openGLContext.triggerRepaint();
}

std::array<MagnitudePlot::Animator, 5> MagnitudePlot::getAnimators() const
{
    const juce::ScopedLock lock (plotLock);
    return { *layerAlphaAnimators[0], *layerAlphaAnimators[1], *layerAlphaAnimators[2], *layerAlphaAnimators[3],
             *crosshairAnimator };
}

juce::Image MagnitudePlot::getDataImage() const
{
    const juce::ScopedLock lock (plotLock);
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
    const juce::ScopedLock lock (plotLock);

    if (! dataImage.isValid())
        dataImage = juce::Image (juce::Image::ARGB, imageWidth, imageHeight, true);
    dataRows = 3;

    const int plotWidth = boundsWidth, plotHeight = boundsHeight;
    const int margin = (int) (8.5f * scale);
    const juce::Image::BitmapData pixels (dataImage, juce::Image::BitmapData::writeOnly);

    for (int r = 0; r < layers.size(); ++r)
    {
        if (layers.getUnchecked (r) != layer)
            continue;

        // The layer generates its values under this same lock, so they can be read in place.
        const auto& values = layer->getPixelValues();
        const int n = (int) values.size();
        dataColumns = juce::jmin (n, imageWidth);

        int minY = 9999999, maxY = -9999999, minX = 0, maxX = 0;
        bool visibleSeen = false;

        for (int i = 0; i < n; ++i)
        {
            const float v = values[(size_t) i];
            if (i < imageWidth && r < imageHeight)
                *reinterpret_cast<juce::uint32*> (pixels.getPixelPointer (i, r)) = packPixelValue (v);

            // A value that is not a number counts as below the plot.
            const double y = std::isnan (v) ? pixelLimit : (double) v;
            minY = juce::jmin (minY, truncated (y) - margin);
            maxY = juce::jmax (maxY, truncated (y) + margin);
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
            minX = juce::jmax (0, juce::roundToInt ((double) minX * plotWidth / n) - margin);
            maxX = juce::jmin (plotWidth + 1, juce::roundToInt ((double) maxX * plotWidth / n) + margin);
        }
        if (minX >= maxX)
            minX = maxX = 0;
        if (minY >= maxY)
            minY = maxY = 0;

        layer->dataExtents = { minY, maxY, minX, maxX };
        textureDirty = true;
    }

    if (textureDirty)
        openGLContext.triggerRepaint();
}

void MagnitudePlot::updateGrid()
{
    const juce::ScopedLock lock (plotLock);
    if (gridBuffers.isEmpty())
        return;

    const double w = boundsWidth, h = boundsHeight;
    const float s = scale;
    const double bottom = h - std::trunc (20.5f * s);
    const double logFMin = std::log ((double) fMin), logFMax = std::log ((double) fMax);

    juce::Array<juce::Line<float>> lines;

    if (fMax > 10.0f)
    {
        double f = 10.0, step = 10.0;
        do
        {
            const double x = std::trunc (w * (std::log (f) / logFMin - 1.0) / (logFMax / logFMin - 1.0)) - 0.5;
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

    const double lo = std::ceil (dbMin * 0.1) * 10.0, hi = std::floor (dbMax * 0.1) * 10.0;
    const double levelSteps = std::trunc ((hi - lo) / 10.0);
    for (int k = 0; k <= juce::jmin ((double) maxLevelLines, levelSteps); ++k)
    {
        const double level = hi - 10.0 * k;
        const double y = h - h * (level / dbMin - 1.0) / (dbMax / dbMin - 1.0) - 1.0;
        if (y >= 0.0 && y <= h)
            lines.add ({ 0.0f, (float) y, (float) w, (float) y });
    }

    gridBuffers[0]->setLines (lines);

    if (gridBuffers.size() > 1)
    {
        // Dashed markers at the ends of the audible range, drawn even outside the plot (clipped).
        juce::Array<juce::Line<float>> markers;
        if (bottom > 0.0 && s > 0.0f)
        {
            const double logMin = std::log10 ((double) fMin), logMax = std::log10 ((double) fMax);
            for (double fm : { 20.0, 20000.0 })
            {
                const double x = std::trunc (w * (std::log10 (fm) - logMin) / (logMax - logMin));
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
    glErrors += takeGlErrors();
}

void MagnitudePlot::setFrameObserver (std::function<void (double)> observer)
{
    const juce::ScopedLock lock (plotLock);
    frameObserver = std::move (observer);
}

void MagnitudePlot::render()
{
    const juce::ScopedLock lock (plotLock);
    const auto frameStart = juce::Time::getHighResolutionTicks();

    const int width = boundsWidth, height = boundsHeight;
    const auto renderScale = (float) openGLContext.getRenderingScale();
    glViewport (0, 0, juce::roundToInt ((float) width * renderScale), juce::roundToInt ((float) height * renderScale));

    const juce::Colour background (backgroundColour.load());
    glClearColor (background.getFloatRed(), background.getFloatGreen(), background.getFloatBlue(), background.getFloatAlpha());
    glClear (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    // Colours blend by their alpha; the frame's own alpha stays opaque, as the component is.
    glEnable (GL_BLEND);
    glBlendFuncSeparate (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable (GL_MULTISAMPLE);
    glDisable (GL_LINE_SMOOTH);
    glDisable (GL_DEPTH_TEST);

    for (int i = 0; i < 4; ++i)
        layerAlphaAnimators[(size_t) i]->target = i < layers.size() ? layers.getUnchecked (i)->getAlpha() : 0.0f;

    const juce::Point<int> mouse (mouseX, mouseY);
    const juce::Rectangle<int> crosshairArea (boundsX, boundsY, width, juce::jmax (0, height - (int) (140.5f * scale)));
    crosshairAnimator->target = crosshairEnabled && crosshairArea.contains (mouse) ? 1.0 : 0.0;

    const auto now = juce::Time::getMillisecondCounter();
    const double seconds = lastFrameMs == 0 ? 0.0 : (now - lastFrameMs) / 1000.0;
    lastFrameMs = now;
    const bool finish = finishPending.exchange (false);
    for (auto* animator : { layerAlphaAnimators[0].get(), layerAlphaAnimators[1].get(), layerAlphaAnimators[2].get(),
                            layerAlphaAnimators[3].get(), crosshairAnimator.get() })
    {
        if (finish)
            animator->value = animator->target;
        else
            animator->step (seconds);
    }

    if (textureDirty && dataImage.isValid() && dataTexture != nullptr)
    {
        dataTexture->loadImage (dataImage);
        textureDirty = false;
    }

    glBindVertexArray (vertexArray);
    drawGrid (width, height);
    drawLines (width, height);
    drawHandles (width, height);

    glDisable (GL_CULL_FACE);
    glPolygonMode (GL_FRONT_AND_BACK, GL_FILL);
    glBindBuffer (GL_ARRAY_BUFFER, 0);
    glBindBuffer (GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindVertexArray (0);

    // JUCE clears the error flags after each frame; they are counted here first.
    glErrors += takeGlErrors();
    ++frames;

    if (frameObserver)
    {
        glFinish();
        frameObserver (juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - frameStart) * 1000.0);
    }

    bool moving = ! crosshairAnimator->isSettled();
    for (auto& animator : layerAlphaAnimators)
        moving = moving || ! animator->isSettled();
    if (moving)
        openGLContext.triggerRepaint();
}

void MagnitudePlot::drawGrid (int width, int height)
{
    const auto m = gridMask;
    for (int i = 0; i < gridBuffers.size(); ++i)
    {
        auto& buffer = *gridBuffers.getUnchecked (i);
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
        if (u.position)    u.position->set ((float) plotArea.getX(), (float) plotArea.getY());
        if (u.maskH)       u.maskH->set ((float) m.marginLeft, (float) (width - m.marginRight),
                                         (float) (m.marginLeft + m.fadeLeft), (float) (width - m.marginRight - m.fadeRight));
        if (u.maskV)       u.maskV->set ((float) m.marginTop, (float) (height - m.marginBottom),
                                         (float) (m.marginTop + m.fadeTop), (float) (height - m.marginBottom - m.fadeBottom));
        if (u.lineColour)  u.lineColour->set (240 / 255.0f, 240 / 255.0f, 240 / 255.0f, (i == 1 ? 59 : 32) / 255.0f);

        buffer.bind();
        rulerAttributes->enable (openGLContext);
        glDrawElements (GL_LINES, buffer.getNumIndices(), GL_UNSIGNED_INT, nullptr);
        rulerAttributes->disable (openGLContext);
    }
}

void MagnitudePlot::drawLines (int width, int height)
{
    if (lineQuad == nullptr)
        return;
    if (lineQuad->isDirty())
        lineQuad->upload();
    if (lineProgram == nullptr || ! lineQuad->isUploaded() || dataTexture == nullptr)
        return;

    auto layerAt = [this] (int i) { return i < layers.size() ? layers.getUnchecked (i) : nullptr; };
    auto extent = [&] (int e) {
        float v[4];
        for (int i = 0; i < 4; ++i)
        {
            const auto* layer = layerAt (i);
            v[i] = layer != nullptr ? (float) layer->dataExtents[(size_t) e] : (e == 0 ? 9999999.0f : (e == 1 ? -9999999.0f : 0.0f));
        }
        return std::array<float, 4> { v[0], v[1], v[2], v[3] };
    };

    lineProgram->use();
    auto& u = *lineUniforms;
    const auto band = colourPalette::lightBlue;

    if (u.resolution)        u.resolution->set ((float) width, (float) height);
    if (u.dataTexResolution) u.dataTexResolution->set ((float) dataColumns, (float) dataRows, (float) imageWidth, (float) imageHeight);
    if (u.mousePosAndAlpha)  u.mousePosAndAlpha->set ((float) mouseX.load(), (float) mouseY.load(), (float) crosshairAnimator->value);
    if (u.dividePos)         u.dividePos->set (bandLowerX.load(), bandUpperX.load(), dividerZ);
    if (u.divideColBelow)    u.divideColBelow->set (band.getFloatRed(), band.getFloatGreen(), band.getFloatBlue(), band.getFloatAlpha());
    if (u.divideColAbove)    u.divideColAbove->set (band.getFloatRed(), band.getFloatGreen(), band.getFloatBlue(), band.getFloatAlpha());
    if (u.dataTexture)       u.dataTexture->set ((GLint) 0);

    const juce::OpenGLShaderProgram::Uniform* extentUniforms[] = { u.plotMinY.get(), u.plotMaxY.get(), u.plotMinX.get(), u.plotMaxX.get() };
    for (int e = 0; e < 4; ++e)
        if (extentUniforms[e] != nullptr)
        {
            const auto v = extent (e);
            extentUniforms[e]->set (v[0], v[1], v[2], v[3]);
        }

    auto setLinearColour = [] (const juce::OpenGLShaderProgram::Uniform* uniform, const PlotLayer* layer) {
        if (uniform == nullptr || layer == nullptr)
            return;
        const auto c = layer->getLineColour();
        uniform->set (linearLight (c.getRed()), linearLight (c.getGreen()), linearLight (c.getBlue()), c.getFloatAlpha());
    };
    setLinearColour (u.mainLineColour.get(), layerAt (0));
    setLinearColour (u.fftLineColour.get(), layerAt (2));

    if (u.mainLineThickness != nullptr && layerAt (0) != nullptr)
    {
        const float t = layerAt (0)->getLineThickness();
        u.mainLineThickness->set (t, 10.0f * t);
    }
    if (u.fftLineThickness != nullptr && layerAt (1) != nullptr)
    {
        const float t = layerAt (1)->getLineThickness();
        u.fftLineThickness->set (t, 3.0f * t);
    }
    if (u.lineAlpha)
        u.lineAlpha->set ((float) layerAlphaAnimators[0]->value, (float) layerAlphaAnimators[1]->value,
                          (float) layerAlphaAnimators[2]->value, (float) layerAlphaAnimators[3]->value);

    if (const auto* maskLayer = layerAt (1))
    {
        const auto m = maskLayer->getMask();
        if (u.maskH) u.maskH->set ((float) m.marginLeft, (float) (width - m.marginRight),
                                   (float) (m.marginLeft + m.fadeLeft), (float) (width - m.marginRight - m.fadeRight));
        if (u.maskV) u.maskV->set ((float) m.marginTop, (float) (height - m.marginBottom),
                                   (float) (m.marginTop + m.fadeTop), (float) (height - m.marginBottom - m.fadeBottom));
    }

    const juce::Colour background (backgroundColour.load());
    if (u.backgroundColour)
        u.backgroundColour->set (background.getFloatRed(), background.getFloatGreen(), background.getFloatBlue(), 0.0f);

    glActiveTexture (GL_TEXTURE0);
    dataTexture->bind();
    glDisable (GL_CULL_FACE);
    glPolygonMode (GL_FRONT_AND_BACK, GL_FILL);
    lineQuad->drawTriangles (openGLContext, *lineAttributes);
    dataTexture->unbind();
}

void MagnitudePlot::drawHandles (int width, int height)
{
    if (handleQuad == nullptr)
        return;
    if (handleQuad->isDirty())
        handleQuad->upload();
    if (handles.isEmpty() || handleProgram == nullptr)
        return;

    handleProgram->use();
    auto& u = *handleUniforms;
    const juce::Colour background (backgroundColour.load());

    for (const auto& handle : handles)
    {
        if (! handleQuad->isUploaded())
            break;

        if (u.resolution)       u.resolution->set ((float) width, (float) height);
        if (u.handlePos)        u.handlePos->set ((float) handle.x, (float) handle.y, 50.0f * scale);
        if (u.handleIndex)      u.handleIndex->set ((GLint) handle.index);
        if (u.handleStyle)      u.handleStyle->set ((GLint) handle.style);
        if (u.handleMouseState) u.handleMouseState->set ((float) handle.mouseState[0], (float) handle.mouseState[1], (float) handle.mouseState[2]);
        if (u.handleState)      u.handleState->set ((float) handle.state[3], (float) handle.state[2], (float) handle.state[1], (float) handle.state[0]);
        if (u.handleColour)     u.handleColour->set (handle.colour.getFloatRed(), handle.colour.getFloatGreen(),
                                                     handle.colour.getFloatBlue(), handle.colour.getFloatAlpha());
        if (u.backgroundColour) u.backgroundColour->set (background.getFloatRed(), background.getFloatGreen(), background.getFloatBlue(), 0.0f);

        handleQuad->drawTriangles (openGLContext, *handleAttributes);
    }
}
