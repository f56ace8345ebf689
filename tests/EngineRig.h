#pragma once

#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

/** The kernel path of every EngineRig made from now on; set by the suites that run on each path. */
inline engine::KernelPath& rigKernelPath()
{
    static engine::KernelPath path = engine::KernelPath::automatic;
    return path;
}

/** Fixture of a suite whose tests run once on each kernel path: baseline, AVX2 and AVX-512. */
class OnEachKernelPath : public ::testing::TestWithParam<engine::KernelPath>
{
protected:
    void SetUp() override
    {
        if (GetParam() == engine::KernelPath::avx2 && !engine::hasAvx2())
            GTEST_SKIP() << "this processor has no AVX2";
        if (GetParam() == engine::KernelPath::avx512 && !engine::hasAvx512())
            GTEST_SKIP() << "this processor has no AVX-512";

        rigKernelPath() = GetParam();
    }

    void TearDown() override { rigKernelPath() = engine::KernelPath::automatic; }
};

inline const auto kernelPaths =
    ::testing::Values (engine::KernelPath::baseline, engine::KernelPath::avx2, engine::KernelPath::avx512);

/** The name of a path as its kernels give it. */
inline const char* nameOfPath (engine::KernelPath path)
{
    switch (path)
    {
        case engine::KernelPath::avx2:
            return "avx2";
        case engine::KernelPath::avx512:
            return "avx512";
        case engine::KernelPath::baseline:
        case engine::KernelPath::automatic:
            break;
    }
    return "baseline";
}

inline std::string kernelPathName (const ::testing::TestParamInfo<engine::KernelPath>& info)
{
    return nameOfPath (info.param);
}

inline std::unique_ptr<WellenschnitzerProcessor> processorOnRigPath()
{
    auto processor = std::make_unique<WellenschnitzerProcessor>();
    processor->setKernelPath (rigKernelPath());
    return processor;
}

/** Main buses of the given channels and the side-chain of keyChannels (0: switched off). */
inline bool setSidechainLayout (juce::AudioProcessor& processor, int channels, int keyChannels)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (channels));
    layout.inputBuses.add (keyChannels > 0 ? juce::AudioChannelSet::canonicalChannelSet (keyChannels)
                                           : juce::AudioChannelSet::disabled());
    layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (channels));
    return processor.setBusesLayout (layout);
}

/** A processor prepared for 48 kHz with helpers to place bands and run audio through it. */
struct EngineRig
{
    std::unique_ptr<WellenschnitzerProcessor> processor = processorOnRigPath();
    juce::MidiBuffer midi;

    void set (const juce::String& id, float value) { testing_helpers::setParam (*processor, id, value); }
    void setBand (int b, const char* suffix, float value)
    {
        set (WellenschnitzerProcessor::bandId (b, suffix), value);
    }

    void placeBand (int b, int type, float freq, float gain = 0.0f, float q = 1.0f)
    {
        setBand (b, "used", 1.0f);
        setBand (b, "type", (float) type);
        setBand (b, "freq", freq);
        setBand (b, "gain", gain);
        setBand (b, "q", q);
    }

    void prepare (double sampleRate = 48000.0, int blockSize = 512)
    {
        processor->prepareToPlay (sampleRate, blockSize);
    }

    void process (juce::AudioBuffer<float>& buffer) { processor->processBlock (buffer, midi); }

    /** Processes the buffer in consecutive blocks of the given size. */
    void processInBlocks (juce::AudioBuffer<float>& buffer, int blockSize)
    {
        for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
        {
            const auto n = std::min (blockSize, buffer.getNumSamples() - start);
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                           n);
            process (view);
        }
    }

    const BandState& band (int b) const { return processor->getBandState (b); }
};

inline juce::AudioBuffer<float> noise (int channels, int samples, float amplitude, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    juce::AudioBuffer<float> buffer (channels, samples);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, dist (rng));

    return buffer;
}

inline juce::AudioBuffer<float> sine (int channels, int samples, double hz, float amplitude,
                                      double sampleRate = 48000.0)
{
    juce::AudioBuffer<float> buffer (channels, samples);

    for (int i = 0; i < samples; ++i)
    {
        const auto v =
            amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / sampleRate);
        for (int c = 0; c < channels; ++c)
            buffer.setSample (c, i, v);
    }

    return buffer;
}

inline bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c),
                         sizeof (float) * (size_t) a.getNumSamples())
            != 0)
            return false;

    return true;
}
