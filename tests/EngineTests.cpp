#include "engine/BandKernelBody.h"

#include "EngineRig.h"
#include "ReferenceEngine.h"

#include "engine/BandEngine.h"
#include "engine/LaneLayout.h"
#include "engine/Sections.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cpuid.h>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace
{
/** The band settings as the parameters hold them, read independently of the engine. */
std::array<eq::BandSettings, 8> targetsOf (WellenschnitzerProcessor& p, std::array<int, 8>& rawTypes)
{
    std::array<eq::BandSettings, 8> targets;

    for (int b = 0; b < 8; ++b)
    {
        auto v = [&] (const char* suffix)
        { return testing_helpers::getParam (p, WellenschnitzerProcessor::bandId (b, suffix)); };
        auto& t = targets[(size_t) b];
        t.active = v ("used") > 0.5f && v ("on") > 0.5f;
        rawTypes[(size_t) b] = (int) v ("type");
        t.type = std::clamp ((int) v ("type"), 0, 6);
        t.freq = v ("freq");
        t.gain = v ("gain");
        t.q = v ("q");
        t.slope = std::clamp ((int) v ("slope"), 0, 5);
        t.range = v ("range");
        t.thresh = v ("thresh");
        t.attack = v ("attack");
        t.release = v ("release");
        t.place = std::clamp ((int) v ("place"), 0, 4);
    }

    return targets;
}

/** Magnitude of the spectrum of x at hz, by a direct sum (exact enough for a handful of frequencies). */
double spectrumMagnitude (const float* x, int n, double hz, double fs)
{
    std::complex<double> sum;
    const auto w = -2.0 * juce::MathConstants<double>::pi * hz / fs;

    for (int i = 0; i < n; ++i)
        sum += (double) x[i] * std::polar (1.0, w * i);

    return std::abs (sum);
}
} // namespace

/** Every test of the suite runs on each kernel path. */
class Engine : public OnEachKernelPath
{
};

INSTANTIATE_TEST_SUITE_P (Paths, Engine, kernelPaths, kernelPathName);

namespace
{
using engine::Route;

const char* nameOf (Route route)
{
    switch (route)
    {
        case Route::bandAlone:
            return "band alone";
        case Route::pipeline:
            return "pipeline";
        case Route::wavefront:
            return "wavefront";
    }
    return "";
}
} // namespace

namespace engine
{
/** Routes by name in test messages. */
[[maybe_unused]] static void PrintTo (Route route, std::ostream* os) { *os << nameOf (route); }
} // namespace engine

namespace
{
/** The routes that the rigs of a test have run. */
struct RoutesTaken
{
    std::set<Route> routes;

    void add (const WellenschnitzerProcessor& processor)
    {
        for (int r = 0; r < engine::numRoutes; ++r)
            if (processor.getRouteCounts()[r] > 0)
                routes.insert ((Route) r);
    }
};

/** Which routes each test against the reference runs, on the baseline and on the wider paths. Together they
    run every route a path has: the reference judges each of them (see EveryRouteIsJudgedByTheReference). */
struct ReferenceRoutes
{
    const char* test;
    std::set<Route> baseline, wide;
};

const ReferenceRoutes referenceRoutes[] = {
    { "MatchesThePlainOrderOfOperations",
      { Route::bandAlone, Route::pipeline },
      { Route::bandAlone, Route::pipeline, Route::wavefront } },
    { "ChangingBandsFullyInMatchThePlainOrderOfOperations",
      { Route::bandAlone, Route::pipeline },
      { Route::bandAlone, Route::pipeline, Route::wavefront } },
    { "SettledBandsMatchThePlainOrderOfOperations",
      { Route::bandAlone, Route::pipeline },
      { Route::bandAlone, Route::pipeline, Route::wavefront } },
    { "KeyedBandsMatchThePlainOrderOfOperations",
      { Route::bandAlone },
      { Route::bandAlone, Route::wavefront } },
};

void expectRoutes (const char* test, engine::KernelPath path, const RoutesTaken& taken)
{
    for (const auto& row : referenceRoutes)
        if (std::string (row.test) == test)
        {
            EXPECT_EQ (taken.routes, path == engine::KernelPath::baseline ? row.baseline : row.wide) << test;
            return;
        }

    ADD_FAILURE() << test << " is not in the table of routes";
}

} // namespace

/** The route of a block follows from its plan alone. */
TEST (Routes, FollowFromTheBlockPlan)
{
    struct Case
    {
        const char* name;
        engine::BlockPlan plan;
        Route route;
    };

    //                                                 bands chunks stays  fullyIn sideBySide
    const Case cases[] = {
        { "one band, however it stands", { 1, 32, true, true, true }, Route::bandAlone },
        { "shorter than a chunk", { 8, 0, true, true, true }, Route::bandAlone },
        { "every band stays", { 8, 32, true, true, true }, Route::pipeline },
        { "every band stays, baseline", { 8, 32, true, true, false }, Route::pipeline },
        { "every band stays, one chunk", { 8, 1, true, true, true }, Route::pipeline },
        { "fully in, changing", { 8, 32, false, true, true }, Route::wavefront },
        { "fully in, changing, baseline", { 8, 32, false, true, false }, Route::bandAlone },
        { "fully in, fewer chunks than fill steps", { 8, 6, false, true, true }, Route::bandAlone },
        { "fully in, as many chunks as fill steps", { 8, 7, false, true, true }, Route::wavefront },
        { "a band fades or changes placement", { 8, 32, false, false, true }, Route::bandAlone },
    };

    for (const auto& c : cases)
        EXPECT_EQ (engine::chooseRoute (c.plan), c.route) << c.name << ": " << nameOf (c.route);
}

/** On every kernel path the tests against the reference together run every route the path has: the wavefront
    where the kernels run changing bands side by side, the band alone and the pipeline everywhere. */
TEST_P (Engine, EveryRouteIsJudgedByTheReference)
{
    std::set<Route> covered;
    for (const auto& row : referenceRoutes)
    {
        const auto& routes = GetParam() == engine::KernelPath::baseline ? row.baseline : row.wide;
        covered.insert (routes.begin(), routes.end());
    }

    std::set<Route> all{ Route::bandAlone, Route::pipeline };
    if (engine::kernelsFor (GetParam()).changingBandsSideBySide)
        all.insert (Route::wavefront);

    EXPECT_EQ (covered, all);
}

TEST_P (Engine, PassesThroughBitForBitWithNoBand)
{
    for (auto mode : { 0.0f, 3.0f })
    {
        EngineRig rig;
        rig.set ("analyzer", mode);
        rig.prepare();

        auto buffer = noise (2, 4096, 1.0f, 3);
        const auto input = buffer;
        rig.processInBlocks (buffer, 512);
        EXPECT_TRUE (sameSamples (buffer, input)) << "mode " << mode;
    }
}

TEST_P (Engine, MatchesThePlainOrderOfOperations)
{
    // Random band settings change on random blocks of random sizes; the engine's output must be the
    // reference's, sample for sample, on stereo and mono buffers, and publish the same offsets.
    RoutesTaken taken;
    for (int channels : { 2, 1 })
        for (unsigned seed : { 1u, 2u, 3u, 4u })
        {
            EngineRig rig;
            std::mt19937 rng (seed * 7919u + (unsigned) channels);
            auto uniform = [&rng] (float lo, float hi)
            { return std::uniform_real_distribution<float> (lo, hi) (rng); };
            auto pick = [&rng] (int n) { return (int) (rng() % (unsigned) n); };

            auto randomiseBand = [&] (int b)
            {
                rig.setBand (b, "used", pick (5) != 0 ? 1.0f : 0.0f);
                rig.setBand (b, "on", pick (6) != 0 ? 1.0f : 0.0f);
                rig.setBand (b, "type", (float) pick (7));
                rig.setBand (b, "freq", std::exp (uniform (std::log (20.0f), std::log (20000.0f))));
                rig.setBand (b, "gain", uniform (-18.0f, 18.0f));
                rig.setBand (b, "q", std::exp (uniform (std::log (0.2f), std::log (12.0f))));
                rig.setBand (b, "slope", (float) pick (6));
                rig.setBand (b, "range", pick (2) != 0 ? uniform (-20.0f, 20.0f) : 0.0f);
                rig.setBand (b, "thresh", uniform (-50.0f, -5.0f));
                rig.setBand (b, "attack", uniform (0.1f, 50.0f));
                rig.setBand (b, "release", uniform (5.0f, 500.0f));
                rig.setBand (b, "place", (float) pick (5));
            };

            for (int b = 0; b < 8; ++b)
                randomiseBand (b);

            std::array<int, 8> rawTypes{};
            ReferenceEngine reference;
            rig.prepare (48000.0, 512);
            reference.prepare (48000.0, targetsOf (*rig.processor, rawTypes));

            for (int block = 0; block < 120; ++block)
            {
                if (pick (3) == 0)
                    randomiseBand (pick (8));

                // 1500 is more than one span of the wavefront.
                const int sizes[] = { 1, 7, 16, 20, 64, 333, 512, 1500 };
                const auto n = sizes[pick (8)];
                auto buffer = noise (channels, n, 0.5f, seed * 1000u + (unsigned) block);
                auto expected = buffer;

                const auto targets = targetsOf (*rig.processor, rawTypes);
                const juce::ScopedNoDenormals noDenormals; // as the processor runs
                reference.process (expected.getWritePointer (0),
                                   channels > 1 ? expected.getWritePointer (1) : nullptr, n, targets,
                                   rawTypes);
                rig.process (buffer);

                ASSERT_TRUE (sameSamples (buffer, expected))
                    << "seed " << seed << " channels " << channels << " block " << block;

                for (int b = 0; b < 8; ++b)
                    ASSERT_EQ (rig.processor->bandDynamicDb[(size_t) b].load(),
                               reference.bands[(size_t) b].dynamicDb);
            }

            taken.add (*rig.processor);
        }

    expectRoutes ("MatchesThePlainOrderOfOperations", GetParam(), taken);
}

namespace
{
/** Bands that stay fully in on their channels while everything else about them changes from block to block:
    kind, slope, frequency, gain, Q and the dynamics. numBands are used; the first blocks fade them in. */
struct ChangingBands
{
    EngineRig rig;
    std::mt19937 rng;
    int numBands;
    int channels;

    ChangingBands (unsigned seed, int numBandsToUse, int numChannels)
        : rng (seed)
        , numBands (numBandsToUse)
        , channels (numChannels)
    {
        for (int b = 0; b < numBands; ++b)
        {
            rig.setBand (b, "used", 1.0f);
            rig.setBand (b, "place", (float) pick (eq::numPlacements));
            change (b);
        }
    }

    float uniform (float lo, float hi) { return std::uniform_real_distribution<float> (lo, hi) (rng); }
    int pick (int n) { return (int) (rng() % (unsigned) n); }

    void change (int b)
    {
        rig.setBand (b, "type", (float) pick (7));
        rig.setBand (b, "slope", (float) pick (6));
        rig.setBand (b, "freq", std::exp (uniform (std::log (30.0f), std::log (18000.0f))));
        rig.setBand (b, "gain", uniform (-15.0f, 15.0f));
        rig.setBand (b, "q", std::exp (uniform (std::log (0.3f), std::log (8.0f))));
        rig.setBand (b, "range", pick (3) != 0 ? uniform (-15.0f, 15.0f) : 0.0f);
        rig.setBand (b, "thresh", uniform (-50.0f, -10.0f));
        rig.setBand (b, "attack", uniform (0.1f, 30.0f));
        rig.setBand (b, "release", uniform (5.0f, 300.0f));
    }

    /** Now and then one band changes; never its placement or its switches. */
    void maybeChange()
    {
        if (pick (2) == 0)
            change (pick (numBands));
        if (pick (4) == 0)
            rig.setBand (pick (numBands), "freq", std::exp (uniform (std::log (30.0f), std::log (18000.0f))));
    }
};

/** numBlocks blocks of sizes picked at random, one band changing now and then, through process (buffer) and
    through the reference: the samples and each band's offset, offsetOf (band), must be the reference's. */
template <typename Process, typename Offset>
void expectTheReference (ChangingBands& bands, unsigned seed, int numBlocks, const std::vector<int>& sizes,
                         Process&& process, Offset&& offsetOf)
{
    std::array<int, 8> rawTypes{};
    ReferenceEngine reference;
    reference.prepare (48000.0, targetsOf (*bands.rig.processor, rawTypes));

    for (int block = 0; block < numBlocks; ++block)
    {
        if (block > 0)
            bands.maybeChange();

        const auto n = sizes[(size_t) bands.pick ((int) sizes.size())];
        auto buffer = noise (bands.channels, n, 0.5f, seed * 1000u + (unsigned) block);
        auto expected = buffer;

        const auto targets = targetsOf (*bands.rig.processor, rawTypes);
        const juce::ScopedNoDenormals noDenormals;
        reference.process (expected.getWritePointer (0),
                           bands.channels > 1 ? expected.getWritePointer (1) : nullptr, n, targets, rawTypes);
        process (buffer);

        ASSERT_TRUE (sameSamples (buffer, expected))
            << "seed " << seed << ", " << bands.numBands << " bands, " << bands.channels
            << " channels, block " << block;

        for (int b = 0; b < 8; ++b)
            ASSERT_EQ (offsetOf (b), reference.bands[(size_t) b].dynamicDb)
                << "band " << b << ", block " << block;
    }
}
} // namespace

/** Bands keyed by the side-chain ("Extern") and bands that are not, with the side-chain of every layout the
    processor takes: the samples and offsets must be the reference's, whose keyed detectors read the key as
    the processor lays it out (both sides of a mono key alike, a stereo key's mid for one channel, silence
    without one). On the paths that have it, the wavefront carries the key to its keyed bands. */
TEST_P (Engine, KeyedBandsMatchThePlainOrderOfOperations)
{
    struct Case
    {
        int channels, keyChannels;
    };

    const Case cases[] = { { 2, 2 }, { 1, 1 }, { 2, 1 }, { 1, 2 }, { 2, 0 }, { 1, 0 } };

    RoutesTaken taken;
    auto keyedWavefrontBlocks = 0;
    for (const auto& c : cases)
    {
        const auto seed = (unsigned) (c.channels * 10 + c.keyChannels);
        ChangingBands bands (seed, 4, c.channels);
        ASSERT_TRUE (setSidechainLayout (*bands.rig.processor, c.channels, c.keyChannels));
        bands.rig.prepare (48000.0, 2048);

        std::array<int, 8> rawTypes{};
        std::array<bool, 8> keyed{};
        ReferenceEngine reference;
        reference.prepare (48000.0, targetsOf (*bands.rig.processor, rawTypes));

        for (int block = 0; block < 80; ++block)
        {
            bands.maybeChange();

            // Now and then every band listens to its own input, so that the faster routes run too.
            const auto allIntern = block % 16 >= 12;
            for (int b = 0; b < bands.numBands; ++b)
            {
                if (allIntern)
                    keyed[(size_t) b] = false;
                else if (bands.pick (3) == 0)
                    keyed[(size_t) b] = !keyed[(size_t) b];
                bands.rig.setBand (b, "key", keyed[(size_t) b] ? 1.0f : 0.0f);
            }

            const int sizes[] = { 7, 16, 100, 512, 1500, 2048 };
            const auto n = sizes[bands.pick (6)];
            auto main = noise (c.channels, n, 0.1f, seed * 1000u + (unsigned) block);

            // The key is now loud, now quiet, so that keyed bands move.
            const auto keyLevel = block % 3 == 0 ? 0.002f : 0.9f;
            auto key = noise (std::max (1, c.keyChannels), n, keyLevel, seed * 7000u + (unsigned) block);

            juce::AudioBuffer<float> buffer (c.channels + c.keyChannels, n);
            for (int ch = 0; ch < c.channels; ++ch)
                buffer.copyFrom (ch, 0, main, ch, 0, n);
            for (int ch = 0; ch < c.keyChannels; ++ch)
                buffer.copyFrom (c.channels + ch, 0, key, ch, 0, n);

            // The key as the bands take it.
            std::vector<float> keyLeft ((size_t) n, 0.0f), keyRight ((size_t) n, 0.0f);
            for (int i = 0; i < n && c.keyChannels > 0; ++i)
            {
                const auto l = key.getSample (0, i);
                const auto r = c.keyChannels > 1 ? key.getSample (1, i) : l;
                keyLeft[(size_t) i] = c.channels > 1 ? l : (c.keyChannels > 1 ? (l + r) * 0.5f : l);
                keyRight[(size_t) i] = r;
            }

            auto expected = main;
            const auto targets = targetsOf (*bands.rig.processor, rawTypes);
            {
                const juce::ScopedNoDenormals noDenormals;
                reference.process (expected.getWritePointer (0),
                                   c.channels > 1 ? expected.getWritePointer (1) : nullptr, n, targets,
                                   rawTypes, keyed, keyLeft.data(), keyRight.data());
            }
            const auto wavefrontsBefore = bands.rig.processor->getRouteCounts()[(int) Route::wavefront];
            bands.rig.process (buffer);

            // Blocks where a keyed band acts dynamically on the wavefront: the key travels through its lanes.
            auto keyedDynamic = false;
            for (int b = 0; b < bands.numBands; ++b)
                keyedDynamic = keyedDynamic
                               || (keyed[(size_t) b] && rawTypes[(size_t) b] <= eq::highShelf
                                   && std::abs (targets[(size_t) b].range) >= 0.01f);
            if (keyedDynamic
                && bands.rig.processor->getRouteCounts()[(int) Route::wavefront] > wavefrontsBefore)
                ++keyedWavefrontBlocks;

            juce::AudioBuffer<float> output (buffer.getArrayOfWritePointers(), c.channels, n);
            ASSERT_TRUE (sameSamples (output, expected))
                << c.channels << " channels, key of " << c.keyChannels << ", block " << block;

            for (int b = 0; b < 8; ++b)
                ASSERT_EQ (bands.rig.processor->bandDynamicDb[(size_t) b].load(),
                           reference.bands[(size_t) b].dynamicDb)
                    << "band " << b << ", block " << block;
        }

        taken.add (*bands.rig.processor);
    }

    expectRoutes ("KeyedBandsMatchThePlainOrderOfOperations", GetParam(), taken);

    if (engine::kernelsFor (GetParam()).changingBandsSideBySide)
    {
        EXPECT_GT (keyedWavefrontBlocks, 20);
    }
}

/** Bands fully in on their channels run without being gathered for every chunk, whatever changes about
    them; the samples and the published offsets must still be the reference's, through the fade-in, while
    they glide and act, on blocks of one span and of several. */
TEST_P (Engine, ChangingBandsFullyInMatchThePlainOrderOfOperations)
{
    struct Case
    {
        unsigned seed;
        int numBands, channels;
    };

    const Case cases[] = { { 1, 8, 2 }, { 2, 8, 1 }, { 3, 5, 2 }, { 4, 3, 1 }, { 5, 2, 2 }, { 6, 7, 2 } };

    RoutesTaken taken;
    for (const auto& c : cases)
    {
        ChangingBands bands (c.seed, c.numBands, c.channels);
        bands.rig.prepare (48000.0, 2048);
        expectTheReference (
            bands, c.seed, 60, { 128, 256, 512, 2048 },
            [&] (juce::AudioBuffer<float>& buffer) { bands.rig.process (buffer); },
            [&] (int b) { return bands.rig.processor->bandDynamicDb[(size_t) b].load(); });
        taken.add (*bands.rig.processor);
    }

    expectRoutes ("ChangingBandsFullyInMatchThePlainOrderOfOperations", GetParam(), taken);
}

/** A NaN or an infinity in the input of changing bands: each band starts afresh after the chunk that let
    it in, exactly as when the bands run one after another (blocks of one chunk). */
TEST_P (Engine, ABadSampleInChangingBandsGivesWhatBandAfterBandGives)
{
    for (int channels : { 2, 1 })
    {
        auto run = [channels] (int blockSize)
        {
            ChangingBands bands (11, 6, channels);
            bands.rig.prepare (48000.0, 512);
            std::vector<float> out;

            for (int block = 0; block < 16; ++block)
            {
                if (block > 2)
                    bands.maybeChange();

                auto buffer = noise (channels, 512, 0.3f, 40u + (unsigned) block);
                if (block == 6)
                    buffer.setSample (0, 100, std::numeric_limits<float>::quiet_NaN());
                if (block == 9)
                    buffer.setSample (channels - 1, 333, std::numeric_limits<float>::infinity());

                bands.rig.processInBlocks (buffer, blockSize);
                for (int ch = 0; ch < channels; ++ch)
                    out.insert (out.end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + 512);
                for (int b = 0; b < 8; ++b)
                    out.push_back (bands.rig.processor->bandDynamicDb[(size_t) b].load());
            }

            return out;
        };

        const auto together = run (512);
        const auto bandAfterBand = run (16);
        ASSERT_EQ (together.size(), bandAfterBand.size());

        for (size_t i = 0; i < together.size(); ++i)
        {
            const auto a = together[i];
            const auto b = bandAfterBand[i];
            ASSERT_TRUE ((std::isnan (a) && std::isnan (b)) || std::memcmp (&a, &b, sizeof (a)) == 0)
                << channels << " channels, value " << i << ": " << a << " against " << b;
        }
    }
}

/** Bands that settle and then stay as they are: the engine runs such blocks without work per chunk, and
    must still give the reference's samples, on the way in, while settled and after a change. */
TEST_P (Engine, SettledBandsMatchThePlainOrderOfOperations)
{
    struct Band
    {
        int type, slope, place;
    };

    struct Case
    {
        const char* name;
        std::vector<Band> bands;
    };

    const Case cases[] = {
        { "eight bells", std::vector<Band> (8, { 0, 1, 0 }) },
        { "cuts of every slope",
          { { 3, 0, 0 }, { 4, 1, 1 }, { 3, 2, 2 }, { 4, 3, 0 }, { 3, 4, 1 }, { 4, 5, 2 }, { 3, 5, 0 } } },
        { "every kind, one channel each",
          { { 1, 1, 1 }, { 2, 1, 2 }, { 5, 1, 1 }, { 6, 1, 2 }, { 3, 2, 1 } } },
        { "one bell on the right", { { 0, 1, 2 } } },
        { "two bells", std::vector<Band> (2, { 0, 1, 0 }) },
        { "three bells", std::vector<Band> (3, { 0, 1, 0 }) },
        { "eight cuts of 48 dB/Okt",
          { { 3, 5, 0 },
            { 4, 5, 0 },
            { 3, 5, 0 },
            { 4, 5, 0 },
            { 3, 5, 0 },
            { 4, 5, 0 },
            { 3, 5, 0 },
            { 4, 5, 0 } } },
        { "bells on one channel each", { { 0, 1, 1 }, { 0, 1, 2 }, { 0, 1, 0 }, { 0, 1, 2 }, { 0, 1, 1 } } },
        { "kinds on mid and side",
          { { 0, 1, 3 }, { 0, 1, 4 }, { 3, 2, 3 }, { 4, 5, 4 }, { 1, 1, 3 }, { 2, 1, 4 }, { 0, 1, 0 } } },
    };

    RoutesTaken taken;
    for (const auto& c : cases)
        for (int channels : { 2, 1 })
            for (int blockSize : { 512, 64 })
            {
                EngineRig rig;
                for (int b = 0; b < (int) c.bands.size(); ++b)
                {
                    const auto& band = c.bands[(size_t) b];
                    rig.placeBand (b, band.type, 80.0f * std::pow (2.0f, (float) b),
                                   b % 2 == 0 ? 5.0f : -4.0f, 0.5f + 0.4f * (float) b);
                    rig.setBand (b, "slope", (float) band.slope);
                    rig.setBand (b, "place", (float) band.place);
                }

                std::array<int, 8> rawTypes{};
                ReferenceEngine reference;
                rig.prepare (48000.0, blockSize);
                reference.prepare (48000.0, targetsOf (*rig.processor, rawTypes));

                for (int block = 0; block < 24000 / blockSize; ++block)
                {
                    // A change half way: the band glides again, then settles anew.
                    if (block == 12000 / blockSize)
                        rig.setBand (0, "freq", 1234.0f);

                    auto buffer = noise (channels, blockSize, 0.5f, 77u + (unsigned) block);
                    auto expected = buffer;
                    const auto targets = targetsOf (*rig.processor, rawTypes);
                    const juce::ScopedNoDenormals noDenormals;
                    reference.process (expected.getWritePointer (0),
                                       channels > 1 ? expected.getWritePointer (1) : nullptr, blockSize,
                                       targets, rawTypes);
                    rig.process (buffer);

                    ASSERT_TRUE (sameSamples (buffer, expected))
                        << c.name << ", " << channels << " channels, blocks of " << blockSize << ", block "
                        << block;
                }

                taken.add (*rig.processor);
            }

    expectRoutes ("SettledBandsMatchThePlainOrderOfOperations", GetParam(), taken);
}

/** The wavefront kernel against the section equations run one lane at a time: random cascades of every
    shape on every lane (first-order sections, one to four stages, lanes of different lengths side by side),
    random states, inputs and detectors, one to eight bands; output samples (dry + (wet - dry), rounded to
    float), the hand-over to the next step, filter states, detector states and envelopes must be the same to
    the bit. */
TEST_P (Engine, KernelsGiveThePlainSectionSamples)
{
    const auto& kernels = engine::kernelsFor (GetParam());
    std::mt19937 rng (11);
    auto uniform = [&rng] (double lo, double hi)
    { return std::uniform_real_distribution<double> (lo, hi) (rng); };

    for (int round = 0; round < 200; ++round)
    {
        const auto numBandsHere = 1 + (int) (rng() % 8u);
        const auto layout = engine::LaneLayout::forBands (numBandsHere, kernels.width);
        const auto numLanes = layout.numVectors * layout.width;
        auto w = std::make_unique<engine::Wavefront>();

        std::vector<eq::Cascade> cascades ((size_t) numLanes);
        std::vector<eq::Stage> detectors ((size_t) numLanes);
        std::vector<bool> inUse ((size_t) numLanes, false);
        engine::WavefrontShape shape;
        shape.numVectors = layout.numVectors;
        shape.detects = true;
        shape.plain = 2 * numBandsHere == numLanes;

        for (int b = 0; b < numBandsHere; ++b)
        {
            eq::BandSettings d;
            d.type = eq::bandpass;
            d.freq = (float) uniform (20.0, 20000.0);
            d.q = (float) uniform (0.2, 10.0);
            const auto detector = eq::design (d, 0.0f, 48000.0).stages[0];
            const auto envelope = uniform (0.0, 0.5);
            const auto attack = uniform (0.9, 1.0);
            const auto release = uniform (0.99, 1.0);

            for (const auto k : { layout.leftLane (b), layout.leftLane (b) + 1 })
            {
                eq::BandSettings s;
                s.type = (int) (rng() % 7);
                s.slope = (int) (rng() % 6);
                s.freq = (float) uniform (20.0, 20000.0);
                s.q = (float) uniform (0.2, 10.0);
                const auto& c = cascades[(size_t) k] = eq::design (s, (float) uniform (-18.0, 18.0), 48000.0);
                shape.numStages = std::max (shape.numStages, c.numStages);
                inUse[(size_t) k] = true;

                for (int st = 0; st < eq::maxStages; ++st)
                {
                    const auto has = st < c.numStages;
                    const auto& stage = has ? c.stages[(size_t) st] : engine::spareStage;
                    w->a1[st][k] = stage.a1;
                    w->a2[st][k] = stage.a2;
                    w->a3[st][k] = stage.a3;
                    w->m0[st][k] = stage.m0;
                    w->m1[st][k] = stage.m1;
                    w->m2[st][k] = stage.m2;
                    w->onePoleG[st][k] = stage.onePoleG;
                    w->isSection[st][k] = has && !stage.firstOrder ? -1 : 0;
                    w->isFirstOrder[st][k] = has && stage.firstOrder ? -1 : 0;
                    w->isHighpass[st][k] = has && stage.highpass ? -1 : 0;
                    w->state1[st][k] = uniform (-1.0, 1.0);
                    w->state2[st][k] = uniform (-1.0, 1.0);
                }

                detectors[(size_t) k] = detector;
                w->detA1[k] = detector.a1;
                w->detA2[k] = detector.a2;
                w->detA3[k] = detector.a3;
                w->detM0[k] = detector.m0;
                w->detM1[k] = detector.m1;
                w->detM2[k] = detector.m2;
                w->detState1[k] = uniform (-0.5, 0.5);
                w->detState2[k] = uniform (-0.5, 0.5);
                w->envelope[k] = envelope;
                w->attack[k] = attack;
                w->release[k] = release;
            }
        }

        for (int k = 0; k < numLanes; ++k)
        {
            w->passes[k] = inUse[(size_t) k] ? 0 : -1;
            for (int i = 0; i < engine::chunkSize; ++i)
                w->delay[i][k] = uniform (-1.0, 1.0);
            const auto& c = cascades[(size_t) k];
            shape.mixed = shape.mixed || (inUse[(size_t) k] && c.numStages < shape.numStages);
            for (int st = 0; st < c.numStages; ++st)
                shape.mixed = shape.mixed || c.stages[(size_t) st].firstOrder;
        }

        double frames[2 * engine::chunkSize];
        for (auto& x : frames)
            x = uniform (-1.0, 1.0);

        // Each lane on its own: its cascade, the blend, then the input of the next step and the detector.
        const auto before = std::make_unique<engine::Wavefront> (*w);
        auto expected = std::make_unique<engine::Wavefront> (*w);
        for (int k = 0; k < numLanes; ++k)
        {
            const auto& c = cascades[(size_t) k];
            for (int i = 0; i < engine::chunkSize; ++i)
            {
                const auto d = before->delay[i][k];
                auto x = d;
                if (inUse[(size_t) k])
                    for (int st = 0; st < c.numStages; ++st)
                    {
                        const auto& stage = c.stages[(size_t) st];
                        x = stage.firstOrder
                                ? eq::runFirstOrder (stage, expected->state1[st][k], x)
                                : eq::runSection (stage, expected->state1[st][k], expected->state2[st][k], x);
                    }
                expected->outputs[i][k] = inUse[(size_t) k] ? (double) (float) (d + (x - d)) : d;
            }
            if (!inUse[(size_t) k])
                for (int st = 0; st < eq::maxStages; ++st)
                    expected->state1[st][k] = expected->state2[st][k] = 0.0;
        }

        const auto width = layout.width;
        for (int i = 0; i < engine::chunkSize; ++i)
            for (int k = 0; k < numLanes; ++k)
            {
                const auto p = k / width;
                const auto j = k % width;
                expected->delay[i][k] = p > 0 ? expected->outputs[i][k - width]
                                        : j < 2
                                            ? frames[2 * i + j]
                                            : expected->outputs[i][(layout.numVectors - 1) * width + j - 2];
            }

        for (int k = 0; k < numLanes; k += 2)
            for (int i = 0; i < engine::chunkSize; ++i)
            {
                double y[2];
                for (int h = 0; h < 2; ++h)
                    y[h] = std::abs (eq::runSection (detectors[(size_t) k], expected->detState1[k + h],
                                                     expected->detState2[k + h], expected->delay[i][k + h]));
                const auto louder = std::max (y[0], y[1]);
                for (int h = 0; h < 2; ++h)
                {
                    auto& e = expected->envelope[k + h];
                    e = (louder > e ? expected->attack[k + h] : expected->release[k + h]) * (e - louder)
                        + louder;
                }
            }

        const auto outputLane = layout.leftLane (numBandsHere - 1);
        float left[engine::chunkSize], right[engine::chunkSize];
        ASSERT_TRUE (kernels.wavefront (*w, shape, false, frames, left, right, outputLane));

        const auto context =
            "round " + std::to_string (round) + ", " + std::to_string (numBandsHere) + " bands";
        for (int i = 0; i < engine::chunkSize; ++i)
        {
            ASSERT_EQ (left[i], (float) expected->outputs[i][outputLane]) << context;
            ASSERT_EQ (right[i], (float) expected->outputs[i][outputLane + 1]) << context;
            for (int k = 0; k < numLanes; ++k)
            {
                ASSERT_EQ (w->outputs[i][k], expected->outputs[i][k]) << context << ", lane " << k;
                ASSERT_EQ (w->delay[i][k], expected->delay[i][k]) << context << ", lane " << k;
            }
        }

        for (int k = 0; k < numLanes; ++k)
        {
            for (int st = 0; st < eq::maxStages; ++st)
            {
                ASSERT_EQ (w->state1[st][k], expected->state1[st][k]) << context << ", lane " << k;
                ASSERT_EQ (w->state2[st][k], expected->state2[st][k]) << context << ", lane " << k;
            }
            if (inUse[(size_t) k])
            {
                ASSERT_EQ (w->detState1[k], expected->detState1[k]) << context << ", lane " << k;
                ASSERT_EQ (w->detState2[k], expected->detState2[k]) << context << ", lane " << k;
                ASSERT_EQ (w->envelope[k], expected->envelope[k]) << context << ", lane " << k;
                const auto db = 20.0 * std::log10 (std::max (expected->envelope[k], 1.0e-7));
                ASSERT_NEAR (w->pairEnvelopeDb[k / 2], db, std::abs (db) * engine::decibelEstimateError)
                    << context << ", lane " << k;
            }
        }
    }
}

/** The register states the processor may hold non-zero (XINUSE), where it tells. */
static std::optional<std::uint64_t> registerStatesInUse()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid_count (0xd, 1, &a, &b, &c, &d) == 0 || (a & 4u) == 0)
        return std::nullopt;

    std::uint32_t low = 0, high = 0;
    asm volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(1));
    return (std::uint64_t) high << 32 | low;
}

/** Every kernel entry hands back clean upper halves of the vector registers: left dirty, they slow down all
    the plain SSE code that runs after us, the host's included. */
TEST_P (Engine, KernelsLeaveTheUpperHalvesOfTheVectorRegistersClean)
{
    if (!registerStatesInUse())
        GTEST_SKIP() << "this processor does not report which register states are in use";

    constexpr std::uint64_t upperHalves = (1u << 2) | (1u << 6); // YMM0-15 above 128 bits, ZMM0-15 above 256
    const auto& kernels = engine::kernelsFor (GetParam());

    eq::BandSettings settings;
    const auto cascade = eq::design (settings, 4.0f, 48000.0);
    double states[8][eq::maxStages][2]{};

    std::vector<engine::SteadyBand> bands;
    for (int b = 0; b < 8; ++b)
        bands.push_back ({ cascade.stages.data(), cascade.numStages, states[b], states[b], true, true });

    std::vector<double> frames (512, 0.25);
    std::vector<float> outLeft (256), outRight (256);

    EXPECT_TRUE (kernels.pipeline (bands.data(), 8, frames.data(), outLeft.data(), outRight.data(), 256));
    EXPECT_EQ (*registerStatesInUse() & upperHalves, 0u) << "pipeline";
    auto wave = std::make_unique<engine::Wavefront>();
    engine::WavefrontShape shape;
    shape.numVectors = engine::maxLanes / kernels.width;
    shape.detects = true;
    EXPECT_TRUE (kernels.wavefront (*wave, shape, false, frames.data(), outLeft.data(), outRight.data(), 0));
    EXPECT_EQ (*registerStatesInUse() & upperHalves, 0u) << "wavefront";
    std::vector<float> mono (256);
    kernels.mixToMono (mono.data(), outLeft.data(), outRight.data(), 256);
    EXPECT_EQ (*registerStatesInUse() & upperHalves, 0u) << "mixToMono";
    EXPECT_GT (kernels.peak (outLeft.data(), outRight.data(), 256), 0.0f);
    EXPECT_EQ (*registerStatesInUse() & upperHalves, 0u) << "peak";
}

/** The analyser's mixdown and the meter's peak give, on every path and at every length and alignment, what
    the plain loop gives, to the bit; the peak leaves out what is not finite wherever it lies. */
TEST_P (Engine, BlockScansGiveWhatThePlainLoopGives)
{
    const auto& kernels = engine::kernelsFor (GetParam());
    const auto inf = std::numeric_limits<float>::infinity();
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    struct Case
    {
        int length, offset;
        float special; // put at specialAt in the left channel, and in the right one at the same place
        int specialAt;
    };

    const Case cases[] = {
        { 0, 0, 0.0f, -1 },     { 1, 0, 0.0f, -1 },    { 15, 1, 0.0f, -1 },  { 64, 0, 0.0f, -1 },
        { 67, 3, 0.0f, -1 },    { 512, 0, 0.0f, -1 },  { 513, 2, 0.0f, -1 }, { 512, 0, nan, 100 },
        { 512, 0, -inf, 511 },  { 512, 1, inf, 0 },    { 100, 0, nan, 99 },  { 70, 0, -inf, 66 },
        { 512, 0, -4.5f, 300 }, { 512, 0, 4.5f, 509 }, { 33, 0, -4.5f, 32 },
    };

    std::mt19937 rng (7);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);

    for (const auto& c : cases)
    {
        std::vector<float> left ((size_t) (c.length + c.offset)), right (left.size());
        for (size_t i = 0; i < left.size(); ++i)
        {
            left[i] = dist (rng);
            right[i] = i % 7 == 0 ? -0.0f : dist (rng);
        }
        if (c.specialAt >= 0)
            left[(size_t) (c.offset + c.specialAt)] = right[(size_t) (c.offset + c.specialAt)] = c.special;

        const auto* l = left.data() + c.offset;
        const auto* r = right.data() + c.offset;

        std::vector<float> expectedMono ((size_t) c.length), mono ((size_t) c.length + 1, 9.0f);
        auto expectedPeak = 0.0f, expectedLeftPeak = 0.0f;
        for (int i = 0; i < c.length; ++i)
        {
            expectedMono[(size_t) i] = (l[i] + r[i]) * 0.5f;
            if (std::isfinite (l[i]))
                expectedLeftPeak = std::max (expectedLeftPeak, std::abs (l[i]));
            if (std::isfinite (r[i]))
                expectedPeak = std::max (expectedPeak, std::abs (r[i]));
        }
        expectedPeak = std::max (expectedPeak, expectedLeftPeak);

        kernels.mixToMono (mono.data(), l, r, c.length);
        if (c.length > 0)
        {
            EXPECT_EQ (std::memcmp (mono.data(), expectedMono.data(), (size_t) c.length * sizeof (float)), 0)
                << c.length << " from " << c.offset;
        }
        EXPECT_EQ (mono[(size_t) c.length], 9.0f) << "wrote past the end";

        EXPECT_EQ (kernels.peak (l, r, c.length), expectedPeak) << c.length << " from " << c.offset;
        EXPECT_EQ (kernels.peak (l, nullptr, c.length), expectedLeftPeak) << c.length << " from " << c.offset;
    }
}

TEST_P (Engine, RunsTheKernelsOfItsPath)
{
    EngineRig rig;
    rig.prepare();
    EXPECT_STREQ (rig.processor->getKernels().name, nameOfPath (GetParam()));
}

TEST_P (Engine, ATwentySampleBlockIsTwoChunks)
{
    EngineRig rig;
    rig.prepare();
    rig.placeBand (0, eq::bell, 100.0f, 6.0f);

    juce::AudioBuffer<float> buffer (2, 20);
    buffer.clear();
    rig.process (buffer);
    EXPECT_FLOAT_EQ (rig.band (0).mix, 0.5f);

    // The first block took the target as it was; now a jump glides two steps in one 20-sample block.
    rig.setBand (0, "freq", 10000.0f);
    rig.process (buffer);
    EXPECT_NEAR (rig.band (0).current.freq, 100.0 * std::pow (100.0, 1.0 - 0.7 * 0.7), 0.05);
    EXPECT_FLOAT_EQ (rig.band (0).mix, 1.0f);
}

TEST_P (Engine, FadesInAndOutOverFourChunksThenGoesIdle)
{
    EngineRig rig;
    rig.prepare();
    rig.placeBand (2, eq::bell, 1000.0f, 12.0f);

    auto buffer = noise (2, 16, 0.5f, 11);
    const float fadeIn[] = { 0.25f, 0.5f, 0.75f, 1.0f, 1.0f };
    for (auto expected : fadeIn)
    {
        rig.process (buffer);
        EXPECT_FLOAT_EQ (rig.band (2).mix, expected);
        EXPECT_TRUE (rig.band (2).current.active);
    }

    rig.setBand (2, "on", 0.0f);
    const float fadeOut[] = { 0.75f, 0.5f, 0.25f, 0.0f };
    for (auto expected : fadeOut)
    {
        rig.process (buffer);
        EXPECT_FLOAT_EQ (rig.band (2).mix, expected);
        EXPECT_TRUE (rig.band (2).current.active);
    }

    // The first chunk whose old and new mix are both 0 passes unchanged and marks the band inactive...
    const auto before = buffer;
    rig.process (buffer);
    EXPECT_TRUE (sameSamples (buffer, before));
    EXPECT_FALSE (rig.band (2).current.active);
    EXPECT_NE (rig.band (2).svfStateA[0][0], 0.0);

    // ...and from the next block on it is idle, its state cleared.
    rig.process (buffer);
    EXPECT_TRUE (sameSamples (buffer, before));
    EXPECT_EQ (rig.band (2).svfStateA[0][0], 0.0);
    EXPECT_EQ (rig.band (2).svfStateB[0][1], 0.0);
}

TEST_P (Engine, ABandIdleAcrossPrepareFadesInWhenSwitchedOn)
{
    EngineRig rig;
    rig.prepare();
    rig.placeBand (0, eq::bell, 1000.0f, 12.0f);

    auto buffer = noise (2, 256, 0.5f, 5);
    rig.process (buffer);
    ASSERT_FLOAT_EQ (rig.band (0).mix, 1.0f);

    // Switched off while the transport is stopped: no block faded it out before prepareToPlay.
    rig.setBand (0, "on", 0.0f);
    rig.prepare();
    rig.process (buffer);
    EXPECT_EQ (rig.band (0).mix, 0.0f);

    rig.setBand (0, "on", 1.0f);
    juce::AudioBuffer<float> chunk (2, 16);
    chunk.clear();
    rig.process (chunk);
    EXPECT_FLOAT_EQ (rig.band (0).mix, 0.25f);
}

TEST_P (Engine, AnIdleBandKeepsItsSettingsAndGlidesFromThem)
{
    EngineRig rig;
    rig.prepare();
    rig.placeBand (1, eq::bell, 200.0f, 6.0f);

    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    rig.process (buffer);
    rig.setBand (1, "on", 0.0f);
    for (int i = 0; i < 3; ++i)
        rig.process (buffer);
    ASSERT_FALSE (rig.band (1).current.active);

    rig.setBand (1, "freq", 5000.0f);
    rig.setBand (1, "on", 1.0f);
    juce::AudioBuffer<float> chunk (2, 16);
    chunk.clear();
    rig.process (chunk);
    EXPECT_NEAR (rig.band (1).current.freq, 200.0 * std::pow (25.0, 0.3), 0.05);
}

TEST_P (Engine, AFrequencyJumpGlidesInTheLogDomain)
{
    EngineRig rig;
    rig.placeBand (0, eq::bell, 100.0f, 6.0f);
    rig.prepare();

    juce::AudioBuffer<float> chunk (2, 16);
    chunk.clear();
    rig.process (chunk);
    rig.setBand (0, "freq", 10000.0f);
    rig.process (chunk);
    EXPECT_NEAR (rig.band (0).current.freq, 398.1, 0.1);
}

TEST_P (Engine, PlacementChangeClearsFilterStateTypeChangeDoesNot)
{
    EngineRig rig;
    rig.prepare();
    rig.placeBand (0, eq::bell, 1000.0f, 6.0f);

    auto buffer = noise (2, 64, 0.5f, 9);
    rig.process (buffer);
    ASSERT_NE (rig.band (0).svfStateA[0][0], 0.0);

    // Fed with silence, a cleared filter stays at zero while a kept one rings on.
    juce::AudioBuffer<float> silence (2, 16);
    silence.clear();

    rig.setBand (0, "type", (float) eq::lowShelf);
    const auto stateBefore = rig.band (0).svfStateA[0][1];
    rig.process (silence);
    EXPECT_NE (rig.band (0).svfStateA[0][1], 0.0);
    EXPECT_NE (stateBefore, 0.0);

    rig.setBand (0, "place", (float) eq::mid);
    silence.clear();
    rig.process (silence);
    EXPECT_EQ (rig.band (0).svfStateA[0][0], 0.0);
    EXPECT_EQ (rig.band (0).svfStateA[0][1], 0.0);
    EXPECT_EQ (rig.band (0).svfStateB[0][0], 0.0);
}

TEST_P (Engine, PlacementsOnStereoAndMono)
{
    struct Case
    {
        int place, channels;
        bool leftChanged, rightChanged;
    };

    const Case cases[] = {
        { eq::stereo, 2, true, true }, { eq::left, 2, true, false },   { eq::right, 2, false, true },
        { eq::mid, 2, true, true },    { eq::side, 2, true, true },    { eq::stereo, 1, true, false },
        { eq::left, 1, true, false },  { eq::right, 1, false, false }, { eq::mid, 1, true, false },
        { eq::side, 1, false, false },
    };

    for (const auto& c : cases)
    {
        EngineRig rig;
        rig.prepare();
        rig.placeBand (0, eq::bell, 1000.0f, 12.0f, 2.0f);
        rig.setBand (0, "place", (float) c.place);

        auto buffer = noise (c.channels, 512, 0.5f, 21);
        const auto input = buffer;
        rig.process (buffer);

        auto changed = [&] (int ch) {
            return std::memcmp (buffer.getReadPointer (ch), input.getReadPointer (ch), 512 * sizeof (float))
                   != 0;
        };

        EXPECT_EQ (changed (0), c.leftChanged) << "place " << c.place << " channels " << c.channels;
        if (c.channels > 1)
        {
            EXPECT_EQ (changed (1), c.rightChanged) << "place " << c.place;
        }
    }

    // On one channel, mid acts exactly like left.
    juce::AudioBuffer<float> outputs[2];
    for (int i = 0; i < 2; ++i)
    {
        EngineRig rig;
        rig.prepare();
        rig.placeBand (0, eq::bell, 1000.0f, 12.0f, 2.0f);
        rig.setBand (0, "place", (float) (i == 0 ? eq::mid : eq::left));
        outputs[i] = noise (1, 512, 0.5f, 21);
        rig.process (outputs[i]);
    }
    EXPECT_TRUE (sameSamples (outputs[0], outputs[1]));
}

TEST_P (Engine, SideBandLeavesMonoContentAlone)
{
    EngineRig rig;
    rig.prepare();
    rig.placeBand (0, eq::bell, 1000.0f, 12.0f, 2.0f);
    rig.setBand (0, "place", (float) eq::side);

    // Identical channels have no side signal: the band has nothing to change.
    auto buffer = sine (2, 2048, 1000.0, 0.5f);
    const auto input = buffer;
    rig.process (buffer);
    EXPECT_TRUE (sameSamples (buffer, input));
}

TEST_P (Engine, OutputGainRampsOverTwentyMilliseconds)
{
    EngineRig rig;
    rig.prepare (48000.0, 2048);
    rig.set ("output", -6.0f);

    juce::AudioBuffer<float> buffer (2, 2048);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 1.0f, 2048);
    rig.process (buffer);

    const auto target = std::pow (10.0f, -6.0f / 20.0f);
    const auto rampSamples = 960; // floor (0.02 * 48000)
    EXPECT_LT (buffer.getSample (0, 0), 1.0f);
    EXPECT_GT (buffer.getSample (0, 0), 0.999f);
    EXPECT_NEAR (buffer.getSample (0, rampSamples / 2 - 1), (1.0f + target) / 2.0f, 1e-4f);
    EXPECT_NEAR (buffer.getSample (1, rampSamples - 1), target, 1e-5f);
    EXPECT_NEAR (buffer.getSample (1, 2047), target, 1e-6f);
    EXPECT_EQ (buffer.getSample (0, 1500), buffer.getSample (1, 1500));

    // prepareToPlay jumps straight to the current output gain.
    rig.set ("output", 12.0f);
    rig.prepare (48000.0, 64);
    juce::AudioBuffer<float> ones (1, 4);
    juce::FloatVectorOperations::fill (ones.getWritePointer (0), 1.0f, 4);
    rig.process (ones);
    EXPECT_NEAR (ones.getSample (0, 0), std::pow (10.0f, 12.0f / 20.0f), 1e-5f);
}

TEST_P (Engine, MeterLevelHoldsThePeakAndDecaysPerBlock)
{
    EngineRig rig;
    rig.prepare();

    juce::AudioBuffer<float> buffer (2, 128);
    buffer.clear();
    buffer.setSample (1, 77, -0.8f);
    rig.process (buffer);
    EXPECT_FLOAT_EQ (rig.processor->outputLevel.load(), 0.8f);

    buffer.clear();
    auto expected = 0.8f;
    for (int block = 0; block < 5; ++block)
    {
        rig.process (buffer);
        expected *= 0.9f;
        EXPECT_FLOAT_EQ (rig.processor->outputLevel.load(), expected);
    }
}

TEST_P (Engine, AnalyserFifosArePushedByMode)
{
    struct Case
    {
        int mode;
        int preReady, postReady;
    };

    const Case cases[] = { { 0, 0, 0 }, { 1, 100, 0 }, { 2, 0, 100 }, { 3, 100, 100 } };

    for (const auto& c : cases)
    {
        EngineRig rig;
        rig.set ("analyzer", (float) c.mode);
        rig.set ("output", 6.0f);
        rig.prepare();

        juce::AudioBuffer<float> buffer (2, 100);
        juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 0.25f, 100);
        juce::FloatVectorOperations::fill (buffer.getWritePointer (1), 0.75f, 100);
        rig.process (buffer);

        juce::AudioBuffer<float> empty (2, 0);
        rig.process (empty);

        EXPECT_EQ (rig.processor->preFifo.getNumReady(), c.preReady) << c.mode;
        EXPECT_EQ (rig.processor->postFifo.getNumReady(), c.postReady) << c.mode;

        // Pre carries the input's average, post the output after the output gain.
        std::vector<float> window (1);
        if (c.preReady > 0)
        {
            rig.processor->preFifo.pull (window);
            EXPECT_FLOAT_EQ (window[0], 0.5f);
        }
        if (c.postReady > 0)
        {
            rig.processor->postFifo.pull (window);
            EXPECT_NEAR (window[0], 0.5f * std::pow (10.0f, 6.0f / 20.0f), 1e-5f);
        }
    }
}

TEST_P (Engine, EmptyBlocksDoNothing)
{
    EngineRig rig;
    rig.prepare();
    rig.placeBand (0, eq::bell, 1000.0f, 6.0f);

    juce::AudioBuffer<float> noSamples (2, 0);
    rig.process (noSamples);
    juce::AudioBuffer<float> noChannels (0, 64);
    rig.process (noChannels);

    EXPECT_EQ (rig.band (0).mix, 0.0f);
    EXPECT_EQ (rig.processor->preFifo.getNumReady(), 0);
    EXPECT_EQ (rig.processor->outputLevel.load(), 0.0f);
}

TEST_P (Engine, SurplusChannelsAreCleared)
{
    EngineRig rig;
    rig.prepare();

    auto buffer = noise (4, 64, 0.5f, 2);
    const auto input = buffer;
    rig.process (buffer);

    for (int ch = 2; ch < 4; ++ch)
        EXPECT_EQ (buffer.getMagnitude (ch, 0, 64), 0.0f) << ch;

    EXPECT_EQ (std::memcmp (buffer.getReadPointer (0), input.getReadPointer (0), 64 * sizeof (float)), 0);
}

TEST_P (Engine, SettledStaticBandsDoNotDependOnBlockSize)
{
    auto run = [] (int blockSize)
    {
        EngineRig rig;
        rig.placeBand (0, eq::lowCut, 80.0f, 0.0f, 0.9f);
        rig.setBand (0, "slope", 5.0f);
        rig.placeBand (1, eq::bell, 700.0f, -4.0f, 3.0f);
        rig.setBand (1, "place", (float) eq::mid);
        rig.placeBand (2, eq::highShelf, 6000.0f, 3.0f, 0.7f);
        rig.setBand (2, "place", (float) eq::side);
        rig.placeBand (3, eq::notch, 3000.0f, 0.0f, 8.0f);
        rig.setBand (3, "place", (float) eq::left);
        rig.set ("output", -3.0f);
        rig.prepare (48000.0, blockSize);

        // Let the fades finish on silence, which leaves every filter state at zero.
        juce::AudioBuffer<float> silence (2, 4096);
        silence.clear();
        rig.processInBlocks (silence, blockSize);

        auto buffer = noise (2, 8192, 0.5f, 77);
        rig.processInBlocks (buffer, blockSize);
        return buffer;
    };

    const auto reference = run (512);
    for (int blockSize : { 1, 7, 16, 4096 })
        EXPECT_TRUE (sameSamples (run (blockSize), reference)) << blockSize;
}

/** A bad sample in blocks that run as a pipeline: the span runs again band after band from where it began,
    so the output is the one that blocks too short for the pipeline give, to the bit (NaN for NaN). */
TEST_P (Engine, ABadSampleInSettledBandsGivesWhatBandAfterBandGives)
{
    for (int placements : { 3, 5 }) // stereo, left, right; then mid and side too
    {
        auto run = [placements] (int blockSize)
        {
            EngineRig rig;
            for (int b = 0; b < 6; ++b)
            {
                rig.placeBand (b, b == 5 ? eq::highCut : eq::bell, 100.0f * std::pow (2.5f, (float) b),
                               b % 2 == 0 ? 5.0f : -4.0f, 1.2f);
                rig.setBand (b, "slope", 5.0f);
                rig.setBand (b, "place", (float) (b % placements));
            }
            rig.prepare (48000.0, blockSize);

            auto warmUp = noise (2, 4096, 0.3f, 5);
            rig.processInBlocks (warmUp, blockSize);

            auto buffer = noise (2, 4096, 0.3f, 6);
            buffer.setSample (0, 1500, std::numeric_limits<float>::quiet_NaN());
            buffer.setSample (1, 2600, std::numeric_limits<float>::infinity());
            rig.processInBlocks (buffer, blockSize);
            return buffer;
        };

        const auto pipelined = run (512);
        const auto bandAfterBand = run (16);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < pipelined.getNumSamples(); ++i)
            {
                const auto a = pipelined.getSample (c, i);
                const auto b = bandAfterBand.getSample (c, i);
                ASSERT_TRUE ((std::isnan (a) && std::isnan (b)) || std::memcmp (&a, &b, sizeof (a)) == 0)
                    << "channel " << c << ", sample " << i << ": " << a << " against " << b;
            }
    }
}

TEST_P (Engine, ImpulseResponseMatchesTheDesignedResponse)
{
    struct Case
    {
        int type;
        float gain, q;
        int slope;
    };

    std::vector<Case> cases{ { eq::bell, 8.0f, 2.0f, 0 },
                             { eq::lowShelf, -8.0f, 0.7f, 0 },
                             { eq::highShelf, 5.0f, 1.2f, 0 },
                             { eq::notch, 0.0f, 4.0f, 0 },
                             { eq::bandpass, 0.0f, 1.5f, 0 } };
    for (int slope = 0; slope < 6; ++slope)
    {
        cases.push_back ({ eq::lowCut, 0.0f, 1.4f, slope });
        cases.push_back ({ eq::highCut, 0.0f, 0.5f, slope });
    }

    const double frequencies[] = { 20.0,   50.0,   100.0,  250.0,  500.0,   800.0,  1000.0,
                                   1250.0, 2000.0, 4000.0, 8000.0, 12000.0, 20000.0 };
    constexpr int length = 1 << 15;
    constexpr double fs = 48000.0;

    for (const auto& c : cases)
    {
        EngineRig rig;
        rig.placeBand (0, c.type, 1000.0f, c.gain, c.q);
        rig.setBand (0, "slope", (float) c.slope);
        rig.prepare (fs, 512);

        juce::AudioBuffer<float> silence (1, 64);
        silence.clear();
        rig.process (silence); // four chunks: fully faded in, state still zero

        juce::AudioBuffer<float> impulse (1, length);
        impulse.clear();
        impulse.setSample (0, 0, 1.0f);
        rig.processInBlocks (impulse, 512);

        eq::BandSettings s;
        s.type = c.type;
        s.freq = testing_helpers::getParam (*rig.processor, "b1_freq");
        s.q = testing_helpers::getParam (*rig.processor, "b1_q");
        s.slope = c.slope;
        const auto cascade = eq::design (s, testing_helpers::getParam (*rig.processor, "b1_gain"), fs);

        for (auto hz : frequencies)
        {
            const auto expected = std::sqrt (eq::magnitudeSquared (cascade, hz, fs));
            const auto measured = spectrumMagnitude (impulse.getReadPointer (0), length, hz, fs);

            if (expected > 1e-3)
                EXPECT_NEAR (20.0 * std::log10 (measured), 20.0 * std::log10 (expected), 0.01)
                    << "type " << c.type << " slope " << c.slope << " at " << hz;
            else
                EXPECT_LT (measured, 2e-3) << "type " << c.type << " slope " << c.slope << " at " << hz;
        }
    }
}

namespace
{
/** Eight doubles per vector in plain vector extensions, which any x86-64 processor runs: the wide kernels'
    lane layout (four bands to a vector) checked on every machine, not only on those with AVX-512. */
struct Wide8
{
    using V = double __attribute__ ((vector_size (64)));
    using Floats = float __attribute__ ((vector_size (32)));
    static constexpr int width = 8;

    static V roundToFloat (V v) noexcept
    {
        return __builtin_convertvector(__builtin_convertvector(v, Floats), V);
    }

    static V enter (V frame, V last) noexcept
    {
        return __builtin_shufflevector (frame, last, 0, 1, 8, 9, 10, 11, 12, 13);
    }

    static V frame (const double* p) noexcept
    {
        V v{};
        v[0] = p[0];
        v[1] = p[1];
        return v;
    }

    static V swapPairs (V v) noexcept { return __builtin_shufflevector (v, v, 1, 0, 3, 2, 5, 4, 7, 6); }

    static void finish() noexcept {}

    template <typename F>
    static V make (F&& f) noexcept
    {
        return V{ f (0u), f (1u), f (2u), f (3u), f (4u), f (5u), f (6u), f (7u) };
    }
};

const engine::BandKernels wide8Kernels = engine::kernel_body::kernelsOf<Wide8> ("wide8", true);
} // namespace

TEST (WideKernels, ChangingBandsMatchThePlainOrderOfOperations)
{
    struct Case
    {
        unsigned seed;
        int numBands, channels;
    };

    const Case cases[] = { { 21, 8, 2 }, { 22, 8, 1 }, { 23, 5, 2 }, { 24, 3, 2 }, { 25, 7, 1 } };

    for (const auto& c : cases)
    {
        ChangingBands bands (c.seed, c.numBands, c.channels);
        auto& processor = *bands.rig.processor;
        std::array<BandState, 8> states;
        for (int b = 0; b < 8; ++b)
            engine::prepareBand (states[(size_t) b], processor.bandParams[(size_t) b], 48000.0);
        auto engine = std::make_unique<engine::BandEngine>();
        engine->prepare (wide8Kernels);

        expectTheReference (
            bands, c.seed, 40, { 128, 512, 2048 },
            [&] (juce::AudioBuffer<float>& buffer)
            {
                engine->process (states.data(), processor.bandParams.data(), 8, buffer.getWritePointer (0),
                                 c.channels > 1 ? buffer.getWritePointer (1) : nullptr,
                                 buffer.getNumSamples());
            },
            [&] (int b) { return states[(size_t) b].dynamicDb; });
    }
}
