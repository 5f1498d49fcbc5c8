// The banner over the editor's toolbar: its colour, its layout per scale, its time-out, and what
// real clicks on the bar, beside the cross and on the cross do.
#include "framework/editor/overlays/InfoBanner.h"
#include "gui/support/GuiTest.h"
#include "support/DialogHost.h"

using namespace kestrum::test;

namespace
{
// A banner's words are shown text: a raw name handed to one does not compile.
static_assert (std::is_constructible_v<InfoBanner, juce::Colour, ShownText, juce::String, int>);
static_assert (! std::is_constructible_v<InfoBanner, juce::Colour, juce::String, juce::String, int>);

class Banners : public ::testing::Test
{
protected:
    Banners() { editor = std::make_unique<TestWindow> (host, juce::Point<int> { 100, 100 }); }
    ~Banners() override
    {
        if (host.banner != nullptr)
            host.removeChildComponent (host.banner.get());
        host.banner.reset();
        editor.reset();
    }

    InfoBanner& show (juce::Colour colour, const juce::String& action, int durationMs, float scale = 1.0f)
    {
        host.scale = scale;
        // Nothing is dispatched here: a banner with a short time-out may not close before the
        // caller has looked at it.
        host.showInfoBanner (std::make_unique<InfoBanner> (colour, "Latency changed to 128 samples", action, durationMs),
                             (int) (30.5f * scale));
        return *host.banner;
    }

    /** Clicks the bar and returns once whatever the click sent has arrived. */
    void clickBar (int x)
    {
        auto& banner = *host.banner;
        click (banner, { x, banner.getHeight() / 2 });
        handlePostedMessages();
    }

    DialogHost host;
    std::unique_ptr<TestWindow> editor;
};
} // namespace

TEST (InfoBannerColour, LightensTwoThirdsTowardsWhiteKeepingAlpha)
{
    struct Case { juce::uint32 base, bar; };
    for (const auto c : { Case { 0xff000000, 0xffaaaaaa }, Case { 0xff808080, 0xffd4d4d4 }, Case { 0x80ffffff, 0x80ffffff },
                          Case { 0xff336699, 0xffbbccdd } })
        EXPECT_EQ (InfoBanner::barColour (juce::Colour (c.base)).getARGB(), c.bar) << std::hex << c.base;
}

TEST_F (Banners, PaintsTheBarWithTheMessageAndIsOpaqueOnlyWhenItsColourIs)
{
    auto& banner = show (juce::Colours::black, {}, 0);
    EXPECT_TRUE (banner.isOpaque());
    const auto image = snapshot (banner, "black");
    EXPECT_COLOUR_NEAR (image.getPixelAt (banner.getWidth() - 60, 2), juce::Colour (0xffaaaaaa), 0);
    EXPECT_GT (countWhere (image, near (juce::Colours::black, 60), { 0, 0, 300, 30 }), 50) << "no message";
    EXPECT_GT (countWhere (image, near (juce::Colours::black, 90), banner.closeButton.getBounds()), 5) << "no cross";

    // A translucent banner lets the editor show through and says so.
    auto& translucent = show (juce::Colour (0x80ffffff), {}, 0);
    EXPECT_FALSE (translucent.isOpaque());
    const auto screen = captureScreen (translucent.getScreenBounds(), "translucent");
    // Half white over the editor's dark grey (0x30).
    EXPECT_COLOUR_NEAR (screen.getPixelAt (translucent.getWidth() - 60, 2), juce::Colour (0xff989898), 3);
}

TEST_F (Banners, CloseCrossSitsAtTheRightEndPerScale)
{
    struct Case { float scale; juce::Rectangle<int> cross; };
    for (const auto c : { Case { 1.0f, { 600 - 20 - 3, 3, 20, 30 - 6 } }, Case { 1.25f, { 600 - 25 - 4, 4, 25, 38 - 8 } },
                          Case { 1.5f, { 600 - 30 - 5, 5, 30, 45 - 9 } } })
    {
        auto& banner = show (juce::Colours::orange, {}, 0, c.scale);
        EXPECT_EQ (banner.closeButton.getBounds(), c.cross) << c.scale;
        EXPECT_EQ (banner.closeButtonLookAndFeel.scale, c.scale);
    }
}

TEST_F (Banners, TimesOutOnceAndWithoutDurationStays)
{
    show (juce::Colours::orange, {}, 150);
    EXPECT_TRUE (pumpUntil ([&] { return host.banner == nullptr; }, 60000));
    EXPECT_EQ (host.events, (std::vector<juce::String> { "close" }));

    host.events.clear();
    auto& banner = show (juce::Colours::orange, {}, 0);
    EXPECT_FALSE (banner.isTimerRunning());
    handlePostedMessages();
    EXPECT_NE (host.banner, nullptr);
    EXPECT_TRUE (host.events.empty());

    // Two close requests before the owner has handled the first arrive as one.
    banner.timerCallback();
    banner.timerCallback();
    handlePostedMessages();
    EXPECT_EQ (host.events, (std::vector<juce::String> { "close" }));
}

TEST_F (Banners, ClickOnTheBarSendsItsActionEachTimeOrClosesWithoutOne)
{
    show (juce::Colours::orange, "updateNotificationBanner_download", 0);
    clickBar (100);
    clickBar (300);
    EXPECT_EQ (host.events, (std::vector<juce::String> { "action:updateNotificationBanner_download",
                                                         "action:updateNotificationBanner_download" }));
    ASSERT_NE (host.banner, nullptr);

    // The cross closes it.
    click (host.banner->closeButton, host.banner->closeButton.getLocalBounds().getCentre());
    handlePostedMessages();
    EXPECT_EQ (host.events.back(), "close");
    EXPECT_EQ (host.banner, nullptr);

    host.events.clear();
    show (juce::Colours::orange, {}, 0);
    clickBar (100);
    EXPECT_EQ (host.events, (std::vector<juce::String> { "close" }));
}

TEST_F (Banners, TheStripBesideTheCrossIsDeadAtEveryScale)
{
    for (const auto scale : { 1.0f, 1.25f, 1.5f })
    {
        auto& banner = show (juce::Colours::orange, "updateNotificationBanner_download", 0, scale);
        // Within 34 pixels of the right edge, on either side of the cross but not on it.
        for (const int x : { banner.getWidth() - 34, banner.getWidth() - 2 })
        {
            if (banner.closeButton.getBounds().contains (x, banner.getHeight() / 2))
                continue;
            clickBar (x);
            EXPECT_TRUE (host.events.empty()) << scale << " at " << x;
        }
        EXPECT_NE (host.banner, nullptr);

        // One pixel further left the bar is live again (where the cross leaves room for it).
        if (const int x = banner.getWidth() - 35; ! banner.closeButton.getBounds().contains (x, banner.getHeight() / 2))
        {
            clickBar (x);
            EXPECT_EQ (host.events.size(), 1u) << scale;
            host.events.clear();
        }
    }
}

TEST_F (Banners, TheCrossWaitsWhileAComponentAnimates)
{
    auto& banner = show (juce::Colours::orange, {}, 0);
    juce::Component moving;
    moving.setBounds (0, 100, 10, 10);
    host.addAndMakeVisible (moving);
    juce::Desktop::getInstance().getAnimator().animateComponent (&moving, { 200, 100, 10, 10 }, 1.0f, 5000, false, 1.0, 1.0);
    ASSERT_TRUE (juce::Desktop::getInstance().getAnimator().isAnimating());

    click (banner.closeButton, banner.closeButton.getLocalBounds().getCentre());
    handlePostedMessages();
    EXPECT_TRUE (host.events.empty());
    EXPECT_NE (host.banner, nullptr);

    juce::Desktop::getInstance().getAnimator().cancelAllAnimations (false);
    host.removeChildComponent (&moving);
}
