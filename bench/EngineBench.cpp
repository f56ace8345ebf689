// processBlock against the arithmetic floor of its filter structure.
//
// Each engine case has a floor twin: the same number of second-order section-samples (main path and
// detectors together) through a tight loop of the section equations with fixed coefficients, channels
// sharing vector lanes as the engine's stereo path does. At the end the program prints engine/floor.

#include "engine/Sections.h"
#include "engine/WellenschnitzerProcessor.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

#include <cstdio>
#include <map>
#include <random>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int signalLength = 1 << 16;

using Pair = double __attribute__ ((vector_size (16)));

enum class Case
{
    idle,
    staticBells,
    dynamicBells,
    cuts48,
    midSideBells
};

struct CaseInfo
{
    const char* name;
    int pairSections;   // per frame: sections run on both channels in one vector
    int singleSections; // per frame: sections run on one signal
};

CaseInfo infoFor (Case c)
{
    switch (c)
    {
        case Case::idle:
            return { "no band", 0, 0 };
        case Case::staticBells:
            return { "8 static bells", 8, 0 };
        case Case::dynamicBells:
            return { "8 dynamic bells", 16, 0 }; // filter and detector per band
        case Case::cuts48:
            return { "8 cuts 48 dB/Okt", 32, 0 };
        case Case::midSideBells:
            return { "8 mid/side bells", 0, 8 };
    }
    return { "", 0, 0 };
}

/** Pink noise at about -12 dBFS (a three-pole approximation of the 1/f slope). */
juce::AudioBuffer<float> pinkNoise()
{
    juce::AudioBuffer<float> buffer (2, signalLength);
    std::mt19937 rng (1);
    std::normal_distribution<float> white (0.0f, 1.0f);

    for (int ch = 0; ch < 2; ++ch)
    {
        float b0 = 0, b1 = 0, b2 = 0;
        for (int i = 0; i < signalLength; ++i)
        {
            const auto w = white (rng);
            b0 = 0.99765f * b0 + w * 0.0990460f;
            b1 = 0.96300f * b1 + w * 0.2965164f;
            b2 = 0.57000f * b2 + w * 1.0526913f;
            buffer.setSample (ch, i, b0 + b1 + b2 + w * 0.1848f);
        }

        // Scale to an RMS of -12 dBFS.
        const auto rms = buffer.getRMSLevel (ch, 0, signalLength);
        buffer.applyGain (ch, 0, signalLength, 0.251f / rms);
    }

    return buffer;
}

void setParam (WellenschnitzerProcessor& p, const juce::String& id, float value)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

void configure (WellenschnitzerProcessor& p, Case c)
{
    for (int b = 0; b < numBands && c != Case::idle; ++b)
    {
        auto set = [&] (const char* suffix, float v)
        { setParam (p, WellenschnitzerProcessor::bandId (b, suffix), v); };
        set ("used", 1.0f);
        set ("freq", defaultFrequencies[(size_t) b]);
        set ("q", 1.5f);
        set ("gain", b % 2 == 0 ? 4.0f : -3.0f);

        switch (c)
        {
            case Case::dynamicBells:
                // Low thresholds so that every detector acts on the noise.
                set ("range", b % 2 == 0 ? -9.0f : 6.0f);
                set ("thresh", -60.0f);
                break;
            case Case::cuts48:
                set ("type", b % 2 == 0 ? (float) eq::lowCut : (float) eq::highCut);
                set ("slope", 5.0f);
                break;
            case Case::midSideBells:
                set ("place", b % 2 == 0 ? (float) eq::mid : (float) eq::side);
                break;
            case Case::idle:
            case Case::staticBells:
                break;
        }
    }
}

void engineCase (benchmark::State& state, Case c)
{
    const auto blockSize = (int) state.range (0);
    auto processor = std::make_unique<WellenschnitzerProcessor>();
    configure (*processor, c);
    setParam (*processor, "analyzer", 3.0f);
    processor->prepareToPlay (sampleRate, blockSize);

    const auto source = pinkNoise();
    juce::AudioBuffer<float> work (2, blockSize);
    juce::MidiBuffer midi;
    std::vector<float> sink (4096);
    int position = 0;

    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            work.copyFrom (ch, 0, source, ch, position, blockSize);

        processor->processBlock (work, midi);
        benchmark::DoNotOptimize (work.getReadPointer (0));

        position = (position + blockSize) % (signalLength - blockSize);

        // Keep the analyser rings from filling up, as the display would (not timed, and rarely, since
        // pausing the clock has a cost of its own).
        if (processor->preFifo.getNumReady() > AnalyzerFifo::capacity - 2 * blockSize - 1)
        {
            state.PauseTiming();
            processor->preFifo.pull (sink);
            processor->postFifo.pull (sink);
            state.ResumeTiming();
        }
    }

    const auto frames = (double) state.iterations() * blockSize;
    // Seconds per stereo frame, shown with an SI prefix (n = ns).
    state.counters["per_frame"] =
        benchmark::Counter (frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_x"] = benchmark::Counter (frames / sampleRate, benchmark::Counter::kIsRate);
    state.SetItemsProcessed ((int64_t) frames);
}

/** A fixed section, as the engine would design a bell. */
eq::Stage fixedSection()
{
    eq::BandSettings s;
    s.freq = 1000.0f;
    s.q = 1.5f;
    return eq::design (s, 4.0f, sampleRate).stages[0];
}

void floorCase (benchmark::State& state, Case c)
{
    const auto blockSize = (int) state.range (0);
    const auto info = infoFor (c);
    const auto st = fixedSection();
    const auto source = pinkNoise();

    std::vector<Pair> pairs ((size_t) blockSize);
    std::vector<double> singles ((size_t) blockSize);
    std::vector<Pair> pairState ((size_t) std::max (info.pairSections, 1) * 2, Pair{ 0.0, 0.0 });
    std::vector<double> singleState ((size_t) std::max (info.singleSections, 1) * 2, 0.0);
    int position = 0;

    for (auto _ : state)
    {
        const auto* l = source.getReadPointer (0, position);
        const auto* r = source.getReadPointer (1, position);
        for (int i = 0; i < blockSize; ++i)
        {
            pairs[(size_t) i] = Pair{ l[i], r[i] };
            singles[(size_t) i] = l[i];
        }

        for (int s = 0; s < info.pairSections; ++s)
        {
            auto ic1 = pairState[(size_t) s * 2];
            auto ic2 = pairState[(size_t) s * 2 + 1];
            for (auto& x : pairs)
                x = eq::runSection (st, ic1, ic2, x);
            pairState[(size_t) s * 2] = ic1;
            pairState[(size_t) s * 2 + 1] = ic2;
        }

        for (int s = 0; s < info.singleSections; ++s)
        {
            auto ic1 = singleState[(size_t) s * 2];
            auto ic2 = singleState[(size_t) s * 2 + 1];
            for (auto& x : singles)
                x = eq::runSection (st, ic1, ic2, x);
            singleState[(size_t) s * 2] = ic1;
            singleState[(size_t) s * 2 + 1] = ic2;
        }

        benchmark::DoNotOptimize (pairs.data());
        benchmark::DoNotOptimize (singles.data());
        position = (position + blockSize) % (signalLength - blockSize);
    }

    const auto frames = (double) state.iterations() * blockSize;
    state.counters["realtime_x"] = benchmark::Counter (frames / sampleRate, benchmark::Counter::kIsRate);
    state.SetItemsProcessed ((int64_t) frames);
}

/** Collects the time per frame of every run so that the ratios can be printed at the end. */
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> nsPerFrame;

    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);

        for (const auto& run : runs)
        {
            const auto items =
                run.counters.count ("items_per_second") ? run.counters.at ("items_per_second").value : 0.0;
            if (items > 0.0)
                nsPerFrame[run.benchmark_name()] = 1.0e9 / items;
        }
    }
};

void registerCase (const char* label, Case c, int blockSize, bool withFloor)
{
    benchmark::RegisterBenchmark ((std::string ("engine/") + label).c_str(), engineCase, c)->Arg (blockSize);
    if (withFloor)
        benchmark::RegisterBenchmark ((std::string ("floor/") + label).c_str(), floorCase, c)
            ->Arg (blockSize);
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    registerCase ("idle", Case::idle, 512, false);
    registerCase ("static_bells", Case::staticBells, 512, true);
    registerCase ("dynamic_bells", Case::dynamicBells, 512, true);
    registerCase ("cuts_48", Case::cuts48, 512, true);
    registerCase ("mid_side_bells", Case::midSideBells, 512, true);
    registerCase ("dynamic_bells", Case::dynamicBells, 32, true);
    registerCase ("dynamic_bells", Case::dynamicBells, 4096, true);

    benchmark::Initialize (&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);

    std::printf ("\n%-28s %12s %12s %8s\n", "case", "engine ns/fr", "floor ns/fr", "ratio");
    for (const auto& [name, ns] : reporter.nsPerFrame)
    {
        if (name.rfind ("engine/", 0) != 0)
            continue;

        const auto floorName = "floor/" + name.substr (7);
        const auto it = reporter.nsPerFrame.find (floorName);
        if (it != reporter.nsPerFrame.end())
            std::printf ("%-28s %12.2f %12.2f %8.2f\n", name.c_str() + 7, ns, it->second, ns / it->second);
        else
            std::printf ("%-28s %12.2f %12s %8s\n", name.c_str() + 7, ns, "-", "-");
    }

    const auto idle = reporter.nsPerFrame.find ("engine/idle/512");
    const auto bells = reporter.nsPerFrame.find ("engine/static_bells/512");
    if (idle != reporter.nsPerFrame.end() && bells != reporter.nsPerFrame.end())
        std::printf ("\nidle / 8 static bells: %.2f %%\n", 100.0 * idle->second / bells->second);

    benchmark::Shutdown();
    return 0;
}
