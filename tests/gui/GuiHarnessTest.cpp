// The harness itself: real input reaches real windows, and the pictures it takes hold what was
// drawn. Every GUI suite relies on these.
#include "gui/support/GuiTest.h"

#include <gtest/gtest-spi.h>

using namespace kestrum::test;

// The harness must run each test inside a JUCE application instance and on its message thread;
// these two checks fail first when it does not.
TEST (GuiHarness, RunsInsideAJuceApplication)
{
    EXPECT_NE (juce::JUCEApplicationBase::getInstance(), nullptr);
    EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
}

TEST (GuiHarness, AJuceAssertionFailsTheTest)
{
    // EXPECT_NONFATAL_FAILURE passes only if the statement records exactly one nonfatal gtest
    // failure containing this text, so jassertfalse must report through gtest rather than stop the
    // run or go unnoticed.
    EXPECT_NONFATAL_FAILURE (jassertfalse, "JUCE Assertion failure in GuiHarnessTest.cpp");
}

TEST (GuiHarness, MouseClicksAndKeysReachAWindow)
{
    juce::Component content;
    content.setSize (240, 80);
    juce::TextButton button ("Press");
    button.setBounds (10, 10, 100, 30);
    juce::TextEditor editor;
    editor.setBounds (120, 10, 110, 30);
    content.addAndMakeVisible (button);
    content.addAndMakeVisible (editor);

    int clicks = 0;
    button.onClick = [&] { ++clicks; };

    TestWindow window (content);
    // Click points are in the component's own coordinates: (20, 15) in content coordinates would
    // fall on the button, yet the editor must gain focus.
    click (button, { 50, 15 });
    EXPECT_EQ (clicks, 1);
    click (button, { 50, 15 }, MouseButton::left);
    EXPECT_EQ (clicks, 2);

    click (editor, { 20, 15 });
    EXPECT_TRUE (editor.hasKeyboardFocus (true));
    typeText ("Ab 1!");
    // Backspace removes the last typed character, so "Ab 1!" must leave "Ab 1".
    pressKey (juce::KeyPress (juce::KeyPress::backspaceKey));
    EXPECT_EQ (editor.getText(), "Ab 1");

    const auto image = snapshot (content, "typed");
    // Pixel (200, 70) lies below both children in the 240 by 80 content and serves as background;
    // over 100 differing pixels means the snapshot holds what was drawn.
    EXPECT_GT (countWhere (image, differsFrom (image.getPixelAt (200, 70))), 100);
}

TEST (GuiHarness, DragMovesASlider)
{
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setRange (0.0, 1.0);
    slider.setValue (0.0);
    slider.setSize (200, 30);
    TestWindow window (slider);
    drag (slider, { 10, 15 }, { 190, 15 });
    EXPECT_GT (slider.getValue(), 0.9);
}

TEST (GuiHarness, RenderCallAndScreenCaptureHoldWhatWasDrawn)
{
    const auto image = renderCall (40, 20, [] (juce::Graphics& g)
                                   {
                                       g.setColour (juce::Colour (0xff336699));
                                       g.fillRect (10, 5, 8, 6);
                                   },
                                   "rectangle", juce::Colours::white);
    // Tolerance 0 asks for the exact colour, so only the filled 8 by 6 rectangle at (10, 5) may
    // match it.
    EXPECT_EQ (boundsWhere (image, near (juce::Colour (0xff336699), 0)), juce::Rectangle<int> (10, 5, 8, 6));
    EXPECT_COLOUR_NEAR (averageColour (image, { 0, 0, 10, 20 }), juce::Colours::white, 0);
    EXPECT_TRUE (testImageFolder().getChildFile ("GuiHarness.RenderCallAndScreenCaptureHoldWhatWasDrawn-rectangle.png").existsAsFile());

    struct Solid final : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff20c040)); }
    } solid;
    solid.setSize (30, 30);
    TestWindow window (solid, { 300, 200 });
    const auto screen = captureScreen (solid.getScreenBounds(), "screen");
    // Pixel (15, 15) is the centre of the 30 by 30 component, which must show its fill exactly on
    // screen.
    EXPECT_COLOUR_NEAR (screen.getPixelAt (15, 15), juce::Colour (0xff20c040), 0);
}
