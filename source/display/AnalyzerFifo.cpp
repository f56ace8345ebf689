#include "display/AnalyzerFifo.h"

#include "engine/BandKernels.h"

#include <algorithm>

namespace
{
int readyBetween (int read, int write) noexcept
{
    const auto ready = write - read;
    return ready < 0 ? ready + AnalyzerFifo::capacity : ready;
}
} // namespace

void AnalyzerFifo::push (const float* left, const float* right, int numSamples, MixToMono mix) noexcept
{
    const auto write = writeIndex.load (std::memory_order_relaxed);
    const auto read = readIndex.load (std::memory_order_acquire);

    // One slot always stays empty so that a full ring can be told from an empty one.
    const auto freeSpace = capacity - readyBetween (read, write);
    const auto count = std::min (numSamples, freeSpace - 1);

    if (count <= 0)
        return;

    if (mix == nullptr)
        mix = engine::kernelsFor (engine::KernelPath::automatic).mixToMono;

    const auto size1 = std::min (count, capacity - write);
    const auto size2 = count - size1;

    auto store = [left, right, mix] (float* dest, int sourceStart, int num) noexcept
    {
        if (right == nullptr)
            std::copy (left + sourceStart, left + sourceStart + num, dest);
        else
            mix (dest, left + sourceStart, right + sourceStart, num);
    };

    store (samples.data() + write, 0, size1);
    store (samples.data(), size1, size2);

    auto newWrite = write + count;
    if (newWrite >= capacity)
        newWrite -= capacity;

    writeIndex.store (newWrite, std::memory_order_seq_cst);
}

int AnalyzerFifo::pull (std::vector<float>& window)
{
    const auto read = readIndex.load (std::memory_order_relaxed);
    const auto write = writeIndex.load (std::memory_order_acquire);
    const auto n = readyBetween (read, write);

    if (n <= 0)
        return 0;

    const auto size1 = std::min (n, capacity - read);
    const auto size2 = n - size1;
    const auto len = static_cast<int> (window.size());

    // The oldest samples fall out of the front of the window.
    if (n < len)
        std::move (window.begin() + n, window.end(), window.begin());

    // Copies one contiguous block so that it ends at window position end; what would land before
    // position 0 is older than the window and is skipped.
    auto copyEndingAt = [&window] (const float* source, int num, int end)
    {
        const auto start = end - num;
        const auto skip = std::max (0, -start);

        if (skip < num)
            std::copy (source + skip, source + num, window.begin() + (start + skip));
    };

    copyEndingAt (samples.data() + read, size1, len - size2);
    copyEndingAt (samples.data(), size2, len);

    auto newRead = read + n;
    if (newRead >= capacity)
        newRead -= capacity;

    readIndex.store (newRead, std::memory_order_seq_cst);
    return n;
}

int AnalyzerFifo::getNumReady() const noexcept
{
    return readyBetween (readIndex.load (std::memory_order_acquire),
                         writeIndex.load (std::memory_order_acquire));
}
