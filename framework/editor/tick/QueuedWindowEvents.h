#pragma once

/** Window-system events that already wait in the process but not on its connection.

    On X11 the message loop wakes when the server's connection has data to read. Another call on
    the same connection (a focus query, or the OpenGL thread presenting a frame) can read events
    into Xlib's queue on the way; the connection is then quiet and a key press can wait there
    until the next unrelated event, which on a display at rest may never come. The editor's tick
    looks for such events and has them handled in a message of their own. */
namespace QueuedWindowEvents
{
/** Posts their handling when events wait in the queue; does nothing otherwise. Message thread. */
void dispatchSoon();
} // namespace QueuedWindowEvents
