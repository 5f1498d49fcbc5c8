#pragma once
// The typefaces the editors draw with, held as data inside the plug-in: the Open Sans family and
// the FontAwesome icon font. Painters take fonts from the accessors below; a font carries its
// typeface, so it never depends on the default look-and-feel.
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

/** The process-wide set of Open Sans typefaces. Built at the first request after load or after
    the last processor released it; fonts made before a release keep their typefaces alive. */
class FontCollection
{
public:
    enum Face
    {
        light,
        lightItalic,
        regular,
        italic,
        semiBold,
        semiBoldItalic,
        bold,
        boldItalic,
        numFaces
    };

    /** The collection, built on first use. Returns nullptr for a request made on the thread that
        is building it. */
    static FontCollection* getInstance();

    /** Deletes the collection; the next getInstance builds a new one. The last processor calls
        this through the framework's release hook. */
    static void release();

    juce::Typeface::Ptr getTypeface (Face face) const { return typefaces[face]; }

private:
    FontCollection();

    juce::Typeface::Ptr typefaces[numFaces];
};

/** Open Sans Regular, SemiBold or Bold at the given height (limited to 0.1 .. 10,000). */
juce::Font getRegularFont (float height);
juce::Font getSemiBoldFont (float height);
juce::Font getBoldFont (float height);

/** The FontAwesome typeface, created on first use and kept until unload. */
juce::Typeface::Ptr getFontAwesomeTypeface();

/** A font on the FontAwesome typeface at the given height (limited as above). */
juce::Font getFontAwesomeFont (float height);

/** Draws one FontAwesome glyph centred in area, in the context's current colour. */
void drawFontAwesomeSymbol (juce::Graphics& g, juce::juce_wchar codePoint, float height, juce::Rectangle<float> area);
