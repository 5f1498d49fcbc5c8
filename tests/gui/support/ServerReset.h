#pragma once

namespace kestrum::test
{
/** A program's tests take turns on one X server: each starts on it as on a new one, whatever the
    test before left behind (a button or key still down after a failure, a lock key on, the
    pointer elsewhere, the focus on a window that is gone). The harness calls it before the
    tests; it opens a connection of its own. */
void putTheServerBackAsNew();
} // namespace kestrum::test
