#pragma once
// The one owner of the boxes and browsers an editor opens: alert and question boxes, the in-process
// file browser. Each window is held here from the moment it opens until it closes or its owner goes;
// the owner closes whatever is still open as it goes, so nothing opened by an editor outlives it and
// JUCE's modal manager never holds a window to delete at shutdown. What a window answers after its
// owner went is dropped: the callbacks check the owner's lifetime.
//
// Message thread only.
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class DialogOwner
{
public:
    /** The owner of what is opened from around (an editor) and from the windows it holds. */
    explicit DialogOwner (juce::Component& around);
    /** Closes every window still open. */
    ~DialogOwner();

    /** Holds window until close (window) or until the owner goes. */
    void keep (std::unique_ptr<juce::Component> window);
    /** Makes window (held here) the modal one: a window of the owner's that was modal below it
        (its dialog window, a browser) leaves that state while window is open, still blocked by
        it, and takes it again once window closes. JUCE restacks every modal window at each
        change, and on X11 puts each older one above the newer: with one modal window of the
        owner's at a time, the newest stays on top. */
    void showModal (juce::Component& window, bool takeFocus, juce::ModalComponentManager::Callback* callback);
    /** Deletes window when it is held here, and gives the modal state back to the window it took
        it from; does nothing otherwise. */
    void close (const juce::Component* window);
    /** Deletes every window held, the newest first. */
    void closeAll();
    bool holds (const juce::Component* window) const;
    int numOpen() const { return (int) windows.size(); }

    /** The component the owner belongs to (the editor). */
    juce::Component& component() const noexcept { return around; }

    /** Expires as the owner goes: for callbacks that may run later, and for work on another
        thread that should end when nobody waits for it (a weak pointer can be tested anywhere). */
    std::weak_ptr<DialogOwner*> lifetime() const { return alive; }

    /** Whether a chooser asked from the owner is open (the desktop's chooser program runs): a
        second one is not started meanwhile. */
    bool isChoosing() const noexcept { return choosing; }
    void setChoosing (bool isOpen) noexcept { choosing = isOpen; }

    /** The owner of what opens near component: the owner whose component it lies in or is, or
        that holds the window it lies in; a dialog window of the editor (VLMDialog) leads to the
        editor that opened it. Null where component is null or lies in none: what is asked from
        nowhere is shown nowhere, never over some other editor. */
    static DialogOwner* of (juce::Component* component);

private:
    /** A window that left the modal state for another one, which gives it back as it closes. */
    struct Suspended
    {
        const juce::Component* above;
        juce::Component::SafePointer<juce::Component> below;
        bool takesFocus;
    };

    juce::Component& around;
    std::vector<std::unique_ptr<juce::Component>> windows;
    std::vector<Suspended> suspended;
    bool choosing = false;
    std::shared_ptr<DialogOwner*> alive;

    JUCE_DECLARE_NON_COPYABLE (DialogOwner)
};
