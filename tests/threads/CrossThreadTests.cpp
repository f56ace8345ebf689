#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int maxBlockSize = 2048;
constexpr int numBlocks = 6000;

// The input carries a running sample counter; a float holds every integer up to 2^24 exactly, so the
// counter must stay below it for the analyser check to be exact.
static_assert (static_cast<long> (numBlocks) * maxBlockSize < (1L << 24), "counter exceeds float precision");

/** Every parameter the message side moves: all but "analyzer", which must keep feeding the pre FIFO. */
std::vector<juce::RangedAudioParameter*> movableParameters (WellenschnitzerProcessor& p)
{
    std::vector<juce::RangedAudioParameter*> params;

    for (auto* param : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        if (ranged != nullptr && ranged->getParameterID() != "analyzer")
            params.push_back (ranged);
    }

    return params;
}

/** A state blob from another processor with every movable parameter somewhere else. */
juce::MemoryBlock foreignState (unsigned seed)
{
    WellenschnitzerProcessor other;
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);

    for (auto* param : movableParameters (other))
        param->setValueNotifyingHost (unit (rng));

    juce::MemoryBlock blob;
    other.getStateInformation (blob);
    return blob;
}

/** The same state under the alternative root tag. */
juce::MemoryBlock asAlternativeRoot (const juce::MemoryBlock& blob)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    jassert (xml != nullptr);
    xml->setTagName ("MORAVELL");

    juce::MemoryBlock renamed;
    juce::AudioProcessor::copyXmlToBinary (*xml, renamed);
    return renamed;
}

/** Sets up all eight bands, half of them dynamic, so that every part of the engine runs. */
void placeBands (WellenschnitzerProcessor& p)
{
    using testing_helpers::setParam;

    for (int b = 0; b < numBands; ++b)
    {
        setParam (p, WellenschnitzerProcessor::bandId (b, "used"), 1.0f);
        setParam (p, WellenschnitzerProcessor::bandId (b, "type"), (float) (b % eq::numBandTypes));
        setParam (p, WellenschnitzerProcessor::bandId (b, "gain"), b % 2 == 0 ? 6.0f : -6.0f);
        setParam (p, WellenschnitzerProcessor::bandId (b, "range"), b % 2 == 0 ? -12.0f : 0.0f);
        setParam (p, WellenschnitzerProcessor::bandId (b, "thresh"), -60.0f);
        setParam (p, WellenschnitzerProcessor::bandId (b, "place"), (float) (b % eq::numPlacements));
    }
}

/** What the message side found; checked once both threads are done. */
struct Findings
{
    long preSamples = 0;
    long firstMismatchAt = -1;
    float expected = 0.0f, got = 0.0f;
    long postSamples = 0;
    long nonFinitePost = 0;
    long nonFiniteMeters = 0;
    int gestures = 0;
    int restores = 0;
};
} // namespace

// The audio thread plays only when both FIFOs have room for the whole block, as if the display kept
// up, so no sample is dropped by design: every input sample must arrive exactly once and in order.
TEST (CrossThread, AudioAndMessageThreadShareTheProcessorSafely)
{
    WellenschnitzerProcessor p;
    testing_helpers::setParam (p, "analyzer", (float) AnalyzerMode::both);
    placeBands (p);
    p.prepareToPlay (sampleRate, maxBlockSize);

    const auto params = movableParameters (p);
    const auto foreign = foreignState (11);
    const auto alternative = asAlternativeRoot (foreignState (12));

    std::atomic<bool> audioDone{ false };
    std::atomic<long> samplesPlayed{ 0 };

    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> storage (2, maxBlockSize);
            juce::MidiBuffer midi;
            std::mt19937 rng (3);
            std::uniform_int_distribution<int> sizes (1, maxBlockSize);
            long counter = 0;

            for (int block = 0; block < numBlocks; ++block)
            {
                const auto n = sizes (rng);

                while (AnalyzerFifo::capacity - 1
                           - std::max (p.preFifo.getNumReady(), p.postFifo.getNumReady())
                       < n)
                    std::this_thread::yield();

                // Equal channels: the FIFO's stereo average is then the counter itself.
                for (int i = 0; i < n; ++i)
                {
                    const auto v = (float) (counter + i);
                    storage.setSample (0, i, v);
                    storage.setSample (1, i, v);
                }

                juce::AudioBuffer<float> view (storage.getArrayOfWritePointers(), 2, n);
                p.processBlock (view, midi);
                counter += n;
                samplesPlayed.store (counter, std::memory_order_relaxed);
            }

            audioDone.store (true, std::memory_order_release);
        });

    Findings found;
    std::vector<float> window ((size_t) AnalyzerFifo::capacity);
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);

    auto pullPre = [&]
    {
        const auto n = p.preFifo.pull (window);
        const auto start = window.size() - (size_t) n;

        for (size_t i = 0; i < (size_t) n; ++i)
        {
            const auto expected = (float) found.preSamples;
            if (window[start + i] != expected && found.firstMismatchAt < 0)
            {
                found.firstMismatchAt = found.preSamples;
                found.expected = expected;
                found.got = window[start + i];
            }
            ++found.preSamples;
        }
    };

    auto pullPost = [&]
    {
        const auto n = p.postFifo.pull (window);
        for (auto i = window.size() - (size_t) n; i < window.size(); ++i)
            if (!std::isfinite (window[i]))
                ++found.nonFinitePost;
        found.postSamples += n;
    };

    auto readMeters = [&]
    {
        for (const auto& db : p.bandDynamicDb)
            if (!std::isfinite (db.load (std::memory_order_relaxed)))
                ++found.nonFiniteMeters;

        const auto level = p.outputLevel.load (std::memory_order_relaxed);
        if (!std::isfinite (level) || level < 0.0f)
            ++found.nonFiniteMeters;
    };

    for (int step = 0; !audioDone.load (std::memory_order_acquire); ++step)
    {
        for (int k = 0; k < 4; ++k)
        {
            auto* param = params[(size_t) rng() % params.size()];
            param->beginChangeGesture();
            param->setValueNotifyingHost (unit (rng));
            param->endChangeGesture();
            ++found.gestures;
        }

        if (step % 8 == 0)
        {
            // Save and restore in place, a state from elsewhere, or one under the alternative root.
            juce::MemoryBlock own;
            p.getStateInformation (own);
            const auto& blob = step % 24 == 0 ? foreign : step % 24 == 8 ? alternative : own;
            p.setStateInformation (blob.getData(), (int) blob.getSize());
            ++found.restores;
        }

        pullPre();
        pullPost();
        readMeters();
    }

    audio.join();
    pullPre();
    pullPost();
    readMeters();

    const auto played = samplesPlayed.load();
    EXPECT_GE (played, (long) numBlocks);
    EXPECT_EQ (found.preSamples, played) << "pre samples lost or duplicated";
    EXPECT_EQ (found.firstMismatchAt, -1)
        << "pre sample " << found.firstMismatchAt << " is " << found.got << ", expected " << found.expected;
    EXPECT_EQ (found.postSamples, played);
    EXPECT_EQ (found.nonFinitePost, 0);
    EXPECT_EQ (found.nonFiniteMeters, 0);
    EXPECT_GT (found.gestures, 0);
    EXPECT_GT (found.restores, 0);
}
