#pragma once

#include "framework/display/OpenGLPlot.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>

/**
    The product's OpenGL plot: four layers (the response curve, the band curve and two analyser
    spectra, in the rows their owner adds them in) packed into the data texture, grid lines with
    dashed markers at 20 Hz and 20 kHz, and a mouse crosshair, with five alphas that move smoothly
    towards their targets. Frames are drawn only while something changed or an alpha is still
    moving.
*/
class MagnitudePlot : public OpenGLPlot
{
public:
    /** One smoothed value. Each step moves it by d·2^(-rate·dt) of the remaining distance d, at
        most maxStep: a lower rate moves further per frame. */
    struct Animator
    {
        double maxStep = 0.2;
        double target = 0.0;
        double threshold = 1.0e-5;
        bool wraps = false;
        double rate = 0.0;
        double value = 0.0;

        void step (double seconds) noexcept;
        bool isSettled() const noexcept;
    };

    // log2 (2000) / 0.05, log2 (200) / 0.05 and 20·log2 (10) per second.
    static constexpr double normalLayerRate = 219.31568569324492;
    static constexpr double normalCrosshairRate = 152.87712379549447;
    static constexpr double fastRate = 66.43856189774725;

    static constexpr juce::uint32 plotBackground = 0xff232527;

    MagnitudePlot();
    ~MagnitudePlot() override;

    void initialise() override;
    void render() override;
    void pixelValuesChanged (PlotLayer* layer) override;
    void updateGrid() override;

    void setFastAnimations (bool fast);
    /** The next frame puts every alpha at its target at once, without a fade. */
    void finishAnimations();
    void setHighContrast (bool high);
    /** The editor's interface scale; the owner repaints. */
    void setScale (float newScale) noexcept { scale = newScale; }
    float getScale() const noexcept         { return scale; }

    juce::Colour getBackgroundColour() const noexcept { return juce::Colour (backgroundColour.load()); }
    /** The data image's pixel for a pixel value: 24-bit fixed point with 9 fraction bits, offset
        by 200 pixels, clamped to what 24 bits hold. */
    static juce::uint32 packPixelValue (float value) noexcept;

    /** A copy of the data image: row r holds layer r's packed pixel values. */
    juce::Image getDataImage() const;

    /** Copies of the animators' state, for the owner and tests. */
    std::array<Animator, 5> getAnimators() const;
    /** GL errors seen at the end of frames and initialisations since construction. */
    int getGlErrorCount() const noexcept { return glErrors; }
    /** Frames rendered since construction. */
    int getFrameCount() const noexcept { return frames; }

    /** Called on the render thread after each frame with the milliseconds it took, the GL work
        finished (glFinish) before the clock stops; for measuring. Null switches it off. */
    void setFrameObserver (std::function<void (double milliseconds)> observer);

protected:
    std::array<std::unique_ptr<Animator>, 4> layerAlphaAnimators;
    std::unique_ptr<Animator> crosshairAnimator;
    bool fastAnimations = false;
    bool highContrast = false;
    std::atomic<float> scale { 1.0f };
    std::atomic<int> glErrors { 0 }, frames { 0 };
    std::atomic<bool> finishPending { false };
    std::function<void (double)> frameObserver;

private:
    void drawGrid (int width, int height);
    void drawLines (int width, int height);
    void drawHandles (int width, int height);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MagnitudePlot)
};
