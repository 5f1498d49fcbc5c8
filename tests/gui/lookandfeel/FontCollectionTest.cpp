// The embedded typefaces: built once, rebuilt after the last processor released them, fonts held
// from before still drawing, height limits, and icon glyphs centred in their area.
#include "framework/core/processor/FontCollectionRelease.h"
#include "framework/lookandfeel/FontCollection.h"
#include "gui/support/GuiTest.h"

using namespace kestrum::test;

namespace
{
// Background for every render here; drawn ink is found by how far a pixel differs from this white.
const juce::Colour background (0xffffffff);

// Renders one fixed sample string, centred on a 160 by 40 image, in the given font; label is only
// passed on to renderCall. Because the string and area never change, two renders differ only by
// font, so their ink bounds can be compared directly.
juce::Image drawText (const juce::Font& font, const juce::String& label)
{
    return renderCall (160, 40, [&] (juce::Graphics& g)
                       {
                           g.setColour (juce::Colours::black);
                           g.setFont (font);
                           g.drawText ("Kestrum 123", 0, 0, 160, 40, juce::Justification::centred, false);
                       },
                       label, background);
}
} // namespace

TEST (FontCollection, BuiltOnceAndBuiltAgainAfterTheReleaseWhileHeldFontsStillDraw)
{
    // Two calls must give the same pointer, so the collection is built once and then shared.
    auto* first = FontCollection::getInstance();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (FontCollection::getInstance(), first);
    // held is a Font taken before the release; its typeface pointer is kept in before for the
    // comparisons after it.
    const auto held = getRegularFont (20.0f);
    const auto before = held.getTypefacePtr();
    // A font of a different height must reuse the typeface already built rather than building a
    // new one.
    EXPECT_EQ (getRegularFont (12.0f).getTypefacePtr(), before) << "a second request built new typefaces";

    // The last processor's destructor goes through the framework's hook.
    FontCollectionRelease::release();

    // The next request after the release builds a new collection, so the pointer must differ while
    // the family name stays the same.
    const auto after = getRegularFont (20.0f).getTypefacePtr();
    ASSERT_NE (after, nullptr);
    EXPECT_NE (after, before) << "the release did not drop the collection";
    EXPECT_EQ (after->getName(), "Open Sans");

    // held still points at the typeface from before the release. It must still draw more than 100
    // pixels that differ from white by over 60, and its ink box must match a fresh font's, so
    // fonts taken earlier keep working after a rebuild.
    const auto oldText = drawText (held, "held-font");
    const auto newText = drawText (getRegularFont (20.0f), "new-font");
    EXPECT_GT (countWhere (oldText, differsFrom (background, 60)), 100);
    EXPECT_EQ (boundsWhere (oldText, differsFrom (background, 60)), boundsWhere (newText, differsFrom (background, 60)));
}

TEST (FontCollection, FacesAndFamilyNames)
{
    struct Case
    {
        FontCollection::Face face;
        const char* style;
    };
    // Eight faces, each with the style name its typeface must report; the style strings write
    // "Semibold" with a lower-case b, unlike the enum names.
    const Case cases[] = { { FontCollection::light, "Light" },       { FontCollection::lightItalic, "Light Italic" },
                           { FontCollection::regular, "Regular" },   { FontCollection::italic, "Italic" },
                           { FontCollection::semiBold, "Semibold" }, { FontCollection::semiBoldItalic, "Semibold Italic" },
                           { FontCollection::bold, "Bold" },         { FontCollection::boldItalic, "Bold Italic" } };
    auto* collection = FontCollection::getInstance();
    ASSERT_NE (collection, nullptr);
    for (const auto& c : cases)
    {
        auto typeface = collection->getTypeface (c.face);
        ASSERT_NE (typeface, nullptr) << c.style;
        EXPECT_EQ (typeface->getName(), "Open Sans") << c.style;
        EXPECT_EQ (typeface->getStyle(), c.style);
    }
    // The accessors that take a height must hand out the collection's own typeface objects,
    // compared by pointer and not only by name.
    EXPECT_EQ (getRegularFont (10.0f).getTypefacePtr(), collection->getTypeface (FontCollection::regular));
    EXPECT_EQ (getSemiBoldFont (10.0f).getTypefacePtr(), collection->getTypeface (FontCollection::semiBold));
    EXPECT_EQ (getBoldFont (10.0f).getTypefacePtr(), collection->getTypeface (FontCollection::bold));
    EXPECT_EQ (getFontAwesomeTypeface()->getName(), "FontAwesome");

    const auto regular = drawText (getRegularFont (20.0f), "regular");
    const auto bold = drawText (getBoldFont (20.0f), "bold");
    // At the same height and text, bold must leave more near-black pixels (within 40) than
    // regular, which shows the bold face is really used.
    EXPECT_GT (countWhere (bold, near (juce::Colours::black, 40)), countWhere (regular, near (juce::Colours::black, 40)));
}

TEST (FontCollection, HeightsAreLimitedToJucesRange)
{
    // Heights are clamped: 0 and -5 become 0.1, 20000 becomes 10000, and 17.5 inside the range
    // passes unchanged; the FontAwesome accessor is clamped the same way.
    EXPECT_FLOAT_EQ (getBoldFont (0.0f).getHeight(), 0.1f);
    EXPECT_FLOAT_EQ (getSemiBoldFont (-5.0f).getHeight(), 0.1f);
    EXPECT_FLOAT_EQ (getRegularFont (20000.0f).getHeight(), 10000.0f);
    EXPECT_FLOAT_EQ (getRegularFont (17.5f).getHeight(), 17.5f);
    EXPECT_FLOAT_EQ (getFontAwesomeFont (0.0f).getHeight(), 0.1f);
}

TEST (FontCollection, IconGlyphsAreDrawnCentredInTheirArea)
{
    // A check mark, a narrow glyph and a wide one, in areas of different shapes and places.
    struct Case
    {
        juce::juce_wchar codePoint;
        juce::Rectangle<float> area;
        const char* label;
    };
    // Each glyph has its own area inside the 120 by 60 image. The ink box's centre must lie within
    // 2 pixels of the area's centre on each axis; for "check", {10, 10, 60, 40} has its centre at
    // (40, 30).
    const Case cases[] = { { 0xf00c, { 10, 10, 60, 40 }, "check" },
                           { 0xf128, { 40, 5, 30, 50 }, "question" },
                           { 0xf0c9, { 5, 20, 100, 30 }, "bars" },
                           { 0xf27e, { 0, 0, 120, 60 }, "circle" } };
    for (const auto& c : cases)
    {
        const auto image = renderCall (120, 60, [&] (juce::Graphics& g)
                                       {
                                           g.setColour (juce::Colours::black);
                                           drawFontAwesomeSymbol (g, c.codePoint, 24.0f, c.area);
                                       },
                                       c.label, background);
        // Ink is any pixel that differs from white by more than 40; an empty box means the symbol
        // drew nothing at all.
        const auto ink = boundsWhere (image, differsFrom (background, 40));
        ASSERT_FALSE (ink.isEmpty()) << c.label << ": nothing drawn";
        EXPECT_NEAR (ink.toFloat().getCentreX(), c.area.getCentreX(), 2.0f) << c.label;
        EXPECT_NEAR (ink.toFloat().getCentreY(), c.area.getCentreY(), 2.0f) << c.label;
    }
}
