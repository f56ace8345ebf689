#pragma once

// The scene both frame benchmarks paint: eight bands of every kind with one acting dynamically, fed with
// music-like audio at 48 kHz.

#include "engine/WellenschnitzerProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <memory>
#include <vector>

namespace bench_scene
{
inline constexpr double frameBudgetMs = 1000.0 / 30.0;
inline constexpr int samplesPerTick = 1600; // 48 kHz at 30 ticks a second

inline void setParam (WellenschnitzerProcessor& p, const juce::String& id, float value)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

/** Eight bands of every kind, one of them acting dynamically. */
inline void setUpBands (WellenschnitzerProcessor& p)
{
    struct Band
    {
        int type;
        float freq, gain, q;
        int slope;
        float range;
    };

    const Band bands[numBands] = {
        { eq::lowCut, 30.0f, 0.0f, 0.707f, 5, 0.0f },   { eq::lowShelf, 120.0f, 3.0f, 0.707f, 0, 0.0f },
        { eq::bell, 400.0f, -4.0f, 1.5f, 0, -6.0f },    { eq::bell, 1200.0f, 2.5f, 0.9f, 0, 0.0f },
        { eq::notch, 3000.0f, 0.0f, 8.0f, 0, 0.0f },    { eq::highShelf, 6000.0f, 4.0f, 0.707f, 0, 0.0f },
        { eq::bandpass, 9000.0f, 0.0f, 2.0f, 0, 0.0f }, { eq::highCut, 18000.0f, 0.0f, 0.707f, 3, 0.0f }
    };

    for (int b = 0; b < numBands; ++b)
    {
        const auto& band = bands[b];
        setParam (p, WellenschnitzerProcessor::bandId (b, "used"), 1.0f);
        setParam (p, WellenschnitzerProcessor::bandId (b, "type"), (float) band.type);
        setParam (p, WellenschnitzerProcessor::bandId (b, "freq"), band.freq);
        setParam (p, WellenschnitzerProcessor::bandId (b, "gain"), band.gain);
        setParam (p, WellenschnitzerProcessor::bandId (b, "q"), band.q);
        setParam (p, WellenschnitzerProcessor::bandId (b, "slope"), (float) band.slope);
        setParam (p, WellenschnitzerProcessor::bandId (b, "range"), band.range);
    }

    p.bandDynamicDb[2].store (-3.5f);
}

/** A processor at 48 kHz with the analyser showing both directions and the bands above. */
inline std::unique_ptr<WellenschnitzerProcessor> makeProcessor()
{
    auto processor = std::make_unique<WellenschnitzerProcessor>();
    processor->setRateAndBufferSizeDetails (48000.0, 512);
    setParam (*processor, "analyzer", (float) AnalyzerMode::both);
    setUpBands (*processor);
    return processor;
}

/** Music-like input: a few tones over noise, continuing from block to block. */
struct Signal
{
    juce::Random random{ 3 };
    double phase = 0.0;

    void fill (std::vector<float>& block)
    {
        for (auto& s : block)
        {
            phase += 2.0 * juce::MathConstants<double>::pi / 48000.0;
            s = 0.3f * (float) std::sin (110.0 * phase) + 0.2f * (float) std::sin (1320.0 * phase)
                + 0.05f * (random.nextFloat() - 0.5f);
        }
    }
};

/** The first child of a type, searched depth first. */
template <typename Type>
Type* findChild (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* found = dynamic_cast<Type*> (child))
            return found;

        if (auto* found = findChild<Type> (*child))
            return found;
    }

    return nullptr;
}

} // namespace bench_scene
