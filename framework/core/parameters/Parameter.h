#pragma once
// One plug-in parameter: a named value with a range, a normalised 0..1 view for hosts and widgets,
// text conversion, a snap list, behaviour flags and dirty bits.
//
// A parameter is passive: whoever changes it marks it dirty, whoever consumes a change tests and
// clears its own bit. Values are written on the message thread while the audio thread reads them
// and clears its bits, so the value fields and the dirty word are atomic.
#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

class Parameter
{
public:
    // Behaviour flags, fixed at construction.
    enum Flags : uint32_t
    {
        flagNoRounding = 0x1,
        flagNotAutomatable = 0x4,
        flagRateDependent = 0x8, // re-dispatched when the sample rate or quality changes
        flagNoUndo = 0x10,
        flagInverted = 0x20,
        flagNotInPresets = 0x100, // kept when a preset is applied
        flagMeta = 0x200,
        flagNotSaved = 0x400,
        flagNoBehaviour = 0x800, // a mark only
        flagBypass = 0x1000
    };

    // Dirty bits: each consumer clears its own.
    enum DirtyBits : uint32_t
    {
        dirtyProcessor = 0x1,
        dirtyEditor = 0x2,
        dirtyHost = 0x4,
        dirtyValueChange = 0xFFFF, // what a value change sets
        dirtyRange = 0x10000,
        dirtyDisplayRange = 0x20000,
        dirtyDefault = 0x40000
    };

    /** Point of the warp map: x is the outer (host, widget) position, y the inner scale position. */
    using WarpPoint = std::pair<float, float>;

    /** "id|alternateId" as first argument; value texts split at "|" (quotes group). */
    Parameter (const juce::String& idAndAlternate, const juce::String& name, const juce::String& unit,
               int32_t decimals, const juce::String& valueTexts, uint32_t flags,
               double minimum, double maximum, double defaultValue);
    virtual ~Parameter();

    Parameter (const Parameter&) = delete;
    Parameter& operator= (const Parameter&) = delete;

    virtual juce::String getTypeName() const;
    virtual juce::String getId() const;
    virtual bool hasAlternateId() const;
    virtual juce::String getAlternateId() const;
    virtual juce::String getName() const;
    virtual juce::String getUnit() const;
    virtual uint32_t getFlags() const;
    /** The position, kept inside the display sub-range. */
    virtual float getNormalisedValue() const;
    /** Unless force, an unchanged position is ignored, and on a stepped parameter a move that keeps
        the integer value stores the new position but sets no dirty bit. */
    virtual void setNormalisedValue (float n, bool force, uint32_t dirtyMask);
    /** Normalised size of a step of 1, 2 or 5 times a power of ten; 0 for an empty range. */
    virtual float getNiceStep (bool useDisplayRange) const;
    virtual double roundValue (double v) const;
    virtual double roundValue (double v, int places) const;
    /** 0 for a continuous parameter, else the number of positions. */
    virtual int getNumSteps() const;
    virtual void setRangeAndDefault (int newDecimals, bool keepValue, double newMinimum, double newMaximum,
                                     double newDefault);
    virtual void setDisplayRange (int newDecimals, double low, double high, double newDefault);
    /** Moves the range and the display range; value and position stay as they are. */
    virtual void setRange (double newMinimum, double newMaximum);
    virtual void setValue (double v, bool force);
    virtual double getProcessingValue() const;
    virtual int getIntValue() const;
    virtual bool getBoolValue() const;
    /** The plain value clamped to the display sub-range. */
    virtual double getValue() const;
    virtual bool isAtMinimum() const;
    virtual bool isAtMaximum() const;
    virtual bool isMinimum (double v) const;
    virtual bool isMaximum (double v) const;
    virtual double getMinimum() const;
    virtual double getMaximum() const;
    virtual double getDefault() const;
    virtual void setDefaultNormalised (float n);
    virtual void setDefault (double d);
    virtual int getMinimumInt() const;
    virtual int getMaximumInt() const;
    virtual int getDefaultInt() const;
    virtual juce::String getValueText() const;
    virtual juce::String getValueTextWithUnit() const;
    virtual bool setValueFromText (const juce::String& text);
    virtual double convertFrom0to1 (float n) const;
    virtual float convertTo0to1 (double v) const;
    virtual juce::String getTextForNormalised (float n) const;
    virtual juce::String getTextWithUnitForNormalised (float n) const;
    virtual juce::String getText (double v) const;
    virtual juce::String getTextWithUnit (double v) const;
    /** Reads a number (a decimal comma is accepted) or one of the special texts. On failure out
        holds the current value. */
    virtual bool getValueFromText (const juce::String& text, double& out) const;
    /** What a user types into a field; kinds may accept more than the stored texts. */
    virtual bool getValueFromUserText (const juce::String& text, double& out) const;
    virtual bool textToNormalised (const juce::String& text, float& out) const;
    virtual bool userTextToNormalised (const juce::String& text, float& out) const;
    virtual bool isDirty (uint32_t mask) const;
    virtual bool testAndClearDirty (uint32_t mask);
    virtual void setDirty (uint32_t mask);
    /** Replaces the snap list. Returns false, leaving the list as it was, for a range form that
        would not give a finite list of at most maxSnapPoints points. */
    virtual bool setSnapValuesFromString (const juce::String& list);
    virtual juce::String getSnapValuesAsString() const;
    /** Snap list of evenly spaced ticks, at most about 15 over the full range. */
    virtual void computeTicks();
    /** Decides whether a snap range without suffix steps in plain or in normalised terms. */
    virtual bool isLinear() const;

    /** Restores a value and its normalised position as a saved state holds them: a position a
        host wrote and the value made of it do not convert back into each other exactly, and both
        must come back as they were. A pair that does not belong together (a damaged state) sets
        the value alone. */
    void restoreValueAndPosition (double v, float n);

    void clearDirty (uint32_t mask) { dirtyBits.fetch_and (~mask); }
    uint32_t getDirtyBits() const { return dirtyBits.load(); }

    // Fields the text, snap and list code of the framework reads.
    int32_t getDecimals() const { return decimals; }
    double getCentre() const { return centre; }
    double getRangeDefault() const { return rangeDefault; }
    double getDisplayMinimum() const { return displayMinimum; }
    double getDisplayMaximum() const { return displayMaximum; }
    const juce::StringArray& getValueTexts() const { return valueTexts; }
    const juce::String& getMinimumText() const { return minimumText; }
    const juce::String& getMaximumText() const { return maximumText; }
    const juce::String& getCentreText() const { return centreText; }
    const juce::Array<double>& getSnapValues() const { return snapValues; }

    /** Points ordered by x and by y, strictly inside 0..1; (0, 0) and (1, 1) are implied. */
    void setWarpMap (std::vector<WarpPoint> points) { warpMap = std::move (points); }

    /** Range-form snap lists longer than this are refused: the list comes from a file the user
        can edit. */
    static constexpr int maxSnapPoints = 10000;

protected:
    float warp (float n) const;
    float unwarp (float m) const;
    /** The base's linear mapping, also used by the constructor whatever the kind. */
    float linearTo0to1 (double v) const;
    double linearFrom0to1 (float n) const;
    /** The logarithmic mapping of the frequency and log kinds, over ln(minimum)..ln(maximum). */
    float logTo0to1 (double v, double logMin, double logMax) const;
    double logFrom0to1 (float n, double logMin, double logMax) const;
    /** Minimum or maximum text when v is at that end and the text is set; empty otherwise. */
    juce::String getEndText (double v) const;
    /** Matches the minimum, maximum and optionally centre text, ignoring case. */
    bool matchSpecialText (const juce::String& text, bool withCentre, double& out) const;
    /** The nice number of 1, 2, 5, 10 times 10^e nearest to the resolution of range r in at
        most `limit` steps of the current decimals; 0 when r is not a positive finite number. */
    double niceStepSize (double r, double limit) const;

    juce::String typeName;
    juce::String id;
    juce::String alternateId;
    juce::String name;
    juce::String unit;
    double minimum = 0.0;
    double maximum = 1.0;
    double centre = 0.5;
    double defaultValue = 0.0;
    double rangeDefault = 0.0;
    double displayMinimum = 0.0;
    double displayMaximum = 1.0;
    int32_t decimals = 0;
    juce::StringArray valueTexts;
    juce::String minimumText;
    juce::String maximumText;
    juce::String centreText;
    uint32_t flags = 0;
    std::atomic<float> normalisedValue { 0.0f };
    std::atomic<uint32_t> dirtyBits { 0 };
    juce::Array<double> snapValues;
    std::vector<WarpPoint> warpMap;
    std::atomic<double> value { 0.0 };

    static_assert (std::atomic<double>::is_always_lock_free, "the audio thread reads values without locks");

private:
    bool fillSnapRange (const juce::String& fields, juce::Array<double>& out) const;
};

/** Returned for any parameter index outside a list, so callers never see a null parameter. */
extern Parameter invalidParameter;
