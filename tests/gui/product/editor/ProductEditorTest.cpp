// The product editor in a real window: control places, window sizes at each scale, resizing by
// the corner with real pointer drags, and fullscreen round trips.
#include "framework/core/support/TempHome.h"
#include "gui/support/GuiTest.h"
#include "product/editor/VlmSkyloftAudioProcessorEditor.h"
#include "product/processor/ProductParameters.h"
#include "product/processor/VlmSkyloftAudioProcessor.h"

namespace
{
using namespace kestrum::test;

struct EditorFixture : public ::testing::Test
{
    TempHome home;
    std::unique_ptr<VlmSkyloftAudioProcessor> processor { std::make_unique<VlmSkyloftAudioProcessor>() };

    std::unique_ptr<VlmSkyloftAudioProcessorEditor> makeEditor()
    {
        return std::make_unique<VlmSkyloftAudioProcessorEditor> (*processor);
    }

    /** Until the display has drawn: its OpenGL window appears over the editor's only then, and
        input sent before may land on a window about to change. */
    static void waitForDisplay (VlmSkyloftAudioProcessorEditor& editor)
    {
        EXPECT_TRUE (pumpUntil ([&] { return editor.display.getPlot().getFrameCount() > 0; }));
        // The curtain takes every click until the toolbar is filled, later on a loaded machine.
        EXPECT_TRUE (pumpUntil ([&] { return editor.curtain.getParentComponent() == nullptr; }, 20000));
        // The pointer enters the new window before anything presses in it.
        moveMouse (editor, { 1, 1 });
        pump (100);
    }
};

using ProductEditor = EditorFixture;

TEST_F (ProductEditor, ControlsSitInTheirPlacesAtScaleOne)
{
    auto editor = makeEditor();
    ASSERT_EQ (editor->getBounds().getWidth(), 700);
    ASSERT_EQ (editor->getHeight(), 554);
    TestWindow window (*editor);
    waitForDisplay (*editor);

    const std::pair<juce::Component*, juce::Rectangle<int>> expected[] = {
        { &editor->erbKnob, { 166, 408, 78, 78 } },        { &editor->qKnob, { 166, 408, 78, 78 } },
        { &editor->shapeBox, { 166, 486, 79, 24 } },       { &editor->freqKnob, { 255, 408, 110, 110 } },
        { &editor->rangeKnob, { 381, 408, 110, 110 } },    { &editor->speedKnob, { 502, 408, 78, 78 } },
        { &editor->widebandButton, { 504, 486, 26, 24 } }, { &editor->evenButton, { 536, 486, 20, 24 } },
        { &editor->oddButton, { 559, 486, 20, 24 } },      { &editor->bypassButton, { 606, 412, 75, 24 } },
        { &editor->soloButton, { 606, 437, 34, 24 } },     { &editor->deltaButton, { 643, 437, 38, 24 } },
        { &editor->outputGainLabel, { 606, 467, 75, 18 } }, { &editor->outputGainSlider, { 606, 485, 58, 24 } },
        { &editor->trimButton, { 666, 486, 16, 24 } },
    };
    for (auto& [component, bounds] : expected)
    {
        EXPECT_EQ (component->getBounds(), bounds) << component->getName();
        EXPECT_EQ (component->getParentComponent(), &editor->display.getPlot()) << component->getName();
    }
    EXPECT_EQ (editor->display.getBounds(), juce::Rectangle<int> (0, 29, 700, 525));
    EXPECT_EQ (editor->freqKnob.getTextBoxWidth(), 64);
    EXPECT_EQ (editor->freqKnob.getTextBoxHeight(), 24);
    // The base knows the six parameter sliders, each bound to its parameter.
    using namespace ProductParams;
    const std::pair<BetterSlider*, int> bound[] = {
        { &editor->freqKnob, freq },   { &editor->erbKnob, bw },        { &editor->qKnob, shelfQ },
        { &editor->rangeKnob, range }, { &editor->speedKnob, timing }, { &editor->outputGainSlider, outputGain },
    };
    ASSERT_EQ (editor->sliders.size(), 6);
    for (auto [slider, index] : bound)
    {
        EXPECT_TRUE (editor->sliders.contains (slider)) << slider->getName();
        EXPECT_EQ (slider->parameterIndex, index) << slider->getName();
        EXPECT_EQ (slider->parameter, &processor->paramController.params->getParameter (index)) << slider->getName();
    }
    EXPECT_EQ (editor->sidechainBox.getNumItems(), 2);
    EXPECT_EQ (editor->sidechainBox.getItemText (1), "Ext SC");
    EXPECT_EQ (editor->channelModeBox.getNumItems(), 8);
    EXPECT_EQ (editor->frameRate, 100);

    // The picture: the knobs over the OpenGL display.
    const auto shot = captureScreen (editor->getScreenBounds(), "scale-1");
    const auto background = juce::Colour (MagnitudePlot::plotBackground).withMultipliedBrightness (1.2f);
    EXPECT_GT (countWhere (shot, differsFrom (background, 40), editor->freqKnob.getBounds().translated (0, 29)), 1000);
    EXPECT_TRUE (coloursNear (averageColour (shot, { 300, 150, 40, 40 }), background, 12));
}

TEST_F (ProductEditor, IsWhatTheProcessorCreates)
{
    EXPECT_TRUE (processor->hasEditor());
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
    EXPECT_NE (dynamic_cast<VlmSkyloftAudioProcessorEditor*> (editor.get()), nullptr);
    processor->editorBeingDeleted (editor.get());
}

/** A remote processor that refuses the first sends. */
struct RefusingConnection : RemoteDspConnection
{
    int refusals = 0;
    std::vector<std::pair<int, juce::var>> sends;
    bool send (int code, const juce::var& payload) override
    {
        sends.emplace_back (code, payload);
        return (int) sends.size() > refusals;
    }
    bool receive (int&, juce::var&) override { return false; }
};

TEST_F (ProductEditor, AsksTheProcessorToResendItsCurves)
{
    // Without a remote connection the curves are marked dirty at once: both come with the next answer.
    {
        processor->getData (6);
        ASSERT_TRUE (processor->getData (6).isVoid()); // sent already, unchanged since
        auto editor = makeEditor();
        const auto curves = processor->getData (6);
        ASSERT_TRUE (curves.isArray());
        EXPECT_EQ (curves.size(), 2);
    }
    // Through a remote connection: one control message for the editor-opened id, retried while refused.
    for (int refusals : { 0, 3, 1000 })
    {
        RefusingConnection connection;
        connection.refusals = refusals;
        processor->setRemoteConnection (&connection);
        auto editor = makeEditor();
        processor->setRemoteConnection (nullptr);
        ASSERT_EQ ((int) connection.sends.size(), juce::jmin (refusals + 1, 100)) << refusals;
        EXPECT_EQ (connection.sends[0].first, DataInterface::controlCode);
        EXPECT_EQ ((int) connection.sends[0].second[0], VlmSkyloftAudioProcessor::dataEditorOpened);
    }
}

TEST_F (ProductEditor, DefaultWindowFollowsTheScale)
{
    struct Case { float scale; int width, height, toolbar; };
    for (auto c : { Case { 1.0f, 700, 554, 29 }, Case { 1.25f, 875, 692, 36 }, Case { 1.5f, 1050, 831, 43 },
                    Case { 1.3f, 700, 554, 29 } })
    {
        processor->editorStateXml.removeAllAttributes();
        auto editor = makeEditor();
        editor->setScale (c.scale);
        processor->editorStateXml.removeAllAttributes();
        EXPECT_EQ (editor->getWidth(), c.width) << c.scale;
        EXPECT_EQ (editor->getHeight(), c.height) << c.scale;
        EXPECT_EQ (editor->toolbarHeight, c.toolbar);
    }
    // At 1.5 every constant is scaled before use: the large knob is 2 x 83 wide.
    auto editor = makeEditor();
    editor->setScale (1.5f);
    EXPECT_EQ (editor->freqKnob.getWidth(), 166);
    EXPECT_EQ (editor->freqKnob.getTextBoxWidth(), 96);
    EXPECT_EQ (editor->freqKnob.getTextBoxHeight(), 34);
}

TEST_F (ProductEditor, StoredCustomDefaultsAreCheckedAndClampedBeforeScaling)
{
    auto editor = makeEditor();
    editor->storeDefaultSize (50, 600);
    editor->setScale (1.25f);
    EXPECT_EQ (editor->getDefaultSize(), std::make_pair (875, 786));

    // Far beyond an int once scaled: the size is clamped first, so it stays a window size.
    editor->storeDefaultSize (2000000000, 2000000000);
    processor->editorStateXml.removeAllAttributes();
    auto fresh = makeEditor();
    fresh->setScale (1.5f);
    EXPECT_EQ (fresh->getWidth(), 8192);
    EXPECT_EQ (fresh->getHeight(), 8192);
}

TEST_F (ProductEditor, CornerDragResizesWithinTheLimits)
{
    auto editor = makeEditor();
    TestWindow window (*editor);
    waitForDisplay (*editor);
    // The corner zone is the last 30 pixels; the drag loses nothing at the minimum.
    drag (*editor, { 690, 544 }, { 590, 244 });
    pumpUntil ([&] { return editor->getWidth() == 690; });
    EXPECT_EQ (editor->getWidth(), 690);
    EXPECT_EQ (editor->getHeight(), 429);
    window.fitContent();
    drag (*editor, { 680, 420 }, { 700, 440 });
    pumpUntil ([&] { return editor->getWidth() == 710; });
    EXPECT_EQ (editor->getWidth(), 710);
    EXPECT_EQ (editor->getHeight(), 449);
    EXPECT_EQ (processor->editorStateXml.getIntAttribute ("width"), 710);
    window.fitContent();
    snapshot (*editor, "after-drag");

    editor->setEditorSize (9000, 300);
    EXPECT_EQ (editor->getWidth(), 8192);
    EXPECT_EQ (editor->getHeight(), 429);

    // A window that has had a size keeps it at a new scale, unless the new minimum is larger.
    editor->setEditorSize (700, 554);
    editor->setScale (1.25f);
    EXPECT_EQ (editor->getWidth(), 863);
    EXPECT_EQ (editor->getHeight(), 554);
}

TEST_F (ProductEditor, EdgesResizeOneDimensionAndTheRowFollowsTheWidth)
{
    auto editor = makeEditor();
    TestWindow window (*editor);
    waitForDisplay (*editor);
    drag (*editor, { 695, 200 }, { 953, 240 }); // right edge: width only
    pumpUntil ([&] { return editor->getWidth() == 958; });
    EXPECT_EQ (editor->getWidth(), 958);
    EXPECT_EQ (editor->getHeight(), 554);
    EXPECT_EQ (editor->erbKnob.getX(), 167);
    window.fitContent();
    drag (*editor, { 300, 549 }, { 340, 599 }); // bottom edge: height only
    pumpUntil ([&] { return editor->getHeight() == 604; });
    EXPECT_EQ (editor->getWidth(), 958);
    EXPECT_EQ (editor->getHeight(), 604);
    EXPECT_EQ (editor->freqKnob.getY(), 604 - 146);

    editor->setEditorSize (1200, 604);
    EXPECT_EQ (editor->erbKnob.getX(), 247);
    editor->setEditorSize (957, 604);
    EXPECT_EQ (editor->erbKnob.getX(), 166);
}

TEST_F (ProductEditor, WidebandButtonWidensAndHidesTheHarmonics)
{
    auto editor = makeEditor();
    TestWindow window (*editor);
    waitForDisplay (*editor);
    click (editor->widebandButton, { 10, 10 });
    EXPECT_EQ (editor->widebandButton.getButtonText(), "Wideband");
    EXPECT_EQ (editor->widebandButton.getWidth(), 75);
    EXPECT_FALSE (editor->evenButton.isVisible());
    EXPECT_EQ (editor->evenButton.getBounds(), juce::Rectangle<int> (536, 486, 20, 24));
    snapshot (*editor, "wideband");
    click (editor->widebandButton, { 10, 10 });
    EXPECT_EQ (editor->widebandButton.getButtonText(), "Wb");
    EXPECT_EQ (editor->widebandButton.getWidth(), 26);
    EXPECT_TRUE (editor->oddButton.isVisible());
}

TEST_F (ProductEditor, PressOnTheDisplayShowsTheCrosshairAndFreezesUnlessTurnedOff)
{
    for (const auto* freeze : { "", "1" })
    {
        if (*freeze != 0)
            processor->paramController.setSettingsValue ("plot", "freeze", freeze);
        auto editor = makeEditor();
        TestWindow window (*editor);
    waitForDisplay (*editor);
        pressMouse (*editor, { 300, 200 });
        EXPECT_TRUE (pumpUntil ([&] { return editor->display.getPlot().isCrosshairEnabled(); }, 2000));
        EXPECT_EQ (editor->analyserFrozen, *freeze == 0);
        EXPECT_FALSE (editor->resizeDragActive);
        releaseMouse (*editor, { 300, 200 });
        pumpUntil ([&] { return ! editor->display.getPlot().isCrosshairEnabled(); }, 2000);
        EXPECT_FALSE (editor->display.getPlot().isCrosshairEnabled());
        EXPECT_FALSE (editor->analyserFrozen);
    }
}

TEST_F (ProductEditor, StoredLookSettingsAreReadAtOpening)
{
    struct Case { const char* fast; const char* contrast; bool fastRates; bool highContrast; };
    for (auto c : { Case { "1", "2", true, true }, Case { "10", "0", true, false }, Case { "0", "word", false, false },
                    Case { "", " 1", false, true } })
    {
        processor->paramController.setSettingsValue ("animations", "fast", c.fast);
        processor->paramController.setSettingsValue ("highcontrast", "active", c.contrast);
        auto editor = makeEditor();
        const auto animators = editor->display.getPlot().getAnimators();
        EXPECT_EQ (animators[0].rate, c.fastRates ? MagnitudePlot::fastRate : MagnitudePlot::normalLayerRate) << c.fast;
        EXPECT_EQ (animators[4].rate, c.fastRates ? MagnitudePlot::fastRate : MagnitudePlot::normalCrosshairRate) << c.fast;
        const auto background = juce::Colour (MagnitudePlot::plotBackground).withMultipliedBrightness (c.highContrast ? 1.0f : 1.2f);
        EXPECT_EQ (editor->display.getPlot().getBackgroundColour(), background) << c.contrast;
        editor->setFrameRate (25);
        EXPECT_EQ (editor->frameRate, 100);
    }
}

TEST_F (ProductEditor, ResizeZonesShowTheirCursorsAndTheRightButtonResizesNothing)
{
    auto editor = makeEditor();
    TestWindow window (*editor);
    waitForDisplay (*editor);
    const std::pair<juce::Point<int>, juce::MouseCursor::StandardCursorType> cases[] = {
        { { 690, 544 }, juce::MouseCursor::BottomRightCornerResizeCursor },
        { { 695, 100 }, juce::MouseCursor::RightEdgeResizeCursor },
        { { 300, 549 }, juce::MouseCursor::BottomEdgeResizeCursor },
        { { 300, 200 }, juce::MouseCursor::NormalCursor },
    };
    for (auto& [point, cursor] : cases)
    {
        // The motion reaches the editor when the X server delivers it, later on a loaded machine;
        // one that came before the window took the pointer is repeated, as a hand moves again.
        const auto shows = [&, cursor = cursor] { return editor->getMouseCursor() == juce::MouseCursor (cursor); };
        for (int attempt = 0; attempt < 3 && ! shows(); ++attempt)
        {
            if (attempt > 0)
                moveMouse (*editor, { 300, 200 });
            moveMouse (*editor, point);
            pumpUntil (shows, 2000);
        }
        EXPECT_EQ (editor->getMouseCursor(), juce::MouseCursor (cursor)) << point.toString();
    }

    pressMouse (*editor, { 690, 544 }, MouseButton::right);
    EXPECT_FALSE (editor->resizeDragActive);
    EXPECT_FALSE (editor->display.getPlot().isCrosshairEnabled());
    releaseMouse (*editor, { 690, 544 }, MouseButton::right);
    pump (100);
    EXPECT_EQ (editor->getWidth(), 700);
    // The press opened the context menu, once.
    EXPECT_EQ (juce::PopupMenu::dismissAllActiveMenus(), true);
    pump (100);
}

TEST_F (ProductEditor, EscapeLeavesFullscreen)
{
    juce::Component parent; // outlives the editor, as a host's window does
    auto editor = makeEditor();
    parent.setSize (700, 554);
    parent.addAndMakeVisible (*editor);
    TestWindow window (parent);
    waitForDisplay (*editor);

    click (editor->fullscreenButton, { 5, 5 });
    ASSERT_TRUE (editor->isInFullscreen());
    EXPECT_TRUE (editor->isAlwaysOnTop());
    pumpUntil ([&] { return editor->hasKeyboardFocus (true); }, 2000);
    // Resizing does nothing and the edges show no resize cursor.
    moveMouse (*editor, { editor->getWidth() - 3, 100 });
    EXPECT_EQ (editor->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));

    pressKey (juce::KeyPress (juce::KeyPress::escapeKey));
    pumpUntil ([&] { return ! editor->isInFullscreen(); }, 2000);
    EXPECT_FALSE (editor->isInFullscreen());
    EXPECT_FALSE (editor->fullscreenButton.getToggleState());
    EXPECT_EQ (editor->getParentComponent(), &parent);
}

TEST_F (ProductEditor, FullscreenRoundTripsWithAndWithoutAParent)
{
    auto editor = makeEditor();
    juce::Component parent;
    parent.setSize (700, 554);
    parent.addAndMakeVisible (*editor);
    TestWindow window (parent);
    waitForDisplay (*editor);

    editor->enterFullscreen();
    EXPECT_TRUE (editor->isInFullscreen());
    EXPECT_TRUE (editor->isOnDesktop());
    EXPECT_FALSE (editor->resizeHandle.isVisible());
    const auto size = editor->getBounds();
    editor->setEditorSize (800, 600);
    EXPECT_EQ (editor->getBounds(), size);
    pump (100);

    editor->exitFullscreen();
    EXPECT_FALSE (editor->isInFullscreen());
    EXPECT_EQ (editor->getParentComponent(), &parent);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 700, 554));
    EXPECT_TRUE (editor->resizeHandle.isVisible());
    // The display draws again in the host's window.
    const auto background = juce::Colour (MagnitudePlot::plotBackground).withMultipliedBrightness (1.2f);
    EXPECT_TRUE (pumpUntil ([&] {
        const auto shot = captureScreen (editor->getScreenBounds(), "after-fullscreen");
        return coloursNear (averageColour (shot, { 300, 150, 40, 40 }), background, 12);
    }));

    // The parent goes while the editor is fullscreen: leaving puts it nowhere, and nothing faults.
    {
        auto gone = std::make_unique<juce::Component>();
        gone->addAndMakeVisible (*editor);
        editor->enterFullscreen();
    }
    editor->exitFullscreen();
    EXPECT_EQ (editor->getParentComponent(), nullptr);

    // Closing while fullscreen first puts the editor back.
    editor->enterFullscreen();
    editor.reset();
    EXPECT_EQ (parent.getNumChildComponents(), 0);
}
} // namespace
