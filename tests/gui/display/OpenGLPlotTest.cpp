// The plot's GL side in a real window: programs built from the embedded sources, a failed
// program kept apart from the others, and initialise/shutdown cycles.
#include "framework/display/OpenGLPlot.h"
#include "gui/support/GuiTest.h"

using namespace kestrum::test;

namespace
{
// An opaque GL component that fills its window keeps JUCE from painting the window itself, which
// the test window waits for: a strip below it is left to the window.
struct Frame : juce::Component
{
    explicit Frame (juce::Component& content)
    {
        addAndMakeVisible (content);
        setSize (content.getWidth(), content.getHeight() + 1);
    }

    // The content's GL context watches its parents; it must not see this one deleted.
    ~Frame() override { removeAllChildren(); }
};

struct ProbedPlot : OpenGLPlot
{
    std::atomic<int> initialised { 0 }, shutDown { 0 };
    juce::String brokenProgram;

    ~ProbedPlot() override { shutdownOpenGL(); }

    void initialise() override
    {
        OpenGLPlot::initialise();
        ++initialised;
    }

    void shutdown() override
    {
        OpenGLPlot::shutdown();
        ++shutDown;
    }

    juce::String loadShaderSource (const char* name) override
    {
        auto source = OpenGLPlot::loadShaderSource (name);
        if (brokenProgram == name)
            source = source.replace ("void main()", "void main() { undefinedCall(); }\nvoid unused()");
        return source;
    }
};
} // namespace

TEST (OpenGLPlot, FailedLineProgramLeavesTheRulerProgramBuilt)
{
    ProbedPlot plot;
    plot.brokenProgram = OpenGLPlot::lineShaderName;
    plot.setSize (200, 120);
    Frame frame (plot);
    TestWindow window (frame);
    ASSERT_TRUE (pumpUntil ([&] { return plot.initialised > 0; }, 10000));

    EXPECT_FALSE (plot.hasLineProgram());
    EXPECT_TRUE (plot.hasRulerProgram());
    EXPECT_FALSE (plot.hasHandleProgram()) << "built without any handle";
}

TEST (OpenGLPlot, HandleProgramIsBuiltOnlyWhileThereAreHandles)
{
    ProbedPlot plot;
    plot.setHandles ({ OpenGLPlot::HandleInfo {} });
    plot.setSize (200, 120);
    Frame frame (plot);
    TestWindow window (frame);
    ASSERT_TRUE (pumpUntil ([&] { return plot.initialised > 0; }, 10000));
    EXPECT_TRUE (plot.hasLineProgram());
    EXPECT_TRUE (plot.hasRulerProgram());
    EXPECT_TRUE (plot.hasHandleProgram());
}

TEST (OpenGLPlot, EveryInitialiseAfterAShutdownStartsWithTwoGridBuffers)
{
    ProbedPlot plot;
    plot.setSize (200, 120);
    Frame frame (plot);
    TestWindow window (frame);

    for (int cycle = 1; cycle <= 3; ++cycle)
    {
        ASSERT_TRUE (pumpUntil ([&] { return plot.initialised == cycle; }, 10000)) << cycle;
        EXPECT_EQ (plot.getNumGridBuffers(), 2);
        EXPECT_TRUE (plot.hasLineProgram());

        plot.setVisible (false);
        ASSERT_TRUE (pumpUntil ([&] { return plot.shutDown == cycle; }, 10000)) << cycle;
        EXPECT_EQ (plot.getNumGridBuffers(), 0);
        EXPECT_FALSE (plot.hasLineProgram());
        plot.setVisible (true);
    }
}
