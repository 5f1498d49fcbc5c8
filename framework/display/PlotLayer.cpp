/*
 * Holds a layer's curve and turns it into pixel values, one per column. setData checks a new curve
 * and rebuilds the log-frequency table only when the frequency grid changes. It then calls
 * generatePixelValues, which resamples the curve, scales it to pixels and tells the listeners.
 * setMask stores the edge mask and then regenerates as well. Once a plot has lent its lock,
 * generation and mask access run under that lock.
 */
#include "framework/display/PlotLayer.h"

#include <cmath>
#include <cstring>

namespace
{
// The plot's lock while the layer belongs to one, nothing before.
struct OptionalLock
{
    explicit OptionalLock (const juce::CriticalSection* l) noexcept : lock (l)
    {
        if (lock != nullptr)
            lock->enter();
    }
    ~OptionalLock()
    {
        if (lock != nullptr)
            lock->exit();
    }
    const juce::CriticalSection* lock;
    JUCE_DECLARE_NON_COPYABLE (OptionalLock)
};
} // namespace

bool PlotLayer::Mask::operator== (const Mask& o) const noexcept
{
    return fadeLeft == o.fadeLeft && fadeRight == o.fadeRight && fadeTop == o.fadeTop && fadeBottom == o.fadeBottom
           && marginLeft == o.marginLeft && marginRight == o.marginRight && marginTop == o.marginTop
           && marginBottom == o.marginBottom;
}

PlotLayer::PlotLayer() = default;

void PlotLayer::setOpenGLMode (bool shouldUseOpenGL, const juce::CriticalSection* lock)
{
    openGLMode = shouldUseOpenGL;
    plotLock = lock;
}

// From the most recently added listener to the first; a listener may remove itself or others
// while it is being called.
template <typename Call>
void PlotLayer::callListeners (Call call)
{
    for (int i = listeners.size(); --i >= 0;)
    {
        call (*listeners.getListeners().getUnchecked (i));
        // After each call the index is pulled back to the list's current size, so a removal during
        // the call cannot push the next read past the end.
        i = juce::jmin (i, listeners.size());
    }
}

void PlotLayer::setData (const double* frequencies, const double* values, int count)
{
    // An empty or null input changes nothing, and the previous curve stays.
    if (count < 1 || frequencies == nullptr || values == nullptr)
        return;

    const auto n = (size_t) count;
    // When the counts differ, the || stops before memcmp, so memcmp only compares arrays of equal
    // length.
    const bool gridChanged = n != sourceFrequencies.size()
                             || std::memcmp (frequencies, sourceFrequencies.data(), n * sizeof (double)) != 0;

    // The check is written as not-less-than so that NaN is refused too, because every comparison
    // with NaN is false.
    for (size_t i = 0; i < n; ++i)
        if (! (std::abs (values[i]) < largestValue))
            return;

    // Frequencies are checked only when they differ from the stored grid, which already passed
    // this check.
    if (gridChanged)
        for (size_t i = 0; i < n; ++i)
            if (! (frequencies[i] > 0.0 && frequencies[i] < largestFrequency && (i == 0 || frequencies[i] > frequencies[i - 1])))
                return;

    if (gridChanged)
    {
        table.resize (count);
        for (size_t i = 0; i < n; ++i)
            table.x[i] = std::log (frequencies[i]);
        sourceFrequencies.assign (frequencies, frequencies + n);
    }
    else if (hasData && std::memcmp (values, table.y.data(), n * sizeof (double)) == 0)
    {
        generatePixelValues();
        return;
    }

    std::memcpy (table.y.data(), values, n * sizeof (double));
    table.computeSlopes();
    hasData = true;
    generatePixelValues();
}

void PlotLayer::generatePixelValues()
{
    if (! hasData)
        return;

    // The render thread reads the values under the plot's lock; no frame sees them half-written.
    const OptionalLock guard (plotLock);

    // The guard lasts to the end of the method, so the listeners are also called under the plot's
    // lock.
    int columns = juce::jmax (0, getWidth());
    if (openGLMode)
        columns = juce::jmin (columns, maxOpenGLColumns);
    pixelValues.resize ((size_t) columns);

    if (columns >= 1)
    {
        const int n = table.size();
        const double lastX = table.x[(size_t) n - 1];
        // With 1000 columns over a log range of 5, this gives 200 columns per log unit, and
        // halfWidth is 0.4 / 200 = 0.002 log units.
        const double columnsPerLogUnit = columns / ((double) logFMax - (double) logFMin);
        const double halfWidth = peakWindowColumns / columnsPerLogUnit;
        int i = 0;

        for (int q = 0; q < columns; ++q)
        {
            // t is column q's log frequency. Since t only grows, i walks forward through the table
            // once over all columns.
            const double t = (float) (logFMin + q / columnsPerLogUnit);
            double level;

            // A table with a single point takes this branch for every column.
            if (i == n - 1 || t >= lastX)
            {
                // A curve that ends inside the plot drops to the bottom of the range there.
                level = yMin;
                i = n - 1;
            }
            else
            {
                // Stopping at n - 2 keeps i + 1 a valid segment end for peakInRange.
                while (i + 1 < n - 1 && table.x[(size_t) i + 1] <= t)
                    ++i;
                level = table.peakInRange (i, t, halfWidth);
            }

            pixelValues[(size_t) q] = (float) level;
        }

        // For example, with height 200 and a range of -100 to 10 dB, pixelsPerDb is 200 / 110 ≈
        // 1.818. A level of -45 with offset 0 becomes -81.8, and centred it becomes 100 + 81.8 =
        // 181.8.
        const double height = getHeight();
        const double pixelsPerDb = height / ((double) yMax - (double) yMin);
        for (auto& v : pixelValues)
        {
            double u = (v + offset) * pixelsPerDb;
            if (centred)
                u = height * 0.5 - u;
            if (inverted)
                u = -u;
            v = (float) u;
        }
    }

    // Listeners are told even when there are no columns and pixelValues is empty.
    callListeners ([this] (Listener& l) { l.pixelValuesChanged (this); });
}

void PlotLayer::setMask (int newFadeLeft, int newFadeRight, int newFadeTop, int newFadeBottom,
                         int newMarginLeft, int newMarginRight, int newMarginTop, int newMarginBottom)
{
    const Mask requested { newFadeLeft, newFadeRight, newFadeTop, newFadeBottom,
                           newMarginLeft, newMarginRight, newMarginTop, newMarginBottom };
    // The request is compared before it is clamped, so only a request equal to the stored mask
    // returns without regenerating or notifying.
    if (requested == getMask())
        return;

    {
        const OptionalLock guard (plotLock);

        mask.marginTop = newMarginTop;
        mask.marginBottom = newMarginBottom;

        const int width = getWidth();
        // For width 100 with margins 80 and 60, the sum 140 exceeds the width, so both margins
        // become 100 - 70 = 30.
        if (newMarginLeft + newMarginRight > width)
            newMarginLeft = newMarginRight = width - (newMarginLeft + newMarginRight) / 2;
        mask.marginLeft = newMarginLeft;
        mask.marginRight = newMarginRight;

        mask.fadeLeft = juce::jmax (0, newFadeLeft);
        mask.fadeRight = juce::jmax (0, newFadeRight);
        mask.fadeTop = juce::jmax (0, newFadeTop);
        mask.fadeBottom = juce::jmax (0, newFadeBottom);
    }

    // This runs after the lock scope ends; generatePixelValues takes the lock itself.
    generatePixelValues();
    callListeners ([this] (Listener& l) { l.maskChanged (this); });
}

PlotLayer::Mask PlotLayer::getMask() const
{
    // The copy is taken under the same lock that setMask writes under, so it is never
    // half-written.
    const OptionalLock guard (plotLock);
    return mask;
}
