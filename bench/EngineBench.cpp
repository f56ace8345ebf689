// processBlock against the arithmetic floor of its filter structure.
//
// Every engine case runs on the AVX-512 and AVX2 kernels (where the processor has them) and on the baseline
// kernels, named .../avx512, .../avx2 and .../baseline; per_frame is the time per stereo frame, per_band the
// same divided by the bands in use. Each engine case has a floor twin: the same number of second-order
// section-samples (main path and detectors together) through a tight loop of the section equations with fixed
// coefficients, channels sharing vector lanes as the engine's stereo path does. At the end the program prints
// engine/floor. Where the processor has AVX2, two throughput cases show what eight static or dynamic bells'
// arithmetic costs when no band waits on another (ThroughputFloor.h).

#include "ThroughputFloor.h"
#include "engine/Sections.h"
#include "engine/WellenschnitzerProcessor.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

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
    movingDynamicBells,
    cuts48,
    midSideBells,
    mixedKinds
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
        case Case::movingDynamicBells:
            return { "8 dynamic bells, offsets moving", 16, 0 };
        case Case::cuts48:
            return { "8 cuts 48 dB/Okt", 32, 0 };
        case Case::midSideBells:
            return { "8 mid/side bells", 0, 8 };
        case Case::mixedKinds:
            // Nine second-order sections and the 18 dB/Okt cut's first-order one, counted as one more.
            return { "8 bands of mixed kinds", 10, 0 };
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

/** Puts the case's kind of band on the first numUsed bands. */
void configure (WellenschnitzerProcessor& p, Case c, int numUsed)
{
    for (int b = 0; b < numUsed && c != Case::idle; ++b)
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
            case Case::movingDynamicBells:
                // Thresholds near the level in each band's region, so that every offset moves from chunk
                // to chunk and every chunk designs its band anew: the control work a session pays.
                set ("range", -6.0f - 6.0f * (float) b / 7.0f);
                set ("thresh", -30.0f);
                break;
            case Case::cuts48:
                set ("type", b % 2 == 0 ? (float) eq::lowCut : (float) eq::highCut);
                set ("slope", 5.0f);
                break;
            case Case::midSideBells:
                set ("place", b % 2 == 0 ? (float) eq::mid : (float) eq::side);
                break;
            case Case::mixedKinds:
            {
                // A session's equaliser: an 18 dB/Okt low cut, shelves, bells, a notch and a 24 dB/Okt high
                // cut, so that the bands' cascades differ in length and kind.
                constexpr eq::BandType kinds[] = { eq::lowCut, eq::lowShelf, eq::bell,      eq::bell,
                                                   eq::notch,  eq::bell,     eq::highShelf, eq::highCut };
                set ("type", (float) kinds[b]);
                if (kinds[b] == eq::lowCut)
                    set ("slope", 2.0f);
                if (kinds[b] == eq::highCut)
                    set ("slope", 3.0f);
                break;
            }
            case Case::idle:
            case Case::staticBells:
                break;
        }
    }
}

/** The signal handed over block after block, as a host would: each block is copied into the one buffer that
    processBlock works on. */
struct BlockFeed
{
    explicit BlockFeed (int blockSizeToUse, float gain = 1.0f)
        : blockSize (blockSizeToUse)
        , work (2, blockSizeToUse)
    {
        source.applyGain (gain);
    }

    juce::AudioBuffer<float>& next()
    {
        for (int ch = 0; ch < 2; ++ch)
            work.copyFrom (ch, 0, source, ch, position, blockSize);
        position = (position + blockSize) % (signalLength - blockSize);
        return work;
    }

    const int blockSize;
    juce::AudioBuffer<float> source = pinkNoise();
    juce::AudioBuffer<float> work;
    int position = 0;
};

/** Time per stereo frame (per_frame, shown with an SI prefix: n = ns) and frames per second. */
void countFrames (benchmark::State& state, double frames)
{
    state.counters["per_frame"] =
        benchmark::Counter (frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed ((int64_t) frames);
}

void engineCase (benchmark::State& state, Case c, int blockSize, int numUsed, engine::KernelPath path,
                 int listenedBand = -1)
{
    auto processor = std::make_unique<WellenschnitzerProcessor>();
    configure (*processor, c, numUsed);
    setParam (*processor, "analyzer", 3.0f);
    processor->setKernelPath (path);
    processor->setListenedBand (listenedBand);
    processor->prepareToPlay (sampleRate, blockSize);
    state.SetLabel (processor->getKernels().name);

    // The moving case plays the noise at -18 dBFS rather than -12.
    BlockFeed feed (blockSize, c == Case::movingDynamicBells ? 0.5012f : 1.0f);
    juce::MidiBuffer midi;
    std::vector<float> noWindow;

    // How often a band's published offset differs from the block before: near one where offsets move.
    float lastOffsets[numBands]{};
    double offsetMoves = 0.0;

    for (auto _ : state)
    {
        auto& work = feed.next();
        processor->processBlock (work, midi);
        benchmark::DoNotOptimize (work.getReadPointer (0));

        for (int b = 0; b < numUsed; ++b)
        {
            const auto offset = processor->bandDynamicDb[(size_t) b].load (std::memory_order_relaxed);
            offsetMoves += offset != lastOffsets[b] ? 1.0 : 0.0;
            lastOffsets[b] = offset;
        }

        // Keep the analyser rings from filling up, as the display would. A pull into an empty window only
        // moves the read position on, which costs less than pausing the clock around a real one would.
        if (processor->preFifo.getNumReady() > AnalyzerFifo::capacity - 2 * blockSize - 1)
        {
            processor->preFifo.pull (noWindow);
            processor->postFifo.pull (noWindow);
        }
    }

    const auto frames = (double) state.iterations() * blockSize;
    countFrames (state, frames);
    // The same per band in use; a case without bands reports its whole cost here.
    state.counters["per_band"] = benchmark::Counter (
        frames * std::max (1, numUsed), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_x"] = benchmark::Counter (frames / sampleRate, benchmark::Counter::kIsRate);
    if (numUsed > 0)
        state.counters["offsets_moving"] = offsetMoves / ((double) state.iterations() * numUsed);
}

/** What every engine case pays besides processBlock: the copy of the next block of the signal into the
    buffer that processBlock works on. */
void harnessCase (benchmark::State& state, int blockSize)
{
    BlockFeed feed (blockSize);

    for (auto _ : state)
    {
        benchmark::DoNotOptimize (feed.next().getReadPointer (0));
        benchmark::ClobberMemory();
    }

    countFrames (state, (double) state.iterations() * blockSize);
}

/** A fixed section, as the engine would design a bell. */
eq::Stage fixedSection()
{
    eq::BandSettings s;
    s.freq = 1000.0f;
    s.q = 1.5f;
    return eq::design (s, 4.0f, sampleRate).stages[0];
}

void floorCase (benchmark::State& state, Case c, int blockSize, int numUsed)
{
    auto info = infoFor (c);
    info.pairSections = info.pairSections * numUsed / numBands;
    info.singleSections = info.singleSections * numUsed / numBands;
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
    countFrames (state, frames);
    state.counters["realtime_x"] = benchmark::Counter (frames / sampleRate, benchmark::Counter::kIsRate);
}

/** The engine's arithmetic for eight bands at the processor's throughput (see ThroughputFloor.h), over the
    same 512 frames again and again: what the vector path could reach if no band ever waited on another. */
void throughputCase (benchmark::State& state, bool dynamic)
{
    constexpr int blockSize = 512;
    constexpr int framesPerPass = 128; // so that the outputs stay in the first-level cache
    const auto source = pinkNoise();
    std::vector<double> frames (2 * blockSize);
    for (int i = 0; i < blockSize; ++i)
    {
        frames[(size_t) (2 * i)] = source.getSample (0, i);
        frames[(size_t) (2 * i + 1)] = source.getSample (1, i);
    }

    eq::Stage stages[4], detectors[4];
    for (int p = 0; p < 4; ++p)
    {
        eq::BandSettings s;
        s.freq = defaultFrequencies[(size_t) p];
        s.q = 1.5f;
        stages[p] = eq::design (s, 4.0f, sampleRate).stages[0];
        s.freq = defaultFrequencies[(size_t) p + 4];
        detectors[p] = eq::design (s, 6.0f, sampleRate).stages[0];
    }

    std::vector<double> out ((size_t) framesPerPass * 16);

    for (auto _ : state)
    {
        for (int start = 0; start < blockSize; start += framesPerPass)
        {
            if (dynamic)
                throughput_floor::dynamicBellsAvx2 (stages, detectors, frames.data() + 2 * start, out.data(),
                                                    framesPerPass);
            else
                throughput_floor::staticBellsAvx2 (stages, frames.data() + 2 * start, out.data(),
                                                   framesPerPass);
            benchmark::DoNotOptimize (out.data());
        }
    }

    const auto frameCount = (double) state.iterations() * blockSize;
    countFrames (state, frameCount);
    state.counters["per_band"] =
        benchmark::Counter (frameCount * 8, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

/** Collects the time per frame of every run (the median where runs are repeated) so that a summary can be
    printed at the end. */
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> nsPerFrame;

    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);

        for (const auto& run : runs)
        {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")
                continue;

            const auto items =
                run.counters.count ("items_per_second") ? run.counters.at ("items_per_second").value : 0.0;
            if (items > 0.0)
                nsPerFrame[run.run_name.str()] = 1.0e9 / items;
        }
    }
};

struct Registered
{
    std::string name; // without the "engine/" prefix
    std::string floorName;
    int numUsed;
};

std::vector<Registered> registered;

/** Registers a case with numUsed bands of its kind on each kernel path the processor runs (and its floor
    twin, which does not depend on the path). */
void registerCase (const char* label, Case c, int blockSize, int numUsed, bool withFloor)
{
    const auto base = std::string (label) + "/" + std::to_string (blockSize) + "/"
                      + std::to_string (c == Case::idle ? 0 : numUsed) + "bands";
    const auto floorName = "floor/" + base;

    for (const auto& [suffix, path] :
         { std::pair{ "avx512", engine::KernelPath::avx512 }, std::pair{ "avx2", engine::KernelPath::avx2 },
           std::pair{ "baseline", engine::KernelPath::baseline } })
    {
        if ((path == engine::KernelPath::avx2 && !engine::hasAvx2())
            || (path == engine::KernelPath::avx512 && !engine::hasAvx512()))
            continue;

        const auto name = base + "/" + suffix;
        benchmark::RegisterBenchmark (("engine/" + name).c_str(), [=] (benchmark::State& state)
                                      { engineCase (state, c, blockSize, numUsed, path); });
        registered.push_back ({ name, withFloor ? floorName : std::string(), numUsed });
    }

    if (withFloor)
        benchmark::RegisterBenchmark (floorName.c_str(), [=] (benchmark::State& state)
                                      { floorCase (state, c, blockSize, numUsed); });
}

void printSummary (const SummaryReporter& reporter)
{
    auto find = [&] (const std::string& name)
    {
        const auto it = reporter.nsPerFrame.find (name);
        return it != reporter.nsPerFrame.end() ? it->second : -1.0;
    };

    std::printf ("\n%-36s %12s %12s %12s %8s\n", "case", "ns/frame", "ns/fr/band", "floor ns/fr", "ratio");
    for (const auto& r : registered)
    {
        const auto ns = find ("engine/" + r.name);
        if (ns < 0.0)
            continue;

        const auto floorNs = r.floorName.empty() ? -1.0 : find (r.floorName);
        std::printf ("%-36s %12.2f %12.2f", r.name.c_str(), ns, ns / std::max (1, r.numUsed));
        if (floorNs > 0.0)
            std::printf (" %12.2f %8.2f\n", floorNs, ns / floorNs);
        else
            std::printf (" %12s %8s\n", "-", "-");
    }

    for (const auto* kind : { "static_bells", "dynamic_bells" })
    {
        const auto ns = find (std::string ("throughput/") + kind + "/512/8bands/avx2");
        if (ns > 0.0)
            std::printf (
                "\n%s at the processor's AVX2 throughput, no band waiting on another: %.2f ns/frame, "
                "%.2f per band",
                kind, ns, ns / 8.0);
    }

    const auto harness = std::max (0.0, find ("harness/512"));
    if (harness > 0.0)
        std::printf ("\nthe benchmark's own copy of each block: %.2f ns/frame, in every case above", harness);

    for (const auto* path : { "avx512", "avx2", "baseline" })
    {
        const auto idle = find (std::string ("engine/idle/512/0bands/") + path);
        const auto bells = find (std::string ("engine/static_bells/512/8bands/") + path);
        if (idle > 0.0 && bells > 0.0)
            std::printf ("\nno band in use / 8 static bells, %s: %.2f %% (%.2f %% without the copy)", path,
                         100.0 * idle / bells, 100.0 * (idle - harness) / (bells - harness));
    }
    std::printf ("\n");
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    benchmark::RegisterBenchmark ("harness/512", [] (benchmark::State& state) { harnessCase (state, 512); });
    registerCase ("idle", Case::idle, 512, 0, false);
    for (int bands : { 1, 2, 4, 8 })
        registerCase ("static_bells", Case::staticBells, 512, bands, true);
    for (int bands : { 1, 2, 4, 8 })
        registerCase ("dynamic_bells", Case::dynamicBells, 512, bands, true);
    registerCase ("moving_dynamic_bells", Case::movingDynamicBells, 512, 8, true);
    for (int bands : { 1, 8 })
        registerCase ("cuts_48", Case::cuts48, 512, bands, true);
    registerCase ("mid_side_bells", Case::midSideBells, 512, 8, true);
    registerCase ("mixed_kinds", Case::mixedKinds, 512, 8, true);
    for (int blockSize : { 32, 128, 4096 })
        registerCase ("dynamic_bells", Case::dynamicBells, blockSize, 8, true);

    // A host period that is not a whole number of chunks.
    registerCase ("moving_dynamic_bells", Case::movingDynamicBells, 500, 8, true);

    // Listening to band 4 of the moving case: the bands run in two parts and the region is filtered.
    for (const auto& [suffix, path] :
         { std::pair{ "avx512", engine::KernelPath::avx512 }, std::pair{ "avx2", engine::KernelPath::avx2 },
           std::pair{ "baseline", engine::KernelPath::baseline } })
        if ((path != engine::KernelPath::avx2 || engine::hasAvx2())
            && (path != engine::KernelPath::avx512 || engine::hasAvx512()))
            benchmark::RegisterBenchmark (
                (std::string ("engine/moving_dynamic_bells/512/8bands/listening_to_band_4/") + suffix)
                    .c_str(),
                [path = path] (benchmark::State& state)
                { engineCase (state, Case::movingDynamicBells, 512, 8, path, 3); });

    if (engine::hasAvx2())
    {
        benchmark::RegisterBenchmark ("throughput/static_bells/512/8bands/avx2",
                                      [] (benchmark::State& state) { throughputCase (state, false); });
        benchmark::RegisterBenchmark ("throughput/dynamic_bells/512/8bands/avx2",
                                      [] (benchmark::State& state) { throughputCase (state, true); });
    }

    benchmark::Initialize (&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    printSummary (reporter);

    benchmark::Shutdown();
    return 0;
}
