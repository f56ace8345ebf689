#include "../EngineRig.h"
#include "../FakeAudioDevice.h"
#include "AllocationCounter.h"
#include "host/StandalonePlayer.h"

#include <gtest/gtest.h>

namespace
{
/** Every band setting the engine distinguishes: kinds, slopes, placements, static and dynamic. */
struct Setting
{
    int type, slope, place;
    float range;
};

std::vector<Setting> allSettings()
{
    std::vector<Setting> settings;
    for (int type = 0; type < eq::numBandTypes; ++type)
        for (int slope = 0; slope < eq::numSlopes; ++slope)
            for (int place = 0; place < eq::numPlacements; ++place)
                for (float range : { 0.0f, -12.0f, 9.0f })
                    if (slope == 3 || type == eq::lowCut || type == eq::highCut)
                        settings.push_back ({ type, slope, place, range });
    return settings;
}

bool isSubnormal (float x) { return x != 0.0f && std::abs (x) < std::numeric_limits<float>::min(); }
} // namespace

/** Every test of the suite runs on each kernel path. */
class Realtime : public OnEachKernelPath
{
};

INSTANTIATE_TEST_SUITE_P (Paths, Realtime, kernelPaths, kernelPathName);

/** With the side-chain off, mono, stereo or folded into one channel; bands keyed by it and not. */
TEST_P (Realtime, ProcessBlockNeverTouchesTheHeap)
{
    struct Layout
    {
        int channels, keyChannels;
    };

    for (const auto [channels, keyChannels] :
         { Layout{ 2, 0 }, Layout{ 1, 0 }, Layout{ 2, 2 }, Layout{ 1, 1 }, Layout{ 1, 2 } })
    {
        EngineRig rig;
        ASSERT_TRUE (setSidechainLayout (*rig.processor, channels, keyChannels));
        rig.prepare (48000.0, 512);
        auto source = noise (channels + keyChannels, 4096, 0.7f, 17);
        juce::AudioBuffer<float> work (channels + keyChannels, 4096);

        const int blockSizes[] = { 1, 16, 20, 512, 4096, 37 };
        std::mt19937 rng (5);
        long allocations = 0, deallocations = 0;
        int step = 0;

        for (const auto& s : allSettings())
        {
            // Transitions: bands switch on and off, kinds and placements change under running audio.
            const auto b = step % 8;
            rig.setBand (b, "used", 1.0f);
            rig.setBand (b, "on", (step % 5) != 0 ? 1.0f : 0.0f);
            rig.setBand (b, "type", (float) s.type);
            rig.setBand (b, "slope", (float) s.slope);
            rig.setBand (b, "place", (float) s.place);
            rig.setBand (b, "range", s.range);
            rig.setBand (b, "thresh", -40.0f);
            rig.setBand (b, "freq", (float) (20.0 * std::pow (1000.0, (double) (rng() % 1000) / 1000.0)));
            rig.setBand (b, "gain", (float) ((int) (rng() % 25) - 12));
            rig.setBand (b, "key", (step % 3) == 0 ? 1.0f : 0.0f);
            rig.set ("analyzer", (float) (step % 4));
            rig.set ("output", (float) ((int) (step % 7) - 3));

            // Listening moves from band to band, stops and starts again.
            if (step % 3 == 0)
                rig.processor->setListenedBand ((step / 3) % 10 - 1);

            const auto n = blockSizes[step % 6];
            juce::AudioBuffer<float> view (work.getArrayOfWritePointers(), channels + keyChannels, 0, n);
            for (int c = 0; c < channels + keyChannels; ++c)
                juce::FloatVectorOperations::copy (work.getWritePointer (c),
                                                   source.getReadPointer (c, (step * 61) % 2048), n);

            {
                allocation_counter::Scope scope;
                rig.process (view);
                allocations += scope.counts().allocations;
                deallocations += scope.counts().deallocations;
            }
            ++step;
        }

        EXPECT_GT (step, 250);
        EXPECT_EQ (allocations, 0) << channels << " channels, key of " << keyChannels;
        EXPECT_EQ (deallocations, 0) << channels << " channels, key of " << keyChannels;
    }
}

/** The standalone app's player: the device's four inputs laid out into main and key, blocks split into
    pieces of the announced length, the main input muted and not. */
TEST_P (Realtime, TheStandalonePlayerNeverTouchesTheHeap)
{
    EngineRig rig;
    rig.placeBand (0, eq::bell, 1000.0f, 0.0f, 1.0f);
    rig.setBand (0, "thresh", -40.0f);
    rig.setBand (0, "range", -9.0f);
    rig.setBand (0, "key", 1.0f);
    rig.setBand (1, "used", 1.0f);
    rig.setBand (1, "thresh", -40.0f);
    rig.setBand (1, "range", 6.0f);

    std::atomic<bool> muted{ false };
    StandalonePlayer player (*rig.processor, muted);
    FakeAudioDevice device (4, 2);
    ASSERT_EQ (device.open (juce::BigInteger (0b1111), juce::BigInteger (0b11), 48000.0, 512),
               juce::String());
    device.start (&player);
    ASSERT_EQ (rig.processor->getChannelCountOfBus (true, 1), 2);

    const auto source = noise (4, 4096, 0.5f, 3);
    juce::AudioBuffer<float> in (4, 4096), out (2, 4096);
    long allocations = 0, deallocations = 0;
    int step = 0;

    for (const auto n : { 512, 1000, 37, 4096, 1, 511, 513 })
    {
        for (int repeat = 0; repeat < 4; ++repeat, ++step)
        {
            muted = (step % 3) == 2;
            for (int c = 0; c < 4; ++c)
                in.copyFrom (c, 0, source, c, 0, n);
            juce::AudioBuffer<float> inView (in.getArrayOfWritePointers(), 4, 0, n);
            juce::AudioBuffer<float> outView (out.getArrayOfWritePointers(), 2, 0, n);

            allocation_counter::Scope scope;
            device.play (inView, outView);
            allocations += scope.counts().allocations;
            deallocations += scope.counts().deallocations;
        }
    }

    device.close();
    EXPECT_LT (rig.processor->bandDynamicDb[0].load(), 0.0f) << "the key reached the band";
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (deallocations, 0);
}

TEST_P (Realtime, TheCounterSeesAllocations)
{
    // Guards the guard: a scope around an allocation must count it.
    allocation_counter::Scope scope;
    auto v = std::make_unique<std::vector<int>> (100);
    v.reset();
    EXPECT_GE (scope.counts().allocations, 2);
    EXPECT_GE (scope.counts().deallocations, 2);
}

TEST_P (Realtime, RangeLimitsNeverGiveNonFiniteOrSubnormalOutput)
{
    struct Input
    {
        const char* name;
        std::function<float (int, int)> sample;
    };

    std::mt19937 rng (3);
    std::uniform_real_distribution<float> full (-1.0f, 1.0f);
    std::vector<float> noiseTable (8192);
    for (auto& v : noiseTable)
        v = full (rng);

    const Input inputs[] = {
        { "noise", [&] (int c, int i) { return noiseTable[(size_t) ((i * 2 + c) % 8192)]; } },
        { "dc", [] (int, int) { return 1.0f; } },
        { "silence", [] (int, int) { return 0.0f; } },
    };

    const float qs[] = { 0.1f, 30.0f };
    const float gains[] = { -30.0f, 30.0f };
    const float freqs[] = { 10.0f, 30000.0f };

    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto& input : inputs)
            for (int type = 0; type < eq::numBandTypes; ++type)
            {
                EngineRig rig;
                int b = 0;
                for (auto q : qs)
                    for (auto gain : gains)
                        for (auto freq : freqs)
                        {
                            rig.placeBand (b, type, freq, gain, q);
                            rig.setBand (b, "range", b % 2 == 0 ? -30.0f : 30.0f);
                            rig.setBand (b, "thresh", -80.0f);
                            rig.setBand (b, "attack", 0.1f);
                            rig.setBand (b, "release", 5.0f);
                            rig.setBand (b, "slope", 5.0f);
                            rig.setBand (b, "place", (float) (b % 5));
                            ++b;
                        }
                rig.set ("output", 24.0f);
                rig.prepare (rate, 512);

                juce::AudioBuffer<float> buffer (2, 512);
                long bad = 0, subnormal = 0;

                for (int block = 0; block < 40; ++block)
                {
                    for (int c = 0; c < 2; ++c)
                        for (int i = 0; i < 512; ++i)
                            buffer.setSample (c, i, input.sample (c, block * 512 + i));

                    rig.process (buffer);

                    for (int c = 0; c < 2; ++c)
                        for (int i = 0; i < 512; ++i)
                        {
                            const auto v = buffer.getSample (c, i);
                            bad += std::isfinite (v) ? 0 : 1;
                            subnormal += isSubnormal (v) ? 1 : 0;
                        }
                }

                EXPECT_EQ (bad, 0) << input.name << " type " << type << " at " << rate;
                EXPECT_EQ (subnormal, 0) << input.name << " type " << type << " at " << rate;
                EXPECT_TRUE (std::isfinite (rig.processor->outputLevel.load()));
                for (int i = 0; i < 8; ++i)
                    EXPECT_TRUE (std::isfinite (rig.processor->bandDynamicDb[(size_t) i].load()));
            }
}
