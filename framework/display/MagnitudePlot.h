#pragma once

#include "framework/display/OpenGLPlot.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

/**
    The product's OpenGL plot: four layers (the response curve, the band curve and two analyser
    spectra, in the rows their owner adds them in) packed into the data texture, grid lines with
    dashed markers at 20 Hz and 20 kHz, and a mouse crosshair, with five alphas that move smoothly
    towards their targets. Frames are drawn only while something visible changed or an alpha is
    still moving.

    A frame copies what it needs under the plot lock (the packed data, the layers' styles and
    extents, the settings) and steps the alphas there; it draws without the lock. The curves are
    drawn from what each viewport column needs (the curves at its centre, the four data columns'
    heights around it), worked out once per frame into uniform blocks, over geometry that covers
    only the pixels a curve, a fill or the crosshair can reach, each by the variant of the curve
    program that leaves out what cannot reach it.
*/
class MagnitudePlot : public OpenGLPlot
{
public:
    /** One smoothed value. Each step moves it by d·2^(-rate·dt) of the remaining distance d, at
        most maxStep: a lower rate moves further per frame. A frame longer than a nominal one
        counts as as many nominal frames (at most a second's worth), so a fade takes about the
        same time whatever the frame rate; faster frames step as the formula says. Within half a
        grey level of its target the value lands on it. */
    struct Animator
    {
        static constexpr double nominalFrame = 1.0 / 60.0;
        static constexpr int maxFramesPerStep = 60;

        double maxStep = 0.2;
        double target = 0.0;
        double threshold = 0.5 / 255.0;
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
    void shutdown() override;
    /** The plot's programs, and the curve program's fill-only variant. */
    void createShaders() override;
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

    /** The clock that spaces the animation steps, in milliseconds (by default JUCE's
        high-resolution millisecond counter); tests space frames as a slow machine would. */
    void setFrameClock (std::function<double()> millisecondsNow);

    /** Called on the render thread after each frame with the milliseconds it took, the GL work
        finished (glFinish) before the clock stops; for measuring. Null switches it off. */
    void setFrameObserver (std::function<void (double milliseconds)> observer);

protected:
    /** What one frame draws, copied under the plot lock; the drawing itself takes no lock. */
    struct FrameState
    {
        int width = 0, height = 0;
        float renderScale = 1.0f;
        std::vector<juce::uint32> packed = std::vector<juce::uint32> ((size_t) (imageWidth * imageHeight), 0u);
        int dataColumns = 0, dataRows = 0, numLayers = 0;
        std::array<std::array<int, 4>, 4> extents {};
        std::array<juce::Colour, 4> colours;
        std::array<float, 4> thickness {};
        std::array<float, 4> alpha {};
        float crosshairAlpha = 0.0f;
        PlotLayer::Mask curveMask, gridMask;
        bool hasCurveMask = false;
        juce::Rectangle<int> plotArea;
        int mouseX = 0, mouseY = 0;
        float bandLowerX = 0.0f, bandUpperX = 0.0f, dividerZ = 0.0f;
        juce::Colour background;
        juce::Array<HandleInfo> handles;
    };

    /** Draws the curves and the crosshair of a frame (render thread, no lock held). */
    virtual void drawCurves (const FrameState&);

    std::array<std::unique_ptr<Animator>, 4> layerAlphaAnimators;
    std::unique_ptr<Animator> crosshairAnimator;
    bool fastAnimations = false;
    bool highContrast = false;
    std::atomic<float> scale { 1.0f };
    std::atomic<int> glErrors { 0 }, frames { 0 };
    std::atomic<bool> finishPending { false };
    std::function<void (double)> frameObserver;
    std::function<double()> frameClock;
    double lastFrameTime = 0.0;
    bool settledAfterLastFrame = true;
    // The alphas last drawn, for the message thread: data of a layer nobody sees needs no frame.
    std::array<std::atomic<float>, 4> drawnAlpha {};

    /** The curve program's blocks hold this many viewport columns; the line program is built for it. */
    juce::String getLineProgramDefines() override;

private:
    /** The quads one variant of the curve program draws, section by section. */
    struct CurveQuads
    {
        std::vector<float> vertices;
        std::vector<size_t> sectionStarts; // into vertices, one more than there are sections

        void clear();
        void startSection() { sectionStarts.push_back (vertices.size()); }
    };

    /** A variant of the curve program. */
    struct CurveProgram
    {
        std::unique_ptr<juce::OpenGLShaderProgram> program;
        std::unique_ptr<LineUniforms> uniforms;
        std::unique_ptr<Attributes> attributes;

        void reset();
    };

    void copyFrameState();
    void drawGrid (const FrameState&);
    void drawHandles (const FrameState&);
    void buildCurveGeometry (const FrameState&);
    void computeColumns (const FrameState&);
    void setCurveUniforms (LineUniforms&, const FrameState&);
    bool buildCurveVariant (CurveProgram&, const char* defines);

    FrameState frame; // render thread
    CurveQuads crosshairQuads, lineQuads, fillQuads;
    std::vector<float> fillColumns, lineColumns;
    juce::uint32 curveBuffer = 0, fillColumnBuffer = 0, lineColumnBuffer = 0;
    CurveProgram fillVariant, crosshairVariant;
    // Viewport columns one section of the curve program's blocks holds; a wider plot is drawn
    // section by section.
    int sectionColumns = 256;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MagnitudePlot)
};
