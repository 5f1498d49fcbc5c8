#pragma once
#include <juce_core/juce_core.h>

#include <ostream>

/**
    Progress of a long render on one terminal line: nothing for the first two seconds, then the
    share done and the speed in audio seconds per second, refreshed a few times a second and
    cleared at the end. Times are passed in, in seconds since the render started.
*/
class RenderProgress
{
public:
    /** out null: silent. */
    RenderProgress (std::ostream* out, double totalAudioSeconds);
    /** Clears the line, also when a render stops on an error. */
    ~RenderProgress() { finish(); }

    void update (double audioSecondsDone, double wallSeconds);
    /** Clears the line if anything was shown. */
    void finish();

    static constexpr double showAfterSeconds = 2.0;
    static constexpr double refreshSeconds = 0.25;

private:
    std::ostream* out;
    double total;
    double lastShown = -1.0;
    size_t lineLength = 0;
};
