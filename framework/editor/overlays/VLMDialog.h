#pragma once
#include "framework/editor/overlays/WindowOverlay.h"

#include <memory>
#include <optional>

/**
    The desktop window that shows one WindowOverlay as a modal dialog: the overlay's title in the
    title bar, a close button and nothing else. It sets no look-and-feel of its own; the editor's
    default look-and-feel (LookAndFeelOverlay) draws the title bar and the close cross.

    The window owns its overlay. Pressing the close button only tells the listeners; the editor,
    as listener, deletes the window. One dialog window is open per editor at a time.

    Use show() to open a dialog the way every editor does; see there.
*/
class VLMDialog : public juce::DocumentWindow
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** The close button of dialog was pressed; the listener may delete it. */
        virtual void dialogClosed (VLMDialog* dialog) = 0;
    };

    explicit VLMDialog (const juce::String& title);
    /** Closes any open pop-up menu first: a menu of the content must not outlive it. */
    ~VLMDialog() override;

    /** Adds a listener unless it is already there. */
    void addListener (Listener*);
    void removeListener (Listener*);

    /** Title bar height trunc(30.5 x s) for a new scale; always applied on the first call. */
    void setScale (float newScale);

    /** The dialog shown, or null. */
    WindowOverlay* getOverlay() const;

    /** The editor that opened the window through show(), while it exists; else null. */
    juce::Component* getOpener() const { return opener.getComponent(); }

    int getDesktopWindowStyleFlags() const override;
    void resized() override;
    /** Tells the listeners, last added first, and stops once the window is gone. */
    void closeButtonPressed() override;

    /**
        Shows overlay in a new dialog window, centred over editor and modal, the way the editor
        opens every dialog:
        - the window takes the overlay's title and, through both setScale calls, the editor's
          scale; the overlay takes its size at that scale;
        - the window is the overlay's size plus title bar and one-pixel border, not resizable,
          opaque, with a drop shadow, always on top, and never shown in the task bar;
        - it enters the modal state without taking the keyboard focus and is not deleted by it.
        The caller keeps the window (which owns the overlay) and registers itself as the overlay's
        change and action listener and as the window's listener. When the editor's scale
        changes, it calls the window's setScale and then the overlay's.
    */
    static std::unique_ptr<VLMDialog> show (std::unique_ptr<WindowOverlay> overlay, float editorScale,
                                            juce::Component& editor);

private:
    juce::Array<Listener*> listeners;
    std::optional<float> scale;
    juce::Component::SafePointer<juce::Component> opener;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VLMDialog)
};
