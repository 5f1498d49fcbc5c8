/*
 * Sets up and tears down the OpenGL side of a plot. It asks for a 3.2 core context that draws only
 * on request, builds the line, ruler and handle programs from embedded sources split into vertex
 * and fragment parts, and looks up each program's attributes and uniforms by name, leaving absent
 * ones null. Setters change shared state under plotLock, or through atomic exchanges for the band
 * edges and mouse, and call requestFrame only when something changed. initialise creates the
 * texture, vertex array, grid and quad buffers before the shaders; shutdown releases them under
 * the same lock.
 */
#include "framework/display/OpenGLPlot.h"
#include "framework/display/OpenGLPlotVertexBuffer.h"
#include "framework/text/TextOfBytes.h"

#include <cstring>

using namespace juce::gl;

// The shader programs, embedded at build time (see this folder's CMakeLists.txt).
extern const unsigned char kestrageLineShaderSource[];
extern const int kestrageLineShaderSourceSize;
extern const unsigned char rulerShaderSource[];
extern const int rulerShaderSourceSize;
extern const unsigned char handleShaderSource[];
extern const int handleShaderSourceSize;

namespace
{
// A name the linked program lacks, or one the GLSL compiler dropped as unused, gives a location
// below zero and so a null uniform; every user of a uniform must check it for null.
OpenGLPlot::Uniform findUniform (juce::OpenGLShaderProgram& program, const char* name)
{
    if (glGetUniformLocation (program.getProgramID(), name) < 0)
        return nullptr;
    return std::make_unique<juce::OpenGLShaderProgram::Uniform> (program, name);
}

// The one rule for the plot's and the layers' masks: fades are raised to 0, and margins that
// together exceed the width are shared out.
PlotLayer::Mask makeMask (int fadeLeft, int fadeRight, int fadeTop, int fadeBottom,
                          int marginLeft, int marginRight, int marginTop, int marginBottom, int width)
{
    PlotLayer::Mask mask;
    mask.marginTop = marginTop;
    mask.marginBottom = marginBottom;
    // Worked example: width 100 with margins 80 and 60 (140 in total) sets both margins to 100 -
    // 70 = 30.
    if (marginLeft + marginRight > width)
        marginLeft = marginRight = width - (marginLeft + marginRight) / 2;
    mask.marginLeft = marginLeft;
    mask.marginRight = marginRight;
    mask.fadeLeft = juce::jmax (0, fadeLeft);
    mask.fadeRight = juce::jmax (0, fadeRight);
    mask.fadeTop = juce::jmax (0, fadeTop);
    mask.fadeBottom = juce::jmax (0, fadeBottom);
    return mask;
}
} // namespace

//==============================================================================
OpenGLPlot::StandardAttributes::StandardAttributes (juce::OpenGLShaderProgram& program)
{
    // Without an aPosition input the attribute stays null, and enable and disable then do nothing
    // for this program.
    if (glGetAttribLocation (program.getProgramID(), "aPosition") >= 0)
        position = std::make_unique<juce::OpenGLShaderProgram::Attribute> (program, "aPosition");
}

void OpenGLPlot::StandardAttributes::enable (juce::OpenGLContext&)
{
    if (position == nullptr)
        return;
    // Two tightly packed floats per vertex, read from offset 0 of whichever array buffer is bound
    // when enable is called.
    glVertexAttribPointer (position->attributeID, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray (position->attributeID);
}

void OpenGLPlot::StandardAttributes::disable (juce::OpenGLContext&)
{
    if (position != nullptr)
        glDisableVertexAttribArray (position->attributeID);
}

// Each member is looked up separately, so a variant compiled with fewer defines can leave some of
// them null while the rest still work.
OpenGLPlot::LineUniforms::LineUniforms (juce::OpenGLShaderProgram& p)
    : resolution (findUniform (p, "resolution")), dataTexResolution (findUniform (p, "dataTexResolution")),
      dataTexture (findUniform (p, "dataTexture")), dividePos (findUniform (p, "dividePos")),
      divideColAbove (findUniform (p, "divideColAbove")), divideColBelow (findUniform (p, "divideColBelow")),
      mainLineColour (findUniform (p, "mainLineColour")), mainLineThickness (findUniform (p, "mainLineThickness")),
      fftLineColour (findUniform (p, "fftLineColour")), fftLineThickness (findUniform (p, "fftLineThickness")),
      backgroundColour (findUniform (p, "backgroundColour")), plotMinY (findUniform (p, "plotMinY")),
      plotMaxY (findUniform (p, "plotMaxY")), plotMinX (findUniform (p, "plotMinX")), plotMaxX (findUniform (p, "plotMaxX")),
      maskH (findUniform (p, "maskH")), maskV (findUniform (p, "maskV")), lineAlpha (findUniform (p, "lineAlpha")),
      mousePosAndAlpha (findUniform (p, "mousePosAndAlpha")), viewportSize (findUniform (p, "viewportSize")),
      pixelSize (findUniform (p, "pixelSize")), firstColumn (findUniform (p, "firstColumn")),
      maskRates (findUniform (p, "maskRates")), columnSpacing (findUniform (p, "columnSpacing")),
      lineRates (findUniform (p, "lineRates")), divideRamps (findUniform (p, "divideRamps"))
{
}

OpenGLPlot::RulerUniforms::RulerUniforms (juce::OpenGLShaderProgram& p)
    : resolution (findUniform (p, "resolution")), position (findUniform (p, "position")),
      lineColour (findUniform (p, "lineColour")), maskH (findUniform (p, "maskH")), maskV (findUniform (p, "maskV"))
{
}

OpenGLPlot::HandleUniforms::HandleUniforms (juce::OpenGLShaderProgram& p)
    : resolution (findUniform (p, "resolution")), handleIndex (findUniform (p, "handleIndex")),
      handlePos (findUniform (p, "handlePos")), handleColour (findUniform (p, "handleColour")),
      backgroundColour (findUniform (p, "backgroundColour")), handleStyle (findUniform (p, "handleStyle")),
      handleMouseState (findUniform (p, "handleMouseState")), handleState (findUniform (p, "handleState"))
{
}

//==============================================================================
OpenGLPlot::OpenGLPlot()
{
    // GLSL 330 needs a 3.2 core profile; frames are drawn only on request.
    openGLContext.setOpenGLVersionRequired (juce::OpenGLContext::openGL3_2);
    openGLContext.setMultisamplingEnabled (false);
    // Eight bits per colour channel, eight alpha bits, a 16-bit depth buffer and no stencil.
    juce::OpenGLPixelFormat format (8, 8, 16, 0);
    format.multisamplingLevel = 1;
    openGLContext.setPixelFormat (format);
    openGLContext.setContinuousRepainting (false);
    openGLContext.setComponentPaintingEnabled (true);
}

OpenGLPlot::~OpenGLPlot()
{
    shutdownOpenGL();
}

void OpenGLPlot::addLayer (PlotLayer* layer)
{
    const juce::ScopedLock lock (plotLock);
    // The layer shares the plot's lock, so its pixel values and the plot's frame copy cannot
    // interleave.
    layer->setOpenGLMode (true, &plotLock);
    layer->addListener (this);
    // The layer is kept invisible as a component; its data reaches the screen only through the
    // plot's texture.
    layer->setVisible (false);
    layers.add (layer);
}

int OpenGLPlot::getNumLayers() const
{
    const juce::ScopedLock lock (plotLock);
    return layers.size();
}

void OpenGLPlot::resized()
{
    boundsWidth = getWidth();
    boundsHeight = getHeight();
    // X and Y are refreshed too, so all four stored bounds match the new size.
    moved();

    const juce::ScopedLock lock (plotLock);
    for (auto* layer : layers)
    {
        // Layers take plotArea, not the component's new bounds, so setPlotArea must come before
        // the resize for the layers to fit.
        layer->setBounds (plotArea);
        layer->generatePixelValues();
    }
}

void OpenGLPlot::moved()
{
    boundsX = getX();
    boundsY = getY();
}

void OpenGLPlot::setPlotArea (juce::Rectangle<int> area)
{
    const juce::ScopedLock lock (plotLock);
    plotArea = area;
}

juce::Rectangle<int> OpenGLPlot::getPlotArea() const
{
    const juce::ScopedLock lock (plotLock);
    return plotArea;
}

void OpenGLPlot::setRanges (float newFMin, float newFMax, float newDbMin, float newDbMax)
{
    const juce::ScopedLock lock (plotLock);
    // Unlike the mask and handle setters, this requests no frame.
    fMin = newFMin;
    fMax = newFMax;
    dbMin = newDbMin;
    dbMax = newDbMax;
}

void OpenGLPlot::setGridMask (int fadeLeft, int fadeRight, int fadeTop, int fadeBottom,
                              int marginLeft, int marginRight, int marginTop, int marginBottom)
{
    const juce::ScopedLock lock (plotLock);
    // The shared-out margins are judged against the whole component's width, not the plot area's.
    gridMask = makeMask (fadeLeft, fadeRight, fadeTop, fadeBottom, marginLeft, marginRight, marginTop, marginBottom,
                         getWidth());
    requestFrame();
}

PlotLayer::Mask OpenGLPlot::getGridMask() const
{
    const juce::ScopedLock lock (plotLock);
    return gridMask;
}

void OpenGLPlot::requestFrame()
{
    // The count rises on every request, including ones made while a frame is already pending.
    ++frameRequests;
    openGLContext.triggerRepaint();
}

void OpenGLPlot::setBandEdgesX (float lowerX, float upperX)
{
    // Both edges are exchanged before the comparison, so each new value is stored even when only
    // the other one changed.
    const float oldLower = bandLowerX.exchange (lowerX);
    const float oldUpper = bandUpperX.exchange (upperX);
    if (oldLower != lowerX || oldUpper != upperX)
        requestFrame();
}

void OpenGLPlot::setCrosshairEnabled (bool enabled)
{
    const bool was = crosshairEnabled.exchange (enabled);
    // Run before the change check so a newly enabled crosshair starts at the current mouse
    // position; on disabling, updateMousePosition requests nothing and the frame below clears the
    // crosshair.
    updateMousePosition();
    if (was != enabled)
        requestFrame();
}

void OpenGLPlot::updateMousePosition()
{
    const auto mouse = getMouseXYRelative();
    const int oldX = mouseX.exchange (mouse.x);
    const int oldY = mouseY.exchange (mouse.y);
    // A mouse move costs a frame only while the crosshair is shown.
    if ((oldX != mouse.x || oldY != mouse.y) && crosshairEnabled)
        requestFrame();
}

void OpenGLPlot::setHandles (const juce::Array<HandleInfo>& newHandles)
{
    const juce::ScopedLock lock (plotLock);
    handles = newHandles;
    requestFrame();
}

bool OpenGLPlot::hasLineProgram() const
{
    const juce::ScopedLock lock (plotLock);
    return lineProgram != nullptr;
}

bool OpenGLPlot::hasRulerProgram() const
{
    const juce::ScopedLock lock (plotLock);
    return rulerProgram != nullptr;
}

bool OpenGLPlot::hasHandleProgram() const
{
    const juce::ScopedLock lock (plotLock);
    return handleProgram != nullptr;
}

int OpenGLPlot::getNumGridBuffers() const
{
    const juce::ScopedLock lock (plotLock);
    return gridBuffers.size();
}

//==============================================================================
juce::String OpenGLPlot::splitShaderSource (const juce::String& text, bool vertexPart)
{
    const juce::String wanted = vertexPart ? "#vertex___" : "#fragment___";
    const juce::String other = vertexPart ? "#fragment___" : "#vertex___";

    juce::StringArray lines;
    // A single quote acts as a quote character, so a newline between quotes stays inside one line.
    lines.addTokens (text, "\n", "'");

    juce::String result;
    bool copying = false;
    for (const auto& line : lines)
    {
        // Marker lines themselves are never copied, nor is anything before the first marker.
        // Example: "#vertex___\nA\n#fragment___\nB" gives "A\n" for the vertex part and "B\n" for
        // the fragment part.
        if (line.contains (wanted))
            copying = true;
        else if (line.contains (other))
            copying = false;
        else if (copying)
            result << line << "\n";
    }
    return result;
}

juce::String OpenGLPlot::loadShaderSource (const char* resourceName)
{
    struct Resource { const char* name; const unsigned char* data; int size; };
    const Resource resources[] = { { lineShaderName, kestrageLineShaderSource, kestrageLineShaderSourceSize },
                                   { rulerShaderName, rulerShaderSource, rulerShaderSourceSize },
                                   { handleShaderName, handleShaderSource, handleShaderSourceSize } };

    for (const auto& r : resources)
        if (std::strcmp (r.name, resourceName) == 0)
            return textOfBytes (reinterpret_cast<const char*> (r.data), (size_t) r.size);
    // An unknown name gives an empty source.
    return {};
}

std::unique_ptr<juce::OpenGLShaderProgram> OpenGLPlot::compileProgram (const char* resourceName, const juce::String& fragmentDefines)
{
    const auto source = loadShaderSource (resourceName);
    auto fragment = splitShaderSource (source, false);
    if (fragmentDefines.isNotEmpty())
    {
        // The defines go after the fragment's first line, so a #version directive there stays
        // first as GLSL requires; with no newline at all lineEnd is -1 and the defines are put in
        // front.
        const int lineEnd = fragment.indexOfChar ('\n');
        fragment = fragment.substring (0, lineEnd + 1) + fragmentDefines + fragment.substring (lineEnd + 1);
    }

    auto built = std::make_unique<juce::OpenGLShaderProgram> (openGLContext);
    if (! built->addShader (splitShaderSource (source, true), GL_VERTEX_SHADER)
        || ! built->addShader (fragment, GL_FRAGMENT_SHADER)
        || ! built->link())
        return nullptr;
    return built;
}

template <typename Uniforms>
void OpenGLPlot::buildProgram (const char* resourceName, std::unique_ptr<juce::OpenGLShaderProgram>& program,
                               std::unique_ptr<Attributes>& attributes, std::unique_ptr<Uniforms>& uniforms)
{
    // Only the line program gets the virtual defines, so a subclass can size its blocks before
    // compiling.
    auto built = compileProgram (resourceName, std::strcmp (resourceName, lineShaderName) == 0 ? getLineProgramDefines() : juce::String());
    if (built == nullptr)
        return; // the failed program goes; whatever the plot had of this kind stays

    // Attributes and uniforms are rebuilt against the new program, since their locations belong to
    // the program they were looked up in.
    program = std::move (built);
    attributes = std::make_unique<StandardAttributes> (*program);
    uniforms = std::make_unique<Uniforms> (*program);
}

void OpenGLPlot::createShaders()
{
    const juce::ScopedLock lock (plotLock);
    buildProgram (lineShaderName, lineProgram, lineAttributes, lineUniforms);
    buildProgram (rulerShaderName, rulerProgram, rulerAttributes, rulerUniforms);
    // The handle program is built only here and only when handles exist at that moment, so
    // hasHandleProgram stays false for a plot without handles.
    if (! handles.isEmpty())
        buildProgram (handleShaderName, handleProgram, handleAttributes, handleUniforms);
}

void OpenGLPlot::initialise()
{
    const juce::ScopedLock lock (plotLock);

    // Each layer's data is gathered under the same lock before the texture and programs exist.
    for (auto* layer : layers)
        pixelValuesChanged (layer);

    dataTexture = std::make_unique<juce::OpenGLTexture>();

    // The core profile draws nothing without a vertex array object; this one is the plot's own.
    glGenVertexArrays (1, &vertexArray);

    // updateGrid fills these two buffers, so they must exist before it runs; shutdown removes
    // them, which keeps the count at two over repeated initialise and shutdown cycles.
    gridBuffers.add (new VertexBuffer (openGLContext, VertexBuffer::Kind::lines));
    gridBuffers.add (new VertexBuffer (openGLContext, VertexBuffer::Kind::lines));
    updateGrid();

    lineQuad = std::make_unique<VertexBuffer> (openGLContext, VertexBuffer::Kind::triangles);
    lineQuad->setFullQuad();
    handleQuad = std::make_unique<VertexBuffer> (openGLContext, VertexBuffer::Kind::triangles);
    handleQuad->setFullQuad();

    // Shaders come last, after the buffers; the virtual createShaders lets a subclass add its own
    // program variants.
    createShaders();
}

void OpenGLPlot::shutdown()
{
    const juce::ScopedLock lock (plotLock);

    dataTexture.reset();
    rulerProgram.reset();
    handleProgram.reset();
    lineProgram.reset();
    rulerAttributes.reset();
    handleAttributes.reset();
    lineAttributes.reset();
    rulerUniforms.reset();
    handleUniforms.reset();
    lineUniforms.reset();
    lineQuad.reset();
    handleQuad.reset();
    // Removal runs from the back, so each index stays valid as the array shrinks.
    for (int i = gridBuffers.size(); --i >= 0;)
        gridBuffers.remove (i);

    // Zero means no vertex array was generated; it is reset afterwards so a second shutdown
    // deletes nothing twice.
    if (vertexArray != 0)
        glDeleteVertexArrays (1, &vertexArray);
    vertexArray = 0;
}
