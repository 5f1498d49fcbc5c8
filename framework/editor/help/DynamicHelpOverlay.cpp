/*
 * Shows a help bubble for rectangles of the editor that the editor registers with their help keys,
 * over an overlay that lets every click through. The bubble, tip, is a separate desktop window
 * placed in screen coordinates. Its texts come from the product's and the framework's XML and JSON
 * resources, parsed in the constructor, and from the user's help file, read off the message
 * thread. Only once that file is in does the tip go on the desktop and a 100 ms timer start. Each
 * tick, the timer follows focus, clicks, wheel moves and the mouse, and decides by dwell time when
 * a region's bubble shows.
 */
#include "framework/editor/help/DynamicHelpOverlay.h"

#include "framework/core/jobs/BackgroundJobs.h"
#include "framework/editor/help/HelpResources.h"
#include "framework/editor/help/UserHelpFile.h"
#include "framework/editor/preferences/UserPrompts.h"
#include "framework/lookandfeel/FontCollection.h"
#include "framework/text/SafeXml.h"

namespace
{
std::unique_ptr<juce::XmlElement> parseHelpXml (const juce::String& text)
{
    // An empty resource gives no document, and lookUpXml then skips it.
    if (text.isEmpty())
        return {};
    return parseBuiltInXml (text);
}

juce::var parseHelpJson (const juce::String& text)
{
    // An empty text leaves the var void; a void var has no "help" object, so lookUpJson finds
    // nothing in it.
    juce::var parsed;
    if (text.isNotEmpty())
        juce::JSON::parse (text, parsed);
    return parsed;
}

void lookUpXml (const juce::XmlElement* document, const juce::String& key, juce::String& title,
                juce::String& description)
{
    if (document == nullptr)
        return;
    // The first child whose tag matches the key, ignoring case, wins. A match without a title
    // attribute still shows, under a warning headline.
    for (auto* entry : document->getChildIterator())
        if (entry->getTagName().equalsIgnoreCase (key))
        {
            description = entry->getAllSubText();
            title = entry->getStringAttribute ("title", "Warning: Missing headline");
            return;
        }
}

void lookUpJson (const juce::var& document, const juce::String& key, juce::String& title, juce::String& description)
{
    if (key.isEmpty())
        return;
    // The key must name an object inside a top-level "help" object, as in {"help": {"key":
    // {"title": ..., "description": ...}}}. An entry missing either field still shows, with error
    // text in its place.
    const auto* help = document.getProperty ("help", {}).getDynamicObject();
    if (help == nullptr || ! help->hasProperty (key))
        return;
    const auto* entry = help->getProperty (key).getDynamicObject();
    if (entry == nullptr)
        return;
    title = entry->hasProperty ("title") ? entry->getProperty ("title").toString() : juce::String ("Error: title");
    description = entry->hasProperty ("description") ? entry->getProperty ("description").toString()
                                                     : juce::String ("Error: description");
}
} // namespace

DynamicHelpOverlay::DynamicHelpOverlay()
{
    tip.owner = this;

    productHelpXml = parseHelpXml (getHelpResource ("help_xml"));
    frameworkHelpXml = parseHelpXml (getHelpResource ("defaultHelp_xml"));

    // The editor below stays fully usable: clicks pass through, and nothing here is cached.
    setInterceptsMouseClicks (false, false);
    setBufferedToImage (false);

    productHelpJson = parseHelpJson (getHelpResource ("help_json"));
    frameworkHelpJson = parseHelpJson (getHelpResource ("defaultHelp_json"));

    // Where windows cannot be semi-transparent, the bubble's window is opaque; showHelpForRegion
    // then hides it instead of making it transparent.
    tip.opaqueWindow = ! juce::Desktop::canUseSemiTransparentWindows();
    tip.setOpaque (tip.opaqueWindow);

    // The bubble comes once the user's help file is in, read off the message thread: a large one
    // takes a while to parse, and until then the editor goes on as it was.
    userHelpFileJob = std::make_unique<UserHelpFileJob> (getUserHelpFile(), [this] (const UserHelpFileResult& result, juce::var parsed)
                                                         { userHelpFileRead (result, std::move (parsed)); });
}

DynamicHelpOverlay::~DynamicHelpOverlay()
{
    stopTimer();
    // A help file near its caps is a tree that takes a good part of a second to free.
    if (! userHelpJson.isVoid())
        BackgroundJobs::release (std::move (userHelpJson));
}

void DynamicHelpOverlay::userHelpFileRead (const UserHelpFileResult& result, juce::var parsed)
{
    userHelpJson = std::move (parsed);
    // Before the bubble's window is on top: JUCE makes a message box opened beside an
    // always-on-top window always on top too, against the look-and-feel's window flags. Shown
    // as every message box is, and so only as shown text.
    if (result.failed())
        UserPrompts::current().showMessage (UserPrompts::Icon::none, "Help.json Error", result.message(), "Ok", this);

    // The bubble's window ignores the mouse and keys, so it takes no input from the editor, whose
    // window focus the timer checks each tick.
    tip.addToDesktop (juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresMouseClicks
                      | juce::ComponentPeer::windowIgnoresKeyPresses);
    tip.setAlwaysOnTop (true);
    startTimer (100);
}

void DynamicHelpOverlay::addHelpRegion (juce::Rectangle<int> area, const juce::String& key, int placement)
{
    // Regions are tested in the order they were added, and the first one holding the mouse wins,
    // so an earlier region covers a later one where they overlap.
    helpRegions.push_back ({ area, key, placement });
}

void DynamicHelpOverlay::clearHelpRegions()
{
    helpRegions.clear();
    // Stored indices may now point past the end; showHelpForRegion checks the range before using
    // one.
    helpRegions.shrink_to_fit();
}

void DynamicHelpOverlay::resized()
{
    // Half the width divided by 1.2, capped at 360: a 600-pixel overlay gives 250, and a
    // 1000-pixel one gives 360.
    tip.tipWidth = juce::jmin (360, (int) ((double) getWidth() / 2.4));
    repaint();
    // With both indices reset, no bubble is chosen again until the mouse moves, because the timer
    // tests regions only when the position has changed.
    hoveredRegion = shownRegion = -1;
}

void DynamicHelpOverlay::setScale (float newScale)
{
    AbstractOverlay::setScale (newScale);
    lfOverlay.scale = newScale;
    tip.scale = newScale;
    // The font size rounds 15 points times the scale: 1.25 gives 19, and 1.5 gives 23.
    tip.descriptionEditor.applyFontToAllText (getRegularFont ((float) (int) (15.0f * newScale + 0.5f)));
    tip.repaint();
}

void DynamicHelpOverlay::hideTip()
{
    tip.setVisible (false);
}

void DynamicHelpOverlay::placeTip()
{
    const auto bubble = tip.layoutBubble();
    // The bubble is laid out in the overlay's coordinates and converted to screen ones, since the
    // tip is its own desktop window, whose bounds include the margin.
    tip.setBounds (localAreaToGlobal (bubble.expanded (tip.windowMargin())));
}

void DynamicHelpOverlay::timerCallback()
{
    auto* peer = getPeer();
    // Without focus on the overlay's window, the bubble goes and the hover state restarts, so no
    // bubble stays over another application.
    if (peer == nullptr || ! peer->isFocused())
    {
        hideTip();
        hoveredRegion = shownRegion = -1;
        dwellTicks = 0;
        return;
    }
    ++focusedTicks;

    auto& desktop = juce::Desktop::getInstance();
    const auto clicks = desktop.getMouseButtonClickCounter();
    const auto wheels = desktop.getMouseWheelMoveCounter();
    // Any click or wheel move since the last tick counts, compared through the desktop's running
    // counters.
    const auto clicked = clicks > lastClickCount || wheels > lastWheelCount;
    lastClickCount = clicks;
    lastWheelCount = wheels;

    const auto mouse = getLocalPoint (nullptr, desktop.getMainMouseSource().getScreenPosition().roundToInt());

    // Placed every tick, so the bubble follows the editor window when it moves.
    placeTip();

    // The region stays the shown one, so it does not show its bubble again until it is left.
    if (clicked)
        hideTip();

    if (mouse != lastMousePosition)
    {
        lastMousePosition = mouse;

        int found = -1;
        for (size_t i = 0; i < helpRegions.size(); ++i)
            if (helpRegions[i].area.contains (mouse))
            {
                found = (int) i;
                break;
            }

        if (found != hoveredRegion)
        {
            // Leaving every region, or moving with a button held as in a drag, hides the bubble
            // and forgets both regions.
            if (found < 0 || juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
            {
                hideTip();
                hoveredRegion = shownRegion = -1;
                tip.clearRegion();
            }
            else
            {
                hoveredRegion = found;
                // Once a bubble has shown, moving to another region switches it at once; otherwise
                // the dwell count starts over.
                if (shownRegion != -1)
                {
                    shownRegion = found;
                    showHelpForRegion();
                }
                else
                    dwellTicks = 0;
            }
        }
    }

    if (hoveredRegion != -1 && shownRegion != hoveredRegion && ! tip.isVisible())
    {
        // A bubble shows after six counted ticks on a region, about 0.6 s after entering it, or at
        // once when the bubble has been hidden for at most two idle ticks, so moving quickly
        // between regions needs no new wait.
        if (dwellTicks > 5 || idleTicks <= 2)
        {
            dwellTicks = idleTicks = 0;
            shownRegion = hoveredRegion;
            showHelpForRegion();
        }
        else
            ++dwellTicks;
    }
    else if (! tip.isVisible())
        ++idleTicks;
}

void DynamicHelpOverlay::findHelpTexts (const juce::String& key, juce::String& title, juce::String& description) const
{
    // Each source holding the key overwrites the one before, so the last one wins: from the
    // product's XML, lowest, through the framework's XML, the product's JSON and the framework's
    // JSON, up to the user's file, highest.
    title = description = {};
    lookUpXml (productHelpXml.get(), key, title, description);
    lookUpXml (frameworkHelpXml.get(), key, title, description);
    lookUpJson (productHelpJson, key, title, description);
    lookUpJson (frameworkHelpJson, key, title, description);
    lookUpJson (userHelpJson, key, title, description);
}

void DynamicHelpOverlay::showHelpForRegion()
{
    if (hoveredRegion < 0 || hoveredRegion >= (int) helpRegions.size())
        return;
    const auto& region = helpRegions[(size_t) hoveredRegion];
    if (region.key.isEmpty())
        return;

    juce::String title, description;
    findHelpTexts (region.key, title, description);
    // With no title for the key, the call returns and leaves the bubble as it was.
    if (title.isEmpty())
        return;

    tip.setContent (region.placement, region.area, title, description);
    placeTip();
    // A title of "*BLIND*" keeps the bubble placed but transparent, and the region still counts as
    // shown, so it gets no other bubble until the mouse leaves it.
    tip.setAlpha (title == "*BLIND*" ? 0.0f : 1.0f);
    // An opaque window cannot be invisible by its alpha.
    tip.setVisible (! (tip.opaqueWindow && title == "*BLIND*"));
    tip.descriptionEditor.setVisible (true);
}
