#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** Stands in for a component's cached image and records every area the component, or any child, asks
    to have repainted, as a window's peer gathers them; it paints nothing itself. Owned by the component
    once installed (setCachedComponentImage). */
struct RepaintRecorder : juce::CachedComponentImage
{
    explicit RepaintRecorder (juce::Component& c)
        : owner (c)
    {
    }

    void paint (juce::Graphics&) override {}

    bool invalidateAll() override
    {
        areas.push_back (owner.getLocalBounds());
        return true;
    }

    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.push_back (area);
        return true;
    }

    void releaseResources() override {}

    /** Everything asked for since the areas were last cleared, joined as a window's peer joins it. */
    juce::RectangleList<int> region() const
    {
        juce::RectangleList<int> r;

        for (auto& a : areas)
            r.add (a);

        return r;
    }

    juce::Component& owner;
    std::vector<juce::Rectangle<int>> areas;
};
