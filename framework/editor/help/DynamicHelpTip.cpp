/*
 * Fills, lays out and paints the help bubble. setContent stores the region and headline and fits
 * the description into the editor, breaking long words through shownDescription and cutting text
 * past maxShownLines with an ellipsis. layoutBubble then picks the side of the region from the
 * placement, moves the bubble to stay on the displays and records arrowShift. paint draws the
 * body, shadow, arrow and headline from that state. layoutBubble reads the editor's size, so it
 * must follow setContent, and paint reads arrowShift, so it must follow layoutBubble.
 */
#include "framework/editor/help/DynamicHelpTip.h"

#include "framework/editor/help/DynamicHelpOverlay.h"
#include "framework/lookandfeel/FontCollection.h"
#include "framework/text/TextOfBytes.h"

#include <cmath>

namespace
{
/** The bubble's body starts this far inside its window; the margin holds shadow and arrow. */
constexpr int bodyInset = 14;
} // namespace

DynamicHelpTip::DynamicHelpTip()
{
    setOpaque (false);
    // The bubble never takes the mouse, so clicks and hovering pass to whatever lies beneath it.
    setInterceptsMouseClicks (false, false);

    descriptionEditor.setMultiLine (true, true);
    // The bubble explains; nothing in it is edited (its window takes no keys or clicks either).
    descriptionEditor.setReadOnly (true);
    descriptionEditor.setCaretVisible (false);
    descriptionEditor.setLookAndFeel (&lfBubble);
    descriptionEditor.setVisible (true);
    addAndMakeVisible (descriptionEditor);
}

DynamicHelpTip::~DynamicHelpTip()
{
    descriptionEditor.setLookAndFeel (nullptr);
}

void DynamicHelpTip::setContent (int newPlacement, juce::Rectangle<int> newRegionArea, const juce::String& newTitle,
                                 const juce::String& description)
{
    placement = newPlacement;
    regionArea = newRegionArea;
    // The headline is one line, cut with an ellipsis where it is wider: a bounded part of it is drawn.
    title = newTitle.substring (0, maxShownCharacters);
    // At tipWidth 300 and scale 1 this is trunc(282.5) = 282 pixels, and lines wrap at 266.
    const auto width = (int) (((float) tipWidth - 18.0f + 0.5f) * scale);
    // The editor's indents and border take a few pixels of the width its lines wrap at.
    descriptionEditor.setText (shownDescription (description, descriptionEditor.getFont(), (float) width - 16.0f), false);
    descriptionEditor.setBounds (0, 0, width, (int) (200.5f * scale));

    // Beyond its last line the text goes, and the ellipsis ends the line before the cut.
    const auto lineHeight = descriptionEditor.getFont().getHeight();
    // With 24 lines of a 15-pixel font, tallest is 360 pixels; only a taller text is cut.
    const auto tallest = (int) std::ceil ((float) maxShownLines * lineHeight);
    if (descriptionEditor.getTextHeight() > tallest)
    {
        // The first character of the first line beyond them.
        const auto border = descriptionEditor.getBorder();
        const auto left = descriptionEditor.getLeftIndent() + border.getLeft();
        const auto top = descriptionEditor.getTopIndent() + border.getTop();
        // The index just left of the text, halfway down the first line past the kept ones, is that
        // line's first character; everything before it is kept.
        auto kept = descriptionEditor.getText().substring (
            0, descriptionEditor.getTextIndexAt (left - 1, top + (int) (((float) maxShownLines + 0.5f) * lineHeight)));
        // Where the last line is full the ellipsis would begin a line of its own.
        for (int tries = 0; tries < 8 && kept.isNotEmpty(); ++tries)
        {
            kept = kept.trimEnd();
            descriptionEditor.setText (kept + juce::String::charToString (0x2026), false);
            if (descriptionEditor.getTextHeight() <= tallest)
                break;
            kept = kept.dropLastCharacters (2);
        }
    }
    // The editor is shrunk to its text plus two pixels, so layoutBubble can size the bubble from
    // it; scrollbars stay hidden because the whole text is shown.
    descriptionEditor.setSize (descriptionEditor.getWidth(), descriptionEditor.getTextHeight() + 2);
    descriptionEditor.setScrollbarsShown (false);
    repaint();
}

juce::String DynamicHelpTip::shownDescription (const juce::String& description, const juce::Font& font, float width)
{
    using Pointer = juce::String::CharPointerType;
    width = juce::jmax (1.0f, width);

    auto end = description.getCharPointer();
    // Walks at most maxShownCharacters code points; whatever remains past end is what cut records.
    for (int characters = 0; characters < maxShownCharacters && ! end.isEmpty(); ++characters)
        ++end;
    const bool cut = ! end.isEmpty();

    juce::MemoryOutputStream shown;
    const auto copy = [&shown] (Pointer from, Pointer to)
    { shown.write (from.getAddress(), (size_t) (to.getAddress() - from.getAddress())); };

    // A word goes in whole where it fits a line, else in pieces that do, each on a line of its own.
    const auto addWord = [&] (Pointer from, Pointer to)
    {
        const auto word = textOfBytes (from.getAddress(), (size_t) (to.getAddress() - from.getAddress()));
        // A one-character word is never split, even when it alone is wider than a line.
        if (word.length() < 2 || font.getStringWidthFloat (word) <= width)
        {
            copy (from, to);
            return;
        }
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        font.getGlyphPositions (word, glyphs, offsets);
        const auto length = word.length();
        // One position per character, as fonts here give them; else pieces of a few characters.
        const bool measured = offsets.size() == length + 1;
        for (int start = 0; start < length;)
        {
            int stop = start + 1;
            if (measured)
                while (stop < length && offsets[stop + 1] - offsets[start] <= width)
                    ++stop;
            else
                stop = juce::jmin (length, start + 8);
            // Every piece after the first starts a new line, so the editor never has to wrap an
            // overlong word itself.
            if (start > 0)
                shown << '\n';
            auto next = from;
            next += stop - start;
            copy (from, next);
            from = next;
            start = stop;
        }
    };

    auto wordStart = description.getCharPointer();
    // Each whitespace character ends a word and is copied through unchanged, so spaces and
    // newlines keep their places.
    for (auto p = wordStart; p != end; ++p)
        if (juce::CharacterFunctions::isWhitespace (*p))
        {
            addWord (wordStart, p);
            auto next = p;
            copy (p, ++next);
            wordStart = next;
        }
    addWord (wordStart, end);

    auto text = shown.toUTF8();
    if (cut)
        text = text.trimEnd() + juce::String::charToString (0x2026);
    return text;
}

void DynamicHelpTip::alphaChanged()
{
    descriptionEditor.setAlpha (getAlpha());
    Component::alphaChanged();
    repaint();
}

void DynamicHelpTip::clearRegion()
{
    regionArea = {};
}

int DynamicHelpTip::resolvePlacement() const
{
    if (placement != automatic)
        return placement;

    // The editor's own frame decides, wherever its window sits on the screen.
    const auto* top = owner != nullptr ? owner->getTopLevelComponent() : nullptr;
    const auto area = top != nullptr ? top->getLocalArea (owner, regionArea) : regionArea;
    const auto width = top != nullptr ? top->getWidth() : 0;
    const auto height = top != nullptr ? top->getHeight() : 0;
    const auto rx = area.getX(), ry = area.getY();

    // With a frame 1000 pixels wide, a region starting between x 180 and 820 gets the bubble above
    // or below, chosen by the vertical half its top lies in; a region nearer a side gets it left
    // or right, chosen by the horizontal half.
    if ((int) (0.18 * width) <= rx && rx <= (int) (0.82 * width))
        return ry >= height / 2 ? below : above;
    return rx >= width / 2 ? right : left;
}

juce::Rectangle<int> DynamicHelpTip::layoutBubble()
{
    const auto pad = scaled (9.0f);
    const auto m = scaled (14.0f);
    // At scale 1 the bubble is the editor's width plus 18 pixels of padding, kept between 180
    // pixels and tipWidth.
    const auto w = juce::jmax (juce::jmin (descriptionEditor.getWidth() + 2 * pad, scaled ((float) tipWidth)),
                               scaled (180.0f));
    const auto h = 3 * pad + descriptionEditor.getHeight() + scaled (20.0f);

    descriptionEditor.setIndents (0, 0);
    // shift is zero for a see-through window and the whole margin for an opaque one, which leaves
    // the margin out; the description moves up and left to match.
    const auto shift = (int) (14.5f * scale) - windowMargin();
    descriptionEditor.setTopLeftPosition (pad + m - shift, scaled (18.0f) + scaled (20.0f) + m - shift);

    const auto rx = regionArea.getX(), ry = regionArea.getY();
    const auto rw = regionArea.getWidth(), rh = regionArea.getHeight();

    auto code = resolvePlacement();
    int x = 0, y = 0;
    switch (code)
    {
        case below:       x = rx + rw / 2 - w / 2; y = ry + rh + m; break;
        case left:        x = rx - w - m;          y = ry + rh / 2 - h / 2; break;
        case above:       x = rx + rw / 2 - w / 2; y = ry - h - m + 1; break;
        case right:       x = rx + rw + m;         y = ry + rh / 2 - h / 2; break;
        case belowCentre: x = rx + rw / 2 - w / 2; y = ry + rh / 2 + m; break;
        default: break;
    }

    const auto toScreen = [this] (juce::Rectangle<int> r)
    { return owner != nullptr ? owner->localAreaToGlobal (r) : r; };

    const auto displays = juce::Desktop::getInstance().getDisplays().getRectangleList (false);
    const auto onScreen = toScreen ({ x, y, w, h });
    // A bubble wholly on the displays is used where it was placed, with no arrow shift.
    if (displays.containsRectangle (onScreen))
    {
        arrowShift = {};
        return { x, y, w, h };
    }

    // fitsV or fitsH becomes false when the bubble's vertical or horizontal extent passes the
    // edges of any display.
    bool fitsV = true, fitsH = true;
    for (const auto& d : displays)
        if (onScreen.getY() < d.getY() || onScreen.getBottom() > d.getBottom())
        {
            fitsV = false;
            break;
        }
    for (const auto& d : displays)
        if (onScreen.getX() < d.getX() || onScreen.getRight() > d.getRight())
        {
            fitsH = false;
            break;
        }

    int dx = 0, dy = 0;
    // For each display the bubble touches, dx and dy are how far it must move to come back inside
    // that display's edges; a later display replaces an earlier one's values.
    for (const auto& d : displays)
    {
        if (! d.intersects (onScreen))
            continue;
        if (onScreen.getY() < d.getY())
            dy = d.getY() - onScreen.getY();
        else if (onScreen.getBottom() > d.getBottom())
            dy = d.getBottom() - onScreen.getBottom();
        if (onScreen.getX() < d.getX())
            dx = d.getX() - onScreen.getX();
        else if (onScreen.getRight() > d.getRight())
            dx = d.getRight() - onScreen.getRight();
    }
    arrowShift = { dx, dy };

    // Sideways overflow: a bubble above or below slides by dx, while one on the left or right
    // swaps to the region's other side.
    if (! fitsH)
    {
        switch (code)
        {
            case below:
            case above: x += dx; break;
            case left:  x = rx + rw + m + dx; y = ry + rh / 2 - h / 2 + dy; code = right; break;
            case right: x = rx - w - m + dx;  y = ry + rh / 2 - h / 2 + dy; code = left; break;
            default: break;
        }
    }
    // Vertical overflow: a bubble below or above flips to the region's other side, and one on the
    // left or right slides by the shift.
    if (! fitsV)
    {
        switch (code)
        {
            case below: x = rx + rw / 2 - w / 2 + dx; y = ry - h - m + 1; break;
            case above: x = rx + rw / 2 - w / 2 + dx; y = ry + rh + m + dy; break;
            case left:
            case right: x += dx; y += dy; break;
            default: break;
        }
    }

    // When none of these moves brings the bubble fully onto the displays, it is centred on the
    // region.
    if (! displays.containsRectangle (toScreen ({ x, y, w, h })))
    {
        x = rx + rw / 2 - w / 2;
        y = ry + rh / 2 - h / 2;
    }
    return { x, y, w, h };
}

void DynamicHelpTip::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto dx = (float) arrowShift.x, dy = (float) arrowShift.y;
    const auto b = (float) (scaled (8.0f) / 2);

    // Some window systems ignore a window's alpha; the bubble applies its own.
    const auto alpha = getAlpha();
    // A fully transparent bubble draws nothing; a partly transparent one draws into a layer that
    // is faded as a whole.
    if (alpha <= 0.0f)
        return;
    if (alpha < 1.0f)
        g.beginTransparencyLayer (alpha);

    // In an opaque window the body fills the window: white, with two darkening outlines in place
    // of the shadow, and no arrow.
    if (opaqueWindow)
    {
        g.fillAll (juce::Colours::white);
        g.setColour (juce::Colour (0x30000000u));
        g.drawRect (getLocalBounds());
        g.setColour (juce::Colour (0x15000000u));
        g.drawRect (getLocalBounds().reduced (1));
        paintTitle (g, (int) (14.5f * scale));
        if (alpha < 1.0f)
            g.endTransparencyLayer();
        return;
    }

    const auto window = getScreenBounds();
    const auto region = owner != nullptr ? owner->localAreaToGlobal (regionArea) : regionArea;

    juce::Path path;
    // The arrow is drawn only when the region does not hold the whole window. It points from the
    // edge facing the region's centre and is moved back by arrowShift, so it still points at the
    // region after the bubble was moved.
    if (! region.contains (window))
    {
        const auto regionCentreX = region.getCentreX();
        if (regionCentreX > window.getRight() || regionCentreX < window.getX())
        {
            if (regionCentreX < window.getCentreX())
                path.addTriangle ((float) bodyInset, h / 2 - b - dy, (float) bodyInset, h / 2 + b - dy, 0.0f, h / 2 - dy);
            else
                path.addTriangle (w - bodyInset, h / 2 - b - dy, w - bodyInset, h / 2 + b - dy, w, h / 2 - dy);
        }
        else if (window.getCentreY() <= region.getCentreY())
            path.addTriangle (w / 2 - b - dx, h - bodyInset, w / 2 + b - dx, h - bodyInset, w / 2 - dx, h);
        else
            path.addTriangle (w / 2 - b - dx, (float) bodyInset, w / 2 + b - dx, (float) bodyInset, w / 2 - dx, 0.0f);
    }
    path.addRoundedRectangle ((float) bodyInset, (float) bodyInset, juce::jmax (0.0f, w - 2 * bodyInset),
                              juce::jmax (0.0f, h - 2 * bodyInset), (float) scaled (4.0f));

    // At scale 1 these are -1, 1 and 2. The path is drawn a pixel up, left and right in the darker
    // shade, then down, diagonally and two pixels diagonally in the lighter shade, forming the
    // shadow under the white body.
    const auto f = std::floor (0.5f - scale);
    const auto gg = std::floor (scale + 0.5f);
    const auto k = std::floor (2.0f * scale + 0.5f);

    g.setColour (juce::Colour (0x30000000u));
    g.fillPath (path, juce::AffineTransform::translation (0.0f, f));
    g.fillPath (path, juce::AffineTransform::translation (f, 0.0f));
    g.fillPath (path, juce::AffineTransform::translation (gg, 0.0f));
    g.setColour (juce::Colour (0x15000000u));
    g.fillPath (path, juce::AffineTransform::translation (0.0f, gg));
    g.fillPath (path, juce::AffineTransform::translation (gg, gg));
    g.fillPath (path, juce::AffineTransform::translation (k, k));

    g.setColour (juce::Colours::white);
    g.fillPath (path);

    paintTitle (g, 0);

    if (alpha < 1.0f)
        g.endTransparencyLayer();
}

void DynamicHelpTip::paintTitle (juce::Graphics& g, int shift)
{
    g.setColour (juce::Colours::black);
    g.setFont (getBoldFont ((float) scaled (16.0f)));
    // At scale 1 the headline starts at 24, 22, spans the width less 46 pixels and is 20 high,
    // with an ellipsis where it is wider; shift moves it into an opaque window's smaller frame.
    g.drawText (title, scaled (24.0f) - shift, scaled (22.0f) - shift, getWidth() + 2 * shift - 2 * scaled (23.0f),
                scaled (20.0f), juce::Justification::centredLeft, true);
}
