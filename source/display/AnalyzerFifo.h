#pragma once

#include <array>
#include <atomic>
#include <vector>

/** Lock-free single-producer, single-consumer ring that carries audio to the spectrum analyser.
    The audio thread pushes (mixing stereo to mono on the way in), the display's timer pulls into a
    sliding window of the newest samples. When full, the newest samples are dropped: the audio thread
    never waits. */
class AnalyzerFifo
{
public:
    static constexpr int capacity = 32768;

    AnalyzerFifo() = default;

    /** Mixes a stereo block down: dest[i] = (left[i] + right[i]) * 0.5. */
    using MixToMono = void (*) (float* dest, const float* left, const float* right, int numSamples) noexcept;

    /** Audio thread. right may be null; then left is stored unchanged. A stereo block is mixed down by mix,
        or without one by the widest kernels the processor runs; every mix gives the same samples. */
    void push (const float* left, const float* right, int numSamples, MixToMono mix = nullptr) noexcept;

    /** Message thread. Moves every ready sample into the end of window, whose length stays the same,
        and returns how many samples it consumed. */
    int pull (std::vector<float>& window);

    /** Samples ready to be pulled. */
    int getNumReady() const noexcept;

private:
    std::atomic<int> readIndex{ 0 };
    std::atomic<int> writeIndex{ 0 };
    std::array<float, capacity> samples{};
};
