#include "framework/editor/overlays/VLMDialog.h"

VLMDialog::VLMDialog (const juce::String& title)
    : juce::DocumentWindow (title, juce::Colour (0xffeeeeeeu), juce::DocumentWindow::closeButton, true)
{
    setResizable (false, false);
}

VLMDialog::~VLMDialog()
{
    juce::PopupMenu::dismissAllActiveMenus();
    listeners.clear();
}

void VLMDialog::addListener (Listener* listener)
{
    listeners.addIfNotAlreadyThere (listener);
}

void VLMDialog::removeListener (Listener* listener)
{
    listeners.removeAllInstancesOf (listener);
}

void VLMDialog::setScale (float newScale)
{
    if (scale.has_value() && *scale == newScale)
        return;
    scale = newScale;
    setTitleBarHeight ((int) (30.5f * newScale));
    resized();
}

WindowOverlay* VLMDialog::getOverlay() const
{
    return dynamic_cast<WindowOverlay*> (getContentComponent());
}

void VLMDialog::resized()
{
    juce::DocumentWindow::resized();
    // A window that grows with its overlay asks for its repaint before the X window has its new
    // size, and the repaint is clipped to the old one: the grown strips would stay unpainted.
    repaint();
}

int VLMDialog::getDesktopWindowStyleFlags() const
{
    // Keeping only these drops the task-bar flag: a dialog never shows in the task bar or dock.
    constexpr int kept = juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowIsResizable
                       | juce::ComponentPeer::windowHasDropShadow | juce::ComponentPeer::windowHasMinimiseButton
                       | juce::ComponentPeer::windowHasMaximiseButton | juce::ComponentPeer::windowHasCloseButton;
    return juce::DocumentWindow::getDesktopWindowStyleFlags() & kept;
}

void VLMDialog::closeButtonPressed()
{
    // A listener may delete the window or remove listeners while it is being told.
    juce::Component::SafePointer<VLMDialog> alive (this);
    for (int i = listeners.size(); --i >= 0;)
    {
        if (i >= listeners.size())
            i = listeners.size() - 1;
        if (i < 0)
            break;
        listeners.getUnchecked (i)->dialogClosed (this);
        if (alive == nullptr)
            return;
    }
}

std::unique_ptr<VLMDialog> VLMDialog::show (std::unique_ptr<WindowOverlay> overlay, float editorScale,
                                            juce::Component& editor)
{
    jassert (overlay != nullptr);
    auto window = std::make_unique<VLMDialog> (overlay->title);
    window->opener = &editor;
    window->setScale (editorScale);
    overlay->setScale (editorScale);
    overlay->setBufferedToImage (true);

    window->setTitleBarTextCentred (false);
    window->setUsingNativeTitleBar (false);
    window->setContentOwned (overlay.release(), true);

    window->setResizable (false, false);
    window->setDropShadowEnabled (true);
    window->setOpaque (true);
    window->setRepaintsOnMouseActivity (false);
    window->setAlwaysOnTop (true);

    window->centreWithSize (window->getWidth(), window->getHeight());
    window->setVisible (true);
    window->enterModalState (false, nullptr, false);

    window->centreAroundComponent (&editor, window->getWidth(), window->getHeight());
    return window;
}
