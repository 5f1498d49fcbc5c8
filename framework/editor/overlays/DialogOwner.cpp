#include "framework/editor/overlays/DialogOwner.h"

#include "framework/editor/overlays/VLMDialog.h"

#include <algorithm>

namespace
{
/** The owners that exist, oldest first. */
std::vector<DialogOwner*>& owners()
{
    static std::vector<DialogOwner*> all;
    return all;
}

/** The owner whose component is, or holds, c; null for none. */
DialogOwner* ownerAt (const juce::Component* c)
{
    for (auto* owner : owners())
        if (&owner->component() == c || owner->holds (c))
            return owner;
    return nullptr;
}

/** The owner of the window c lies in, following a dialog window to the editor that opened it;
    null where c lies in none. */
DialogOwner* placed (juce::Component* c)
{
    while (c != nullptr)
    {
        if (auto* owner = ownerAt (c))
            return owner;
        if (auto* dialog = dynamic_cast<VLMDialog*> (c))
            c = dialog->getOpener();
        else
            c = c->getParentComponent();
    }
    return nullptr;
}
} // namespace

DialogOwner::DialogOwner (juce::Component& aroundToUse) : around (aroundToUse), alive (std::make_shared<DialogOwner*> (this))
{
    owners().push_back (this);
}

DialogOwner::~DialogOwner()
{
    // Callbacks of the windows closed now arrive later, if at all, and find the owner gone.
    alive.reset();
    closeAll();
    auto& all = owners();
    all.erase (std::remove (all.begin(), all.end(), this), all.end());
}

void DialogOwner::keep (std::unique_ptr<juce::Component> window)
{
    if (window != nullptr)
        windows.push_back (std::move (window));
}

void DialogOwner::showModal (juce::Component& window, bool takeFocus, juce::ModalComponentManager::Callback* callback)
{
    // Only a window whose modal state answers nothing leaves it: the dialog window, a browser.
    auto* below = juce::Component::getCurrentlyModalComponent();
    if (below != nullptr && below != &window && placed (below) == this && dynamic_cast<juce::AlertWindow*> (below) == nullptr)
    {
        suspended.push_back ({ &window, below, dynamic_cast<VLMDialog*> (below) == nullptr });
        below->exitModalState (0);
    }
    window.enterModalState (takeFocus, callback, false);
}

void DialogOwner::close (const juce::Component* window)
{
    const auto held = std::find_if (windows.begin(), windows.end(), [window] (const auto& w) { return w.get() == window; });
    if (held == windows.end())
        return;
    // Out of the list before it goes: deleting a window may close others in turn.
    auto going = std::move (*held);
    windows.erase (held);
    going.reset();

    const auto resumed = std::find_if (suspended.begin(), suspended.end(), [window] (const auto& s) { return s.above == window; });
    if (resumed == suspended.end())
        return;
    const auto back = *resumed;
    suspended.erase (resumed);
    if (back.below != nullptr && back.below->isShowing())
        back.below->enterModalState (back.takesFocus, nullptr, false);
}

void DialogOwner::closeAll()
{
    // Going with the owner: nothing takes the modal state back.
    suspended.clear();
    while (! windows.empty())
    {
        auto going = std::move (windows.back());
        windows.pop_back();
        going.reset();
    }
}

bool DialogOwner::holds (const juce::Component* window) const
{
    return window != nullptr
           && std::any_of (windows.begin(), windows.end(), [window] (const auto& w) { return w.get() == window; });
}

DialogOwner* DialogOwner::of (juce::Component* component) { return placed (component); }
