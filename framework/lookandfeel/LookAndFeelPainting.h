#pragma once
// Small pieces shared by the painters of the look-and-feel family.
#include <juce_gui_basics/juce_gui_basics.h>

namespace lookAndFeelPainting
{
/** Open Sans Regular of the font collection, or nullptr while it is being built. The family's
    getTypefaceForFont overrides return it for every font. */
juce::Typeface::Ptr openSansRegular();

/** A constant times the scale, truncated toward zero. */
inline int scaled (float constant, float scale) { return (int) (constant * scale); }

/** min(4, 0.3 x height rounded): the text inset of the button painters. */
inline int buttonTextIndent (int height) { return juce::jmin (4, juce::roundToInt ((float) height * 0.3f)); }

/** Draws everything painted while it lives at the given opacity. JUCE's setOpacity alone only
    changes the current fill, which the next setColour replaces; a transparency layer makes the
    opacity hold for the whole group, as the painters intend. */
class ScopedOpacity
{
public:
    ScopedOpacity (juce::Graphics& graphics, float opacity) : g (graphics), active (opacity < 1.0f)
    {
        if (active)
            g.beginTransparencyLayer (opacity);
    }
    ~ScopedOpacity()
    {
        if (active)
            g.endTransparencyLayer();
    }
    ScopedOpacity (const ScopedOpacity&) = delete;
    ScopedOpacity& operator= (const ScopedOpacity&) = delete;

private:
    juce::Graphics& g;
    bool active;
};

/** The pop-up menu's scroll arrow: the background fading out towards the arrow's outer edge and a
    triangle in the menu text colour at alpha 0x7f. */
void drawPopupMenuScrollArrow (juce::Graphics&, juce::LookAndFeel&, int width, int height, bool isScrollUpArrow);

/** Starts a pop-up menu row: the row inside a one-pixel margin, filled with the highlight
    colour and left with the highlighted text colour when highlighted, else with the text colour
    (textColour when given). Returns that inner row. */
juce::Rectangle<int> beginPopupMenuItemRow (juce::Graphics&, juce::LookAndFeel&, juce::Rectangle<int> area,
                                            bool isHighlighted, const juce::Colour* textColour);

/** A symbol button's glyph (the button text, in the current font) fitted into area: a faint
    black shadow one pixel down-right while the button is off, up and not hovered, then the glyph
    in the on text colour when on or down, else the off text colour, stronger when hovered. */
void drawSymbolButtonGlyph (juce::Graphics&, juce::TextButton&, juce::Rectangle<int> area, bool isHighlighted, bool isDown);

/** Places a tooltip box of the given size beside the mouse, inside the parent area, the way JUCE
    places its own tooltips. */
juce::Rectangle<int> tooltipBoxBesideMouse (int width, int height, juce::Point<int> screenPos, juce::Rectangle<int> parentArea);
/** A bold label without a frame: its background, a white copy of the text one pixel down, then
    the text (at half alpha when disabled and dimWhenDisabled). A label being edited gets only its
    background. */
void drawBoldLabel (juce::Graphics&, juce::Label&, const juce::Font&, juce::Colour textColour, bool dimWhenDisabled);
} // namespace lookAndFeelPainting
