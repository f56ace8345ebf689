#include "EngineRig.h"

#include "engine/BandAlone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{
/** A dynamic bell at 1 kHz whose envelope follows the peaks closely: fastest attack, slowest release. */
void placeDynamicBell (EngineRig& rig, float threshDb, float rangeDb)
{
    rig.placeBand (0, eq::bell, 1000.0f, 0.0f, 1.0f);
    rig.setBand (0, "thresh", threshDb);
    rig.setBand (0, "range", rangeDb);
    rig.setBand (0, "attack", 0.1f);
    rig.setBand (0, "release", 2000.0f);
}

/** A tone far above the threshold of a dynamic bell, until the offset sits at the range of -6 dB. */
void compressToTheRange (EngineRig& rig)
{
    rig.placeBand (0, eq::bell, 1000.0f, 0.0f, 1.0f);
    rig.setBand (0, "thresh", -30.0f);
    rig.setBand (0, "range", -6.0f);
    rig.prepare();

    auto buffer = sine (2, 24000, 1000.0, 0.3f);
    rig.processInBlocks (buffer, 512);
}

/** Runs a steady 1 kHz tone through the dynamic bell until the envelope has settled and returns the
    published offset. */
float settledOffset (float toneDb, float threshDb, float rangeDb, int channels = 2)
{
    EngineRig rig;
    placeDynamicBell (rig, threshDb, rangeDb);
    rig.prepare();

    auto buffer = sine (channels, 48000, 1000.0, juce::Decibels::decibelsToGain (toneDb));
    rig.processInBlocks (buffer, 512);
    return rig.processor->bandDynamicDb[0].load();
}
} // namespace

/** Every test of the suite runs on each kernel path. */
class Dynamics : public OnEachKernelPath
{
};

INSTANTIATE_TEST_SUITE_P (Paths, Dynamics, kernelPaths, kernelPathName);

TEST_P (Dynamics, SteadyTonesAgainstTheThreshold)
{
    struct Case
    {
        float toneDb, threshDb, rangeDb, expected, tolerance;
    };

    const Case cases[] = {
        { -20.0f, -20.0f, -12.0f, 0.0f, 1e-4f }, // at the threshold
        { -10.0f, -30.0f, -6.0f, -6.0f, 0.0f },  // 20 dB over: 0.75 * 20 = 15 is capped at the range
        { -16.0f, -20.0f, 12.0f, 3.0f, 0.02f },  // 4 dB over: 0.75 * 4 up
        { -16.0f, -20.0f, -12.0f, -3.0f, 0.02f },
        { -40.0f, -20.0f, -12.0f, 0.0f, 0.0f }, // below the threshold
    };

    for (const auto& c : cases)
        EXPECT_NEAR (settledOffset (c.toneDb, c.threshDb, c.rangeDb), c.expected, c.tolerance)
            << c.toneDb << " dB tone, threshold " << c.threshDb << ", range " << c.rangeDb;
}

TEST_P (Dynamics, SmallestRangeIsAlreadyDynamic)
{
    EngineRig rig;
    rig.setBand (0, "range", -0.01f);
    EXPECT_FLOAT_EQ (settledOffset (-10.0f, -30.0f, -0.01f),
                     testing_helpers::getParam (*rig.processor, "b1_range"));
    EXPECT_EQ (settledOffset (-10.0f, -30.0f, 0.0f), 0.0f);
}

TEST_P (Dynamics, StaticBandLetsALeftoverOffsetDecayByPointSevenPerChunk)
{
    EngineRig rig;
    compressToTheRange (rig);
    auto offset = rig.processor->bandDynamicDb[0].load();
    ASSERT_FLOAT_EQ (offset, -6.0f);

    rig.setBand (0, "range", 0.0f);
    juce::AudioBuffer<float> chunk (2, 16);
    for (int i = 0; i < 6; ++i)
    {
        chunk.clear();
        rig.process (chunk);
        offset = offset + (0.0f - offset) * 0.3f;
        EXPECT_FLOAT_EQ (rig.processor->bandDynamicDb[0].load(), offset);
        EXPECT_EQ (rig.band (0).envelopeDb, -120.0f);
    }
}

TEST_P (Dynamics, KindsWithoutGainPublishNoOffset)
{
    for (auto type : { eq::lowCut, eq::highCut, eq::notch, eq::bandpass })
    {
        EngineRig rig;
        rig.placeBand (0, type, 1000.0f, 0.0f, 1.0f);
        rig.setBand (0, "thresh", -60.0f);
        rig.setBand (0, "range", -20.0f);
        rig.prepare();

        auto buffer = sine (2, 8192, 1000.0, 0.9f);
        rig.processInBlocks (buffer, 512);
        EXPECT_EQ (rig.processor->bandDynamicDb[0].load(), 0.0f) << type;
        EXPECT_EQ (rig.band (0).envelope, 0.0) << type;
    }
}

TEST_P (Dynamics, ACutDesignsWithoutTheLeftoverOffsetAtOnce)
{
    // A dynamic bell turned into a notch: the published offset decays chunk by chunk, but the notch is
    // designed without it from the first chunk on.
    EngineRig rig;
    compressToTheRange (rig);
    ASSERT_FLOAT_EQ (rig.processor->bandDynamicDb[0].load(), -6.0f);

    rig.setBand (0, "type", (float) eq::notch);
    juce::AudioBuffer<float> chunk (2, 16);
    chunk.clear();
    rig.process (chunk);
    EXPECT_FLOAT_EQ (rig.processor->bandDynamicDb[0].load(), -6.0f * 0.7f);
    EXPECT_EQ (rig.band (0).cache.designedGainDb, rig.band (0).current.gain);
}

TEST_P (Dynamics, TheLouderChannelWins)
{
    auto offsetFor = [] (float leftDb, float rightDb)
    {
        EngineRig rig;
        placeDynamicBell (rig, -40.0f, -30.0f);
        rig.prepare();

        auto buffer = sine (2, 48000, 1000.0, 1.0f);
        buffer.applyGain (0, 0, 48000, juce::Decibels::decibelsToGain (leftDb));
        buffer.applyGain (1, 0, 48000, juce::Decibels::decibelsToGain (rightDb));
        rig.processInBlocks (buffer, 512);
        return rig.processor->bandDynamicDb[0].load();
    };

    const auto both = offsetFor (-20.0f, -20.0f);
    EXPECT_NEAR (both, -15.0f, 0.1f);
    EXPECT_FLOAT_EQ (offsetFor (-20.0f, -35.0f), both);
    EXPECT_FLOAT_EQ (offsetFor (-35.0f, -20.0f), both);
}

TEST_P (Dynamics, AttackAndReleaseHaveFloors)
{
    auto envelopeAfter = [] (float attack, float release)
    {
        BandState band;
        band.sampleRate = 48000.0;
        band.current.type = eq::bell;
        band.current.freq = 1000.0f;
        band.current.range = -6.0f;
        band.current.attack = attack;
        band.current.release = release;

        std::vector<float> x (16);
        std::vector<double> envelopes;
        for (int chunk = 0; chunk < 40; ++chunk)
        {
            for (int i = 0; i < 16; ++i)
                x[(size_t) i] = chunk < 20 ? (float) std::sin (0.13 * (chunk * 16 + i)) : 0.0f;
            engine::dynamicStep (band, eq::bell, x.data(), nullptr, 16);
            envelopes.push_back (band.envelope);
        }
        return envelopes;
    };

    // Both below the floors (0.1 ms and 1 ms) behave alike; above them the times count.
    EXPECT_EQ (envelopeAfter (0.01f, 0.2f), envelopeAfter (0.05f, 0.5f));
    EXPECT_NE (envelopeAfter (0.05f, 0.5f), envelopeAfter (0.2f, 2.0f));
}

TEST_P (Dynamics, SilenceDrivesTheEnvelopeDown)
{
    EngineRig rig;
    rig.placeBand (0, eq::lowShelf, 200.0f, 0.0f, 1.0f);
    rig.setBand (0, "range", 6.0f);
    rig.setBand (0, "thresh", -80.0f);
    rig.prepare();

    juce::AudioBuffer<float> silence (2, 4096);
    silence.clear();
    rig.processInBlocks (silence, 512);
    EXPECT_EQ (rig.processor->bandDynamicDb[0].load(), 0.0f);
    EXPECT_FLOAT_EQ (rig.band (0).envelopeDb, -140.0f);
}

/** The envelope in dB from the kernels' estimates: the same float as the logarithm gives, for envelopes from
    the floor up, near one (where the logarithm is near zero), at powers of two and either side of the
    square root of two (where the estimate changes its split of exponent and mantissa); and the estimates
    themselves within the error the kernels promise, so that they settle almost every envelope on their own.
 */
TEST_P (Dynamics, EnvelopeDecibelsFromEstimatesAreTheLogarithmsOwn)
{
    const auto& kernels = engine::kernelsFor (GetParam());
    std::vector<double> values{ 1.0e-7, 1.0, 0.5, 2.0, 1024.0, 1.4142135623730951, 0.7071067811865476 };

    for (double x : { 1.0, 1.4142135623730951, 0.7071067811865476, 2.0, 0.1 })
    {
        auto up = x, down = x;
        for (int k = 0; k < 50; ++k)
        {
            up = std::nextafter (up, 10.0);
            down = std::nextafter (down, 0.0);
            values.push_back (up);
            values.push_back (down);
        }
    }

    std::mt19937_64 rng (3);
    std::uniform_real_distribution<double> exponent (-7.0, 12.0);
    while (values.size() < 400000)
        values.push_back (std::pow (10.0, exponent (rng)));

    std::vector<double> estimates (values.size());
    kernels.decibelEstimates (values.data(), estimates.data(), (int) values.size());

    size_t settledByEstimate = 0;
    for (size_t i = 0; i < values.size(); ++i)
    {
        const auto x = values[i];
        const auto exact = 20.0L * std::log10 ((long double) x);
        ASSERT_LE (std::abs ((long double) estimates[i] - exact),
                   std::abs (exact) * engine::decibelEstimateError)
            << "x = " << x;

        const auto fromEstimate = engine::envelopeDecibels (x, estimates[i]);
        const auto fromLogarithm = engine::envelopeDecibels (x);
        ASSERT_EQ (std::memcmp (&fromEstimate, &fromLogarithm, sizeof (float)), 0)
            << "x = " << x << ": " << fromEstimate << " against " << fromLogarithm;

        const auto margin = std::abs (estimates[i]) * 64.0 * engine::decibelEstimateError;
        if ((float) (estimates[i] - margin) == (float) (estimates[i] + margin))
            ++settledByEstimate;
    }

    EXPECT_GT (settledByEstimate, values.size() * 99 / 100);
}
