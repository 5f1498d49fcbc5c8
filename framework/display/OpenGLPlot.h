#pragma once

#include "framework/display/PlotLayer.h"

#include <juce_opengl/juce_opengl.h>

#include <array>
#include <atomic>
#include <memory>

/**
    The reusable OpenGL plot: registered layers hand it their pixel values, and JUCE's render thread
    draws them from a data texture (one row per layer) with three shader programs built from
    embedded sources, over grid lines kept in vertex buffers.

    Threads: construction, addLayer, resized, the owner's settings, updateGrid and
    pixelValuesChanged run on the message thread; initialise, render and shutdown on the render
    thread. The recursive plot lock guards the layers, the data image, the GL objects, the grid
    mask, the ranges and the plot area; the single values the render thread reads besides them
    (the plot's bounds, the mouse, the band edges, the crosshair switch, the background colour)
    are atomic. Nobody may hold the plot lock while detaching the context.

    The owner detaches the context (shutdownOpenGL) before the plot's members go.
*/
class OpenGLPlot : public juce::OpenGLAppComponent,
                   public PlotLayer::Listener
{
public:
    /** A vertex attribute set of one program. */
    class Attributes
    {
    public:
        virtual ~Attributes() = default;
        virtual void enable (juce::OpenGLContext&) = 0;
        virtual void disable (juce::OpenGLContext&) = 0;
    };

    /** The one attribute "aPosition": two floats per vertex. Does nothing when the program has
        no active "aPosition". */
    class StandardAttributes final : public Attributes
    {
    public:
        explicit StandardAttributes (juce::OpenGLShaderProgram&);
        void enable (juce::OpenGLContext&) override;
        void disable (juce::OpenGLContext&) override;

    private:
        std::unique_ptr<juce::OpenGLShaderProgram::Attribute> position;
    };

    using Uniform = std::unique_ptr<juce::OpenGLShaderProgram::Uniform>;

    /** Uniforms exist only where the linked program keeps the name active. */
    struct LineUniforms
    {
        explicit LineUniforms (juce::OpenGLShaderProgram&);
        Uniform resolution, dataTexResolution, dataTexture, dividePos, divideColAbove, divideColBelow,
                mainLineColour, mainLineThickness, fftLineColour, fftLineThickness, backgroundColour,
                plotMinY, plotMaxY, plotMinX, plotMaxX, maskH, maskV, lineAlpha, mousePosAndAlpha, viewportSize,
                pixelSize, firstColumn, maskRates, columnSpacing, lineRates, divideRamps;
    };

    struct RulerUniforms
    {
        explicit RulerUniforms (juce::OpenGLShaderProgram&);
        Uniform resolution, position, lineColour, maskH, maskV;
    };

    struct HandleUniforms
    {
        explicit HandleUniforms (juce::OpenGLShaderProgram&);
        Uniform resolution, handleIndex, handlePos, handleColour, backgroundColour, handleStyle,
                handleMouseState, handleState;
    };

    struct HandleInfo
    {
        int index = 0, style = 0;
        juce::Colour colour;
        int x = 0, y = 0;
        std::array<juce::uint8, 3> mouseState {};
        std::array<juce::uint8, 4> state {};
    };

    class VertexBuffer;

    /** The embedded programs, each holding both stages. */
    static constexpr const char* lineShaderName = "KestrageLineShader_shader";
    static constexpr const char* rulerShaderName = "RulerShader_shader";
    static constexpr const char* handleShaderName = "HandleShader_shader";

    static constexpr int imageWidth = 1024;
    static constexpr int imageHeight = 4;

    OpenGLPlot();
    ~OpenGLPlot() override;

    /** Takes a layer that the owner keeps alive as long as the plot: switches it to OpenGL mode
        under the plot lock, listens to it and hides it. The order of adding fixes its row; a
        layer added twice has two rows. */
    void addLayer (PlotLayer* layer);

    void paint (juce::Graphics&) override {}
    void resized() override;
    void moved() override;

    void initialise() override;
    void shutdown() override;
    void render() override {}

    /** Builds the line and ruler programs, and the handle program while there are handles. A
        program that fails keeps the one it would have replaced (none after shutdown). */
    virtual void createShaders();

    void pixelValuesChanged (PlotLayer*) override {}
    void highlightedAreaChanged (PlotLayer*) override {}
    void maskChanged (PlotLayer*) override {}

    /** Rebuilds the grid geometry; the owner calls it after a range or size change. */
    virtual void updateGrid() {}

    //==============================================================================
    // The owner's settings (message thread).

    /** The bounds every layer gets; its x and y also move the grid. */
    void setPlotArea (juce::Rectangle<int> area);
    juce::Rectangle<int> getPlotArea() const;
    /** Frequency range in Hz and level range in dB of the grid; followed by updateGrid. */
    void setRanges (float newFMin, float newFMax, float newDbMin, float newDbMax);
    /** Same rule as PlotLayer::setMask. */
    void setGridMask (int fadeLeft, int fadeRight, int fadeTop, int fadeBottom,
                      int marginLeft, int marginRight, int marginTop, int marginBottom);
    PlotLayer::Mask getGridMask() const;
    /** Pixel x of the highlighted band's edges. */
    void setBandEdgesX (float lowerX, float upperX);
    float getBandLowerX() const noexcept { return bandLowerX; }
    float getBandUpperX() const noexcept { return bandUpperX; }
    /** Whether the mouse crosshair may show; asks for a frame. */
    void setCrosshairEnabled (bool enabled);
    bool isCrosshairEnabled() const noexcept { return crosshairEnabled; }
    /** Reads the mouse position relative to the plot for the next frame; asks for a frame when it
        moved while the crosshair may show. */
    void updateMousePosition();
    void setHandles (const juce::Array<HandleInfo>& newHandles);

    juce::CriticalSection& getPlotLock() noexcept { return plotLock; }
    /** Frames the plot itself has asked for since construction (its settings, new data, moving
        alphas); settings that did not change ask for none. */
    int getFrameRequestCount() const noexcept { return frameRequests; }
    /** Asks the context for a frame, counted. */
    void requestFrame();
    int getNumLayers() const;
    bool hasLineProgram() const;
    bool hasRulerProgram() const;
    bool hasHandleProgram() const;
    int getNumGridBuffers() const;

    /** The lines of the embedded text after the wanted stage's marker line, up to the other's. */
    static juce::String splitShaderSource (const juce::String& text, bool vertexPart);

protected:
    /** The embedded text of a program by resource name; empty when there is none. */
    virtual juce::String loadShaderSource (const char* resourceName);
    /** Lines the line program's fragment stage gets after its version line; none here. */
    virtual juce::String getLineProgramDefines() { return {}; }
    /** The embedded program by resource name, compiled and linked with fragmentDefines after the
        fragment stage's version line; null when it fails. */
    std::unique_ptr<juce::OpenGLShaderProgram> compileProgram (const char* resourceName, const juce::String& fragmentDefines);

    juce::Rectangle<int> plotArea;
    float fMax = 40000.0f, fMin = 20.0f, dbMax = 10.0f, dbMin = -100.0f;
    std::atomic<bool> crosshairEnabled { false };
    PlotLayer::Mask gridMask;
    std::atomic<float> bandUpperX { 0.0f }, bandLowerX { 0.0f };
    float dividerZ = 0.0f;
    int dataColumns = 0, dataRows = 0;
    bool textureDirty = false;
    std::atomic<juce::uint32> backgroundColour { 0xff000000 };
    juce::uint32 lastFrameMs = 0;

    std::unique_ptr<juce::OpenGLShaderProgram> handleProgram, rulerProgram, lineProgram;
    std::unique_ptr<Attributes> handleAttributes, rulerAttributes, lineAttributes;
    std::unique_ptr<HandleUniforms> handleUniforms;
    std::unique_ptr<RulerUniforms> rulerUniforms;
    std::unique_ptr<LineUniforms> lineUniforms;
    std::unique_ptr<juce::OpenGLTexture> dataTexture;
    juce::Array<HandleInfo> handles;
    juce::Array<PlotLayer*> layers;
    juce::OwnedArray<VertexBuffer> gridBuffers;
    std::unique_ptr<VertexBuffer> handleQuad, lineQuad;
    juce::Image dataImage;
    juce::CriticalSection plotLock;

    // What the render thread needs of the component, written on the message thread.
    std::atomic<int> boundsX { 0 }, boundsY { 0 }, boundsWidth { 0 }, boundsHeight { 0 };
    std::atomic<int> mouseX { -100000 }, mouseY { -100000 };

    juce::uint32 vertexArray = 0;
    std::atomic<int> frameRequests { 0 };

private:
    template <typename Uniforms>
    void buildProgram (const char* resourceName, std::unique_ptr<juce::OpenGLShaderProgram>& program,
                       std::unique_ptr<Attributes>& attributes, std::unique_ptr<Uniforms>& uniforms);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OpenGLPlot)
};
