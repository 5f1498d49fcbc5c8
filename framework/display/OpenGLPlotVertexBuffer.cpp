/*
 * Implements the plot's vertex buffers. The message thread builds geometry in its own slot, and
 * publish hands that slot over through the atomic middle slot. On the render thread, upload swaps
 * the middle slot out and copies it into the GL buffers, which bind and drawTriangles then use.
 * Geometry published twice before an upload is replaced by the later one, so only the newest
 * reaches the GPU.
 */
#include "framework/display/OpenGLPlotVertexBuffer.h"

using namespace juce::gl;

OpenGLPlot::VertexBuffer::VertexBuffer (juce::OpenGLContext& c, Kind k)
    : kind (k), context (c)
{
    glGenBuffers (1, &vertexBufferId);
    glGenBuffers (1, &indexBufferId);
}

OpenGLPlot::VertexBuffer::~VertexBuffer()
{
    glDeleteBuffers (1, &vertexBufferId);
    glDeleteBuffers (1, &indexBufferId);
}

void OpenGLPlot::VertexBuffer::setLines (const juce::Array<juce::Line<float>>& lines)
{
    writeSlot->vertices.clearQuick();
    writeSlot->indices.clearQuick();

    if (kind == Kind::lines)
    {
        // Lines past the 65535th are dropped. Each line adds two vertices and two indices, so line
        // i uses indices 2i and 2i+1; the third line (i = 2) gets 4 and 5.
        const int count = juce::jmin (lines.size(), 65535);
        for (int i = 0; i < count; ++i)
        {
            const auto& line = lines.getReference (i);
            // Adding 0.5 moves integer pixel coordinates to pixel centres, so a line at x = 10 is
            // drawn at x = 10.5.
            writeSlot->vertices.add ({ line.getStartX() + 0.5f, line.getStartY() + 0.5f });
            writeSlot->vertices.add ({ line.getEndX() + 0.5f, line.getEndY() + 0.5f });
            writeSlot->indices.add ((juce::uint32) (2 * i));
            writeSlot->indices.add ((juce::uint32) (2 * i + 1));
        }
    }

    // A triangles buffer arrives here with empty arrays; upload then skips it, and the GL buffers
    // keep their last geometry.
    publish();
}

void OpenGLPlot::VertexBuffer::setFullQuad()
{
    writeSlot->vertices.clearQuick();
    writeSlot->indices.clearQuick();
    writeSlot->vertices.addArray ({ juce::Point<float> (-1.0f, -1.0f), juce::Point<float> (-1.0f, 1.0f),
                                    juce::Point<float> (1.0f, 1.0f), juce::Point<float> (1.0f, -1.0f) });
    // The triangles (0, 2, 1) and (0, 3, 2) share the diagonal from (-1, -1) to (1, 1).
    writeSlot->indices.addArray ({ 0u, 2u, 1u, 0u, 3u, 2u });
    publish();
}

void OpenGLPlot::VertexBuffer::publish()
{
    // The flag is set before the exchange so the reader sees this slot as new. The writer gets
    // back whatever slot was in the middle, possibly one the reader never took, and the next set
    // clears it.
    writeSlot->ready = true;
    writeSlot = middleSlot.exchange (writeSlot);
    dirty = true;
    context.triggerRepaint();
}

void OpenGLPlot::VertexBuffer::bind()
{
    glBindBuffer (GL_ARRAY_BUFFER, vertexBufferId);
    glBindBuffer (GL_ELEMENT_ARRAY_BUFFER, indexBufferId);
}

void OpenGLPlot::VertexBuffer::upload()
{
    // Clearing the flag of the slot being handed back means a slot returned without a new publish
    // reads as not ready, so the same geometry is never uploaded twice.
    readSlot->ready = false;
    readSlot = middleSlot.exchange (readSlot);

    if (! readSlot->ready || readSlot->vertices.isEmpty())
        return;

    // The index count is the render side's own, so a draw never uses a count that belongs to
    // geometry not uploaded yet. Geometry of an unchanged size replaces the vertices in place.
    bind();
    const auto vertexBytes = (GLsizeiptr) ((size_t) readSlot->vertices.size() * sizeof (juce::Point<float>));
    if (! uploaded || readSlot->indices.size() != numIndices)
    {
        numIndices = readSlot->indices.size();
        glBufferData (GL_ARRAY_BUFFER, vertexBytes, readSlot->vertices.getRawDataPointer(), GL_DYNAMIC_DRAW);
        glBufferData (GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr) ((size_t) readSlot->indices.size() * sizeof (juce::uint32)),
                      readSlot->indices.getRawDataPointer(), GL_DYNAMIC_DRAW);
    }
    else
    {
        glBufferSubData (GL_ARRAY_BUFFER, 0, vertexBytes, readSlot->vertices.getRawDataPointer());
    }

    // Unlike clearQuick on the writer side, clear releases the storage of the slot just consumed.
    readSlot->vertices.clear();
    readSlot->indices.clear();
    dirty = false;
    uploaded = true;
}

void OpenGLPlot::VertexBuffer::drawTriangles (juce::OpenGLContext& c, Attributes& attributes)
{
    bind();
    attributes.enable (c);
    // numIndices stays 0 until the first upload, so a draw before it draws nothing.
    glDrawElements (GL_TRIANGLES, numIndices, GL_UNSIGNED_INT, nullptr);
    attributes.disable (c);
}
