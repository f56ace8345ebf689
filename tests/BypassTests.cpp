// The host's bypass as the processor sees it: processBlockBypassed while the host has it switched on.

#include "EngineRig.h"
#include "SignalChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

/** The filter and detector state of a band, as bytes. */
std::vector<char> bandMemory (const BandState& band)
{
    std::vector<char> bytes (sizeof band.svfStateA + sizeof band.svfStateB + sizeof band.detectorStateA
                             + sizeof band.envelope);
    auto* out = bytes.data();

    for (const auto& [data, size] : { std::pair<const void*, size_t>{ band.svfStateA, sizeof band.svfStateA },
                                      { band.svfStateB, sizeof band.svfStateB },
                                      { band.detectorStateA, sizeof band.detectorStateA },
                                      { &band.envelope, sizeof band.envelope } })
    {
        std::memcpy (out, data, size);
        out += size;
    }

    return bytes;
}

/** A rig with band 4 boosting 1 kHz by 12 dB, dynamic, settled on the given signal. */
void placeBoost (EngineRig& rig)
{
    rig.placeBand (3, eq::bell, 1000.0f, 12.0f, 0.707f);
    rig.setBand (3, "range", -6.0f);
    rig.setBand (3, "thresh", -30.0f);
    rig.prepare (rate, blockSize);
}

/** Runs the blocks of buffer from start to end through the processor, bypassed or not. */
void run (EngineRig& rig, juce::AudioBuffer<float>& buffer, int start, int end, bool bypassed)
{
    for (int at = start; at < end; at += blockSize)
    {
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), at,
                                       std::min (blockSize, end - at));

        if (bypassed)
            rig.processor->processBlockBypassed (view, rig.midi);
        else
            rig.process (view);
    }
}
} // namespace

TEST (Bypass, FadesToTheInputThenPassesItUnchangedWithoutBandWork)
{
    EngineRig rig;
    placeBoost (rig);

    const auto fadeLength = juce::roundToInt (WellenschnitzerProcessor::bypassFadeSeconds * rate);
    const auto input = sine (2, 48000, 1000.0, 0.25f);
    auto output = input;

    // Switches at a block boundary and inside a block, as a host that splits its block at the switch,
    // both where the tone is near a peak.
    const int switchOn = 25 * blockSize, switchOff = 30000 + 12;
    run (rig, output, 0, switchOn, false);
    const auto toneStep = largestStep (output, switchOn - 4800, switchOn);
    ASSERT_GT (toneStep, 0.06f); // the boosted tone (+12 dB, 6 dB of it taken back by the dynamics)

    run (rig, output, switchOn, switchOn + fadeLength + blockSize, true);
    const auto stateAfterFade = bandMemory (rig.band (3));
    run (rig, output, switchOn + fadeLength + blockSize, switchOff, true);
    EXPECT_EQ (bandMemory (rig.band (3)), stateAfterFade) << "a bypassed band ran";

    run (rig, output, switchOff, 48000, false);

    EXPECT_LT (largestStep (output, switchOn - 64, switchOn + fadeLength + 64), toneStep * 1.05f);
    EXPECT_LT (largestStep (output, switchOff - 64, switchOff + fadeLength + 64), toneStep * 1.05f);

    // Halfway through the fade, over one period of the tone, the output is neither the one nor the other.
    float fromInput = 0.0f;
    for (int i = switchOn + fadeLength / 2; i < switchOn + fadeLength / 2 + 48; ++i)
        fromInput = std::max (fromInput, std::abs (output.getSample (0, i) - input.getSample (0, i)));
    EXPECT_GT (fromInput, 0.05f);
    EXPECT_LT (fromInput, 0.2f);

    for (int c = 0; c < 2; ++c)
        for (int i = switchOn + fadeLength; i < switchOff; ++i)
            ASSERT_EQ (output.getSample (c, i), input.getSample (c, i))
                << "channel " << c << ", sample " << i;

    const auto boosted = output.getMagnitude (switchOn - 4800, 4800);
    EXPECT_NEAR (output.getMagnitude (48000 - 4800, 4800), boosted, boosted * 0.01f);
}

TEST (Bypass, BandsComeBackWithoutStateFromBeforeTheBypass)
{
    // Two processors differ only in what they heard before the bypass: a loud noise that drives the
    // dynamic band's detector and fills the filters, and silence. From the end of the bypass on they
    // hear the same, so they give the same output exactly when nothing outlives the bypass.
    EngineRig loud, quiet;
    placeBoost (loud);
    placeBoost (quiet);

    auto loudHistory = noise (2, 24000, 0.9f, 3);
    juce::AudioBuffer<float> silence (2, 24000);
    silence.clear();
    run (loud, loudHistory, 0, 24000, false);
    run (quiet, silence, 0, 24000, false);

    auto loudBypassed = sine (2, 4096, 1000.0, 0.25f);
    auto quietBypassed = loudBypassed;
    run (loud, loudBypassed, 0, 4096, true);
    run (quiet, quietBypassed, 0, 4096, true);

    const auto after = noise (2, 9600, 0.1f, 4);
    auto fromLoud = after, fromQuiet = after;
    run (loud, fromLoud, 0, 9600, false);
    run (quiet, fromQuiet, 0, 9600, false);

    EXPECT_TRUE (sameSamples (fromLoud, fromQuiet));
    EXPECT_FALSE (sameSamples (fromLoud, after)) << "the band is not back";
}

TEST (Bypass, SwitchingBackDuringTheFadeTurnsTheFadeAround)
{
    EngineRig rig;
    placeBoost (rig);
    auto output = sine (2, 24000, 1000.0, 0.25f);

    run (rig, output, 0, 9728, false);
    const auto toneStep = largestStep (output, 4800, 9728);

    // A quarter of the fade out, then back, in blocks of 37 samples.
    const auto quarter = juce::roundToInt (WellenschnitzerProcessor::bypassFadeSeconds * rate) / 4;
    for (int at = 9728; at < 24000; at += 37)
    {
        juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 2, at, std::min (37, 24000 - at));
        if (at < 9728 + quarter)
            rig.processor->processBlockBypassed (view, rig.midi);
        else
            rig.process (view);
    }

    EXPECT_LT (largestStep (output, 9728 - 64, 24000), toneStep * 1.05f);
    const auto boosted = output.getMagnitude (4800, 4800);
    EXPECT_NEAR (output.getMagnitude (24000 - 4800, 4800), boosted, boosted * 0.01f);
}
