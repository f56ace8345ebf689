#pragma once

// Checks on rendered audio shared by the test programs (the unit tests and the host tests, which build the
// framework apart).

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

/** The largest step from one sample to the next on either channel, from sample begin to end: a click shows
    as a step far above the signal's own. */
inline float largestStep (const juce::AudioBuffer<float>& b, int begin, int end)
{
    float largest = 0.0f;

    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = std::max (begin, 1); i < end; ++i)
            largest = std::max (largest, std::abs (b.getSample (c, i) - b.getSample (c, i - 1)));

    return largest;
}
