#include "display/EqDisplay.h"
#include "editor/WellenschnitzerEditor.h"
#include "engine/WellenschnitzerProcessor.h"

#include "BenchScene.h"
#include "RepaintRecorder.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
using namespace bench_scene;

namespace mode
{
// The whole window painted every frame.
constexpr int64_t wholeWindow = 0;
// Only what the editor asked to repaint since the last frame, as a window paints.
constexpr int64_t repaintedOnly = 1;
// A 1100 x 760 editor that the host scales by 2 (the width is then ignored).
constexpr int64_t hostScaled = 2;
// The content buffered by the framework's setBufferedToImage instead of its own kept picture.
constexpr int64_t frameworkCache = 4;
// The selected band acting dynamically: its gain moves on every frame, so its curve, the summed curve
// and everything drawn from them change every frame too.
constexpr int64_t dynamicActing = 8;
} // namespace mode

/** One frame of the editor as the user sees it at 30 Hz: the display's tick with 1600 new samples in
    each analyser FIFO, the meter's tick with a moving level, the editor's 15 Hz check on every other
    frame, and a paint of the window (all of it, or what the editor asked to repaint). The first
    frames, which also keep the pictures, are painted before the timing starts. */
void editorFrame (benchmark::State& state)
{
    const auto flags = state.range (1);
    const auto scale = (flags & mode::hostScaled) != 0 ? 2.0f : 1.0f;
    const auto width =
        (flags & mode::hostScaled) != 0 ? WellenschnitzerEditor::designWidth : (int) state.range (0);
    const auto height = width * WellenschnitzerEditor::designHeight / WellenschnitzerEditor::designWidth;

    auto processor = makeProcessor();

    WellenschnitzerEditor editor (*processor);
    editor.setSize (width, height);
    editor.setScaleFactor (scale);

    auto* display = findChild<EqDisplay> (editor);
    auto* content = findChild<WellenschnitzerEditor::Content> (editor);

    if (display == nullptr || content == nullptr)
    {
        state.SkipWithError ("display or content not found");
        return;
    }

    if ((flags & mode::frameworkCache) != 0)
    {
        content->setCachedComponentImage (nullptr);
        content->setKeepsBackdrop (false);
        content->setBufferedToImage (true);
    }

    // Visible, as in a window: a hidden component passes no repaint on.
    editor.setVisible (true);
    auto* recorder = new RepaintRecorder (editor);
    editor.setCachedComponentImage (recorder); // the editor owns it

    display->setSelectedBand (2);

    const auto pixelWidth = juce::roundToInt (scale * (float) width);
    const auto pixelHeight = juce::roundToInt (scale * (float) height);
    juce::Image image (juce::Image::ARGB, pixelWidth, pixelHeight, true);
    std::vector<float> block ((size_t) samplesPerTick);
    Signal signal;
    std::chrono::steady_clock::duration frameTime{};
    auto frame = 0;

    const auto pushSamples = [&]
    {
        signal.fill (block);
        processor->preFifo.push (block.data(), nullptr, samplesPerTick);
        processor->postFifo.push (block.data(), nullptr, samplesPerTick);
        processor->outputLevel.store (0.3f + 0.2f * (float) std::sin (0.4 * frame));

        // As the audio thread publishes the gain a dynamic band applies now.
        if ((flags & mode::dynamicActing) != 0)
            processor->bandDynamicDb[2].store (-3.0f + 3.0f * (float) std::sin (0.3 * frame));
    };

    const auto tickAndPaint = [&]
    {
        editor.frameTick(); // the display's tick, the meter's, and the check on every other frame

        juce::Graphics g (image);
        g.addTransform (editor.getTransform());

        if ((flags & mode::repaintedOnly) != 0)
            g.reduceClipRegion (recorder->region());

        recorder->areas.clear();

        if (!g.isClipEmpty())
            editor.paintEntireComponent (g, true);
    };

    for (int warmUp = 0; warmUp < 30; ++warmUp, ++frame)
    {
        pushSamples();
        tickAndPaint();
    }

    for (auto _ : state)
    {
        // Making and pushing the samples is the audio thread's work, not the editor's.
        state.PauseTiming();
        pushSamples();
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        tickAndPaint();
        frameTime += std::chrono::steady_clock::now() - start;
        benchmark::DoNotOptimize (image.getPixelAt (pixelWidth / 2, pixelHeight / 2));
        ++frame;
    }

    const auto frames = (double) juce::jmax<benchmark::IterationCount> (1, state.iterations());
    const auto msPerFrame = std::chrono::duration<double, std::milli> (frameTime).count() / frames;
    state.counters["ms_per_frame"] = msPerFrame;
    state.counters["budget_percent"] = msPerFrame / frameBudgetMs * 100.0;
}

void sizes (benchmark::internal::Benchmark* b)
{
    using namespace mode;
    const int64_t design = WellenschnitzerEditor::designWidth;

    for (int64_t flags : { wholeWindow, repaintedOnly, frameworkCache, repaintedOnly | frameworkCache })
        for (int64_t width : { (int64_t) 825, design, 2 * design })
            b->Args ({ width, flags });

    b->Args ({ design, hostScaled });
    b->Args ({ design, hostScaled | repaintedOnly });

    for (int64_t width : { design, 2 * design })
        b->Args ({ width, repaintedOnly | dynamicActing });
    b->ArgNames ({ "width", "mode" });
}

BENCHMARK (editorFrame)->Apply (sizes)->Unit (benchmark::kMillisecond)->UseRealTime()->MinTime (3.0);
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
