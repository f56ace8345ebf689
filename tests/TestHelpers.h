#pragma once

#include "engine/WellenschnitzerProcessor.h"

#include <cmath>

namespace testing_helpers
{
/** Writes a parameter's real-world value the way an editor does: through the parameter object. */
inline void setParam (WellenschnitzerProcessor& p, const juce::String& id, float value)
{
    auto* param = p.apvts.getParameter (id);
    jassert (param != nullptr);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

inline float getParam (WellenschnitzerProcessor& p, const juce::String& id)
{
    return p.apvts.getRawParameterValue (id)->load();
}

/** A normalised value whose real-world value is not below v, so that a text boundary such as
    10000 Hz is reached despite the skew's float rounding. */
inline float normalisedFor (const juce::RangedAudioParameter& param, float v)
{
    auto n = param.convertTo0to1 (v);
    const auto& range = param.getNormalisableRange();

    for (int i = 0; i < 64 && range.convertFrom0to1 (n) < v; ++i)
        n = std::nextafter (n, 2.0f);

    return n;
}
} // namespace testing_helpers
