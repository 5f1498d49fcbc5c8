/*
 * Builds and lays out the product's editor: knobs and buttons below a spectrum display, toolbar
 * boxes, a drawn resize mark and a fullscreen toggle. The size comes from the instance's editor
 * state, or else from a default kept in the settings, clamped to maximumSize. setScale recomputes
 * limits, size and layout, in that order. Mouse handling splits the window into corner, right-edge
 * and bottom-edge zones for resizing by drag, and an upper plot area where a left press shows a
 * crosshair. Fullscreen moves the editor from its host parent onto the desktop as a kiosk window
 * and back, detaching the plot's OpenGL context around each move.
 */
#include "product/editor/VlmSkyloftAudioProcessorEditor.h"

#include "framework/core/parameters/NumberText.h"
#include "product/processor/VlmSkyloftAudioProcessor.h"

namespace
{
/** The size that counts for one dimension: clamped before anything multiplies it, so an absurd
    stored value cannot overflow. */
int clampedDimension (int value)
{
    // For example, -5 becomes 0 and anything above maximumSize becomes maximumSize.
    return juce::jlimit (0, VlmSkyloftAudioProcessorEditor::maximumSize, value);
}
} // namespace

VlmSkyloftAudioProcessorEditor::VlmSkyloftAudioProcessorEditor (VlmSkyloftAudioProcessor& p)
    : VelmoraLabsEditor (p), productProcessor (p)
{
    registerHelpTexts();
    // Stored as a lambda, so the foreground state is asked for each time it is used rather than
    // fixed now.
    isApplicationForeground = [] { return juce::Process::isForegroundProcess(); };

    // The handle is a child of the plot, not the editor, which is why resized places it by the
    // display's height.
    display.getPlot().addAndMakeVisible (resizeHandle);
    auto& plot = display.getPlot();

    for (const auto& control : controls)
        setUpControl (control);
    display.setRanges (-130.0f, 10.0f, 4.0f, 198000.0f);

    fullscreenButton.setLookAndFeel (&toolbarSymbolLookAndFeel);
    fullscreenButton.setWantsKeyboardFocus (false);
    fullscreenButton.setClickingTogglesState (true);
    fullscreenButton.setBufferedToImage (false);
    fullscreenButton.setRepaintsOnMouseActivity (true);
    fullscreenButton.addListener (this);
    fullscreenButton.setButtonText (juce::String::charToString ((juce::juce_wchar) 0xf108));
    addAndMakeVisible (fullscreenButton);

    addAndMakeVisible (display);

    // Any non-zero stored value turns fast animations on; zero leaves the plot as it is.
    if (readSettingsInt ("animations", "fast") != 0)
        plot.setFastAnimations (true);
    plot.setHighContrast (readSettingsInt ("highcontrast", "active") != 0);

    setWantsKeyboardFocus (true);
    setConstrainer (&sizeLimits);

    contentWidth = 0;
    contentHeight = 0;
    // Runs the whole sizing sequence once with the current scale: limits, size, layout and sharing
    // the scale.
    setScale (scale);
    requestCurves();
    // The argument is ignored by the override below; the frame rate is always productFrameRate.
    setFrameRate (productFrameRate);
}

VlmSkyloftAudioProcessorEditor::~VlmSkyloftAudioProcessorEditor()
{
    // The processor learns that no editor is open before anything else is torn down.
    productProcessor.editorOpen = false;
    // A fullscreen editor is a desktop window of its own, so it is taken off the desktop before
    // destruction.
    if (isFullscreen)
        leaveFullscreenForClosing();

    releaseLookAndFeels();
}

//==============================================================================
int VlmSkyloftAudioProcessorEditor::readSettingsInt (const juce::String& section, const juce::String& key) const
{
    juce::String text;
    // The default passed is empty; the text that comes back is turned into a number by
    // readLeadingInt.
    controller->getSettingsValue (section, key, {}, text);
    return NumberText::readLeadingInt (text);
}

void VlmSkyloftAudioProcessorEditor::requestCurves()
{
    // Both curves are resent to a new editor, which has drawn neither yet.
    if (productProcessor.getRemoteConnection() != nullptr)
    {
        // With a remote connection the request is sent over it, and nothing is set locally.
        productProcessor.sendControlValue (VlmSkyloftAudioProcessor::dataEditorOpened, juce::var());
        return;
    }
    // Holds the same lock that JUCE takes around the processor's audio callback while the data is
    // set.
    const juce::ScopedLock lock (productProcessor.getCallbackLock());
    productProcessor.setData (VlmSkyloftAudioProcessor::dataEditorOpened, juce::var());
}

//==============================================================================
void VlmSkyloftAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void VlmSkyloftAudioProcessorEditor::resized()
{
    const int W = getWidth(), H = getHeight(), T = toolbarHeight;
    // The presets box leaves room for the product's selectors.
    presetComboBox.widthCap = scaled (180);
    VelmoraLabsEditor::resized();
    // jmax keeps the display's height at 0 when the window is shorter than the toolbar.
    display.setBounds (0, T, W, juce::jmax (0, H - T));
    // toolbarEndButtonsX reads helpButton's x, which the base resized has just set; placed
    // earlier, this button would use a stale position.
    fullscreenButton.setBounds (toolbarEndButtonsX(), scaled (3), scaled (24), scaled (22));
    // Must follow the line above, because layoutControls chains the toolbar boxes from
    // fullscreenButton's x.
    layoutControls();
    // The zones overlap at the corner, where zoneAt tests the corner first. Taking scaled(n) as n
    // in a 700×525 window, the corner covers x 670–699 and y 495–524, and the right edge covers x
    // 690–699.
    cornerZone = { W - scaled (30), H - scaled (30), scaled (30), scaled (30) };
    rightEdgeZone = { W - scaled (10), 0, scaled (10), H };
    bottomEdgeZone = { 0, H - scaled (10), W, scaled (10) };
    // Coordinates are the plot's, since the handle is the plot's child; it sits in the plot's
    // bottom-right 16-pixel square.
    resizeHandle.setBounds (W - scaled (16), display.getHeight() - scaled (16), scaled (16), scaled (16));
}

// 25 scaled pixels left of the help button, where the 24-wide fullscreen button goes.
int VlmSkyloftAudioProcessorEditor::toolbarEndButtonsX() const { return helpButton.getX() - scaled (25); }

void VlmSkyloftAudioProcessorEditor::layoutControls()
{
    const int W = getWidth(), H = getHeight();
    // D sizes the frequency and range knobs and E sizes the ERB, Q and speed knobs; G is the gap
    // between knobs, R a row height, and K the top of the control row, 146 scaled pixels above the
    // bottom.
    const int G = scaled (11), D = 2 * scaled (55), E = 2 * scaled (39), R = scaled (24), K = H - scaled (146);

    // Taking scaled(n) as n, a 700-wide window gives X0 = (700 − 10 − 84 − 363) / 3 = 81, so the
    // jmax below starts the row at 166. Only widths above about 955 move it further right.
    const int X0 = (W - scaled (10) - scaled (84) - 3 * (G + D)) / 3;
    erbKnob.setBounds (juce::jmax (X0, scaled (166)), K, E, E);
    // The Q knob takes the same square as the ERB knob; which of the two is shown is not decided
    // here.
    qKnob.setBounds (erbKnob.getBounds());
    shapeBox.setBounds (erbKnob.getX(), erbKnob.getBottom(), scaled (79), R);
    freqKnob.setBounds (erbKnob.getRight() + G, K, D, D);
    rangeKnob.setBounds (freqKnob.getRight() + scaled (16), K, D, D);
    speedKnob.setBounds (rangeKnob.getRight() + G, K, E, E);

    const bool wideband = widebandButton.getToggleState();
    // In wideband mode the button carries its long label and the even and odd buttons are hidden;
    // their bounds from the last narrow layout stay as they were.
    if (wideband)
    {
        widebandButton.setButtonText ("Wideband");
        widebandButton.setBounds (speedKnob.getX() + scaled (2), freqKnob.getBottom() - R - scaled (8), scaled (75), R);
    }
    else
    {
        widebandButton.setButtonText ("Wb");
        widebandButton.setBounds (speedKnob.getX() + scaled (2), freqKnob.getBottom() - R - scaled (8), scaled (26), R);
        evenButton.setBounds (widebandButton.getRight() + scaled (6), speedKnob.getBottom(), scaled (20), R);
        oddButton.setBounds (evenButton.getRight() + scaled (3), evenButton.getY(), scaled (20), R);
    }
    evenButton.setVisible (! wideband);
    oddButton.setVisible (! wideband);

    // The right-hand column hangs from bypass: solo and delta sit under it, then the output label,
    // the slider and the trim button.
    bypassButton.setBounds (W - scaled (94), K + scaled (4), scaled (75), R);
    soloButton.setBounds (bypassButton.getX(), bypassButton.getBottom() + scaled (1), scaled (34), R);
    deltaButton.setBounds (soloButton.getRight() + scaled (3), bypassButton.getBottom() + scaled (1), scaled (38), R);
    outputGainLabel.setBounds (W - scaled (94), deltaButton.getBottom() + scaled (6), scaled (75), scaled (18));
    outputGainSlider.setBounds (W - scaled (94), outputGainLabel.getBottom(), scaled (58), R);
    trimButton.setBounds (outputGainSlider.getRight() + scaled (2), outputGainSlider.getY() + scaled (1), scaled (16), R);

    // The toolbar boxes are chained right to left, each placed from the x of the one to its right.
    qualityBox.setBounds (fullscreenButton.getX() - scaled (60), scaled (3), scaled (55), scaled (22));
    channelModeBox.setBounds (qualityBox.getX() - scaled (61), scaled (3), scaled (60), scaled (22));
    sidechainBox.setBounds (channelModeBox.getX() - scaled (46), scaled (3), scaled (45), scaled (22));
    analyzerInButton.setBounds (sidechainBox.getX() - scaled (74), scaled (4), scaled (32), scaled (23));
    analyzerOutButton.setBounds (analyzerInButton.getRight() + scaled (3), analyzerInButton.getY(), scaled (32), scaled (23));

    // Re-applying a text-box style rebuilds the text box, so only a change does it.
    const int boxWidth = scaled (64), boxHeight = 2 * scaled (11.5f);
    for (auto* slider : sliders)
    {
        const auto position = slider == &outputGainSlider ? juce::Slider::TextBoxAbove : juce::Slider::TextBoxBelow;
        // The style is applied with isReadOnly false, so a box that has become read-only also
        // counts as a change.
        if (slider->getTextBoxPosition() != position || slider->isTextBoxEditable() == false
            || slider->getTextBoxWidth() != boxWidth || slider->getTextBoxHeight() != boxHeight)
        {
            slider->setTextBoxStyle (position, false, boxWidth, boxHeight);
            slider->repaint();
            // Lets the rebuilt text box take up the current look-and-feel.
            slider->sendLookAndFeelChange();
        }
    }
}

void VlmSkyloftAudioProcessorEditor::applyScaleToComponents()
{
    // The base class goes first; then the product's look-and-feels, the display and the plot take
    // the new scale, and display.resized() lays the plot out again at that scale.
    VelmoraLabsEditor::applyScaleToComponents();
    lookAndFeelCustom.scale = scale;
    lookAndFeelGRSlider.scale = scale;
    lookAndFeelCustomSymbol.scale = scale;
    display.setScale (scale);
    display.repaint();
    display.getPlot().setScale (scale);
    display.getPlot().repaint();
    display.resized();
}

//==============================================================================
std::pair<int, int> VlmSkyloftAudioProcessorEditor::getDefaultSize()
{
    // A stored width or height below 101 is replaced by 700 or 525. For example, 700×525 at scale
    // 1.5 gives 1050 by (788 + toolbarHeight).
    auto w = readSettingsInt ("custom_default_editor_size", "w");
    auto h = readSettingsInt ("custom_default_editor_size", "h");
    if (w < 101)
        w = 700;
    if (h < 101)
        h = 525;
    // Clamped before scaling: a stored size of any magnitude stays a window size.
    w = clampedDimension (w);
    h = clampedDimension (h);
    // Adding 0.5 before flooring rounds halves up; toolbarHeight is added after this and is not
    // multiplied by scale.
    return { (int) std::floor ((float) w * scale + 0.5f), (int) std::floor ((float) h * scale + 0.5f) + toolbarHeight };
}

void VlmSkyloftAudioProcessorEditor::storeDefaultSize (int width, int height)
{
    // Written as decimal text, which getDefaultSize reads back through readSettingsInt.
    controller->setSettingsValue ("custom_default_editor_size", "w", juce::String (width));
    controller->setSettingsValue ("custom_default_editor_size", "h", juce::String (height));
}

void VlmSkyloftAudioProcessorEditor::setEditorSize (int w, int h)
{
    // In fullscreen the window keeps the screen's size, so drags and scale changes do not resize
    // it.
    if (isFullscreen)
        return;
    // The minimums apply first, then the clamp: taking scaled(n) as n, a request of 500×300
    // becomes 690 by (400 + toolbarHeight).
    w = clampedDimension (juce::jmax (w, scaled (690)));
    h = clampedDimension (juce::jmax (h, scaled (400) + toolbarHeight));
    if (w == getWidth() && h == getHeight())
        return;
    // Only a window that has had a size remembers the new one.
    const bool hadSize = getWidth() > 0 && getHeight() > 0;
    setBounds (getX(), getY(), w, h);
    if (hadSize)
    {
        productProcessor.editorStateXml.setAttribute ("width", w);
        productProcessor.editorStateXml.setAttribute ("height", h);
    }
}

void VlmSkyloftAudioProcessorEditor::setScale (float newScale)
{
    // Everything below uses scale as snapScale left it, not newScale.
    snapScale (newScale, 29);
    applyScaleToComponents();
    // The same minimums as setEditorSize, so the constrainer and the drag resizing agree.
    sizeLimits.setSizeLimits (scaled (690), scaled (400) + toolbarHeight, maximumSize, maximumSize);

    auto [w, h] = getDefaultSize();
    auto& sizes = productProcessor.editorStateXml;
    // A remembered width or height is a pixel size that setEditorSize stored, and it is used as it
    // is; only the settings default is multiplied by scale.
    if (sizes.hasAttribute ("width"))
        w = NumberText::readLeadingInt (sizes.getStringAttribute ("width"));
    if (sizes.hasAttribute ("height"))
        h = NumberText::readLeadingInt (sizes.getStringAttribute ("height"));
    setEditorSize (w, h);
    // Called even when setEditorSize changed nothing, so the new scale is always laid out.
    resized();
    storeAndShareScale();
}

bool VlmSkyloftAudioProcessorEditor::isToolbarFilled() const
{
    // Filled only when the three product boxes also have a selection; a ComboBox id of 0 means
    // none.
    return VelmoraLabsEditor::isToolbarFilled() && qualityBox.getSelectedId() != 0 && channelModeBox.getSelectedId() != 0
           && sidechainBox.getSelectedId() != 0;
}

void VlmSkyloftAudioProcessorEditor::setFrameRate (int)
{
    // The argument is ignored: the editor always runs at productFrameRate.
    VelmoraLabsEditor::setFrameRate (productFrameRate);
}

//==============================================================================
int VlmSkyloftAudioProcessorEditor::zoneAt (juce::Point<int> p) const
{
    // The order settles overlaps: the corner square lies at the end of both edge strips, so it
    // wins there.
    if (cornerZone.contains (p))
        return 0;
    if (rightEdgeZone.contains (p))
        return 1;
    if (bottomEdgeZone.contains (p))
        return 2;
    return -1;
}

void VlmSkyloftAudioProcessorEditor::repaintDisplay()
{
    // A detached context, as during a fullscreen move, is skipped, since there is nothing to
    // repaint.
    auto& context = display.getPlot().openGLContext;
    if (context.isAttached())
        context.triggerRepaint();
}

void VlmSkyloftAudioProcessorEditor::mouseMove (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    // Only positions above the bottom 160 scaled pixels repaint the plot.
    if (p.x >= 0 && p.y >= 0 && p.x < getWidth() && p.y < juce::jmax (0, getHeight() - scaled (160)))
        repaintDisplay();

    // In fullscreen every position gets the normal cursor, even inside a zone.
    switch (isFullscreen ? -1 : zoneAt (p))
    {
        case 0: setMouseCursor (juce::MouseCursor::BottomRightCornerResizeCursor); break;
        case 1: setMouseCursor (juce::MouseCursor::RightEdgeResizeCursor); break;
        case 2: setMouseCursor (juce::MouseCursor::BottomEdgeResizeCursor); break;
        default: setMouseCursor (juce::MouseCursor::NormalCursor); break;
    }
}

void VlmSkyloftAudioProcessorEditor::mouseEnter (const juce::MouseEvent&) { repaintDisplay(); }
void VlmSkyloftAudioProcessorEditor::mouseExit (const juce::MouseEvent&) { repaintDisplay(); }

void VlmSkyloftAudioProcessorEditor::mouseDown (const juce::MouseEvent& e)
{
    // The right button or Ctrl, as the framework takes a pop-up click on every platform.
    const bool popupClick = (e.mods.getRawFlags() & (juce::ModifierKeys::rightButtonModifier | juce::ModifierKeys::ctrlModifier)) != 0;
    if (isEnabled() && popupClick)
    {
        juce::PopupMenu menu;
        showContextMenu (e, menu);
    }

    const auto p = e.getPosition();
    // mouseDrag resizes by the movement since the previous event, not since the press.
    previousDragPoint = p;
    const auto zone = zoneAt (p);
    const bool right = e.mods.isRightButtonDown();
    // A right press never resizes. A press outside every zone gives mode 0, which is harmless
    // because resizeDragActive is then false.
    resizeDragActive = zone >= 0 && ! isFullscreen && ! right;
    resizeDragMode = juce::jmax (0, zone);

    const auto area = display.getBounds().withHeight (juce::jmax (0, getHeight() - scaled (160)));
    // The crosshair needs a left press in the plot area that starts no resize drag.
    display.getPlot().setCrosshairEnabled (area.contains (p) && e.mods.isLeftButtonDown() && ! resizeDragActive && ! right);
    repaintDisplay();
    // Set only when the plot's freeze setting is 0 and the press is not a right press; mouseUp
    // clears it.
    analyserFrozen = readSettingsInt ("plot", "freeze") == 0 && ! right;
}

void VlmSkyloftAudioProcessorEditor::mouseDrag (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    if (resizeDragActive)
    {
        // For example, dragging the corner 5 pixels right from 800 wide calls setEditorSize (805,
        // height), which still applies the minimums and maximumSize.
        const int dx = p.x - previousDragPoint.x, dy = p.y - previousDragPoint.y;
        if (resizeDragMode == 0)
            setEditorSize (getWidth() + dx, getHeight() + dy);
        else if (resizeDragMode == 1)
            setEditorSize (getWidth() + dx, getHeight());
        else
            setEditorSize (getWidth(), getHeight() + dy);
    }
    else if (display.getPlot().isCrosshairEnabled())
    {
        repaintDisplay();
        // The pointer is hidden while the crosshair follows it.
        setMouseCursor (juce::MouseCursor::NoCursor);
    }
    previousDragPoint = p;
}

void VlmSkyloftAudioProcessorEditor::mouseUp (const juce::MouseEvent&)
{
    // Every press ends here: crosshair off, resize drag over, analyser unfrozen and the cursor
    // back to normal.
    display.getPlot().setCrosshairEnabled (false);
    resizeDragActive = false;
    repaintDisplay();
    analyserFrozen = false;
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

void VlmSkyloftAudioProcessorEditor::buttonClicked (juce::Button* button)
{
    // Every click first writes its button's parameter, the fullscreen button's included.
    writeButtonParameter (button);
    if (button == &fullscreenButton)
    {
        if (isFullscreen)
            exitFullscreen();
        else
            enterFullscreen();
        // Set from isFullscreen without a notification, which would call buttonClicked again, so
        // the toggle shows the state that actually resulted.
        fullscreenButton.setToggleState (isFullscreen, juce::dontSendNotification);
    }
    else if (button == &widebandButton)
    {
        // Wideband changes this button's width and label and the even and odd buttons' visibility,
        // so the controls are laid out again.
        layoutControls();
    }
    else
    {
        VelmoraLabsEditor::buttonClicked (button);
    }
}

bool VlmSkyloftAudioProcessorEditor::keyPressed (const juce::KeyPress& key, juce::Component* origin)
{
    // Escape only leaves fullscreen; in every other case the key goes to the base class.
    if (key == juce::KeyPress::escapeKey && isFullscreen)
    {
        exitFullscreen();
        fullscreenButton.setToggleState (false, juce::dontSendNotification);
        return true;
    }
    return VelmoraLabsEditor::keyPressed (key, origin);
}

//==============================================================================
namespace
{
/** The plot's OpenGL context leaves the window before the editor changes windows and comes back
    after: a context that moves with its component stays registered with the old window, which
    then calls into it after it is gone. */
struct PlotContextOffWhileMoving
{
    explicit PlotContextOffWhileMoving (MagnitudePlot& p) : plot (p) { plot.openGLContext.detach(); }
    // Reattaches when the scope ends, so the plot gets its context back however the block
    // finishes.
    ~PlotContextOffWhileMoving() { plot.openGLContext.attachTo (plot); }
    MagnitudePlot& plot;
};
} // namespace

void VlmSkyloftAudioProcessorEditor::enterFullscreen()
{
    if (isFullscreen)
        return;
    const auto* main = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    // With no primary display, the editor keeps its current size as the fullscreen area.
    const auto area = main != nullptr ? main->totalArea : juce::Rectangle<int> (getWidth(), getHeight());

    // savedParent is read later through getComponent(), which gives null if the host's parent has
    // been deleted by then.
    savedParent = getParentComponent();
    savedBounds = getBounds();
    // Set while still a child, so the window is made on top: changing it on a window of its own
    // makes JUCE build the window again on Linux, and the plot's context with it.
    setAlwaysOnTop (true);
    {
        const PlotContextOffWhileMoving move (display.getPlot());
        // Style flags of 0 make a bare desktop window with no title bar.
        addToDesktop (0, nullptr);
        // Kiosk mode needs a peer; without one the editor is only sized to the screen.
        if (getPeer() != nullptr)
            juce::Desktop::getInstance().setKioskModeComponent (this, true);
        isFullscreen = true;
        setBounds (getX(), getY(), area.getWidth(), area.getHeight());
        // The resize mark is hidden while its zones cannot resize the window.
        resizeHandle.setVisible (false);
        // The new window shows the editor at once; the plot's context, built for the new window,
        // draws over that when its first frame is ready instead of over an empty black window.
        if (auto* peer = getPeer())
            peer->performAnyPendingRepaintsNow();
    }
    // Focus is taken so that the Escape key reaches keyPressed.
    grabKeyboardFocus();
    fullscreenFocusTicks = fullscreenFocusPeriodTicks;
}

void VlmSkyloftAudioProcessorEditor::exitFullscreen()
{
    if (! isFullscreen)
        return;
    // Kiosk mode ends while the editor is still its own desktop window.
    if (getPeer() != nullptr)
        juce::Desktop::getInstance().setKioskModeComponent (nullptr, true);
    {
        const PlotContextOffWhileMoving move (display.getPlot());
        // The parent may have gone while the editor was fullscreen; then it stays a window of its own.
        if (auto* parent = savedParent.getComponent())
            parent->addAndMakeVisible (this);
        // Once a child again this only clears the flag; a window of its own is built anew without it.
        setAlwaysOnTop (false);
    }
    setBounds (getX(), getY(), savedBounds.getWidth(), savedBounds.getHeight());
    setBounds (savedBounds);
    // Called directly, since setBounds calls resized only when the bounds actually change.
    resized();
    resizeHandle.setVisible (true);
    isFullscreen = false;
    fullscreenFocusTicks = 0;
}

void VlmSkyloftAudioProcessorEditor::leaveFullscreenForClosing()
{
    // The editor goes: its window of its own goes without the plot's OpenGL context first being
    // built again in the host's window only to be destroyed (seconds on a software renderer).
    display.getPlot().openGLContext.detach();
    if (getPeer() != nullptr)
        juce::Desktop::getInstance().setKioskModeComponent (nullptr, false);
    // Only the desktop window is removed; the editor is not given back to the host's parent,
    // because it is being destroyed.
    removeFromDesktop();
    isFullscreen = false;
    fullscreenFocusTicks = 0;
}
