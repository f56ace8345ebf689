// Built with -mavx2; reached only where the processor has AVX2. Nothing of the framework is included
// here, so that no inline function of it is compiled for AVX2 and then shared with the rest.

#include "style/PixelRowsAvx2.h"

#include <immintrin.h>

namespace pixel_spans::avx2
{
namespace
{
constexpr int alphaWord = 3; // of a pixel's four 16-bit lanes, as PixelARGB keeps alpha in the top byte

inline __m256i blendLanes (__m256i dst, __m256i src, __m256i keep) noexcept
{
    return _mm256_add_epi16 (_mm256_srli_epi16 (_mm256_mullo_epi16 (dst, keep), 8), src);
}

inline __m256i eachPixelsKeep (__m256i src) noexcept
{
    constexpr int a = alphaWord;
    const auto alphas = _mm256_shufflehi_epi16 (_mm256_shufflelo_epi16 (src, _MM_SHUFFLE (a, a, a, a)),
                                                _MM_SHUFFLE (a, a, a, a));
    return _mm256_sub_epi16 (_mm256_set1_epi16 (256), alphas);
}
} // namespace

int blendColour (std::uint8_t* dest, std::uint32_t native, int width) noexcept
{
    const auto zero = _mm256_setzero_si256();
    const auto src16 = _mm256_unpacklo_epi8 (_mm256_set1_epi32 ((int) native), zero);
    const auto keep16 = _mm256_set1_epi16 ((short) (256u - (native >> 24)));
    int i = 0;

    for (; i + 8 <= width; i += 8)
    {
        auto* p = reinterpret_cast<__m256i*> (dest + 4 * i);
        const auto d = _mm256_loadu_si256 (p);
        const auto lo = blendLanes (_mm256_unpacklo_epi8 (d, zero), src16, keep16);
        const auto hi = blendLanes (_mm256_unpackhi_epi8 (d, zero), src16, keep16);
        _mm256_storeu_si256 (p, _mm256_packus_epi16 (lo, hi));
    }

    return i;
}

int blendPixels (std::uint8_t* dest, const std::uint8_t* src, int width) noexcept
{
    const auto zero = _mm256_setzero_si256();
    int i = 0;

    for (; i + 8 <= width; i += 8)
    {
        const auto s = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (src + 4 * i));

        // A fully transparent pixel blended over another leaves it as it is.
        if (_mm256_testz_si256 (s, s))
            continue;

        auto* p = reinterpret_cast<__m256i*> (dest + 4 * i);
        const auto d = _mm256_loadu_si256 (p);
        const auto slo = _mm256_unpacklo_epi8 (s, zero), shi = _mm256_unpackhi_epi8 (s, zero);
        const auto lo = blendLanes (_mm256_unpacklo_epi8 (d, zero), slo, eachPixelsKeep (slo));
        const auto hi = blendLanes (_mm256_unpackhi_epi8 (d, zero), shi, eachPixelsKeep (shi));
        _mm256_storeu_si256 (p, _mm256_packus_epi16 (lo, hi));
    }

    return i;
}
} // namespace pixel_spans::avx2
