// Listening to a band: the output is the band's region of its own input, on its channels.

#include "EngineRig.h"
#include "SignalChecks.h"
#include "engine/Sections.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 480; // not a whole number of the listening's pieces
constexpr int fade = engine::BandListening::fadeLength;

/** Runs the whole buffer through the rig in blocks. */
void render (EngineRig& rig, juce::AudioBuffer<float>& buffer) { rig.processInBlocks (buffer, blockSize); }

/** The region a listener should hear, computed plainly: the section written out for each kind, run sample
    by sample in doubles from silence. */
struct PlainRegion
{
    eq::Cascade cascade;
    double state[2][eq::maxStages][2]{};

    PlainRegion (int type, float freq, float q, int slope)
    {
        const auto g = std::tan (juce::MathConstants<double>::pi * freq / rate);
        const auto k = 1.0 / q;

        switch (type)
        {
            case eq::bell:
            case eq::notch:
            case eq::bandpass:
                cascade.stages[0] = eq::secondOrder (g, k, 0.0, k, 0.0); // k s / (s^2 + k s + 1)
                cascade.numStages = 1;
                break;
            case eq::lowShelf:
                cascade.stages[0] = eq::secondOrder (g, std::sqrt (2.0), 0.0, 0.0, 1.0);
                cascade.numStages = 1;
                break;
            case eq::highShelf:
                cascade.stages[0] = eq::secondOrder (g, std::sqrt (2.0), 1.0, -std::sqrt (2.0), -1.0);
                cascade.numStages = 1;
                break;
            case eq::lowCut:
            case eq::highCut:
            {
                // The cut of the other side at the same corner, slope and Q.
                eq::BandSettings s;
                s.type = type == eq::lowCut ? eq::highCut : eq::lowCut;
                s.freq = freq;
                s.q = q;
                s.slope = slope;
                cascade = eq::design (s, 0.0f, rate);
                break;
            }
            default:
                break;
        }
    }

    float run (int channel, double x)
    {
        for (int s = 0; s < cascade.numStages; ++s)
        {
            const auto& st = cascade.stages[(size_t) s];
            auto& z = state[channel][s];
            x = st.firstOrder ? eq::runFirstOrder (st, z[0], x) : eq::runSection (st, z[0], z[1], x);
        }
        return (float) x;
    }
};

/** The region of a band on place for the given input of the band, both channels. */
juce::AudioBuffer<float> plainRegion (const juce::AudioBuffer<float>& input, int type, float freq, float q,
                                      int slope, int place)
{
    PlainRegion filter (type, freq, q, slope);
    juce::AudioBuffer<float> out (2, input.getNumSamples());

    for (int i = 0; i < input.getNumSamples(); ++i)
    {
        const double l = input.getSample (0, i), r = input.getSample (1, i);
        float yl = 0.0f, yr = 0.0f;

        switch (place)
        {
            case eq::stereo:
                yl = filter.run (0, l);
                yr = filter.run (1, r);
                break;
            case eq::left:
                yl = filter.run (0, l);
                break;
            case eq::right:
                yr = filter.run (1, r);
                break;
            case eq::mid:
                yl = yr = filter.run (0, (l + r) * 0.5);
                break;
            case eq::side:
                yl = filter.run (0, (l - r) * 0.5);
                yr = -yl;
                break;
            default:
                break;
        }

        out.setSample (0, i, yl);
        out.setSample (1, i, yr);
    }

    return out;
}

/** Bands around the one heard: a boost at 200 Hz before it, a deep cut at 3 kHz after it. */
void placeNeighbours (EngineRig& rig)
{
    rig.placeBand (0, eq::bell, 200.0f, 9.0f, 1.0f);
    rig.placeBand (4, eq::bell, 3000.0f, -18.0f, 2.0f);
}

float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int from)
{
    float largest = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = from; i < a.getNumSamples(); ++i)
            largest = std::max (largest, std::abs (a.getSample (c, i) - b.getSample (c, i)));
    return largest;
}

struct RegionCase
{
    int type;
    int slope;
};

class ListeningRegion : public ::testing::TestWithParam<std::tuple<RegionCase, int>>
{
};

std::string regionCaseName (const ::testing::TestParamInfo<ListeningRegion::ParamType>& info)
{
    static const char* const kinds[]{ "bell",    "lowShelf", "highShelf", "lowCut",
                                      "highCut", "notch",    "bandPass" };
    static const char* const places[]{ "stereo", "left", "right", "mid", "side" };
    const auto& [kind, place] = info.param;
    return std::string (kinds[kind.type]) + "_slope" + std::to_string (kind.slope) + "_" + places[place];
}
} // namespace

TEST_P (ListeningRegion, IsTheSectionComputedPlainlyOnTheBandsChannels)
{
    const auto [kind, place] = GetParam();
    constexpr float freq = 1500.0f, q = 2.0f;

    // The band's input: what the band before it gives out. A rig without the heard band makes it.
    auto input = noise (2, 9600, 0.4f, 41);
    for (int i = 0; i < input.getNumSamples(); ++i)
        input.setSample (1, i, 0.6f * input.getSample (1, i) + 0.3f * input.getSample (0, i));

    EngineRig before;
    placeNeighbours (before);
    before.setBand (4, "used", 0.0f);
    before.prepare (rate, blockSize);
    auto bandInput = input;
    render (before, bandInput);

    EngineRig rig;
    placeNeighbours (rig);
    rig.placeBand (2, kind.type, freq, 12.0f, q);
    rig.setBand (2, "slope", (float) kind.slope);
    rig.setBand (2, "place", (float) place);
    rig.setBand (2, "range", -9.0f); // gain and dynamics must not colour the region
    rig.setBand (2, "thresh", -60.0f);
    rig.prepare (rate, blockSize);
    rig.processor->setListenedBand (2);
    auto output = input;
    render (rig, output);

    const auto expected = plainRegion (bandInput, kind.type, freq, q, kind.slope, place);
    EXPECT_LT (largestDifference (output, expected, fade), 1.0e-6f);
    EXPECT_GT (expected.getMagnitude (0, fade, 9600 - fade) + expected.getMagnitude (1, fade, 9600 - fade),
               0.01f);
    EXPECT_EQ (rig.processor->getHeardBand(), 2);
}

INSTANTIATE_TEST_SUITE_P (
    KindsAndPlacements, ListeningRegion,
    ::testing::Combine (::testing::Values (RegionCase{ eq::bell, 1 }, RegionCase{ eq::lowShelf, 1 },
                                           RegionCase{ eq::highShelf, 1 }, RegionCase{ eq::lowCut, 0 },
                                           RegionCase{ eq::lowCut, 5 }, RegionCase{ eq::highCut, 2 },
                                           RegionCase{ eq::highCut, 3 }, RegionCase{ eq::notch, 1 },
                                           RegionCase{ eq::bandpass, 1 }),
                        ::testing::Values (eq::stereo, eq::left, eq::right, eq::mid, eq::side)),
    regionCaseName);

TEST (Listening, AToneAtTheCentreIsHeardAtUnityThroughTheOutputKnob)
{
    // A bell boosting 1 kHz by 12 dB, dynamic: listened to, the tone comes out as it went in, then the
    // output knob's -6 dB.
    EngineRig rig;
    rig.placeBand (1, eq::bell, 1000.0f, 12.0f, 4.0f);
    rig.setBand (1, "range", 6.0f);
    rig.set ("output", -6.0f);
    rig.prepare (rate, blockSize);
    rig.processor->setListenedBand (1);

    auto tone = sine (2, 48000, 1000.0, 0.5f);
    render (rig, tone);
    EXPECT_NEAR (tone.getMagnitude (0, 24000, 24000), 0.5f * std::pow (10.0f, -6.0f / 20.0f), 0.002f);
}

TEST (Listening, StartsAndEndsWithoutAClickAndThenPlaysAsIfNeverHeard)
{
    // Two tones, the band boosting the upper one: the region and the equalised signal differ a lot.
    auto makeInput = []
    {
        auto a = sine (2, 48000, 330.0, 0.3f);
        auto b = sine (2, 48000, 2000.0, 0.2f);
        for (int c = 0; c < 2; ++c)
            a.addFrom (c, 0, b, c, 0, 48000);
        return a;
    };

    auto setUp = [] (EngineRig& rig)
    {
        placeNeighbours (rig);
        rig.placeBand (2, eq::bell, 2000.0f, 12.0f, 1.0f);
        rig.prepare (rate, blockSize);
    };

    EngineRig plain, heard;
    setUp (plain);
    setUp (heard);
    auto plainOut = makeInput(), heardOut = makeInput();
    render (plain, plainOut);

    constexpr int on = 9600, off = 28800; // both at block starts
    for (int start = 0; start < 48000; start += blockSize)
    {
        if (start == on)
            heard.processor->setListenedBand (2);
        if (start == off)
            heard.processor->setListenedBand (-1);
        juce::AudioBuffer<float> view (heardOut.getArrayOfWritePointers(), 2, start, blockSize);
        heard.process (view);
    }

    const auto ownStep =
        std::max (largestStep (plainOut, on - 2000, on), largestStep (heardOut, on + 2000, off));
    EXPECT_LT (largestStep (heardOut, on - 10, on + fade + 10), 1.1f * ownStep);
    EXPECT_LT (largestStep (heardOut, off - 10, off + fade + 10), 1.1f * ownStep);

    // While heard, the region (the upper tone at unity) replaces the boosted mix.
    EXPECT_LT (heardOut.getMagnitude (0, on + 4800, 4800), 0.5f * plainOut.getMagnitude (0, on + 4800, 4800));

    // The bands ran on while heard: after the fade out, the output is the plain one bit for bit.
    EXPECT_EQ (heard.processor->getHeardBand(), -1);
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (std::memcmp (heardOut.getReadPointer (c, off + fade),
                                plainOut.getReadPointer (c, off + fade),
                                sizeof (float) * (size_t) (48000 - off - fade)),
                   0);
}

TEST (Listening, MovesToAnotherBandAndEndsWhenTheBandIsSwitchedOffOrDeleted)
{

    for (const auto* suffix : { "on", "used" })
    {
        SCOPED_TRACE (suffix);
        EngineRig rig;
        rig.placeBand (1, eq::bell, 300.0f, 0.0f, 1.0f);
        rig.placeBand (5, eq::highCut, 5000.0f);
        rig.prepare (rate, blockSize);

        auto run = [&rig]
        {
            auto block = noise (2, blockSize, 0.3f, 7);
            rig.process (block);
            return block;
        };

        rig.processor->setListenedBand (1);
        run();
        EXPECT_EQ (rig.processor->getHeardBand(), 1);

        rig.processor->setListenedBand (5);
        run();
        EXPECT_EQ (rig.processor->getHeardBand(), 5);

        rig.setBand (5, suffix, 0.0f);
        run();
        EXPECT_EQ (rig.processor->getHeardBand(), -1);

        // Listening does not come back by itself with the band: the editor asks again if it wants it.
        rig.processor->setListenedBand (-1);
        rig.setBand (5, suffix, 1.0f);
        run();
        EXPECT_EQ (rig.processor->getHeardBand(), -1);
    }
}

TEST (Listening, IsNeverPartOfTheStoredState)
{
    EngineRig rig;
    rig.placeBand (2, eq::bell, 800.0f, 3.0f);
    rig.prepare (rate, blockSize);

    juce::MemoryBlock without, with;
    rig.processor->getStateInformation (without);
    rig.processor->setListenedBand (2);
    auto block = noise (2, blockSize, 0.3f, 3);
    rig.process (block);
    rig.processor->getStateInformation (with);
    EXPECT_EQ (without, with);

    // A state loaded while listening leaves the listening as it is: it belongs to the open editor.
    rig.processor->setStateInformation (without.getData(), (int) without.getSize());
    EXPECT_EQ (rig.processor->getListenedBand(), 2);
}

TEST (Listening, OneChannelHearsWhatTheBandFilters)
{
    for (const auto place : { eq::stereo, eq::left, eq::mid, eq::right, eq::side })
    {
        SCOPED_TRACE (place);
        EngineRig rig;
        rig.placeBand (0, eq::bandpass, 1000.0f, 0.0f, 1.0f);
        rig.setBand (0, "place", (float) place);
        rig.prepare (rate, blockSize);
        rig.processor->setListenedBand (0);

        auto tone = sine (1, 9600, 1000.0, 0.5f);
        render (rig, tone);
        const auto heardLevel = tone.getMagnitude (0, 4800, 4800);
        if (place == eq::right || place == eq::side)
            EXPECT_EQ (heardLevel, 0.0f); // nothing of one channel is on the right or the side
        else
            EXPECT_NEAR (heardLevel, 0.5f, 0.002f);
    }
}

TEST (Listening, TheRegionGlidesWithTheBand)
{
    // Block lengths that are and are not whole chunks; the band's frequency, Q, kind and placement move.
    EngineRig rig;
    rig.placeBand (3, eq::bell, 500.0f, 6.0f, 1.0f);
    rig.prepare (rate, 512);
    rig.processor->setListenedBand (3);

    const int lengths[]{ 500, 37, 512, 1, 160, 999 };
    for (int step = 0; step < 24; ++step)
    {
        if (step % 4 == 0)
        {
            rig.setBand (3, "freq", 500.0f * (float) (1 + step));
            rig.setBand (3, "q", 0.5f + 0.25f * (float) step);
        }
        if (step == 12)
            rig.setBand (3, "type", (float) eq::lowCut);
        if (step == 16)
            rig.setBand (3, "place", (float) eq::mid);

        auto block = noise (2, lengths[step % 6], 0.3f, (unsigned) step);
        rig.process (block);

        const auto& band = rig.band (3).current;
        const auto& region = rig.processor->getListening().getRegionSettings();
        SCOPED_TRACE (step);
        EXPECT_EQ (region.freq, band.freq);
        EXPECT_EQ (region.q, band.q);
        EXPECT_EQ (region.type, band.type);
        EXPECT_EQ (region.place, band.place);
    }
}
