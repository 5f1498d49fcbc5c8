#pragma once
// The inline help's bubble: a white rounded box with a soft shadow, a bold headline, the wrapped
// description below it and a small arrow pointing at the control it explains. It lives in a
// temporary desktop window of its own, so it may reach beyond the editor.
#include "framework/lookandfeel/LfBubbleTextEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

class DynamicHelpOverlay;

class DynamicHelpTip : public juce::Component
{
public:
    /** Where the bubble goes relative to its region. */
    enum Placement
    {
        automatic = -1,
        below = 0,
        left = 1,
        above = 2,
        right = 3,
        belowCentre = 4
    };

    DynamicHelpTip();
    ~DynamicHelpTip() override;

    /** Fills the bubble: region, headline (its first maxShownCharacters) and description; the
        description, as shownDescription gives it, is wrapped at the width tipWidth allows at the
        current scale, and cut with an ellipsis after maxShownLines lines. */
    void setContent (int newPlacement, juce::Rectangle<int> newRegionArea, const juce::String& newTitle,
                     const juce::String& description);

    /** At most this many characters of a description are laid out, and this many lines of them
        shown, ended by an ellipsis where more was cut: a bubble holds a few paragraphs, and one
        much taller would not fit the screen. */
    static constexpr int maxShownCharacters = 2000;
    static constexpr int maxShownLines = 24;

    /** What the bubble lays out of a description: its first maxShownCharacters, with an
        ellipsis where more was cut, and every word wider than width (in font) broken into lines
        that fit it, so laying it out takes time that grows with its length alone (JUCE's editor
        lays a word too wide for its line out again for each line it fills). */
    static juce::String shownDescription (const juce::String& description, const juce::Font& font, float width);

    /** Forgets the region, so no arrow points anywhere until the next content. */
    void clearRegion();

    /** The bubble's rectangle in the owner's coordinates, beside its region on the placement's
        side, moved or shifted to stay on the screen; also places the description and sets
        arrowShift. The window is this rectangle enlarged by trunc(14.5 x scale). */
    juce::Rectangle<int> layoutBubble();

    void paint (juce::Graphics&) override;
    /** Carries the bubble's alpha to its description, for window systems that ignore it. */
    void alphaChanged() override;

    /** Rounds a length at the bubble's scale: trunc(v x scale + 0.5). */
    int scaled (float v) const noexcept { return (int) (v * scale + 0.5f); }

    /** How far the bubble was shifted to stay on screen; the arrow is moved back by it. */
    juce::Point<int> arrowShift;
    LfBubbleTextEditor lfBubble;
    juce::TextEditor descriptionEditor;
    juce::String title;
    int placement = automatic;
    /** In the owner's coordinates. */
    juce::Rectangle<int> regionArea;
    /** The widest bubble before scaling; the owner sets it from its width. */
    int tipWidth = 300;
    DynamicHelpOverlay* owner = nullptr;
    float scale = 1.0f;
    /** Set where windows cannot be see-through (an X server without a compositor), whose
        transparent pixels show black: the window is then the bubble's body alone, opaque, with
        its shadow drawn inside it and no arrow. */
    bool opaqueWindow = false;
    /** How far the window reaches beyond the bubble's body. */
    int windowMargin() const noexcept { return opaqueWindow ? 0 : (int) (14.5f * scale); }

private:
    /** The headline, moved up and left by shift (the margin an opaque window leaves out). */
    void paintTitle (juce::Graphics&, int shift);
    /** The placement that automatic stands for: the side of the region facing the nearer edge of
        the editor. */
    int resolvePlacement() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DynamicHelpTip)
};
