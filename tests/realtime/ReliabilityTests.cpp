/*
 * Drives the processor through an EngineRig with random parameters, damaged samples, changed rates
 * and empty blocks, and checks what comes out. The tests are parameterised by kernel path, so the
 * same expectations hold on every path. A test prepares the rig, processes buffers in place, and
 * then reads the samples, the published atomics or a band's internal state. Where heap use is also
 * forbidden, the calls run inside an allocation scope whose counts must be zero.
 */
#include "../EngineRig.h"
#include "AllocationCounter.h"

#include <gtest/gtest.h>

namespace
{
// min() is the smallest positive normal float, not the most negative value. Zero also lies below
// it, so it is excluded by hand, and NaN fails the comparison and counts as not subnormal.
bool isSubnormal (float x) { return x != 0.0f && std::abs (x) < std::numeric_limits<float>::min(); }

bool publishedValuesFinite (WellenschnitzerProcessor& p)
{
    if (!std::isfinite (p.outputLevel.load()))
        return false;

    for (const auto& db : p.bandDynamicDb)
        if (!std::isfinite (db.load()))
            return false;

    return true;
}

/** The signals a storm cycles through, each a function of channel and running sample index. */
float stormInput (int kind, int channel, long index, double sampleRate, std::mt19937& rng)
{
    switch (kind)
    {
        case 0:
            return std::uniform_real_distribution<float> (-1.0f, 1.0f) (rng);
        case 1:
            // The sample rate cancels out, leaving 0.49 cycles per sample, just under Nyquist at
            // any rate. The channel number shifts the phase by one radian, so left and right
            // differ.
            return (float) std::sin (2.0 * juce::MathConstants<double>::pi * 0.49 * sampleRate
                                         * (double) index / sampleRate
                                     + channel);
        case 2:
            return channel == 0 ? 1.0f : -1.0f;
        case 3:
            return index % 4801 == 0 ? 1.0f : 0.0f;
        case 4:
            // Silence lets filter and envelope state decay towards the subnormal range that the
            // storm counts.
            return 0.0f;
        default:
            // The sign flips every 37 samples, a full-scale square of period 74, about 649 Hz at
            // 48 kHz.
            return (index / 37) % 2 == 0 ? 1.0f : -1.0f;
    }
}
} // namespace

/** Every test of the suite runs on each kernel path. */
class Reliability : public OnEachKernelPath
{
};

INSTANTIATE_TEST_SUITE_P (Paths, Reliability, kernelPaths, kernelPathName);

TEST_P (Reliability, ParameterStormsKeepTheOutputClean)
{
    // Minutes of audio as fast as it goes: random block sizes (also larger than prepared), every
    // parameter jumping to random values and to its range ends on random blocks.
    constexpr double secondsPerRun = 120.0;
    long checkedSamples = 0;

    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (int channels : { 2, 1 })
        {
            EngineRig rig;
            // The seed depends on rate and channel count but not on the kernel path, so the paths
            // meet the same storm and a failure can be repeated.
            std::mt19937 rng ((unsigned) rate + (unsigned) channels);
            auto& params = rig.processor->getParameters();

            rig.prepare (rate, 512);
            juce::AudioBuffer<float> buffer (channels, 8192);

            long index = 0;
            long bad = 0, subnormal = 0, allocations = 0;
            int kind = 0;

            while ((double) index < secondsPerRun * rate)
            {
                if (rng() % 3 == 0)
                {
                    for (int k = 0; k < 12; ++k)
                    {
                        auto* param = params[(int) (rng() % (unsigned) params.size())];
                        // Two of the four choices hit a range end and the other two draw a value
                        // between, so about half the jumps land on an extreme.
                        const auto choice = rng() % 4;
                        param->setValueNotifyingHost (
                            choice == 0   ? 0.0f
                            : choice == 1 ? 1.0f
                                          : std::uniform_real_distribution<float> (0.0f, 1.0f) (rng));
                    }

                    // Keep most bands in use so that the storm works the filters, not the idle path.
                    for (int b = 0; b < 8; ++b)
                        if (rng() % 4 != 0)
                            rig.setBand (b, "used", 1.0f);
                }

                // Blocks average about 4096 samples, so a kind lasts about 50 * 4096 = 205,000
                // samples, or 4.3 seconds at 48 kHz, before the next one follows.
                if (rng() % 50 == 0)
                    kind = (kind + 1) % 6;

                const auto n = 1 + (int) (rng() % 8192);
                juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), channels, 0, n);
                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < n; ++i)
                        view.setSample (c, i, stormInput (kind, c, index + i, rate, rng));

                {
                    // The scope covers the process call alone; filling and checking the buffer
                    // stay outside the count.
                    allocation_counter::Scope scope;
                    rig.process (view);
                    allocations += scope.counts().allocations + scope.counts().deallocations;
                }

                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < n; ++i)
                    {
                        const auto v = view.getSample (c, i);
                        bad += std::isfinite (v) ? 0 : 1;
                        subnormal += isSubnormal (v) ? 1 : 0;
                    }

                ASSERT_TRUE (publishedValuesFinite (*rig.processor)) << rate << " Hz, sample " << index;

                // The display would empty the rings; here they simply fill up and drop.
                index += n;
            }

            checkedSamples += index * channels;
            EXPECT_EQ (bad, 0) << rate << " Hz, " << channels << " channels";
            EXPECT_EQ (subnormal, 0) << rate << " Hz, " << channels << " channels";
            EXPECT_EQ (allocations, 0) << rate << " Hz, " << channels << " channels";
        }

    // Guards against loops that end early: 120 seconds at the three rates give 22,572,000 frames,
    // and the stereo and mono runs together make at least 67.7 million samples.
    EXPECT_GT (checkedSamples, 20'000'000L);
}

TEST_P (Reliability, ABadSampleIsForgottenAfterItsChunk)
{
    struct Setting
    {
        const char* name;
        int type, slope;
        float range;
    };

    const Setting settings[] = {
        { "static bell", eq::bell, 3, 0.0f },           { "dynamic bell", eq::bell, 3, -12.0f },
        { "dynamic low shelf", eq::lowShelf, 3, 9.0f }, { "low cut 48", eq::lowCut, 5, 0.0f },
        { "high cut 18", eq::highCut, 2, 0.0f },        { "notch", eq::notch, 3, 0.0f },
    };

    // Infinity minus infinity gives NaN, and NaN spreads through any recursive state it enters, so
    // one such sample could spoil a filter for good.
    const float badValues[] = { std::numeric_limits<float>::quiet_NaN(),
                                std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity() };

    constexpr int badIndex = 100;  // inside the chunk 96 .. 111
    constexpr int cleanFrom = 112; // the next chunk
    constexpr int blockSize = 512;

    for (const auto& s : settings)
        for (int place = 0; place < eq::numPlacements; ++place)
            for (int channels : { 2, 1 })
                for (auto badValue : badValues)
                    for (int badChannel = 0; badChannel < channels; ++badChannel)
                    {
                        EngineRig rig;
                        for (int b = 0; b < 2; ++b)
                        {
                            rig.placeBand (b, s.type, b == 0 ? 200.0f : 3000.0f, 6.0f, 2.0f);
                            rig.setBand (b, "slope", (float) s.slope);
                            rig.setBand (b, "range", s.range);
                            rig.setBand (b, "thresh", -50.0f);
                            rig.setBand (b, "place", (float) place);
                        }
                        rig.prepare (48000.0, blockSize);

                        // Runs the filters and detectors first, so the bad sample hits state that
                        // is already in use.
                        auto warmUp = noise (channels, 4096, 0.3f, 1);
                        rig.processInBlocks (warmUp, blockSize);

                        auto buffer = noise (channels, blockSize * 4, 0.3f, 2);
                        buffer.setSample (badChannel, badIndex, badValue);
                        rig.processInBlocks (buffer, blockSize);

                        int lastBad = -1;
                        // The bound of 10 also catches output that stays finite but has blown up.
                        // A lastBad of -1 means nothing was found, and bad output up to sample 111
                        // is allowed.
                        for (int c = 0; c < channels; ++c)
                            for (int i = 0; i < buffer.getNumSamples(); ++i)
                                if (!std::isfinite (buffer.getSample (c, i))
                                    || std::abs (buffer.getSample (c, i)) > 10.0f)
                                    lastBad = std::max (lastBad, i);

                        EXPECT_LT (lastBad, cleanFrom)
                            << s.name << ", place " << place << ", " << channels << " channels, bad "
                            << badValue << " on " << badChannel;
                        EXPECT_TRUE (publishedValuesFinite (*rig.processor)) << s.name << ", place " << place;
                        // Rules out passing by muting the output.
                        EXPECT_GT (rig.processor->outputLevel.load(), 0.0f);
                    }
}

TEST_P (Reliability, TheMeterIgnoresNonFiniteSamples)
{
    EngineRig rig;
    rig.prepare();

    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    buffer.setSample (0, 3, 0.5f);
    buffer.setSample (0, 5, std::numeric_limits<float>::infinity());
    buffer.setSample (1, 40, std::numeric_limits<float>::quiet_NaN());
    rig.process (buffer);
    // With no band placed, 0.5 arrives as the largest finite sample; the infinity in the same
    // channel must not replace it.
    EXPECT_FLOAT_EQ (rig.processor->outputLevel.load(), 0.5f);
}

TEST_P (Reliability, NewRateOrBlockSizeBetweenBlocks)
{
    EngineRig rig;
    rig.placeBand (0, eq::bell, 1000.0f, 9.0f, 1.0f);
    rig.setBand (0, "range", -6.0f);
    rig.setBand (0, "thresh", -40.0f);
    rig.prepare (44100.0, 256);

    auto buffer = noise (2, 256, 0.5f, 4);
    rig.process (buffer);
    // Without non-zero state here, the zero checks after the new prepare would prove nothing.
    ASSERT_NE (rig.band (0).svfStateA[0][0], 0.0);

    // A new rate: state cleared, settings re-read, and the next block designs at the new rate. None of it
    // allocates, not even prepareToPlay.
    rig.setBand (0, "freq", 2000.0f);
    {
        allocation_counter::Scope scope;
        rig.processor->prepareToPlay (96000.0, 4096);
        EXPECT_EQ (scope.counts().allocations, 0);
    }

    const auto& band = rig.band (0);
    EXPECT_EQ (band.sampleRate, 96000.0);
    EXPECT_FALSE (band.currentValid);
    EXPECT_EQ (band.svfStateA[0][0], 0.0);
    EXPECT_EQ (band.detectorStateA[0], 0.0);
    EXPECT_EQ (band.envelope, 0.0);
    EXPECT_EQ (band.dynamicDb, 0.0f);
    EXPECT_NEAR (band.target.freq, 2000.0f, 0.01f);

    // The new settings are taken over without a glide from the old ones.
    juce::AudioBuffer<float> chunk (2, 16);
    // A new AudioBuffer is not initialised, so its contents must be cleared.
    chunk.clear();
    rig.process (chunk);
    EXPECT_NEAR (band.current.freq, 2000.0f, 0.01f);
    // tan (pi * 2000 / 96000) is about 0.0655; a design left at 44.1 kHz would give about 0.1434.
    EXPECT_DOUBLE_EQ (band.cache.cascade.stages[0].g,
                      std::tan (juce::MathConstants<double>::pi * band.current.freq / 96000.0));
}

TEST_P (Reliability, EmptyBlocksChangeNothingAndPushNothing)
{
    EngineRig rig;
    rig.placeBand (0, eq::bell, 1000.0f, 9.0f, 1.0f);
    rig.prepare();

    auto buffer = noise (2, 64, 0.5f, 4);
    rig.process (buffer);

    // A copy, since the comparison needs the values from before the empty blocks.
    const auto before = rig.band (0);
    const auto preReady = rig.processor->preFifo.getNumReady();
    const auto level = rig.processor->outputLevel.load();

    allocation_counter::Scope scope;
    // No samples, no channels, neither, and mono without samples. The first pair fixes the type
    // for the bare braces after it.
    for (auto [channels, samples] : { std::pair{ 2, 0 }, { 0, 64 }, { 0, 0 }, { 1, 0 } })
    {
        juce::AudioBuffer<float> empty (channels, samples);
        rig.process (empty);
    }
    EXPECT_EQ (scope.counts().allocations, 0);

    const auto& after = rig.band (0);
    EXPECT_EQ (after.mix, before.mix);
    EXPECT_EQ (after.current.freq, before.current.freq);
    EXPECT_EQ (after.svfStateA[0][0], before.svfStateA[0][0]);
    EXPECT_EQ (rig.processor->preFifo.getNumReady(), preReady);
    // The level must keep its last reading rather than drop to zero.
    EXPECT_EQ (rig.processor->outputLevel.load(), level);
}
