#pragma once
// The product's window: the magnitude display below the toolbar, the knobs, buttons and
// selectors over it, and in the toolbar strip the quality, channel-mode and sidechain selectors,
// the analyser buttons and the fullscreen button. The window is freely resizable within limits
// that grow with the interface scale, and can go fullscreen. Message thread only.
#include "dsp/AnalogSection.h"
#include "framework/display/AnalyzerCurve.h"
#include "framework/display/FrequencyMagnitudeDisplay.h"
#include "framework/editor/base/VelmoraLabsEditor.h"
#include "framework/editor/widgets/BetterSlider.h"
#include "framework/editor/widgets/ComboSlider.h"
#include "framework/editor/widgets/RotaryVUSlider2.h"
#include "framework/lookandfeel/LookAndFeelCustom.h"
#include "framework/lookandfeel/LookAndFeelCustomSymbol.h"
#include "framework/lookandfeel/LookAndFeelGRSlider.h"
#include "product/editor/ResizeHandle.h"
#include "product/processor/ProductParameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <bitset>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class VlmSkyloftAudioProcessor;
class Parameter;
class DynamicHelpOverlay;

class VlmSkyloftAudioProcessorEditor : public VelmoraLabsEditor
{
public:
    /** Ticks per second; the display's animations and meters are tuned to it. */
    static constexpr int productFrameRate = 100;
    static constexpr int maximumSize = 8192;

    explicit VlmSkyloftAudioProcessorEditor (VlmSkyloftAudioProcessor& processor);
    ~VlmSkyloftAudioProcessorEditor() override;

    //==============================================================================
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent&) override {}
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}
    void paint (juce::Graphics& g) override;
    void modifierKeysChanged (const juce::ModifierKeys&) override {}
    void resized() override;

    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* box) override;
    /** Escape leaves fullscreen; every other key goes to the framework. */
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;

    //==============================================================================
    /** Snaps the scale to 1.0, 1.25 or 1.5, scales every component, sizes the window (keeping a
        size it already had) and stores the scale. */
    void setScale (float newScale) override;
    void applyScaleToComponents() override;
    /** A host's scale request is an interface scale like the user's. */
    void setScaleFactor (float newScale) override { setScale (newScale); }
    /** The product always ticks 100 times per second, whatever is asked. */
    void setFrameRate (int ignored) override;
    /** The base's presets box, and the product's selectors in the toolbar strip. */
    bool isToolbarFilled() const override;
    /** The fullscreen button, beside help. */
    int toolbarEndButtonsX() const override;

    /** The default window size at the current scale, from the stored custom default. */
    std::pair<int, int> getDefaultSize();
    /** Stores a custom default size, unscaled and without the toolbar. */
    void storeDefaultSize (int width, int height);
    /** Sets the window size within the limits; nothing in fullscreen. */
    void setEditorSize (int width, int height);

    void enterFullscreen();
    void exitFullscreen();
    bool isInFullscreen() const noexcept { return isFullscreen; }

    void layoutControls();

    //==============================================================================
    // The product's actions (VlmSkyloftAudioProcessorEditorActions.cpp).
    /** Ids of the product's context-menu items; the ranges hold one id per choice. */
    enum ProductCommand : int
    {
        commandFullscreen = 10000,
        commandExitFullscreen = 10001,
        commandResetSize = 60000,
        commandUseSizeAsDefault = 60001,
        commandRevertDefaultSize = 60002,
        commandFastAnimations = 61000,
        commandHighContrast = 62000,
        commandTargetSlope = 80000,
        commandEnergyFactor = 81000,
        commandSmoothing = 90010,
        commandEqualLoudnessBypass = 110000
    };
    /** Adds the product's section to menu; the base adds its own and shows it. */
    void showContextMenu (const juce::MouseEvent& e, juce::PopupMenu& menu) override;
    void handleCommand (int id) override;
    /** The base's help regions, then the product's, in editor coordinates. */
    void addHelpRegions (DynamicHelpOverlay& overlay) override;
    /** Makes the product's help texts the "help_json" resource. */
    static void registerHelpTexts();
    /** Output Gain's normalised value that cancels the cached loudness difference; a value that
        is not a number counts as 0, a non-finite one sets nothing. */
    static std::optional<float> trimTarget (const Parameter& outputGain, const juce::var& cachedDifference);

    /** Whether the application is in the foreground; replaceable, since under a bare X server it
        never is. */
    std::function<bool()> isApplicationForeground;

    //==============================================================================
    // The controls (VlmSkyloftAudioProcessorEditorControls.cpp). One row per control says
    // everything the editor does with it: how it is built, the parameter it shows and writes,
    // when it is dimmed and its help; only its place is set in layoutControls.
    /** What a control is: how it is built, where it sits and how it shows its parameter. */
    enum class ControlKind
    {
        knob,            ///< a rotary knob on the display
        gainBar,         ///< the output gain's bar on the display
        caption,         ///< a text naming a control on the display
        bandButton,      ///< an orange switch on the display
        switchButton,    ///< a blue button on the display: a switch with a parameter, else a push button
        toolbarSwitch,   ///< a blue switch in the toolbar strip
        plotSelector,    ///< a selector on the display
        toolbarSelector  ///< a selector in the toolbar strip
    };
    enum class Dimming
    {
        never,                ///< keeps its alpha
        disabled,             ///< dimmed only while disabled (also by a parent)
        bypassed,             ///< also while bypassed, by the parameter or the host
        bypassedOrMonoBus,    ///< also while the main bus is mono
        bypassedOrNoSidechain ///< also while no sidechain is connected
    };
    static constexpr int noParameter = -1;
    struct Control
    {
        juce::Component& component;
        /** A ProductParams index, or noParameter. */
        int parameter;
        ControlKind kind;
        /** The knob's or bar's name, the button's or caption's text, the selector items' suffix (UTF-8). */
        const char* caption;
        /** The key of its help text; nullptr for a control without a help region of its own. */
        const char* helpKey;
        /** Where its help tip shows (a DynamicHelpTip::Placement). */
        int tipSide;
        Dimming dimming;
    };
    /** Shows each parameter whose editor bit was set on its control, clearing the bit; returns
        the parameters shown. Once per tick. */
    std::bitset<ProductParams::count> mirrorParametersOnControls();
    /** Dims the controls while bypassed, disabled or unavailable; once per tick. */
    void updateComponentStates() override;

    //==============================================================================
    // Members, in build order.
    LookAndFeelCustom lookAndFeelCustom;
    LookAndFeelGRSlider lookAndFeelGRSlider;
    LookAndFeelCustomSymbol lookAndFeelCustomSymbol;
    juce::TextButton fullscreenButton;
    juce::TextButton evenButton;
    juce::TextButton oddButton;
    RotaryVUSlider2 rangeKnob;
    RotaryVUSlider2 freqKnob;
    RotaryVUSlider2 erbKnob;
    RotaryVUSlider2 qKnob;
    RotaryVUSlider2 speedKnob;
    BetterSlider outputGainSlider { {} };
    juce::Label outputGainLabel;
    ComboSlider shapeBox;
    ComboSlider qualityBox;
    ComboSlider channelModeBox;
    ComboSlider sidechainBox;
    juce::TextButton bypassButton;
    juce::TextButton soloButton;
    juce::TextButton deltaButton;
    juce::TextButton widebandButton;
    juce::TextButton trimButton;
    juce::TextButton analyzerInButton;
    juce::TextButton analyzerOutButton;
    juce::Rectangle<int> cornerZone, rightEdgeZone, bottomEdgeZone;
    ResizeHandle resizeHandle;
    FrequencyMagnitudeDisplay display;
    bool hostBypassed = false, mainBusIsMono = false, sidechainAvailable = false;
    double lastSampleRate = 0.0;
    bool analyserFrozen = false;
    std::vector<double> filterResponse2;
    AnalyzerCurve inputCurve;
    std::vector<double> inputCurveValues, filterResponse1;
    AnalyzerCurve detectorCurve;
    std::vector<double> inLayerValues;
    juce::Point<int> previousDragPoint;
    bool resizeDragActive = false;
    int resizeDragMode = 0;
    bool isFullscreen = false;
    bool fullscreenResumePending = false;
    /** Ticks during which the tick makes sure the fullscreen window has the keyboard focus. */
    int fullscreenFocusTicks = 0;
    static constexpr int fullscreenFocusPeriodTicks = 100;
    juce::Component::SafePointer<juce::Component> savedParent;
    juce::Rectangle<int> savedBounds;
    /** The controls' rows, in the order their help regions are added. */
    const std::vector<Control> controls = makeControls();

    //==============================================================================
    // The per-frame work (VlmSkyloftAudioProcessorEditorTick.cpp), message thread only.
    /** Reads what the data channel served, mirrors parameter changes into the controls, feeds the
        display, asks for the next values and runs the framework's tick last. */
    void timerThreadCallback() override;
    /** The band highlight's edges in Hz as the last tick placed them. */
    float bandLowHz = 1000.0f, bandHighHz = 5000.0f;
    /** The display's "Out" curve: the input spectrum plus the response. */
    std::vector<double> outputCurveValues;
    /** The tick rate the analysers' ballistics are set for: the rate the ticks reach, measured
        on the tick's clock; a change of less than the tolerance is left alone. */
    double ballisticsRate = productFrameRate;
    static constexpr double ballisticsRateTolerance = 0.02;
    TickRateMeter tickRate { (double) productFrameRate };

private:
    std::vector<Control> makeControls();
    static bool sitsOnToolbar (ControlKind kind);
    void setUpControl (const Control& control);
    void releaseLookAndFeels();
    /** Writes what the user set on a control to its parameter; sliders write their own. */
    void writeParameterOf (juce::Component& component);
    void writeButtonParameter (juce::Button* button);
    Parameter& parameterAt (int index) const;
    void setUpKnob (RotaryVUSlider2& knob, int index, const juce::String& name);
    void setUpButton (juce::TextButton& button, const juce::String& text, juce::Colour colour, bool toggles,
                      juce::Component& parent);
    void fillItems (ComboSlider& box, int index, const juce::String& suffix);
    int readSettingsInt (const juce::String& section, const juce::String& key) const;
    void requestCurves();
    void repaintDisplay();
    /** 0 corner, 1 right edge, 2 bottom edge, -1 none. */
    int zoneAt (juce::Point<int> p) const;

    double displaySampleRate() const;
    void tickFullscreenUpkeep();
    /** The destructor's way out of fullscreen: the window of its own closes, nothing is rebuilt. */
    void leaveFullscreenForClosing();
    void tickAppearanceSettings();
    void tickRulerReadouts (juce::Point<float> mouseOnScreen, bool pointerOverCurves);
    void tickCurveConfiguration();
    void tickBallisticsRate();
    void tickBandHighlight();
    void tickDisplayCurves();
    void tickLevelArc();
    /** The appearance settings last given to the plot; -1 before the first tick. */
    int appliedFastAnimations = -1, appliedHighContrast = -1;
    std::vector<double> spectrumFrame;
    SectionList staticSections, dynamicSections;

    VlmSkyloftAudioProcessor& productProcessor;
    /** A host's size request goes the way of the user's: limits, fullscreen, the stored size. */
    struct HostSizeRequests : juce::ComponentBoundsConstrainer
    {
        explicit HostSizeRequests (VlmSkyloftAudioProcessorEditor& e) : editor (e) {}
        void applyBoundsToComponent (juce::Component&, juce::Rectangle<int> bounds) override
        {
            editor.setEditorSize (bounds.getWidth(), bounds.getHeight());
        }
        VlmSkyloftAudioProcessorEditor& editor;
    };
    HostSizeRequests sizeLimits { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VlmSkyloftAudioProcessorEditor)
};
