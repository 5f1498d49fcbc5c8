// Keeps the OpenGL path honest: a real window, a GLSL 330 core program, and the colour it drew
// read back with glReadPixels on the GL thread.
#include <juce_opengl/juce_opengl.h>
#include <gtest/gtest.h>

#include "gui/support/GuiTest.h"

#include <atomic>

using namespace juce::gl;

namespace
{
// Each frame clears a 16×16 viewport to black and draws one triangle in a fixed colour. The first
// frame drawn after a successful compile is read back into frame, and done is then set. Later
// frames draw again but read nothing. done and compiled are written on the GL thread and polled
// from the test thread.
struct SolidColourRenderer final : juce::OpenGLRenderer
{
    // Must be set before the context is attached, because newOpenGLContextCreated dereferences it
    // to build the program.
    juce::OpenGLContext* context = nullptr;
    std::unique_ptr<juce::OpenGLShaderProgram> program;
    GLuint vao = 0;
    std::atomic<bool> done { false };
    std::atomic<bool> compiled { false };
    juce::Image frame;
    juce::String glslVersion, log;

    void newOpenGLContextCreated() override
    {
        program = std::make_unique<juce::OpenGLShaderProgram>(*context);
        // The corners (-1,-1), (3,-1) and (-1,3) form a triangle that covers the whole clip square
        // from -1 to 1. Positions come from gl_VertexID, so no vertex buffer is needed.
        const char* vertex =
            "#version 330 core\n"
            "const vec2 corners[3] = vec2[3](vec2(-1.0, -1.0), vec2(3.0, -1.0), vec2(-1.0, 3.0));\n"
            "void main() { gl_Position = vec4(corners[gl_VertexID], 0.0, 1.0); }\n";
        const char* fragment =
            "#version 330 core\n"
            "out vec4 colour;\n"
            "void main() { colour = vec4(0.2, 0.6, 1.0, 1.0); }\n";
        // The && chain stops at the first failure, so a vertex shader error skips the fragment
        // shader and the link, and log holds that first error.
        compiled = program->addVertexShader(vertex) && program->addFragmentShader(fragment) && program->link();
        log = program->getLastError();
        glslVersion = juce::String(reinterpret_cast<const char*>(glGetString(GL_SHADING_LANGUAGE_VERSION)));
        glGenVertexArrays(1, &vao); // a core profile draws nothing without a bound VAO
    }

    void renderOpenGL() override
    {
        // Without a linked program nothing is drawn and done stays false, so the test's wait runs
        // out and the assertion prints log.
        if (! compiled)
            return;
        glViewport(0, 0, 16, 16);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        program->use();
        glBindVertexArray(vao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        // The draw repeats on every frame so the window keeps the colour for grabGlFrame; only the
        // first frame is read back.
        if (done)
            return;
        // Waits for the draw to finish before the pixels are read.
        glFinish();
        frame = kestrum::test::readGlPixels({ 0, 0, 16, 16 });
        done = true;
    }

    void openGLContextClosing() override
    {
        glDeleteVertexArrays(1, &vao);
        program.reset();
    }
};
} // namespace

TEST(OpenGLSmoke, CoreProfileProgramDrawsAndReadsBack)
{
    juce::Component window;
    window.setSize(64, 64);
    window.addToDesktop(juce::ComponentPeer::windowHasTitleBar);
    window.setVisible(true);

    SolidColourRenderer renderer;
    juce::OpenGLContext context;
    renderer.context = &context;
    context.setOpenGLVersionRequired(juce::OpenGLContext::openGL3_2);
    context.setRenderer(&renderer);
    context.setComponentPaintingEnabled(false); // the frame is the renderer's alone
    context.setContinuousRepainting(true);
    context.attachTo(window);

    kestrum::test::pumpUntil([&] { return renderer.done.load(); }, 20000);
    const auto shown = kestrum::test::grabGlFrame(context, "window");

    context.detach();
    window.removeFromDesktop();

    ASSERT_TRUE(renderer.compiled.load()) << renderer.log;
    ASSERT_TRUE(renderer.done.load()) << "the GL thread never rendered a frame";
    EXPECT_TRUE(renderer.glslVersion.startsWith("3.3") || renderer.glslVersion.getFloatValue() >= 3.3f)
        << renderer.glslVersion;
    kestrum::test::saveImage(renderer.frame, "rendered");
    // 0.2, 0.6 and 1.0 times 255 round to 0x33, 0x99 and 0xff. The tolerance of 2 allows for
    // rounding.
    EXPECT_COLOUR_NEAR(renderer.frame.getPixelAt(4, 4), juce::Colour(0xff3399ff), 2);
    ASSERT_TRUE(shown.isValid());
    EXPECT_COLOUR_NEAR(shown.getPixelAt(4, 60), juce::Colour(0xff3399ff), 2); // the viewport's bottom-left corner
}
