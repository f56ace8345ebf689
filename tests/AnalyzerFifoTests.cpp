/*
 * Pins down what AnalyzerFifo promises: what push stores for mono and stereo, what is dropped when
 * the ring is full, and how pull slides new samples into the end of a window and empties the ring.
 * The single-threaded tests push known values and compare exactly; the last one runs a producer
 * and a consumer at the same time and checks the sequence.
 */
#include "display/AnalyzerFifo.h"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <thread>

namespace
{
// Whole numbers up to 2^24 are exact in a float, so ramps can be compared without a tolerance and
// each value tells its position.
std::vector<float> ramp (int n, float start = 0.0f)
{
    std::vector<float> v ((size_t) n);
    std::iota (v.begin(), v.end(), start);
    return v;
}

struct FifoTest : ::testing::Test
{
    std::unique_ptr<AnalyzerFifo> fifo = std::make_unique<AnalyzerFifo>();
};
} // namespace

TEST_F (FifoTest, MonoPushStoresChannelUnchanged)
{
    const auto in = ramp (10, 1.0f);
    fifo->push (in.data(), nullptr, 10);

    std::vector<float> window (10, -1.0f);
    fifo->pull (window);
    EXPECT_EQ (window, in);
}

TEST_F (FifoTest, StereoPushStoresTheAverage)
{
    // The pairs average to 1, 0.25, 0 and 0, all exact in binary, so no tolerance is needed.
    const std::vector<float> left{ 1.0f, 0.5f, -1.0f, 0.0f };
    const std::vector<float> right{ 1.0f, 0.0f, 1.0f, 0.0f };
    fifo->push (left.data(), right.data(), 4);

    std::vector<float> window (4);
    fifo->pull (window);
    EXPECT_EQ (window, (std::vector<float>{ 1.0f, 0.25f, 0.0f, 0.0f }));
}

TEST_F (FifoTest, OversizedPushKeepsOneSlotEmptyAndDropsTheNewest)
{
    // Of 40000 samples 32767 fit, values 0 to 32766; the other 7233 are dropped. The pull below
    // then returns the last four kept and discards the rest.
    const auto in = ramp (40000);
    fifo->push (in.data(), nullptr, 40000);
    EXPECT_EQ (fifo->getNumReady(), 32767);

    // A further push into the full ring is dropped entirely.
    fifo->push (in.data(), nullptr, 10);
    EXPECT_EQ (fifo->getNumReady(), 32767);

    std::vector<float> window (4);
    fifo->pull (window);
    EXPECT_EQ (window, (std::vector<float>{ 32763.0f, 32764.0f, 32765.0f, 32766.0f }));
    EXPECT_EQ (fifo->getNumReady(), 0);
}

TEST_F (FifoTest, PullOfMoreThanTheWindowKeepsTheNewestAndConsumesAll)
{
    const auto in = ramp (5000);
    fifo->push (in.data(), nullptr, 5000);

    std::vector<float> window (4096, -1.0f);
    fifo->pull (window);

    EXPECT_EQ (window.size(), 4096u);
    // 5000 samples less the 4096 that fit leave 904 skipped, so the window holds 904 to 4999.
    EXPECT_EQ (window.front(), 904.0f);
    EXPECT_EQ (window.back(), 4999.0f);
    EXPECT_EQ (fifo->getNumReady(), 0);
}

TEST_F (FifoTest, PullSlidesTheWindowAndAppendsOldestFirst)
{
    // The old values start at 10000, so they cannot be mistaken for the new 0 to 99.
    std::vector<float> window = ramp (4096, 10000.0f);
    const auto before = window;

    const auto in = ramp (100);
    fifo->push (in.data(), nullptr, 100);
    fifo->pull (window);

    for (size_t i = 0; i < 3996; ++i)
        ASSERT_EQ (window[i], before[i + 100]) << i;

    for (size_t i = 0; i < 100; ++i)
        ASSERT_EQ (window[3996 + i], (float) i) << i;
}

TEST_F (FifoTest, EmptyPullLeavesTheWindowAlone)
{
    auto window = ramp (64, 7.0f);
    const auto before = window;
    fifo->pull (window);
    EXPECT_EQ (window, before);
}

TEST_F (FifoTest, ZeroAndNegativeCountsPushNothing)
{
    const auto in = ramp (4);
    fifo->push (in.data(), nullptr, 0);
    fifo->push (in.data(), nullptr, -5);
    EXPECT_EQ (fifo->getNumReady(), 0);
}

TEST_F (FifoTest, WrapsAroundTheEndOfTheStorage)
{
    // Walk the indices close to the end, then push across it; a pull must see both blocks in order.
    std::vector<float> sink (30000);
    const auto filler = ramp (30000);
    fifo->push (filler.data(), nullptr, 30000);
    fifo->pull (sink);

    // From slot 30000, 2768 samples fill the storage to its end at 32768 and 2232 go on from slot
    // 0.
    const auto in = ramp (5000, 1.0f);
    fifo->push (in.data(), nullptr, 5000);
    EXPECT_EQ (fifo->getNumReady(), 5000);

    std::vector<float> window (6000, -1.0f);
    fifo->pull (window);

    for (size_t i = 0; i < 1000; ++i)
        ASSERT_EQ (window[i], -1.0f);

    for (size_t i = 0; i < 5000; ++i)
        ASSERT_EQ (window[1000 + i], in[i]) << i;
}

TEST_F (FifoTest, WrappedPullIntoASmallerWindowKeepsTheNewest)
{
    std::vector<float> sink (32000);
    const auto filler = ramp (32000);
    fifo->push (filler.data(), nullptr, 32000);
    fifo->pull (sink);

    // 1000 samples: 768 before the end of the storage, 232 from slot 0.
    const auto in = ramp (1000, 1.0f);
    fifo->push (in.data(), nullptr, 1000);

    // The newest 300 straddle the seam: 68 from the end of the storage (in[700] to in[767]) and
    // all 232 from its start.
    std::vector<float> window (300, -1.0f);
    fifo->pull (window);

    for (size_t i = 0; i < 300; ++i)
        ASSERT_EQ (window[i], in[700 + i]) << i;
}

TEST (FifoThreads, EverySampleArrivesOnceAndInOrder)
{
    auto fifo = std::make_unique<AnalyzerFifo>();
    constexpr int total = 2'000'000;
    std::atomic<bool> done{ false };
    std::atomic<int> produced{ 0 };

    // The producer never waits: whatever does not fit is dropped, so it retries the same values.
    std::thread producer (
        [&]
        {
            // 257 does not divide the capacity, so blocks cross the end of the storage at changing
            // places. The last block is shorter, 26 samples.
            std::vector<float> block (257);
            int next = 0;

            while (next < total)
            {
                const auto n = std::min ((int) block.size(), total - next);
                for (int i = 0; i < n; ++i)
                    block[(size_t) i] = (float) (next + i);

                const auto before = fifo->getNumReady();
                // Only this thread adds samples, so the count just read can only have fallen by
                // the time of the push, and the block still fits whole.
                if (AnalyzerFifo::capacity - 1 - before >= n)
                {
                    fifo->push (block.data(), nullptr, n);
                    next += n;
                }
                else
                {
                    std::this_thread::yield();
                }
            }

            produced = next;
            done = true;
        });

    // The window is as large as the ring, so every pulled sample lands in it: the last n values are
    // the new ones and must continue the sequence.
    int expected = 0;
    bool ordered = true;
    std::vector<float> window ((size_t) AnalyzerFifo::capacity);

    while (expected < total && ordered)
    {
        const auto n = fifo->pull (window);

        if (n == 0)
        {
            // done is read first: once it is set no push can follow, so an empty ring is final.
            // Without this exit, lost samples would leave the loop waiting for ever.
            if (done && fifo->getNumReady() == 0)
                break;
            std::this_thread::yield();
            continue;
        }

        for (auto i = window.size() - (size_t) n; i < window.size(); ++i)
        {
            if ((int) window[i] != expected)
            {
                ordered = false;
                break;
            }
            ++expected;
        }
    }

    producer.join();
    EXPECT_TRUE (ordered) << "sequence broke at " << expected;
    EXPECT_EQ (expected, total);
    EXPECT_EQ (produced.load(), total);
}
