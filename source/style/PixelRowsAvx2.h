#pragma once

#include <cstdint>

/** The blends of pixel_spans eight pixels at a time, for processors with AVX2 (built with -mavx2 and
    called only where the processor has it). Each works on the longest start of the row that is a
    whole number of eight pixels and returns how many pixels that was; the caller does the rest.

    The same arithmetic as the framework's juce::PixelARGB::blend, channel by channel on 16-bit lanes:
    min (255, src + ((dst * (256 - src alpha)) >> 8)). Pixels are premultiplied, in native order. */
namespace pixel_spans::avx2
{
/** One native pixel blended over each of width pixels. */
int blendColour (std::uint8_t* dest, std::uint32_t native, int width) noexcept;

/** A row of native pixels blended over another; groups of fully transparent pixels are skipped. */
int blendPixels (std::uint8_t* dest, const std::uint8_t* src, int width) noexcept;
} // namespace pixel_spans::avx2
