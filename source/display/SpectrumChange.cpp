#include "display/SpectrumChange.h"

#include "display/EqDisplayHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

void SpectrumChange::begin (juce::Rectangle<float> plotArea)
{
    plot = plotArea;
    groups.clear();
}

SpectrumChange::Moved SpectrumChange::add (const std::vector<float>& before, const std::vector<float>& after)
{
    if (before.size() != after.size())
        return Moved::wholly;

    const auto n = (int) after.size();
    const auto numGroups = (n + groupWidth - 1) / groupWidth;
    constexpr auto noRows = Rows{ std::numeric_limits<float>::max(), std::numeric_limits<float>::lowest() };

    if ((int) groups.size() < numGroups)
        groups.resize ((size_t) numGroups, noRows);

    auto anyMoved = false;

    for (int k = 0; k < numGroups; ++k)
    {
        // The group's segments: from each of its points to the next one, the last one's to the
        // plot's bottom right corner.
        const auto first = k * groupWidth;
        const auto last = juce::jmin ((k + 1) * groupWidth, n - 1);
        auto rows = noRows;
        auto moved = false, lastMoved = false;

        for (int i = first; i <= last; ++i)
        {
            const auto was = eq_display_helpers::spectrumY (before[(size_t) i], plot);
            const auto is = eq_display_helpers::spectrumY (after[(size_t) i], plot);
            moved = moved || was != is;
            lastMoved = i == n - 1 && was != is;
            rows.top = juce::jmin (rows.top, was, is);
            rows.bottom = juce::jmax (rows.bottom, was, is);
        }

        if (!moved)
            continue;

        anyMoved = true;

        // The last point's segment runs down to the bottom right corner.
        if (lastMoved)
            rows.bottom = plot.getBottom();

        auto& g = groups[(size_t) k];
        g.top = juce::jmin (g.top, rows.top - reach);
        g.bottom = juce::jmax (g.bottom, rows.bottom + reach);
    }

    return anyMoved ? Moved::inColumns : Moved::none;
}

const std::vector<juce::Rectangle<int>>& SpectrumChange::getAreas (int maxAreas)
{
    areas.clear();
    const auto numGroups = (int) groups.size();

    // Each group's area reaches into its neighbours' columns: a column's rows are those of its own
    // group and of the neighbours either side.
    for (int k = 0; k < numGroups; ++k)
    {
        auto rows = groups[(size_t) k];

        for (auto neighbour : { k - 1, k + 1 })
        {
            if (neighbour >= 0 && neighbour < numGroups && !groups[(size_t) neighbour].isEmpty())
            {
                rows.top = juce::jmin (rows.top, groups[(size_t) neighbour].top);
                rows.bottom = juce::jmax (rows.bottom, groups[(size_t) neighbour].bottom);
            }
        }

        if (rows.isEmpty())
            continue;

        auto left = 1 + k * groupWidth;
        auto right = left + groupWidth;

        if (k == 0)
            left = (int) std::floor (1.0f - reach);
        if (k == numGroups - 1)
            right = (int) std::ceil (juce::jmax ((float) right, plot.getRight()) + reach);

        const auto top = (int) std::floor (rows.top), bottom = (int) std::ceil (rows.bottom);
        areas.push_back (juce::Rectangle<int>::leftTopRightBottom (left, top, right, bottom));
    }

    // Neighbours joined where that adds the least area (nothing, for two of the same rows), until
    // there are few enough. costs[i] is what joining areas i and i + 1 adds.
    const auto area = [] (const juce::Rectangle<int>& r)
    { return (std::int64_t) r.getWidth() * r.getHeight(); };
    const auto cost = [this, &area] (size_t i)
    { return area (areas[i].getUnion (areas[i + 1])) - area (areas[i]) - area (areas[i + 1]); };

    costs.clear();

    for (size_t i = 0; i + 1 < areas.size(); ++i)
        costs.push_back (cost (i));

    while (!costs.empty())
    {
        const auto cheapest = std::min_element (costs.begin(), costs.end());

        if (*cheapest > 0 && (int) areas.size() <= maxAreas)
            break;

        const auto i = (size_t) (cheapest - costs.begin());
        areas[i] = areas[i].getUnion (areas[i + 1]);
        areas.erase (areas.begin() + (std::ptrdiff_t) i + 1);
        costs.erase (cheapest);

        if (i > 0)
            costs[i - 1] = cost (i - 1);
        if (i < costs.size())
            costs[i] = cost (i);
    }

    return areas;
}
