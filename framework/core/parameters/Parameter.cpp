/*
 * A host-facing parameter that keeps a plain value and a 0-to-1 position side by side in atomics.
 * The virtual conversions turn one into the other; here they are linear, optionally inverted and
 * bent by a piecewise-linear warp map. Every change sets dirty bits that readers test and clear,
 * and getValue clamps to a display range that may be narrower than the full range. Text goes both
 * ways through end and centre texts, and snap lists come from comma lists or colon range specs.
 * Subclasses with other scales must set their range data and recompute the position after this
 * constructor.
 */
#include "framework/core/parameters/Parameter.h"

#include "framework/core/parameters/NumberText.h"

#include <cmath>

namespace
{
// jlimit without its assertion: a reversed range or display range is tolerated, not reported.
double limit (double lower, double upper, double v) { return v < lower ? lower : (upper < v ? upper : v); }
} // namespace

// A shared instance over 0 to 1 with the id "invalid"; it has no name, so the name falls back to
// that id.
Parameter invalidParameter ("invalid", {}, {}, 0, {}, 0, 0.0, 1.0, 0.0);

Parameter::Parameter (const juce::String& idAndAlternate, const juce::String& nameText, const juce::String& unitText,
                      int32_t numDecimals, const juce::String& valueTextList, uint32_t flagBits,
                      double minimumValue, double maximumValue, double defaultVal)
{
    // The range is set first because the clamp of the default and the position below both depend
    // on it.
    Parameter::setRange (minimumValue, maximumValue);
    centre = (minimumValue + maximumValue) / 2.0;
    typeName = "Parameter";

    id = idAndAlternate;
    // The id splits at the first bar: "gain|vol" gives the id "gain" and the alternate "vol". The
    // name falls back to the whole unsplit text.
    if (idAndAlternate.containsChar ('|'))
    {
        alternateId = idAndAlternate.fromFirstOccurrenceOf ("|", false, false);
        id = idAndAlternate.upToFirstOccurrenceOf ("|", false, false);
    }
    name = nameText.isNotEmpty() ? nameText : idAndAlternate;
    unit = unitText;

    defaultValue = defaultVal;
    rangeDefault = defaultVal;
    // Only the current value is clamped; defaultValue keeps the default exactly as given.
    value = limit (minimum, maximum, defaultVal);

    decimals = numDecimals;
    flags = flagBits;

    if (valueTextList.isNotEmpty())
        valueTexts.addTokens (valueTextList, "|", "\"");

    // One text names the minimum, two name both ends, and three name the ends and the centre; a
    // longer list sets no end texts.
    switch (valueTexts.size())
    {
        case 1: minimumText = valueTexts[0]; break;
        case 2: minimumText = valueTexts[0]; maximumText = valueTexts[1]; break;
        case 3: minimumText = valueTexts[0]; centreText = valueTexts[1]; maximumText = valueTexts[2]; break;
        default: break;
    }

    dirtyBits = 0;
    normalisedValue = linearTo0to1 (Parameter::getValue());
}

Parameter::~Parameter() = default;

juce::String Parameter::getTypeName() const { return typeName; }
juce::String Parameter::getId() const { return id; }
bool Parameter::hasAlternateId() const { return alternateId.isNotEmpty(); }
juce::String Parameter::getAlternateId() const { return alternateId; }
juce::String Parameter::getName() const { return name; }
juce::String Parameter::getUnit() const { return unit; }
uint32_t Parameter::getFlags() const { return flags; }

float Parameter::getNormalisedValue() const
{
    // The ends of the display range, taken as positions, bound the stored position. Inversion
    // turns the upper value into the lower position, hence the swap.
    auto lo = convertTo0to1 (displayMinimum);
    auto hi = convertTo0to1 (displayMaximum);
    if ((flags & flagInverted) != 0)
        std::swap (lo, hi);

    auto n = normalisedValue.load();
    if (n < lo)
        n = lo;
    if (n > hi)
        n = hi;
    return n;
}

void Parameter::setNormalisedValue (float n, bool force, uint32_t dirtyMask)
{
    // Positions come from hosts and stored states: one that is not a number is refused, and an
    // infinite one stands for the end it points to.
    if (std::isnan (n))
        return;
    if (std::isinf (n))
        n = n < 0.0f ? 0.0f : 1.0f;
    const auto v = convertFrom0to1 (n);
    if (! force)
    {
        if (n == normalisedValue.load() && v == value.load())
            return;
        // With steps, a move that keeps the same rounded integer is stored without notifying:
        // going from 2.2 to 2.4 still reads as 2.
        if (getNumSteps() != 0 && getIntValue() == NumberText::roundToInt (v))
            dirtyMask = 0;
    }
    normalisedValue = n;
    value = v;
    setDirty (dirtyMask);
}

// Picks 1, 2 or 5 times a power of ten. s is the count of increments at the parameter's decimals,
// halved until it is at most limit. x is the raw step r/s, brought into the range 1 to 10 with
// exponent e, then snapped to the nearest of 1, 2, 5 or 10. With r 100, decimals 0 and limit 90, s
// falls to 50, x is 2 and the step is 2. With limit 15, s falls to 12.5, x is 8 and the step is
// 10.
double Parameter::niceStepSize (double r, double limit) const
{
    if (! (r > 0.0) || ! std::isfinite (r))
        return 0.0;

    auto s = std::pow (10.0, (double) decimals) * r;
    if (! (s > 0.0) || ! std::isfinite (s))
        return 0.0;
    while (s > limit)
        s /= 2.0;

    auto x = r / s;
    if (! (x > 0.0) || ! std::isfinite (x))
        return 0.0;

    int e = 0;
    while (x >= 10.0)
    {
        x /= 10.0;
        ++e;
    }
    while (x < 1.0)
    {
        x *= 10.0;
        --e;
    }

    // Ties go to the smaller candidate: a later one must be strictly nearer.
    double nice = 1.0;
    for (const auto candidate : { 2.0, 5.0, 10.0 })
        if (std::abs (x - candidate) < std::abs (x - nice))
            nice = candidate;

    return nice * std::pow (10.0, (double) e);
}

float Parameter::getNiceStep (bool useDisplayRange) const
{
    const auto full = maximum - minimum;
    const auto r = useDisplayRange ? displayMaximum - displayMinimum : full;
    const auto step = niceStepSize (r, 90.0);
    if (step == 0.0 || ! (full > 0.0))
        return 0.0f;

    // The step as a fraction of the full range: step / r, rescaled by r / full when it is measured
    // on the display range. A full range of 100 and a step of 2 give 0.02.
    auto result = (float) (step / r);
    if (useDisplayRange)
        result *= (float) (r / full);
    return result;
}

double Parameter::roundValue (double v) const { return roundValue (v, decimals); }

// Rounds halves upwards at the given places: with one place, 2.25 gives 2.3 and -2.25 gives -2.2.
// flagNoRounding returns v untouched.
double Parameter::roundValue (double v, int places) const
{
    if ((flags & flagNoRounding) != 0)
        return v;
    const auto scale = std::pow (10.0, (double) places);
    return std::floor (v * scale + 0.5) / scale;
}

int Parameter::getNumSteps() const { return 0; }

void Parameter::setRangeAndDefault (int newDecimals, bool keepValue, double newMinimum, double newMaximum,
                                    double newDefault)
{
    // When range, default and decimals all match, nothing changes, not even the dirty bits.
    if (newMinimum == minimum && newMaximum == maximum && newDefault == rangeDefault && newDecimals == decimals)
        return;

    // With keepValue, the plain value stays and its position moves to the new range; otherwise the
    // position stays and the value follows it. The position is read before setRange because it is
    // clamped to the old display range.
    if (keepValue)
    {
        setRange (newMinimum, newMaximum);
        decimals = newDecimals;
        normalisedValue = convertTo0to1 (getValue());
        setDirty (dirtyValueChange);
    }
    else
    {
        const auto n = getNormalisedValue();
        setRange (newMinimum, newMaximum);
        decimals = newDecimals;
        setNormalisedValue (n, true, dirtyValueChange);
    }

    rangeDefault = newDefault;
    defaultValue = newDefault;
    // Every call that gets this far sets the range bit, on top of the value bit.
    setDirty (dirtyRange);
}

void Parameter::setDisplayRange (int newDecimals, double low, double high, double newDefault)
{
    const auto oldValue = getValue();
    const auto oldPosition = getNormalisedValue();

    // The display range is clamped into the full range. Narrowing it can clamp the value itself: a
    // value of 8 with a display range of 0 to 5 reads as 5, and that raises the value bit too.
    displayMinimum = juce::jmax (minimum, low);
    displayMaximum = juce::jmin (maximum, high);
    rangeDefault = newDefault;
    decimals = newDecimals;
    setDirty (dirtyDisplayRange);

    if (getValue() != oldValue || getNormalisedValue() != oldPosition)
        setDirty (dirtyValueChange);
}

void Parameter::setRange (double newMinimum, double newMaximum)
{
    minimum = newMinimum;
    // Resetting the display range to the full range undoes any earlier setDisplayRange.
    displayMinimum = newMinimum;
    maximum = newMaximum;
    displayMaximum = newMaximum;
}

void Parameter::setValue (double v, bool force)
{
    // A value that is not a number would reach every sample; it is refused and the value stays.
    // An infinite one becomes the end of the range, as its text does.
    if (std::isnan (v))
        return;
    if (std::isinf (v))
        v = v < 0.0 ? minimum : maximum;
    // An equal value and position exit early unless forced, so repeated writes do not notify.
    const auto n = convertTo0to1 (v);
    if (! force && v == value.load() && n == normalisedValue.load())
        return;
    value = v;
    normalisedValue = n;
    setDirty (dirtyValueChange);
}

void Parameter::restoreValueAndPosition (double v, float n)
{
    // Rounding separates the two by far less than this; a larger gap means they were not saved
    // together.
    constexpr float samePlace = 1.0e-5f;
    if (! std::isfinite (v) || ! (n >= 0.0f && n <= 1.0f) || ! (std::abs (convertTo0to1 (v) - n) <= samePlace))
    {
        setValue (v, true);
        return;
    }
    // A consistent pair is kept as saved, so a position that rounding or the warp map would not
    // reproduce exactly survives. Anything else goes through setValue, which derives the position.
    value = v;
    normalisedValue = n;
    setDirty (dirtyValueChange);
}

double Parameter::getProcessingValue() const { return roundValue (getValue()); }
int Parameter::getIntValue() const { return NumberText::roundToInt (getValue()); }
bool Parameter::getBoolValue() const { return getValue() >= 0.5; }
// The stored value may lie outside the display range, but readers always see it clamped.
double Parameter::getValue() const { return limit (displayMinimum, displayMaximum, value.load()); }
bool Parameter::isAtMinimum() const { return getValue() <= minimum; }
bool Parameter::isAtMaximum() const { return getValue() >= maximum; }
bool Parameter::isMinimum (double v) const { return v <= minimum; }
bool Parameter::isMaximum (double v) const { return v >= maximum; }
double Parameter::getMinimum() const { return minimum; }
double Parameter::getMaximum() const { return maximum; }
double Parameter::getDefault() const { return defaultValue; }

// Goes through convertFrom0to1, so the warp map and log scales apply to the default too.
void Parameter::setDefaultNormalised (float n) { setDefault (convertFrom0to1 (n)); }

void Parameter::setDefault (double d)
{
    if (d == defaultValue)
        return;
    defaultValue = d;
    setDirty (dirtyDefault);
}

int Parameter::getMinimumInt() const { return NumberText::roundToInt (minimum); }
int Parameter::getMaximumInt() const { return NumberText::roundToInt (maximum); }
int Parameter::getDefaultInt() const { return NumberText::roundToInt (defaultValue); }
juce::String Parameter::getValueText() const { return getText (getValue()); }
juce::String Parameter::getValueTextWithUnit() const { return getTextWithUnit (getValue()); }

bool Parameter::setValueFromText (const juce::String& text)
{
    float n = 0.0f;
    const auto ok = textToNormalised (text, n);
    // Forced, so a text that names the current value still marks the value dirty.
    if (ok)
        setNormalisedValue (n, true, dirtyValueChange);
    return ok;
}

double Parameter::convertFrom0to1 (float n) const { return linearFrom0to1 (n); }
float Parameter::convertTo0to1 (double v) const { return linearTo0to1 (v); }

// Inverts before unwarping, mirroring linearFrom0to1. With a range of 0 to 10, 2.5 gives 0.25, or
// 0.75 when inverted; an empty range gives 0.
float Parameter::linearTo0to1 (double v) const
{
    const auto w = limit (minimum, maximum, v);
    auto d = maximum > minimum ? (w - minimum) / (maximum - minimum) : 0.0;
    if ((flags & flagInverted) != 0)
        d = 1.0 - d;
    return unwarp ((float) d);
}

double Parameter::linearFrom0to1 (float n) const
{
    auto m = warp (n);
    if ((flags & flagInverted) != 0)
        m = 1.0f - m;
    // The ends return the exact range limits, so positions 0 and 1 never carry interpolation
    // error.
    if (m <= 0.0f)
        return minimum;
    if (m >= 1.0f)
        return maximum;
    return minimum + (double) m * (maximum - minimum);
}

float Parameter::logTo0to1 (double v, double logMin, double logMax) const
{
    const auto w = limit (minimum, maximum, v);
    const auto d = logMax > logMin ? (std::log (w) - logMin) / (logMax - logMin) : 0.0;
    return unwarp ((float) d);
}

double Parameter::logFrom0to1 (float n, double logMin, double logMax) const
{
    const auto m = warp (n);
    if (m <= 0.0f)
        return minimum;
    if (m >= 1.0f)
        return maximum;
    // Interpolates the logs, so with a range of 20 to 20000, position 0.5 gives about 632, the
    // geometric mean.
    return std::exp (logMin + (double) m * (logMax - logMin));
}

juce::String Parameter::getTextForNormalised (float n) const { return getText (convertFrom0to1 (n)); }
juce::String Parameter::getTextWithUnitForNormalised (float n) const { return getTextWithUnit (convertFrom0to1 (n)); }

juce::String Parameter::getEndText (double v) const
{
    // The minimum text is tried first, so it wins when the range is empty.
    if (v <= minimum && minimumText.isNotEmpty())
        return minimumText;
    if (v >= maximum && maximumText.isNotEmpty())
        return maximumText;
    return {};
}

juce::String Parameter::getText (double v) const
{
    const auto endText = getEndText (v);
    if (endText.isNotEmpty())
        return endText;
    if (v == centre && centreText.isNotEmpty())
        return centreText;
    if (decimals == 0)
        return NumberText::formatRounded (v);
    return NumberText::formatFixed (roundValue (v), decimals);
}

juce::String Parameter::getTextWithUnit (double v) const
{
    // End texts stand alone, so the result is "Off" rather than "Off dB".
    if (unit.isEmpty() || getEndText (v).isNotEmpty())
        return getText (v);
    return getText (v) + " " + unit;
}

bool Parameter::matchSpecialText (const juce::String& text, bool withCentre, double& out) const
{
    // Matching ignores case and runs in the order minimum, maximum, centre; the centre is tried
    // only when asked for.
    if (minimumText.isNotEmpty() && text.equalsIgnoreCase (minimumText))
        out = minimum;
    else if (maximumText.isNotEmpty() && text.equalsIgnoreCase (maximumText))
        out = maximum;
    else if (withCentre && centreText.isNotEmpty() && text.equalsIgnoreCase (centreText))
        out = centre;
    else
        return false;
    return true;
}

bool Parameter::getValueFromText (const juce::String& text, double& out) const
{
    out = getValue();
    double number = 0.0;
    // A decimal comma reads as a point and trailing text is ignored, so "1,5 dB" gives 1.5. When
    // nothing matches, out keeps the current value.
    if (NumberText::parseLeading (text.replaceCharacter (',', '.'), number))
    {
        out = number;
        return true;
    }
    return matchSpecialText (text, true, out);
}

bool Parameter::getValueFromUserText (const juce::String& text, double& out) const
{
    return getValueFromText (text, out);
}

bool Parameter::textToNormalised (const juce::String& text, float& out) const
{
    double v = 0.0;
    if (! getValueFromText (text, v))
        return false;
    out = convertTo0to1 (v);
    return true;
}

bool Parameter::userTextToNormalised (const juce::String& text, float& out) const
{
    double v = 0.0;
    if (! getValueFromUserText (text, v))
        return false;
    out = convertTo0to1 (v);
    return true;
}

bool Parameter::isDirty (uint32_t mask) const { return (dirtyBits.load() & mask) != 0; }

bool Parameter::testAndClearDirty (uint32_t mask)
{
    // Tests and clears in one atomic step, so a bit set by another thread is either reported here
    // or left set for the next call, never lost.
    return (dirtyBits.fetch_and (~mask) & mask) != 0;
}

void Parameter::setDirty (uint32_t mask) { dirtyBits.fetch_or (mask); }

bool Parameter::setSnapValuesFromString (const juce::String& list)
{
    // A leading colon marks a range spec. The old list is kept when the spec fails and is replaced
    // whole when it works.
    if (list.startsWithChar (':'))
    {
        juce::Array<double> points;
        if (! fillSnapRange (list.substring (1), points))
            return false;
        snapValues.swapWith (points);
        return true;
    }

    juce::StringArray tokens;
    tokens.addTokens (list, ",", "\"");

    snapValues.clearQuick();
    for (int i = 0; i < tokens.size(); ++i)
    {
        double v = 0.0;
        if (! getValueFromText (tokens[i].trim().unquoted(), v))
            continue;
        // The minimum is added only when the first token parses to a different value, and the
        // maximum closes the list unless it is already last. With a range of 20 to 20000,
        // "100,1000" gives 20, 100, 1000, 20000.
        if (i == 0 && v != getMinimum())
            snapValues.add (minimum);
        snapValues.add (v);
    }

    // An empty list takes 0 as its last value, so with a maximum of 0 it stays empty.
    const auto last = snapValues.isEmpty() ? 0.0 : snapValues.getLast();
    if (last != getMaximum())
        snapValues.add (maximum);
    return true;
}

// Reads "low:high:mode", where a missing bound takes the matching end of the display range. A mode
// ending in S splits the positions into that many equal parts (10 when the number is 0). One
// ending in L steps the plain value. Otherwise linear kinds step the value, and other kinds repeat
// the position distance of the first step. Reversed bounds add nothing and still succeed, while
// running past maxSnapPoints fails.
bool Parameter::fillSnapRange (const juce::String& fields, juce::Array<double>& out) const
{
    juce::StringArray tokens;
    tokens.addTokens (fields, ":", "\"");

    auto readBound = [this, &tokens] (int index, double fallback)
    {
        double v = 0.0;
        const auto token = tokens[index].trim().unquoted();
        return token.isNotEmpty() && getValueFromText (token, v) ? v : fallback;
    };
    const auto low = readBound (0, displayMinimum);
    const auto high = readBound (1, displayMaximum);

    enum class Mode { plain, derived, count };
    auto mode = isLinear() ? Mode::plain : Mode::derived;
    double number = 0.0;

    const auto modeToken = tokens[2].trim();
    if (modeToken.isNotEmpty())
    {
        if (! NumberText::parseLeading (modeToken.replaceCharacter (',', '.'), number))
            number = 0.0;
        if (modeToken.endsWithChar ('S'))
            mode = Mode::count;
        else if (modeToken.endsWithChar ('L'))
            mode = Mode::plain;
    }

    if (! std::isfinite (low) || ! std::isfinite (high) || ! std::isfinite (number) || number < 0.0)
        return false;

    if (mode == Mode::count)
    {
        // ":::4S" gives five points, both ends included, spaced evenly in position.
        const auto count = number == 0.0 ? 10.0 : std::floor (number);
        if (count < 1.0 || count >= (double) maxSnapPoints)
            return false;

        const auto lowPos = convertTo0to1 (low);
        const auto highPos = convertTo0to1 (high);
        if (highPos >= lowPos)
            for (int k = 0; k <= (int) count; ++k)
                out.add (convertFrom0to1 ((float) (lowPos + (double) (highPos - lowPos) * k / count)));
        return true;
    }

    const auto step = number == 0.0 ? 1.0 : number;

    if (mode == Mode::plain)
    {
        if (high < low)
            return true;
        // Plain steps: ":0:10:2L" gives 0, 2, 4, 6, 8 and 10.
        for (int k = 0;; ++k)
        {
            const auto v = low + k * step;
            if (v > high)
                return true;
            if (k >= maxSnapPoints)
                return false;
            out.add (v);
        }
    }

    const auto lowPos = convertTo0to1 (low);
    const auto highPos = convertTo0to1 (high);
    if (highPos < lowPos)
        return true;
    // On a log scale from 20 to 20000 with a step of 20, d is the position distance from 20 to 40,
    // so the points double: 20, 40, 80 and so on.
    const auto d = convertTo0to1 (low + step) - lowPos;
    if (! (d > 0.0f))
        return false;
    for (int k = 0;; ++k)
    {
        const auto x = (double) lowPos + k * (double) d;
        if (x > (double) highPos)
            return true;
        if (k >= maxSnapPoints)
            return false;
        out.add (convertFrom0to1 ((float) x));
    }
}

// Written with getText, so setSnapValuesFromString can read the list back.
juce::String Parameter::getSnapValuesAsString() const
{
    juce::StringArray texts;
    for (const auto v : snapValues)
        texts.add (getText (v));
    return texts.joinIntoString (",");
}

void Parameter::computeTicks()
{
    const auto r = maximum - minimum;
    // Aims at about 15 marks at most: a range of 100 gives a step of 10, so positions 0, 0.1 and
    // onwards become texts. Those texts are parsed back into a snap list, which adds any missing
    // end.
    const auto step = niceStepSize (r, 15.0);
    if (step == 0.0)
        return;

    const auto d = step / r;
    juce::StringArray ticks;
    for (double t = 0.0; t <= 1.0; t += d)
        ticks.add (getTextForNormalised ((float) t));
    setSnapValuesFromString (ticks.joinIntoString (","));
}

bool Parameter::isLinear() const { return true; }

namespace
{
float interpolate (float n, float x0, float y0, float x1, float y1)
{
    if (x1 == x0)
        return y0;
    return y0 + (n - x0) / (x1 - x0) * (y1 - y0);
}

// Maps n through the segments of (0, 0), the points, (1, 1); `inverse` swaps the roles of x and y.
float mapThrough (const std::vector<Parameter::WarpPoint>& points, float n, bool inverse)
{
    // Inputs outside 0 to 1, or an empty map, pass through unchanged. The walk takes the first
    // segment that contains n, so the points are expected in rising order.
    if (points.empty() || n < 0.0f || n > 1.0f)
        return n;

    auto inOf = [inverse] (const Parameter::WarpPoint& p) { return inverse ? p.second : p.first; };
    auto outOf = [inverse] (const Parameter::WarpPoint& p) { return inverse ? p.first : p.second; };

    Parameter::WarpPoint previous { 0.0f, 0.0f };
    for (size_t k = 0; k <= points.size(); ++k)
    {
        const auto next = k < points.size() ? points[k] : Parameter::WarpPoint { 1.0f, 1.0f };
        if (inOf (previous) <= n && n <= inOf (next))
            return interpolate (n, inOf (previous), outOf (previous), inOf (next), outOf (next));
        previous = next;
    }
    return n;
}
} // namespace

// With a single point (0.5, 0.8), warp maps 0.25 to 0.4 and unwarp maps 0.4 back to 0.25.
float Parameter::warp (float n) const { return mapThrough (warpMap, n, false); }
float Parameter::unwarp (float m) const { return mapThrough (warpMap, m, true); }
