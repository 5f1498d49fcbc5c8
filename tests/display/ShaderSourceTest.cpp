/*
 * Tests splitting one shader text into its vertex and fragment stages at marker lines, and loading
 * the embedded line, ruler and handle programs by name. Each stage takes only the lines after its
 * own marker, and each embedded stage must start with the GLSL version line and hold a main
 * function.
 */
#include "framework/display/OpenGLPlot.h"

#include <gtest/gtest.h>

TEST (ShaderSource, EachStageTakesOnlyTheLinesAfterItsOwnMarker)
{
    const juce::String text = "// heading\n"
                              "#fragment___\n"
                              "fragment line 1\n"
                              "fragment line 2\n"
                              "  #vertex___ (marker inside a line)\n"
                              "vertex line\n";

    // The vertex marker is found even when it is indented and followed by other text on its line.
    // The fragment stage stops before that line and keeps its newlines.
    EXPECT_EQ (OpenGLPlot::splitShaderSource (text, true).trimEnd(), juce::String ("vertex line"));
    EXPECT_EQ (OpenGLPlot::splitShaderSource (text, false), juce::String ("fragment line 1\nfragment line 2\n"));
    EXPECT_TRUE (OpenGLPlot::splitShaderSource ("no markers at all\n", true).isEmpty());
}

TEST (ShaderSource, EmbeddedProgramsHoldBothStagesEachStartingWithTheVersion)
{
    // The subclass only makes the protected loadShaderSource callable from the test.
    struct Plot : OpenGLPlot
    {
        using OpenGLPlot::loadShaderSource;
    };
    juce::ScopedJuceInitialiser_GUI juce;
    Plot plot;

    for (auto* name : { OpenGLPlot::lineShaderName, OpenGLPlot::rulerShaderName, OpenGLPlot::handleShaderName })
    {
        SCOPED_TRACE (name);
        const auto source = plot.loadShaderSource (name);
        for (bool vertex : { true, false })
        {
            const auto stage = OpenGLPlot::splitShaderSource (source, vertex);
            EXPECT_TRUE (stage.startsWith ("#version 330")) << stage.substring (0, 40);
            EXPECT_TRUE (stage.contains ("void main()"));
        }
    }
    // An unknown shader name loads as an empty string.
    EXPECT_TRUE (plot.loadShaderSource ("NoSuchShader_shader").isEmpty());
}

TEST (ShaderSource, SingleQuoteGroupsLinesSoAMarkerInsideIsLostWithThem)
{
    // Lines are split as JUCE's tokeniser does with the quote character ': an open quote joins the
    // lines after it into one, so the embedded sources hold none.
    EXPECT_TRUE (OpenGLPlot::splitShaderSource ("// it's\n#vertex___\nbody\n", true).isEmpty());
    // A quote that closes on the same line groups nothing, so the marker is still found.
    EXPECT_EQ (OpenGLPlot::splitShaderSource ("// 'a'\n#vertex___\nbody\n", true).trimEnd(), juce::String ("body"));
}
