// The product's look: its palette-built table, the button's rim and pressed geometry, the slider
// layout, the knob's arcs per style and value, and pictures of the knobs.
#include "framework/lookandfeel/ColourPalette.h"
#include "framework/lookandfeel/LookAndFeelCustom.h"
#include "framework/lookandfeel/LookAndFeelCustomSymbol.h"
#include "framework/lookandfeel/LookAndFeelGRSlider.h"
#include "gui/support/GuiTest.h"

using namespace kestrum::test;

namespace
{
// A rotary slider with no text box and a range of 0 to 1, whose name is drawn in the knob's
// centre; it is detached from lf again in the destructor.
struct Knob
{
    explicit Knob (LookAndFeelCustom& lf, double value, int size = 100, const juce::String& name = "FREQ")
    {
        slider.setName (name);
        slider.setRange (0.0, 1.0);
        slider.setValue (value, juce::dontSendNotification);
        slider.setSize (size, size);
        slider.setLookAndFeel (&lf);
    }
    // Detaching here means the slider no longer refers to lf when it is destroyed.
    ~Knob() { slider.setLookAndFeel (nullptr); }
    juce::Slider slider { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox };
};

// A dark backdrop behind every picture; ink is then found as the pixels that differ from it.
const juce::Colour backdrop (0xff1e2124);

// Reads the pixel at radius from the centre (50, 50) of a 100-pixel image, with degrees measured
// clockwise from the top: 90 degrees at radius 44 gives (94, 50).
juce::Colour onRing (const juce::Image& image, float degrees, float radius)
{
    const auto a = juce::degreesToRadians (degrees);
    return image.getPixelAt ((int) std::floor (50.0f + radius * std::sin (a)), (int) std::floor (50.0f - radius * std::cos (a)));
}
} // namespace

TEST (LookAndFeelCustom, TableIsBuiltFromThePaletteOnceForEveryInstance)
{
    LookAndFeelCustom first;
    LookAndFeelGRSlider second;
    // Both calls return one object, so the table is built once and not per instance.
    EXPECT_EQ (&LookAndFeelCustom::colourTable(), &LookAndFeelCustom::colourTable());
    EXPECT_EQ (LookAndFeelCustom::colourTable().size(), 98u);

    // The button colour is lightBlue with its saturation halved and its brightness scaled by 0.3.
    const auto button = colourPalette::lightBlue.withMultipliedSaturation (0.5f).withMultipliedBrightness (0.3f);
    struct Case
    {
        int colourId;
        juce::Colour colour;
    };
    const Case cases[] = {
        { juce::TextButton::buttonColourId, button },
        { juce::ComboBox::buttonColourId, button },
        { juce::TextButton::buttonOnColourId, colourPalette::lightBlue },
        { juce::TextButton::textColourOnId, colourPalette::white.withMultipliedAlpha (0.9f) },
        { juce::Slider::textBoxBackgroundColourId, colourPalette::nearBlack },
        { juce::Slider::rotarySliderFillColourId, juce::Colour (0xff4b8699) },
        { juce::PopupMenu::backgroundColourId, juce::Colour (0xff36383a) },
        { juce::Slider::thumbColourId, juce::Colour (0xffffffff) },  // unchanged from the context menu's table
        { juce::ListBox::outlineColourId, juce::Colour (0xb2808080) }, // likewise
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (first.findColour (c.colourId), c.colour) << "id 0x" << std::hex << c.colourId;
        // LookAndFeelGRSlider is expected to read the same values from the table.
        EXPECT_EQ (second.findColour (c.colourId), c.colour) << "id 0x" << std::hex << c.colourId;
    }
}

TEST (LookAndFeelCustom, ButtonRimSitsTwoPixelsAboveTheBottomAndMovesDownWhenPressed)
{
    for (const float scale : { 1.0f, 1.5f })
    {
        LookAndFeelCustom lf;
        lf.scale = scale;
        juce::TextButton button ("SOLO");
        button.setSize (100, 40);
        button.setLookAndFeel (&lf);
        // The expected bottom of the unpressed ink: 40 - 2 = 38 at scale 1, and (int) 37.0 = 37 at
        // scale 1.5.
        const auto H = (int) (40.0f - 2.0f * scale);
        for (const bool down : { false, true })
        {
            const auto image = renderCall (100, 40, [&] (juce::Graphics& g)
                                           {
                                               lf.drawButtonBackground (g, button, {}, false, down);
                                               lf.drawButtonText (g, button, false, down);
                                           },
                                           juce::String (down ? "down-" : "up-") + juce::String (scale), backdrop);
            // The bounding box of every pixel that differs from the backdrop by more than 3.
            const auto ink = boundsWhere (image, differsFrom (backdrop, 3));
            // Pressing shifts the drawing down by (int) scale, which is 1 pixel at both scales,
            // and the bottom moves by the same amount.
            const auto d = down ? (int) scale : 0;
            EXPECT_EQ (ink.getY(), d) << "scale " << scale << (down ? " down" : " up");
            EXPECT_NEAR (ink.getBottom(), H + d, 1) << "scale " << scale << (down ? " down" : " up");
            EXPECT_EQ (ink.getX(), 0);
            EXPECT_EQ (ink.getRight(), 100);
        }
        button.setLookAndFeel (nullptr);
    }
}

TEST (LookAndFeelCustom, ADisabledButtonThatIsOnIsDrawnInItsOffColours)
{
    LookAndFeelCustom lf;
    juce::TextButton button ("BYPASS");
    button.setSize (100, 40);
    button.setLookAndFeel (&lf);
    // Four clearly different colours let the pixels show which ones were used: blue off, red on,
    // green off-text and magenta on-text.
    button.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff3060c0));
    button.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffc03030));
    button.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff20ff20));
    button.setColour (juce::TextButton::textColourOnId, juce::Colour (0xffff20ff));
    button.setToggleState (true, juce::dontSendNotification);
    const auto draw = [&] (const juce::String& label)
    {
        return renderCall (100, 40, [&] (juce::Graphics& g)
                           {
                               lf.drawButtonBackground (g, button, {}, false, false);
                               lf.drawButtonText (g, button, false, false);
                           },
                           label, backdrop);
    };
    const auto enabled = draw ("on");
    button.setEnabled (false);
    const auto disabled = draw ("on-disabled");
    button.setLookAndFeel (nullptr);

    const auto reddish = [] (juce::Colour c) { return c.getRed() > c.getBlue() + 10; };
    const auto bluish = [] (juce::Colour c) { return c.getBlue() > c.getRed() + 10; };
    // A patch near the left edge, inside the body and clear of the centred text.
    const auto body = juce::Rectangle<int> (4, 4, 12, 28);
    EXPECT_GT (countWhere (enabled, reddish, body), countWhere (enabled, bluish, body));
    // When disabled, the toggled-on button is drawn blue with green text and shows no magenta at
    // all.
    EXPECT_GT (countWhere (disabled, bluish, body), countWhere (disabled, reddish, body));
    EXPECT_GT (countWhere (enabled, near (juce::Colour (0xffff20ff), 40)), 10);
    EXPECT_EQ (countWhere (disabled, near (juce::Colour (0xffff20ff), 40)), 0);
    EXPECT_GT (countWhere (disabled, near (juce::Colour (0xff20ff20), 40)), 10);
}

TEST (LookAndFeelCustom, BarSlidersDrawNothingThemselvesAndGetASeeThroughTextBox)
{
    LookAndFeelCustom lf;
    juce::Slider bar (juce::Slider::LinearBar, juce::Slider::TextBoxBelow);
    bar.setSize (120, 24);
    // For a LinearBar this paints nothing: every pixel still equals the backdrop exactly.
    const auto image = renderCall (120, 24, [&] (juce::Graphics& g) { lf.drawLinearSlider (g, 0, 0, 120, 24, 60.0f, 0.0f, 120.0f, juce::Slider::LinearBar, bar); },
                                   "bar", backdrop);
    EXPECT_EQ (countWhere (image, differsFrom (backdrop, 0)), 0);

    // The caller owns the returned label, so it is held in a unique_ptr.
    std::unique_ptr<juce::Label> box (lf.createSliderTextBox (bar));
    EXPECT_TRUE (box->findColour (juce::Label::backgroundColourId).isTransparent());
    // The editor background keeps 0.7 alpha, so whatever is behind shows partly through it.
    EXPECT_NEAR (box->findColour (juce::TextEditor::backgroundColourId).getFloatAlpha(), 0.7f, 0.01f);
    EXPECT_EQ (box->getWidth(), 64);
    EXPECT_EQ (box->getHeight(), 20);

    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
    knob.setLookAndFeel (&lf);
    std::unique_ptr<juce::Label> knobBox (lf.createSliderTextBox (knob));
    // A rotary knob's value box instead uses the palette's nearBlack for both backgrounds.
    EXPECT_EQ (knobBox->findColour (juce::Label::backgroundColourId), colourPalette::nearBlack);
    EXPECT_EQ (knobBox->findColour (juce::TextEditor::backgroundColourId), colourPalette::nearBlack);
    knob.setLookAndFeel (nullptr);
}

TEST (LookAndFeelCustom, SliderLayoutPutsTheTextBoxInsideTheKnob)
{
    LookAndFeelCustom lf;
    struct Case
    {
        juce::Slider::SliderStyle style;
        juce::Slider::TextEntryBoxPosition position;
        int width, height, boxWidth, boxHeight;
        juce::Rectangle<int> textBox, slider;
    };
    // Rotary with the box below: a 64 by 20 box centred at (100 - 64) / 2 = 18 whether 80 or 200
    // is asked for, and the knob keeps the whole area; with the box above, the knob starts below
    // it at y 20; a bar's box covers everything and the bar is inset by 1.
    const Case cases[] = {
        { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow, 100, 100, 80, 20, { 18, 47, 64, 20 }, { 0, 0, 100, 100 } },
        { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow, 100, 100, 200, 20, { 18, 47, 64, 20 }, { 0, 0, 100, 100 } },
        { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxAbove, 100, 100, 60, 20, { 20, 0, 60, 20 }, { 0, 20, 100, 80 } },
        { juce::Slider::LinearHorizontal, juce::Slider::TextBoxLeft, 200, 40, 50, 20, { 0, 11, 50, 20 }, { 58, 0, 134, 40 } },
        { juce::Slider::LinearVertical, juce::Slider::TextBoxRight, 120, 200, 60, 20, { 60, 106, 60, 20 }, { 0, 8, 60, 184 } },
        { juce::Slider::LinearBar, juce::Slider::TextBoxBelow, 120, 30, 60, 20, { 0, 0, 120, 30 }, { 1, 1, 118, 28 } },
    };
    for (const auto& c : cases)
    {
        juce::Slider slider (c.style, c.position);
        slider.setTextBoxStyle (c.position, false, c.boxWidth, c.boxHeight);
        slider.setSize (c.width, c.height);
        const auto layout = lf.getSliderLayout (slider);
        EXPECT_EQ (layout.textBoxBounds, c.textBox) << c.width << "x" << c.height << " box " << c.boxWidth;
        EXPECT_EQ (layout.sliderBounds, c.slider) << c.width << "x" << c.height << " box " << c.boxWidth;
    }

    // A real knob places its value box there, 64 x 20 at y 47.
    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
    knob.setName ("GAIN");
    knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 80, 20);
    knob.setRange (0.0, 1.0);
    knob.setValue (0.3);
    knob.setLookAndFeel (&lf);
    knob.setSize (100, 100);
    TestWindow window (knob);
    juce::Label* box = nullptr;
    // Finds the slider's value label among its children; if there were several, the last one found
    // is kept.
    for (auto* child : knob.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            box = label;
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getBounds(), juce::Rectangle<int> (18, 47, 64, 20));
    // The picture is only saved; nothing checks it.
    snapshot (knob, "knob-with-box", 1.0f, backdrop);
    knob.setLookAndFeel (nullptr);
}

TEST (LookAndFeelCustom, KnobArcsPerStyleAndValue)
{
    LookAndFeelCustom lf;
    // The expected colours are built the same way they are drawn over black: the track, then the
    // arc at alpha 0x88 over the track, then the solid pointer.
    const auto track = juce::Colours::black.overlaidWith (juce::Colour (0x80404040));
    const auto arc = track.overlaidWith (juce::Colour (0x884b8699));
    const auto pointer = juce::Colour (0xff4b8699);

    struct Case
    {
        int style;
        double value;
        float degrees;
        juce::Colour expected;
        const char* what;
    };
    // At 100 pixels and scale 1 the pointer is 2 x 320 / 92 = 7 degrees wide.
    const Case cases[] = {
        { 2, 0.75, -35.0f, track, "style 2 at 0.75: only the track left of the top" },
        { 2, 0.75, -5.0f, track, "style 2 at 0.75: the arc starts at the top" },
        { 2, 0.75, 5.0f, arc, "style 2 at 0.75: arc from the top" },
        { 2, 0.75, 60.0f, arc, "style 2 at 0.75: arc up to the pointer" },
        { 2, 0.75, 70.0f, pointer, "style 2 at 0.75: pointer at 70 degrees" },
        { 2, 0.75, 80.0f, track, "style 2 at 0.75: track past the pointer" },
        { 2, 0.25, -35.0f, arc, "style 2 at 0.25: arc from the top towards the left" },
        { 2, 0.25, -70.0f, pointer, "style 2 at 0.25: pointer at -70 degrees" },
        { 2, 0.5, 0.0f, pointer, "style 2 at 0.5: the pointer covers the top" },
        { 2, 0.5, 20.0f, track, "style 2 at 0.5: no arc right" },
        { 2, 0.5, -20.0f, track, "style 2 at 0.5: no arc left" },
        { 0, 0.75, -35.0f, arc, "style 0 at 0.75: arc from the start" },
        { 0, 0.75, -130.0f, arc, "style 0 at 0.75: arc at the start" },
        { 0, 0.75, 80.0f, track, "style 0 at 0.75: track past the pointer" },
        { 0, 0.0, -138.0f, pointer, "style 0 at 0: pointer at the start" },
        { 0, 0.0, -100.0f, track, "style 0 at 0: no arc" },
        { 0, 1.0, 138.0f, pointer, "style 0 at 1: pointer at the end" },
        { 0, 1.0, 100.0f, arc, "style 0 at 1: arc up to the pointer" },
    };
    for (const auto& c : cases)
    {
        Knob knob (lf, c.value);
        // Names the saved image after the style, the value and the angle being probed.
        const auto label = "style" + juce::String (c.style) + "-" + juce::String (c.value) + "-at-" + juce::String ((int) c.degrees);
        const auto image = renderCall (100, 100, [&] (juce::Graphics& g) { lf.drawRotaryKnob (g, 0, 0, 100, 100, knob.slider, c.style); },
                                       label, juce::Colours::black);
        // Every probe sits on radius 44, with a tolerance of 6 per channel.
        EXPECT_COLOUR_NEAR (onRing (image, c.degrees, 44.0f), c.expected, 6) << c.what;
        // 160 degrees lies in the gap at the bottom of the sweep, which stays black in every case.
        EXPECT_COLOUR_NEAR (onRing (image, 160.0f, 44.0f), juce::Colours::black, 0) << "the sweep's gap at the bottom";
    }
}

TEST (LookAndFeelCustom, KnobNameIsDrawnInTheCentreOnOneLine)
{
    LookAndFeelCustom lf;
    Knob one (lf, 0.3, 100, "GAIN");
    Knob two (lf, 0.3, 100, "MIX\nLEVEL");
    const auto a = renderCall (100, 100, [&] (juce::Graphics& g) { lf.drawRotaryKnob (g, 0, 0, 100, 100, one.slider, 0); }, "one-line", juce::Colours::black);
    const auto b = renderCall (100, 100, [&] (juce::Graphics& g) { lf.drawRotaryKnob (g, 0, 0, 100, 100, two.slider, 0); }, "newline", juce::Colours::black);
    const auto centre = juce::Rectangle<int> (15, 15, 70, 70);
    // The bounds of near-white ink inside the central 70-pixel square, so the arcs are left out.
    const auto textA = boundsWhere (a, near (juce::Colours::white, 60), centre);
    const auto textB = boundsWhere (b, near (juce::Colours::white, 60), centre);
    ASSERT_FALSE (textA.isEmpty());
    ASSERT_FALSE (textB.isEmpty());
    EXPECT_NEAR (textA.getCentreX(), 50, 2);
    // Baseline 50 - 6 at scale 1; a name with a newline is raised by (int) 24.5 = 24 more.
    EXPECT_NEAR (textA.getBottom(), 44, 1);
    EXPECT_NEAR (textB.getBottom(), 20, 1);
    // A height under 20 pixels means the name was drawn on one line even though it contains a
    // newline.
    EXPECT_LT (textB.getHeight(), 20) << "the name was broken over two lines";

    // At scale 1.5 the offset is scaled twice: (int) ((-(int) (7.5 x 1.5) + 0.5) x 1.5) = -15,
    // so a 150-pixel knob (margin 6, height 138) has its baseline at 6 + 69 - 15 = 60.
    lf.scale = 1.5f;
    Knob large (lf, 0.3, 150, "GAIN");
    const auto c = renderCall (150, 150, [&] (juce::Graphics& g) { lf.drawRotaryKnob (g, 0, 0, 150, 150, large.slider, 0); }, "scale-1.5", juce::Colours::black);
    // The search area is widened to the central 100 pixels of the larger knob.
    const auto textC = boundsWhere (c, near (juce::Colours::white, 60), { 25, 25, 100, 100 });
    EXPECT_NEAR (textC.getBottom(), 60, 1);
}

TEST (LookAndFeelCustom, PicturesOfTheKnobsInBothStyles)
{
    LookAndFeelCustom custom;
    LookAndFeelGRSlider gr;
    juce::Component panel;
    // Three 110-pixel cells per row: the first row uses LookAndFeelCustom and the second
    // LookAndFeelGRSlider, each at values 0, 0.5 and 1.
    panel.setSize (3 * 110, 2 * 110);
    juce::OwnedArray<juce::Slider> knobs;
    for (int style = 0; style < 2; ++style)
        for (int i = 0; i < 3; ++i)
        {
            auto* knob = knobs.add (new juce::Slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox));
            knob->setName (style == 0 ? "FREQ" : "RANGE");
            knob->setRange (0.0, 1.0);
            knob->setValue (0.5 * i, juce::dontSendNotification);
            // The cast gives both branches of the conditional one pointer type.
            knob->setLookAndFeel (style == 0 ? static_cast<LookAndFeelCustom*> (&custom) : &gr);
            knob->setBounds (i * 110 + 5, style * 110 + 5, 100, 100);
            panel.addAndMakeVisible (knob);
        }
    const auto image = snapshot (panel, "knobs", 1.0f, backdrop);
    // Value 0.5: style 0 shows an arc left of the pointer, style 2 none.
    const auto at = [&] (int style, float degrees)
    {
        const auto a = juce::degreesToRadians (degrees);
        // Probes the middle knob of a row, where the value is 0.5, on radius 44; unlike onRing it
        // truncates instead of taking the floor.
        return image.getPixelAt (110 + 5 + 50 + (int) (44.0f * std::sin (a)), style * 110 + 5 + 50 - (int) (44.0f * std::cos (a)));
    };
    // At -60 degrees the first row's knob is bluer by more than 20 than the second row's, which
    // shows the arc on one and not on the other.
    EXPECT_GT (at (0, -60.0f).getBlue(), at (1, -60.0f).getBlue() + 20);
    for (auto* k : knobs)
        k->setLookAndFeel (nullptr);
}

TEST (LookAndFeelCustom, TogglesDrawABoxAndAMarkWhenOn)
{
    LookAndFeelCustom lf;
    for (const bool radio : { false, true })
        for (const bool on : { false, true })
        {
            juce::ToggleButton toggle ("Delta");
            toggle.setSize (120, 30);
            // A group id of 7 makes the toggle a radio button; 0 leaves it a plain toggle.
            toggle.setRadioGroupId (radio ? 7 : 0);
            toggle.setToggleState (on, juce::dontSendNotification);
            toggle.setLookAndFeel (&lf);
            const auto image = renderCall (120, 30, [&] (juce::Graphics& g) { lf.drawToggleButton (g, toggle, false, false); },
                                           juce::String (radio ? "radio-" : "plain-") + (on ? "on" : "off"), backdrop);
            toggle.setLookAndFeel (nullptr);
            // Near-white pixels in the left 20 pixels, where the box and its mark are drawn.
            const auto marks = countWhere (image, near (juce::Colours::white, 60), { 0, 0, 20, 30 });
            if (on)
                EXPECT_GT (marks, radio ? 4 : 10);
            else
                EXPECT_EQ (marks, 0);
            // The label must appear to the right of the box in every state.
            EXPECT_GT (countWhere (image, near (juce::Colours::white, 60), { 24, 0, 96, 30 }), 20) << "no text";
        }
}

TEST (LookAndFeelCustomSymbol, ABareGlyphToggleHasNoShadowAndALargerGlyph)
{
    LookAndFeelCustomSymbol lf;
    const auto draw = [&] (bool bare)
    {
        juce::ToggleButton toggle (juce::String::charToString (0xf013));
        toggle.setSize (40, 32);
        if (bare)
            toggle.setColour (juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);
        toggle.setLookAndFeel (&lf);
        auto image = renderCall (40, 32, [&] (juce::Graphics& g) { lf.drawToggleButton (g, toggle, false, false); },
                                 bare ? "bare" : "pill", backdrop);
        toggle.setLookAndFeel (nullptr);
        return image;
    };
    const auto pill = draw (false), bare = draw (true);
    // The pixel at the left edge, half-way down, is darker than the backdrop only where the pill
    // casts its shadow.
    EXPECT_LT (pill.getPixelAt (0, 16).getBrightness(), backdrop.getBrightness() - 0.01f) << "the pill has its outer shadow";
    EXPECT_COLOUR_NEAR (bare.getPixelAt (0, 16), backdrop, 1) << "a bare glyph has none";
    const auto glyph = [] (const juce::Image& image) { return boundsWhere (image, [] (juce::Colour c) { return c.getBrightness() > 0.5f; }); };
    // The glyph is found as the pixels brighter than 0.5, and the bare glyph must be taller than
    // the one inside the pill.
    EXPECT_GT (glyph (bare).getHeight(), glyph (pill).getHeight());
}
