#pragma once

#include "framework/display/OpenGLPlot.h"

#include <atomic>

/**
    One GL vertex buffer and its index buffer, fed through a three-slot hand-over: the writer (the
    message thread) fills its slot and swaps it with the middle one; the render thread swaps its
    read slot with the middle one and uploads what it got. Neither side ever waits for the other.

    Construction and destruction need the plot's context current (they create and delete the GL
    buffers): both happen on the render thread, in the plot's initialise and shutdown.
*/
class OpenGLPlot::VertexBuffer
{
public:
    enum class Kind { lines, triangles };

    VertexBuffer (juce::OpenGLContext& context, Kind kind);
    ~VertexBuffer();

    /** Writer side: publishes the lines, each end moved to its pixel's centre. A triangles
        buffer publishes an empty geometry. At most 65535 lines. */
    void setLines (const juce::Array<juce::Line<float>>& lines);
    /** Writer side: publishes the full-screen quad (-1, -1) to (1, 1) as two triangles. */
    void setFullQuad();

    /** Render thread: takes the newest published geometry, if any, into the GL buffers. */
    void upload();
    /** Render thread: draws the uploaded geometry as triangles. */
    void drawTriangles (juce::OpenGLContext& context, Attributes& attributes);
    /** Render thread: binds both buffers. */
    void bind();

    bool isDirty() const noexcept    { return dirty; }
    /** Render thread: the GL buffers hold geometry, of this many indices. */
    bool isUploaded() const noexcept { return uploaded; }
    int getNumIndices() const noexcept { return numIndices; }

private:
    struct Slot
    {
        juce::Array<juce::Point<float>> vertices;
        juce::Array<juce::uint32> indices;
        bool ready = false;
    };

    void publish();

    juce::uint32 vertexBufferId = 0, indexBufferId = 0;
    int numIndices = 0;
    const Kind kind;
    Slot slots[3];
    Slot* writeSlot = &slots[0];
    std::atomic<Slot*> middleSlot { &slots[1] };
    Slot* readSlot = &slots[2];
    juce::OpenGLContext& context;
    std::atomic<bool> dirty { false };
    bool uploaded = false;

    JUCE_DECLARE_NON_COPYABLE (VertexBuffer)
};
