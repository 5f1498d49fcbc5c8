/*
 * Drives RenderProgress with audio seconds rendered and wall seconds elapsed, against a 60-second
 * total. Nothing is printed before two seconds; after that, one line is rewritten in place with
 * "\r" a few times a second, and finish blanks it. Worked: 32 s of 60 at 2.0 s gives 53 % and 16.0
 * s of audio per second.
 */
#include "RenderProgress.h"

#include <gtest/gtest.h>

#include <sstream>

TEST (RenderProgress, ALongRenderShowsShareAndSpeedOnOneLineAndClearsIt)
{
    std::ostringstream out;
    RenderProgress progress (&out, 60.0);

    progress.update (10.0, 0.5);
    progress.update (30.0, 1.9);
    EXPECT_EQ (out.str(), "") << "nothing for a render shorter than two seconds";

    progress.update (32.0, 2.0);
    EXPECT_EQ (out.str(), "\rRendering: 53 %, 16.0 s of audio per second");

    progress.update (33.0, 2.1);
    EXPECT_EQ (out.str().find ("55 %"), std::string::npos) << "refreshed a few times a second, not every block";

    progress.update (60.0, 3.0);
    const auto shown = out.str();
    EXPECT_NE (shown.find ("\rRendering: 100 %, 20.0 s of audio per second"), std::string::npos) << shown;
    EXPECT_EQ (shown.find ('\n'), std::string::npos) << "one line, rewritten in place";

    progress.finish();
    const auto cleared = out.str().substr (shown.size());
    EXPECT_EQ (cleared, "\r" + std::string (cleared.size() - 2, ' ') + "\r");
}

TEST (RenderProgress, AShortRenderLeavesNothingToClear)
{
    std::ostringstream out;
    RenderProgress progress (&out, 1.0);
    progress.update (1.0, 0.1);
    progress.finish();
    EXPECT_EQ (out.str(), "");
}
