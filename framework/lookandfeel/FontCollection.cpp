/*
 * Builds the Open Sans typefaces from font data held in the plug-in, once per process and on
 * demand, and makes fonts from them; the framework's release hook frees them again. A
 * function-local Holder owns the instance pointer and a lock. getInstance reads the pointer
 * without the lock and, on a miss, builds the collection under the lock, while release deletes it
 * under the same lock so the next request builds a fresh set. A request made by the building
 * thread itself gets nullptr, and fontOn then falls back to JUCE's default sans-serif face.
 * FontAwesome lives apart in a static that is kept until unload.
 */
#include "framework/lookandfeel/FontCollection.h"

#include "framework/core/processor/FontCollectionRelease.h"

#include <LookAndFeelFonts.h>

namespace
{
// The holder: the instance pointer is read without the lock on the fast path; creation and
// release are serialised by the lock, which the last processor takes after the instance lock.
struct Holder
{
    juce::CriticalSection lock;
    // Atomic so that getInstance can read it without the lock; it is written only under the lock.
    std::atomic<FontCollection*> instance { nullptr };
    // True only while the constructor runs inside getInstance, and read only under the lock.
    bool creating = false;

    // Hands release to the framework's hook so that the last processor can free the collection.
    Holder() { FontCollectionRelease::registerFunction (&FontCollection::release); }

    ~Holder()
    {
        // Clears the hook before deleting, so the hook no longer leads to release once the holder
        // is being destroyed.
        FontCollectionRelease::registerFunction (nullptr);
        delete instance.exchange (nullptr);
    }
};

Holder& holder()
{
    // A function-local static, built on the first call with thread-safe initialisation, so the
    // hook is registered before any collection exists.
    static Holder h;
    return h;
}

// Registers the release hook when the library is loaded, before any processor can go.
const bool holderReady = (holder(), true);

juce::Typeface::Ptr typefaceFrom (const char* data, int size)
{
    // Makes an in-memory typeface from the font data; no installed system font is used.
    return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
}

float limitedHeight (float height)
{
    // Keeps heights in 0.1 .. 10,000; for example 0 becomes 0.1 and 20,000 becomes 10,000.
    return juce::jlimit (0.1f, 10000.0f, height);
}

juce::Font fontOn (FontCollection::Face face, float height, int fallbackStyle)
{
    // Falls through to the default face when there is no collection yet or that face has no
    // typeface.
    if (auto* collection = FontCollection::getInstance())
        if (auto typeface = collection->getTypeface (face))
            return juce::Font (typeface).withHeight (limitedHeight (height));

    // Asked for while the collection is being built on this thread: JUCE's own face of that weight.
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), limitedHeight (height), fallbackStyle);
}
} // namespace

FontCollection::FontCollection()
{
    using namespace LookAndFeelFonts;
    typefaces[light] = typefaceFrom (OpenSansLight_ttf, OpenSansLight_ttfSize);
    typefaces[lightItalic] = typefaceFrom (OpenSansLightItalic_ttf, OpenSansLightItalic_ttfSize);
    typefaces[regular] = typefaceFrom (OpenSansRegular_ttf, OpenSansRegular_ttfSize);
    typefaces[italic] = typefaceFrom (OpenSansItalic_ttf, OpenSansItalic_ttfSize);
    typefaces[semiBold] = typefaceFrom (OpenSansSemibold_ttf, OpenSansSemibold_ttfSize);
    typefaces[semiBoldItalic] = typefaceFrom (OpenSansSemiboldItalic_ttf, OpenSansSemiboldItalic_ttfSize);
    typefaces[bold] = typefaceFrom (OpenSansBold_ttf, OpenSansBold_ttfSize);
    typefaces[boldItalic] = typefaceFrom (OpenSansBoldItalic_ttf, OpenSansBoldItalic_ttfSize);
}

FontCollection* FontCollection::getInstance()
{
    auto& h = holder();
    // The acquire load pairs with the release store below, so a reader that sees the pointer also
    // sees the built typefaces.
    if (auto* existing = h.instance.load (std::memory_order_acquire))
        return existing;

    const juce::ScopedLock sl (h.lock);
    // A second check under the lock, for when another thread built the collection while this one
    // waited.
    if (auto* existing = h.instance.load())
        return existing;
    // juce::CriticalSection is re-entrant, so only the thread that is building can get here with
    // creating set; other threads block on the lock.
    if (h.creating)
        return nullptr;

    h.creating = true;
    auto* created = new FontCollection();
    // Published before creating is cleared, so no request under the lock sees neither a collection
    // nor the flag.
    h.instance.store (created, std::memory_order_release);
    h.creating = false;
    return created;
}

void FontCollection::release()
{
    auto& h = holder();
    const juce::ScopedLock sl (h.lock);
    // Fonts made earlier hold their own Typeface::Ptr references, so only the collection's
    // references go here.
    delete h.instance.exchange (nullptr);
}

juce::Font getRegularFont (float height) { return fontOn (FontCollection::regular, height, juce::Font::plain); }
// juce::Font has no semi-bold style flag, so the fallback for SemiBold is bold.
juce::Font getSemiBoldFont (float height) { return fontOn (FontCollection::semiBold, height, juce::Font::bold); }
juce::Font getBoldFont (float height) { return fontOn (FontCollection::bold, height, juce::Font::bold); }

juce::Typeface::Ptr getFontAwesomeTypeface()
{
    // Built on the first call and never freed by release.
    static const juce::Typeface::Ptr fontAwesome =
        typefaceFrom (LookAndFeelFonts::FontAwesome_otf, LookAndFeelFonts::FontAwesome_otfSize);
    return fontAwesome;
}

juce::Font getFontAwesomeFont (float height)
{
    return juce::Font (getFontAwesomeTypeface()).withHeight (limitedHeight (height));
}

void drawFontAwesomeSymbol (juce::Graphics& g, juce::juce_wchar codePoint, float height, juce::Rectangle<float> area)
{
    g.setFont (getFontAwesomeFont (height));
    // Centred in area with no ellipsis, so a glyph that is too wide is drawn as it is.
    g.drawText (juce::String::charToString (codePoint), area, juce::Justification::centred, false);
}
