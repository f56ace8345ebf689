#include "EngineRig.h"

#include <gtest/gtest.h>

namespace
{
/** A bell at 1 kHz that cuts by up to rangeDb once its region passes -30 dB, on a main signal that stays
    far below the threshold. */
struct KeyedBell
{
    EngineRig rig;
    int channels, keyChannels;

    KeyedBell (int numChannels, int numKeyChannels, float rangeDb, bool keyed)
        : channels (numChannels)
        , keyChannels (numKeyChannels)
    {
        EXPECT_TRUE (setSidechainLayout (*rig.processor, channels, keyChannels));
        rig.placeBand (0, eq::bell, 1000.0f, 0.0f, 1.0f);
        rig.setBand (0, "range", rangeDb);
        rig.setBand (0, "thresh", -30.0f);
        rig.setBand (0, "key", keyed ? 1.0f : 0.0f);
        rig.prepare (48000.0, 4096);
    }

    /** The main input and the key, one after the other in the block's channels, as hosts hand them over. */
    juce::AudioBuffer<float> block (const juce::AudioBuffer<float>& main, const juce::AudioBuffer<float>& key)
    {
        juce::AudioBuffer<float> buffer (channels + keyChannels, main.getNumSamples());
        for (int ch = 0; ch < channels; ++ch)
            buffer.copyFrom (ch, 0, main, ch, 0, main.getNumSamples());
        for (int ch = 0; ch < keyChannels; ++ch)
            buffer.copyFrom (channels + ch, 0, key, std::min (ch, key.getNumChannels() - 1), 0,
                             main.getNumSamples());
        return buffer;
    }

    /** Runs main and key through in blocks of blockSize; returns the main output. */
    juce::AudioBuffer<float> run (const juce::AudioBuffer<float>& main, const juce::AudioBuffer<float>& key,
                                  int blockSize = 512)
    {
        auto buffer = block (main, key);
        rig.processInBlocks (buffer, blockSize);
        juce::AudioBuffer<float> output (channels, main.getNumSamples());
        for (int ch = 0; ch < channels; ++ch)
            output.copyFrom (ch, 0, buffer, ch, 0, main.getNumSamples());
        return output;
    }

    float offset() const { return rig.processor->bandDynamicDb[0].load(); }
};

float rmsDb (const juce::AudioBuffer<float>& buffer, int start)
{
    return juce::Decibels::gainToDecibels (buffer.getRMSLevel (0, start, buffer.getNumSamples() - start));
}

constexpr int seconds = 48000;
} // namespace

/** A keyed band moves by the dynamic curve (0.75 dB per dB over the threshold, capped at the range) as the
    key's level in its region asks, although its own signal alone would not move it; the rendered output
    follows the offset. The key's level is that of a 1 kHz sine's envelope, a little under its peak. */
TEST (Sidechain, AKeyedBandDucksByTheCurveWhileItsOwnSignalWouldNot)
{
    struct Case
    {
        int channels, keyChannels;
        float keyPeakDb, rangeDb, expectedDb;
    };

    const Case cases[] = {
        { 2, 2, -10.0f, -6.0f, -6.0f },  // 20 dB over: 15 dB, capped at 6
        { 2, 2, -26.0f, -12.0f, -3.0f }, // 4 dB over: 3 dB
        { 1, 1, -10.0f, -6.0f, -6.0f },  // mono main and key
        { 2, 1, -22.0f, +12.0f, +6.0f }, // a mono key on both sides; a boost of 8 dB over: 6 dB
        { 1, 2, -10.0f, -6.0f, -6.0f },  // a stereo key folded into its mid for one channel
        { 2, 2, -40.0f, -12.0f, 0.0f },  // below the threshold: nothing
    };

    const auto main = sine (2, seconds, 1000.0, 0.003f); // about -50 dB, far below the threshold

    for (const auto& c : cases)
    {
        const auto key = sine (2, seconds, 1000.0, juce::Decibels::decibelsToGain (c.keyPeakDb));

        KeyedBell intern (c.channels, c.keyChannels, c.rangeDb, false);
        KeyedBell keyed (c.channels, c.keyChannels, c.rangeDb, true);
        const auto internOut = intern.run (main, key);
        const auto keyedOut = keyed.run (main, key);

        SCOPED_TRACE (std::to_string (c.channels) + " channels, key of " + std::to_string (c.keyChannels));
        EXPECT_EQ (intern.offset(), 0.0f) << "its own signal alone does not move the band";

        // The detector hears the key's level (its envelope of a sine stays within about a dB of the peak),
        // and the offset is the curve's for that level.
        const auto heard = keyed.rig.band (0).envelopeDb;
        EXPECT_NEAR (heard, c.keyPeakDb - 0.7f, 0.7f);
        const auto magnitude = std::min (0.75f * std::max (heard + 30.0f, 0.0f), std::abs (c.rangeDb));
        EXPECT_FLOAT_EQ (keyed.offset(), c.rangeDb < 0.0f ? -magnitude : magnitude);
        EXPECT_NEAR (keyed.offset(), c.expectedDb, 0.8f);

        EXPECT_NEAR (rmsDb (keyedOut, seconds / 2) - rmsDb (internOut, seconds / 2), keyed.offset(), 0.1f)
            << "the rendered output moves with the offset";
    }
}

/** An "Intern" band hears only its own input: a loud key changes not one sample. */
TEST (Sidechain, AnInternBandIgnoresTheKey)
{
    const auto main = noise (2, seconds / 4, 0.5f, 7);

    KeyedBell quiet (2, 2, -12.0f, false);
    KeyedBell loud (2, 2, -12.0f, false);
    juce::AudioBuffer<float> silence (2, seconds / 4);
    silence.clear();
    const auto withSilence = quiet.run (main, silence);
    const auto withKey = loud.run (main, sine (2, seconds / 4, 1000.0, 1.0f));

    EXPECT_TRUE (sameSamples (withSilence, withKey));
    EXPECT_LT (loud.offset(), -1.0f) << "the band does move, on its own signal";
}

/** A switched-off side-chain is silence to a keyed band: the same samples as a side-chain fed silence, on
    blocks longer and shorter than the silence the processor keeps; with a quiet main the band stays put. */
TEST (Sidechain, ADisabledBusGivesASilentKey)
{
    const auto main = noise (2, seconds / 2, 0.5f, 11);
    juce::AudioBuffer<float> silence (2, seconds / 2);
    silence.clear();

    for (auto blockSize : { 100, 4096 })
    {
        KeyedBell disabled (2, 0, -12.0f, true);
        KeyedBell silent (2, 2, -12.0f, true);
        const auto a = disabled.run (main, silence, blockSize);
        const auto b = silent.run (main, silence, blockSize);

        EXPECT_TRUE (sameSamples (a, b)) << "blocks of " << blockSize;
        EXPECT_EQ (disabled.offset(), 0.0f);
    }

    // A buffer without the side-chain's channels, as a host that leaves the bus unconnected may hand over.
    KeyedBell missing (2, 2, -12.0f, true);
    auto buffer = main;
    missing.rig.processInBlocks (buffer, 512);
    EXPECT_EQ (missing.offset(), 0.0f);
}

/** The processor takes the side-chain mono, stereo or switched off, with either main layout; never wider. */
TEST (Sidechain, LayoutsTakenAndRefused)
{
    WellenschnitzerProcessor processor;
    EXPECT_FALSE (processor.getBus (true, 1)->isEnabledByDefault()) << "hosts switch it on when they key";
    EXPECT_EQ (processor.getBus (true, 1)->getName(), "Sidechain");

    for (int channels : { 1, 2 })
        for (int keyChannels : { 0, 1, 2 })
            EXPECT_TRUE (setSidechainLayout (processor, channels, keyChannels))
                << channels << "/" << keyChannels;

    EXPECT_FALSE (setSidechainLayout (processor, 2, 6));
    EXPECT_FALSE (setSidechainLayout (processor, 6, 2));
}
