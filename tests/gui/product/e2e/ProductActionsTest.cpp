// The product editor's actions as a user meets them: real clicks on its buttons and selectors
// write the parameters, the trim matches the loudness, the context menu's section and commands,
// the help regions and the help texts.
#include "framework/core/presets/ParamController.h"
#include "framework/core/support/TempHome.h"
#include "framework/editor/help/DynamicHelpOverlay.h"
#include "framework/editor/menu/EditorCommands.h"
#include "framework/editor/help/HelpResources.h"
#include "gui/support/GuiTest.h"
#include "product/editor/VlmSkyloftAudioProcessorEditor.h"
#include "product/processor/ProductParameters.h"
#include "product/processor/VlmSkyloftAudioProcessor.h"

#include <cmath>
#include <limits>

namespace
{
using namespace kestrum::test;
using Editor = VlmSkyloftAudioProcessorEditor;

// Each test gets its own temporary home, a processor, and an editor on that processor shown in a
// real window. The constructor returns only once the editor takes input.
class ProductActions : public ::testing::Test
{
protected:
    ProductActions()
    {
        // The editor is built in the body because it needs the processor, which the member
        // initialiser has already made.
        editor = std::make_unique<Editor> (*processor);
        window = std::make_unique<TestWindow> (*editor);
        // Input is held back until the display has drawn its first frame.
        EXPECT_TRUE (pumpUntil ([&] { return editor->display.getPlot().getFrameCount() > 0; }));
        // The curtain takes every click until the toolbar is filled, later on a loaded machine.
        EXPECT_TRUE (pumpUntil ([&] { return editor->curtain.getParentComponent() == nullptr; }, 20000));
        // Putting the pointer inside the window at its top-left corner means the first press of a
        // test lands on a window the pointer has already entered.
        moveMouse (*editor, { 1, 1 });
        pump (100);
    }

    // Open menus are dismissed first, because a test may leave one up. The window goes before the
    // editor it shows, and both go before the processor and the temporary home, which the members
    // then destroy in reverse order of declaration.
    ~ProductActions() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        window.reset();
        editor.reset();
    }

    // Returns a reference into the controller's parameter set, so reads after a click see the
    // value the click wrote.
    Parameter& parameter (int index) { return processor->paramController.params->getParameter (index); }

    /** A real click, waited for until the component has seen its release: under load the X
        server can take longer than any fixed pause to deliver it. */
    void clickOn (juce::Component& c)
    {
        // Counts every release the component sees. It listens to the component itself and not to
        // its children.
        struct ReleaseCounter : juce::MouseListener
        {
            int releases = 0;
            void mouseUp (const juce::MouseEvent&) override { ++releases; }
        } counter;
        c.addMouseListener (&counter, false);
        click (c, c.getLocalBounds().getCentre());
        // The component's name goes with a failure so the case can be told apart from the others.
        EXPECT_TRUE (pumpUntil ([&] { return counter.releases > 0; }, 20000)) << c.getName();
        // The listener is removed before the counter goes out of scope, because the component
        // would otherwise keep a pointer to a dead object.
        c.removeMouseListener (&counter);
        // The short pump lets the handlers run that follow the release.
        pump (30);
    }

    // Reads one stored setting as text with an empty default. The result stays empty unless the
    // controller writes into it.
    juce::String setting (const juce::String& section, const juce::String& key)
    {
        juce::String out;
        processor->paramController.getSettingsValue (section, key, {}, out);
        return out;
    }

    /** The menu's items, submenus flattened, as "id text [x] [-]" (ticked, disabled). */
    static juce::StringArray describe (const juce::PopupMenu& menu)
    {
        juce::StringArray out;
        // The iterator's second argument walks into submenus. Entries that open a submenu are
        // skipped, so only leaf items appear. For example, an enabled, ticked item 62000 "High
        // Contrast" becomes "62000 High Contrast [x]".
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        {
            const auto& item = it.getItem();
            if (item.isSeparator || item.isSectionHeader || item.subMenu != nullptr)
                continue;
            out.add (juce::String (item.itemID) + " " + item.text + (item.isTicked ? " [x]" : "")
                     + (item.isEnabled ? "" : " [-]"));
        }
        return out;
    }

    juce::StringArray contextMenu()
    {
        juce::PopupMenu menu;
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        // A right-button event at the editor's origin is built by hand with a click count of one,
        // so the menu is filled without any real press.
        const juce::MouseEvent e (source, {}, juce::ModifierKeys::rightButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                  editor.get(), editor.get(), juce::Time::getCurrentTime(), {},
                                  juce::Time::getCurrentTime(), 1, false);
        // The editor fills the menu object. Once the popup has been shown and dismissed, that
        // object still holds the items that are then described.
        editor->showContextMenu (e, menu);
        pump (50);
        juce::PopupMenu::dismissAllActiveMenus();
        pump (50);
        return describe (menu);
    }

    // The home is declared first, so it exists before the processor and is destroyed after it.
    TempHome home;
    std::unique_ptr<VlmSkyloftAudioProcessor> processor { std::make_unique<VlmSkyloftAudioProcessor>() };
    std::unique_ptr<Editor> editor;
    std::unique_ptr<TestWindow> window;
};
} // namespace

TEST_F (ProductActions, ToggleButtonsWriteTheirParameters)
{
    using namespace ProductParams;
    // Each button is paired with the parameter it writes. The wideband button writes the
    // modulation parameter.
    const std::pair<juce::Button*, int> cases[] = {
        { &editor->bypassButton, bypass },        { &editor->soloButton, solo },
        { &editor->deltaButton, delta },          { &editor->widebandButton, modulationParam },
        { &editor->analyzerInButton, analyserIn }, { &editor->analyzerOutButton, analyserOut },
        { &editor->evenButton, even },            { &editor->oddButton, odd },
    };
    for (auto [button, index] : cases)
    {
        // The buttons show the parameters, as the tick keeps them.
        button->setToggleState (parameter (index).getBoolValue(), juce::dontSendNotification);
        // The value is read after the button has been brought in line with it, so the click starts
        // from an agreed state.
        const bool before = parameter (index).getBoolValue();
        clickOn (*button);
        // One click must flip the parameter, and the button's tick must show the new value.
        EXPECT_NE (parameter (index).getBoolValue(), before) << button->getButtonText();
        EXPECT_EQ (parameter (index).getBoolValue(), button->getToggleState()) << button->getButtonText();
        moveMouse (*editor, { 1, 1 }); // a second click, not a double click
        pump (400);
        clickOn (*button);
        // The second click restores the starting value, so each case leaves the parameter as it
        // found it.
        EXPECT_EQ (parameter (index).getBoolValue(), before) << button->getButtonText();
    }
}

// Cases for the trim target. A cached 2.5 gives -2.5 dB. An empty value or text that is not a
// number gives 0 dB. A value of 20 lies past the range and gives the range's minimum. NaN,
// infinity and text that overflows a double give no target at all.
TEST_F (ProductActions, TrimCancelsTheLoudnessDifference)
{
    auto& gain = parameter (ProductParams::outputGain);
    struct Case { juce::var cached; std::optional<double> decibels; };
    const Case cases[] = {
        { 2.5, -2.5 },
        { juce::var(), 0.0 },
        { "1.5", -1.5 },
        { "loud", 0.0 },
        { 20.0, gain.getMinimum() }, // clamped to the end of the range
        { std::numeric_limits<double>::quiet_NaN(), std::nullopt },
        { std::numeric_limits<double>::infinity(), std::nullopt },
        { "inf", 0.0 },     // text that is no number
        { "1e999", std::nullopt },
    };
    for (const auto& c : cases)
    {
        const auto target = Editor::trimTarget (gain, c.cached);
        // Whether a target exists must match first, because the next line dereferences the target
        // only when there is one.
        ASSERT_EQ (target.has_value(), c.decibels.has_value()) << c.cached.toString();
        if (target)
        {
            // The target is normalised, so it is converted back to decibels before it is compared
            // within 1e-4.
            EXPECT_NEAR (gain.convertFrom0to1 (*target), *c.decibels, 1e-4) << c.cached.toString();
        }
    }

    // Nothing measured yet: a click sets 0 dB, as one undoable change.
    gain.setValue (-4.0, true);
    clickOn (editor->trimButton);
    EXPECT_NEAR (gain.getValue(), 0.0, 1e-6);
    // A single undo goes straight back to -4 dB, which shows that the click made exactly one
    // undoable step.
    ASSERT_TRUE (processor->paramController.undo());
    EXPECT_NEAR (gain.getValue(), -4.0, 1e-6);
}

// Item id 2 writes the value 1 and id 1 writes 0, so each id is the value plus one. The
// synchronous notification writes the parameter before the expectation runs, with no pumping.
TEST_F (ProductActions, SelectorsWriteTheChosenItem)
{
    using namespace ProductParams;
    const std::pair<ComboSlider*, int> cases[] = {
        { &editor->shapeBox, shape }, { &editor->qualityBox, precision },
        { &editor->channelModeBox, stereoMode }, { &editor->sidechainBox, sidechain },
    };
    for (auto [box, index] : cases)
    {
        box->setSelectedId (2, juce::sendNotificationSync);
        EXPECT_EQ (parameter (index).getIntValue(), 1) << index;
        box->setSelectedId (1, juce::sendNotificationSync);
        EXPECT_EQ (parameter (index).getIntValue(), 0) << index;
    }
}

TEST_F (ProductActions, ContextMenuShowsTheStateOfTheMoment)
{
    auto items = contextMenu();
    // The first item is the first slope entry, and the zoom entries run from 200% down to 25%.
    EXPECT_EQ (items[0], "80000 3.0 dB/Oct");
    EXPECT_TRUE (items.contains ("81006 200%")) << items.joinIntoString ("\n");
    EXPECT_LT (items.indexOf ("81006 200%"), items.indexOf ("81000 25%"));
    EXPECT_TRUE (items.contains ("10000 Fullscreen"));
    // Revert is disabled while no custom default size is stored.
    EXPECT_TRUE (items.contains ("60002 Revert To Factory Settings [-]"));
    EXPECT_TRUE (items.contains ("61000 Fast Animations"));

    // The command toggles the stored setting: "1" after the first call, "0" after the second.
    editor->handleCommand (Editor::commandFastAnimations);
    EXPECT_EQ (setting ("animations", "fast"), "1");
    editor->handleCommand (Editor::commandFastAnimations);
    EXPECT_EQ (setting ("animations", "fast"), "0");
    editor->handleCommand (Editor::commandHighContrast);
    EXPECT_EQ (setting ("highcontrast", "active"), "1");

    // A command base plus an offset writes that offset as the index: the target slope base plus 2
    // gives index 2.
    editor->handleCommand (Editor::commandTargetSlope + 2);
    EXPECT_EQ (parameter (ProductParams::targetSlope).getIntValue(), 2);
    editor->handleCommand (Editor::commandEnergyFactor + 5);
    EXPECT_EQ (parameter (ProductParams::filterEnergyFactor).getIntValue(), 5);
    editor->handleCommand (Editor::commandSmoothing + 2);
    EXPECT_EQ (parameter (ProductParams::analyzerSmoothing).getIntValue(), 2);
    const bool equalLoudness = parameter (ProductParams::useEqualLoudnessBypass).getBoolValue();
    editor->handleCommand (Editor::commandEqualLoudnessBypass);
    EXPECT_NE (parameter (ProductParams::useEqualLoudnessBypass).getBoolValue(), equalLoudness);

    const auto size = editor->getBounds();
    // Storing the current size enables Revert and stores the current width.
    editor->handleCommand (Editor::commandUseSizeAsDefault);
    EXPECT_EQ (setting ("custom_default_editor_size", "w"), juce::String (size.getWidth()));
    items = contextMenu();
    EXPECT_TRUE (items.contains ("60002 Revert To Factory Settings")) << items.joinIntoString ("\n");
    // The third item is slope index 2, now ticked.
    const auto slope = items[2];
    EXPECT_TRUE (slope.startsWith ("80002 ") && slope.endsWith (" dB/Oct [x]")) << slope;
    EXPECT_TRUE (items.contains ("90012 Human [x]"));
    EXPECT_TRUE (items.contains ("61000 Fast Animations")) << items.joinIntoString ("\n");
    EXPECT_TRUE (items.contains ("62000 High Contrast [x]"));

    // Reverting stores a width of "0" and leaves the window's current bounds alone.
    editor->handleCommand (Editor::commandRevertDefaultSize);
    EXPECT_EQ (setting ("custom_default_editor_size", "w"), "0");
    EXPECT_EQ (editor->getBounds(), size);
}

TEST_F (ProductActions, ARightClickShowsTheMenu)
{
    // The popup opens as a new desktop component, so a rise in the count shows that the menu
    // opened.
    const auto before = juce::Desktop::getInstance().getNumComponents();
    click (*editor, { 350, 200 }, MouseButton::right);
    ASSERT_TRUE (pumpUntil ([&] { return juce::Desktop::getInstance().getNumComponents() > before; }));
    pump (200);
    captureScreen ({ 0, 0, 1000, 800 }, "menu");
    // Escape closes the menu so the next test starts without one.
    pressKey (juce::KeyPress (juce::KeyPress::escapeKey));
}

TEST_F (ProductActions, FullscreenMenuAndHelpRegions)
{
    // The overlay collects the editor's help regions, and their keys are checked in order.
    DynamicHelpOverlay overlay;
    editor->addHelpRegions (overlay);
    juce::StringArray keys;
    for (auto& r : overlay.getHelpRegions())
        keys.add (r.key);
    // The base's regions first, then the product's.
    EXPECT_TRUE (keys.joinIntoString (",").endsWith (
               "fullscreen,resize,resizeH,resizeV,resizeHandle,modulation,frequency,q,shape,range,outputGain,speed,"
               "even,odd,trim,bypass,delta,solo,analyzerIn,analyzerOut,sc,quality,channelMode,display"))
        << keys.joinIntoString (",");
    // Each product key has its text, word for word from the product's resource.
    const auto help = juce::JSON::parse (getHelpResource ("help_json"));
    EXPECT_EQ (help["help"]["trim"]["title"].toString(), "Equal Loudness Trim");
    EXPECT_EQ (help["help"]["shape"]["description"].toString(),
               juce::String::fromUTF8 ("\xe2\x80\xa2 Bell\n\xe2\x80\xa2 Low Shelf\n\xe2\x80\xa2 High Shelf\n\xe2\x80\xa2 Flat Top Bell"));
    EXPECT_EQ (help["help"]["q"]["description"].toString(),
               juce::String::fromUTF8 ("Controls the filter shape's width.\n\n\xe2\x80\xa2 Shelving filter smoothness/sharpness can be "
                                       "controlled via traditional \"Q\" value.\n\xe2\x80\xa2 Bell filter shapes allow "
                                       "their width to be specified as a fraction of ERB. The equivalent rectangular bandwidth "
                                       "(or ERB) is a measure used in psychoacoustics, which gives an approximation to the "
                                       "bandwidths of the filters in human hearing.\n"));
    // The help resource has exactly 21 entries under "help".
    EXPECT_EQ (help["help"].getDynamicObject()->getProperties().size(), 21);

    // Fullscreen changes the menu: Exit Fullscreen appears, Reset Plugin Size To Default is
    // disabled, and no help region for resizing is added.
    editor->handleCommand (Editor::commandFullscreen);
    ASSERT_TRUE (pumpUntil ([&] { return editor->isInFullscreen(); }));
    const auto items = contextMenu();
    EXPECT_TRUE (items.contains ("10001 Exit Fullscreen"));
    EXPECT_TRUE (items.contains ("60000 Reset Plugin Size To Default [-]"));

    overlay.clearHelpRegions();
    editor->addHelpRegions (overlay);
    for (auto& r : overlay.getHelpRegions())
        EXPECT_FALSE (r.key.startsWith ("resize")) << r.key;

    // The test waits until the editor has left fullscreen, so the destructor meets a window-bound
    // editor.
    editor->handleCommand (Editor::commandExitFullscreen);
    EXPECT_TRUE (pumpUntil ([&] { return ! editor->isInFullscreen(); }));
}

TEST_F (ProductActions, SizeDefaultsAreStoredUnscaledAndResetBringsThemBack)
{
    // At 125 % a window of 1000 x 736 under a toolbar of 36 stores its unscaled size.
    editor->handleCommand (editorCommands::scale125);
    // At 125% the toolbar is 36 instead of 29.
    ASSERT_EQ (editor->scale, 1.25f);
    ASSERT_EQ (editor->toolbarHeight, 36);
    editor->setEditorSize (1000, 736);
    ASSERT_EQ (editor->getBounds().getBottomRight(), juce::Point<int> (1000, 736));
    // The toolbar is taken off before unscaling: 1000 / 1.25 = 800 wide, and (736 - 36) / 1.25 =
    // 560 high.
    editor->handleCommand (Editor::commandUseSizeAsDefault);
    EXPECT_EQ (setting ("custom_default_editor_size", "w"), "800");
    EXPECT_EQ (setting ("custom_default_editor_size", "h"), "560");

    // "Reset Plugin Size To Default" returns to 100 % at the stored default.
    editor->handleCommand (Editor::commandResetSize);
    // The reset returns to a scale of one at the stored size, with the toolbar added back on top
    // of the 560.
    EXPECT_EQ (editor->scale, 1.0f);
    EXPECT_EQ (editor->getWidth(), 800);
    EXPECT_EQ (editor->getHeight(), 560 + editor->toolbarHeight);
    window->fitContent();
    captureScreen (editor->getScreenBounds(), "reset-to-stored-default");

    // With the default reverted, the reset gives the factory size.
    editor->handleCommand (Editor::commandRevertDefaultSize);
    // With no stored default, the reset gives the factory size of 700 by 525 plus the toolbar.
    editor->handleCommand (Editor::commandResetSize);
    EXPECT_EQ (editor->getWidth(), 700);
    EXPECT_EQ (editor->getHeight(), 525 + editor->toolbarHeight);
}
