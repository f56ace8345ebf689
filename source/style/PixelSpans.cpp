#include "style/PixelSpans.h"

#include "engine/BandKernels.h"
#include "style/PixelRowsAvx2.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <typeinfo>
#include <utility>

#if defined(__SSE2__)
    #include <emmintrin.h>
#endif

namespace pixel_spans
{
namespace
{
using SavedState = juce::RenderingHelpers::SoftwareRendererSavedState;
using Regions = juce::RenderingHelpers::ClipRegions<SavedState>;
using Linear = juce::RenderingHelpers::GradientPixelIterators::Linear;

/** The renderer's current state (clip, transform, destination image). The renderer keeps it
    protected; a member pointer formed in a derived class reads it from any renderer. */
struct RendererState : juce::LowLevelGraphicsSoftwareRenderer
{
    static SavedState* of (juce::Graphics& g)
    {
        if (!isFrameworksRenderer (g))
            return nullptr;

        auto& renderer = static_cast<juce::LowLevelGraphicsSoftwareRenderer&> (g.getInternalContext());
        return &*(renderer.*(&RendererState::stack));
    }
};

// The framework's blend of a premultiplied pixel over another (juce::PixelARGB::blend) works on two
// channels at a time in 32-bit words, but no channel ever carries into the next: channel by channel it
// is min (255, src + ((dst * (256 - src alpha)) >> 8)). So it is done here on 16-bit lanes: sixteen
// channels at once where the processor has AVX2, eight with the instructions every x86-64 has, and one
// by one elsewhere.
constexpr int alphaByte = juce::PixelARGB::indexA; // of a pixel in memory

inline std::uint8_t blendChannel (unsigned src, unsigned dst, unsigned keep) noexcept
{
    const auto v = src + ((dst * keep) >> 8);
    return (std::uint8_t) (v > 255u ? 255u : v);
}

#if defined(__SSE2__)
// Two pixels' bytes widened to 16-bit lanes: dst * keep fits, and the saturating pack back to bytes is
// the clamp to 255.
inline __m128i blendLanes (__m128i dst, __m128i src, __m128i keep) noexcept
{
    return _mm_add_epi16 (_mm_srli_epi16 (_mm_mullo_epi16 (dst, keep), 8), src);
}

inline __m128i eachPixelsKeep (__m128i src) noexcept
{
    const auto alphas =
        _mm_shufflehi_epi16 (_mm_shufflelo_epi16 (src, _MM_SHUFFLE (3, 3, 3, 3)), _MM_SHUFFLE (3, 3, 3, 3));
    return _mm_sub_epi16 (_mm_set1_epi16 (256), alphas);
}
#endif

bool wideRowsAllowed = true;

/** Whether the rows go through the AVX2 loops (the processor asked once). */
bool rowsInAvx2() noexcept
{
#if defined(__x86_64__)
    static const bool has = engine::hasAvx2();
    return has && wideRowsAllowed;
#else
    return false;
#endif
}

/** One pixel (native) blended over width pixels. */
inline void blendRow (std::uint8_t* dest, std::uint32_t src, int width) noexcept
{
    std::uint8_t bytes[4];
    std::memcpy (bytes, &src, sizeof (bytes));
    const auto keep = 256u - bytes[alphaByte];
    int i = width >= 8 && rowsInAvx2() ? avx2::blendColour (dest, src, width) : 0;

#if defined(__SSE2__)
    const auto zero = _mm_setzero_si128();
    const auto src16 = _mm_unpacklo_epi8 (_mm_set1_epi32 ((int) src), zero);
    const auto keep16 = _mm_set1_epi16 ((short) keep);

    for (; i + 4 <= width; i += 4)
    {
        auto* p = reinterpret_cast<__m128i*> (dest + 4 * i);
        const auto d = _mm_loadu_si128 (p);
        const auto lo = blendLanes (_mm_unpacklo_epi8 (d, zero), src16, keep16);
        const auto hi = blendLanes (_mm_unpackhi_epi8 (d, zero), src16, keep16);
        _mm_storeu_si128 (p, _mm_packus_epi16 (lo, hi));
    }
#endif

    for (; i < width; ++i)
        for (int c = 0; c < 4; ++c)
            dest[4 * i + c] = blendChannel (bytes[c], dest[4 * i + c], keep);
}

/** A row of pixels blended over another. */
inline void blendRow (std::uint8_t* dest, const std::uint8_t* src, int width) noexcept
{
    int i = width >= 8 && rowsInAvx2() ? avx2::blendPixels (dest, src, width) : 0;

#if defined(__SSE2__)
    const auto zero = _mm_setzero_si128();

    for (; i + 4 <= width; i += 4)
    {
        const auto s = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (src + 4 * i));

        // A fully transparent pixel blended over another leaves it as it is.
        if (_mm_movemask_epi8 (_mm_cmpeq_epi32 (s, zero)) == 0xffff)
            continue;

        auto* p = reinterpret_cast<__m128i*> (dest + 4 * i);
        const auto d = _mm_loadu_si128 (p);
        const auto slo = _mm_unpacklo_epi8 (s, zero), shi = _mm_unpackhi_epi8 (s, zero);
        const auto lo = blendLanes (_mm_unpacklo_epi8 (d, zero), slo, eachPixelsKeep (slo));
        const auto hi = blendLanes (_mm_unpackhi_epi8 (d, zero), shi, eachPixelsKeep (shi));
        _mm_storeu_si128 (p, _mm_packus_epi16 (lo, hi));
    }
#endif

    for (; i < width; ++i)
    {
        const auto keep = 256u - src[4 * i + alphaByte];

        for (int c = 0; c < 4; ++c)
            dest[4 * i + c] = blendChannel (src[4 * i + c], dest[4 * i + c], keep);
    }
}

/** A row of RGB pixels set as opaque ARGB ones. */
inline void copyOpaqueRow (std::uint8_t* dest, const std::uint8_t* src, int width) noexcept
{
    static_assert (juce::PixelARGB::indexA == 3
                   && (int) juce::PixelARGB::indexB == (int) juce::PixelRGB::indexB
                   && (int) juce::PixelARGB::indexG == (int) juce::PixelRGB::indexG
                   && (int) juce::PixelARGB::indexR == (int) juce::PixelRGB::indexR);

    // Four bytes read at each pixel (its three and the next one's first, replaced by the alpha); the
    // last pixel byte by byte, so that nothing past the row is read.
    int i = 0;

    for (; i + 1 < width; ++i)
    {
        std::uint32_t v;
        std::memcpy (&v, src + 3 * i, sizeof (v));
        v |= 0xff000000u;
        std::memcpy (dest + 4 * i, &v, sizeof (v));
    }

    for (; i < width; ++i)
    {
        std::memcpy (dest + 4 * i, src + 3 * i, 3);
        dest[4 * i + alphaByte] = 0xff;
    }
}

/** The native pixel as juce::PixelARGB::blend (src, extraAlpha) weighs it before blending. */
inline std::uint32_t weighed (std::uint32_t argb, std::uint32_t extraAlpha) noexcept
{
    const auto rb = ((extraAlpha * (argb & 0x00ff00ffu)) >> 8) & 0x00ff00ffu;
    const auto ag = ((extraAlpha * ((argb >> 8) & 0x00ff00ffu)) >> 8) & 0x00ff00ffu;
    return rb | (ag << 8);
}

/** A filler's row of ARGB pixels with the one premultiplied colour it blends there. Lone pixels,
    mostly anti-aliased edges, take the framework's own blend. */
struct OneColourRow
{
    std::uint8_t* line = nullptr;
    juce::PixelARGB pixel{};

    forcedinline void handleEdgeTablePixel (int x, int alphaLevel) const noexcept
    {
        reinterpret_cast<juce::PixelARGB*> (line)[x].blend (pixel, (juce::uint32) alphaLevel);
    }

    forcedinline void handleEdgeTablePixelFull (int x) const noexcept
    {
        reinterpret_cast<juce::PixelARGB*> (line)[x].blend (pixel);
    }
};

/** The framework's gradient filler (EdgeTableFillers::Gradient with a vertical Linear gradient) into
    ARGB pixels: one colour per row. */
struct VerticalGradientRows : OneColourRow
{
    VerticalGradientRows (const juce::Image::BitmapData& d, Linear& g)
        : dest (d)
        , gradient (g)
    {
    }

    const juce::Image::BitmapData& dest;
    Linear& gradient;
    std::uint32_t colour = 0; // the row's pixel, native

    void setEdgeTableYPos (int y) noexcept
    {
        line = dest.getLinePointer (y);
        gradient.setY (y);
        pixel = gradient.linePix;
        colour = pixel.getNativeARGB();
    }

    void handleEdgeTableLine (int x, int width, int alphaLevel) const noexcept
    {
        blendPixels (x, width, alphaLevel < 0xff ? weighed (colour, (std::uint32_t) alphaLevel) : colour);
    }

    void handleEdgeTableLineFull (int x, int width) const noexcept { blendPixels (x, width, colour); }

    void blendPixels (int x, int width, std::uint32_t native) const noexcept
    {
        blendRow (line + 4 * x, native, width);
    }
};

/** The framework's untransformed image filler (EdgeTableFillers::ImageFill, not tiled) into ARGB
    pixels, from ARGB or RGB. Whole rows at full opacity are the framework's copyRow: a blend of each
    ARGB pixel, an opaque set of each RGB one. Anything else takes the framework's own pixel calls. */
template <typename SrcPixel>
struct ImageRows
{
    const juce::Image::BitmapData& dest;
    const juce::Image::BitmapData& src;
    int extraAlpha;
    int xOffset, yOffset;
    bool opaque; // every source pixel has full alpha (always so for RGB)
    juce::PixelARGB* line = nullptr;
    const std::uint8_t* sourceLine = nullptr;

    void setEdgeTableYPos (int y) noexcept
    {
        line = reinterpret_cast<juce::PixelARGB*> (dest.getLinePointer (y));
        sourceLine = src.getLinePointer (y - yOffset);
    }

    const SrcPixel& source (int x) const noexcept
    {
        return *reinterpret_cast<const SrcPixel*> (sourceLine + (x - xOffset) * src.pixelStride);
    }

    void handleEdgeTablePixel (int x, int alphaLevel) const noexcept
    {
        line[x].blend (source (x), (juce::uint32) ((alphaLevel * extraAlpha) >> 8));
    }

    void handleEdgeTablePixelFull (int x) const noexcept
    {
        line[x].blend (source (x), (juce::uint32) extraAlpha);
    }

    void handleEdgeTableLine (int x, int width, int alphaLevel) const noexcept
    {
        alphaLevel = (alphaLevel * extraAlpha) >> 8;

        if (alphaLevel < 0xfe)
            for (int i = 0; i < width; ++i)
                line[x + i].blend (source (x + i), (juce::uint32) alphaLevel);
        else
            copyRow (x, width);
    }

    void handleEdgeTableLineFull (int x, int width) const noexcept
    {
        if (extraAlpha < 0xfe)
            for (int i = 0; i < width; ++i)
                line[x + i].blend (source (x + i), (juce::uint32) extraAlpha);
        else
            copyRow (x, width);
    }

    void copyRow (int x, int width) const noexcept
    {
        auto* out = reinterpret_cast<std::uint8_t*> (line + x);
        const auto* in = sourceLine + (x - xOffset) * src.pixelStride;

        if constexpr (std::is_same_v<SrcPixel, juce::PixelARGB>)
        {
            // An opaque pixel blended at full opacity replaces what was there.
            if (opaque)
                std::memcpy (out, in, 4 * (size_t) width);
            else
                blendRow (out, in, width);
        }
        else
        {
            // An RGB pixel blended over anything replaces it, opaque.
            copyOpaqueRow (out, in, width);
        }
    }
};

/** The framework's solid-colour filler (EdgeTableFillers::SolidColour, blending) into ARGB pixels. */
struct SolidRows : OneColourRow
{
    SolidRows (const juce::Image::BitmapData& d, juce::PixelARGB premultiplied)
        : dest (d)
        , colour (premultiplied.getNativeARGB())
    {
        pixel = premultiplied;
    }

    const juce::Image::BitmapData& dest;
    std::uint32_t colour; // the pixel, native

    void setEdgeTableYPos (int y) noexcept { line = dest.getLinePointer (y); }

    void handleEdgeTableLine (int x, int width, int alphaLevel) const noexcept
    {
        // A run takes juce::PixelARGB::multiplyAlpha's weighing (one more than the level), a lone
        // pixel the blend's own: as the framework does.
        fillLine (x, width, withAlphaMultiplied (colour, alphaLevel));
    }

    void handleEdgeTableLineFull (int x, int width) const noexcept { fillLine (x, width, colour); }

    void fillLine (int x, int width, std::uint32_t c) const noexcept
    {
        if ((c >> 24) >= 0xffu)
        {
            for (int i = 0; i < width; ++i)
                std::memcpy (line + 4 * (x + i), &c, sizeof (c));
        }
        else
        {
            blendRow (line + 4 * x, c, width);
        }
    }

    static std::uint32_t withAlphaMultiplied (std::uint32_t argb, int alphaLevel) noexcept
    {
        const auto m = (std::uint32_t) alphaLevel + 1u;
        return ((m * ((argb >> 8) & 0x00ff00ffu)) & 0xff00ff00u)
               | (((m * (argb & 0x00ff00ffu)) >> 8) & 0x00ff00ffu);
    }
};

bool isPlainArgb (const juce::Image::BitmapData& data) noexcept
{
    return data.pixelFormat == juce::Image::ARGB && data.pixelStride == 4;
}

/** A clip of several rectangles (a window repainting a few areas) as the columns it keeps on each
    row, touching rectangles joined into one run. */
class ClipRuns
{
public:
    struct Run
    {
        int left, right;
    };

    /** The runs of a list, kept from the last call while the list stays the same (every drawing of a
        paint sees the same clip); one copy for each thread that paints. */
    static const ClipRuns& of (const juce::RectangleList<int>& list)
    {
        static thread_local ClipRuns kept;

        if (!kept.isFor (list))
            kept.build (list);

        return kept;
    }

    const Run* begin (int y) const noexcept { return runs.data() + rowStart[index (y)]; }
    const Run* end (int y) const noexcept { return runs.data() + rowStart[index (y) + 1]; }

private:
    bool isFor (const juce::RectangleList<int>& list) const noexcept
    {
        return std::equal (rectangles.begin(), rectangles.end(), list.begin(), list.end());
    }

    void build (const juce::RectangleList<int>& list)
    {
        rectangles.assign (list.begin(), list.end());
        bounds = list.getBounds();
        rowStart.assign ((size_t) bounds.getHeight() + 2, 0);

        // Rows outside the bounds share the empty row at the end.
        for (auto& r : list)
            for (int y = r.getY(); y < r.getBottom(); ++y)
                ++rowStart[(size_t) (y - bounds.getY()) + 1];

        for (size_t i = 1; i < rowStart.size(); ++i)
            rowStart[i] += rowStart[i - 1];

        runs.resize ((size_t) rowStart.back());
        auto filled = rowStart;

        for (auto& r : list)
            for (int y = r.getY(); y < r.getBottom(); ++y)
                runs[(size_t) filled[(size_t) (y - bounds.getY())]++] = { r.getX(), r.getRight() };

        // Each row's runs in order, those that touch joined.
        auto out = 0;

        for (size_t row = 0; row + 1 < rowStart.size(); ++row)
        {
            const auto first = runs.begin() + rowStart[row], last = runs.begin() + rowStart[row + 1];
            std::sort (first, last, [] (const Run& a, const Run& b) { return a.left < b.left; });
            rowStart[row] = out;

            for (auto r = first; r != last; ++r)
            {
                if (out > rowStart[row] && runs[(size_t) out - 1].right >= r->left)
                    runs[(size_t) out - 1].right = juce::jmax (runs[(size_t) out - 1].right, r->right);
                else
                    runs[(size_t) out++] = *r;
            }
        }

        rowStart.back() = out;
    }

    size_t index (int y) const noexcept
    {
        return bounds.getY() <= y && y < bounds.getBottom() ? (size_t) (y - bounds.getY())
                                                            : rowStart.size() - 2;
    }

    std::vector<juce::Rectangle<int>> rectangles;
    juce::Rectangle<int> bounds;
    std::vector<int> rowStart;
    std::vector<Run> runs;
};

/** A filler's rows cut to a clip's runs, each kept pixel handed on as the unclipped walk hands it.
    (The renderer's own cut of such a clip starts every piece of a row with a lone pixel, which it
    blends one level apart from the same pixel in a run where the coverage is partial: a window that
    repaints a few areas would show seams along their edges.) */
template <typename Filler>
struct ClippedRows
{
    Filler& filler;
    const ClipRuns& clip;
    const ClipRuns::Run* first = nullptr;
    const ClipRuns::Run* last = nullptr;

    void setEdgeTableYPos (int y) noexcept
    {
        filler.setEdgeTableYPos (y);
        first = clip.begin (y);
        last = clip.end (y);
    }

    // A row's pixels come in ascending x: the runs left behind are passed over once.
    forcedinline bool keeps (int x) noexcept
    {
        while (first != last && first->right <= x)
            ++first;

        return first != last && first->left <= x;
    }

    forcedinline void handleEdgeTablePixel (int x, int alphaLevel) noexcept
    {
        if (keeps (x))
            filler.handleEdgeTablePixel (x, alphaLevel);
    }

    forcedinline void handleEdgeTablePixelFull (int x) noexcept
    {
        if (keeps (x))
            filler.handleEdgeTablePixelFull (x);
    }

    void handleEdgeTableLine (int x, int width, int alphaLevel) noexcept
    {
        const auto end = x + width;

        while (first != last && first->right <= x)
            ++first;

        for (auto* r = first; r != last && r->left < end; ++r)
        {
            const auto from = juce::jmax (x, r->left), to = juce::jmin (end, r->right);

            if (from < to)
                filler.handleEdgeTableLine (from, to - from, alphaLevel);
        }
    }
};

/** The clip's rectangles where it is a list of several; null for any other clip. */
const juce::RectangleList<int>* severalRectangles (const SavedState& state)
{
    const auto* list = dynamic_cast<const Regions::RectangleListRegion*> (state.clip.get());
    return list != nullptr && list->clip.getNumRectangles() > 1 ? &list->clip : nullptr;
}

/** The renderer's last steps of every fill: the shape clipped by the clip, its rows handed to the
    filler that makeFiller makes for the destination's pixels. False where the destination is not
    plain ARGB. */
template <typename MakeFiller>
bool fillShapeWith (SavedState& state, Regions::Base::Ptr shape, MakeFiller&& makeFiller)
{
    // The renderer clips a shape to several rectangles by cutting each of its rows once for every
    // rectangle of the rest of the shape's bounds; here the rows are cut while they are walked.
    const auto* list = severalRectangles (state);

    if (list == nullptr)
        shape = state.clip->applyClipTo (shape);

    if (shape == nullptr)
        return true;

    auto* edges = dynamic_cast<Regions::EdgeTableRegion*> (shape.get());
    const juce::Image::BitmapData dest (state.image, juce::Image::BitmapData::readWrite);

    if (edges == nullptr || !isPlainArgb (dest))
        return false;

    auto filler = makeFiller (dest);

    if (list != nullptr)
    {
        ClippedRows<decltype (filler)> clipped{ filler, ClipRuns::of (*list) };
        edges->edgeTable.iterate (clipped);
    }
    else
    {
        edges->edgeTable.iterate (filler);
    }

    return true;
}

/** The steps of the renderer's fillPath: the path's edge table within the clip's bounds, then filled
    as every shape is. */
template <typename MakeFiller>
bool fillPathWith (SavedState& state, const juce::Path& path, MakeFiller&& makeFiller)
{
    if (state.clip == nullptr || path.isEmpty())
        return true;

    const auto toDevice = state.transform.getTransformWith ({});
    const auto clipBounds = state.clip->getClipBounds();
    const auto pathBounds = path.getBoundsTransformed (toDevice).getSmallestIntegerContainer();

    if (!pathBounds.intersects (clipBounds))
        return true;

    // An edge table starts each row at its left edge with a lone pixel. Under a clip of several
    // rectangles the rows are cut as they are walked, so the table spans the whole path across, as
    // without that clip; only its rows are kept to the clip's.
    auto tableBounds = clipBounds;

    if (severalRectangles (state) != nullptr)
        tableBounds = clipBounds.withLeft (pathBounds.getX() - 1)
                          .withRight (pathBounds.getRight() + 1)
                          .getIntersection (state.image.getBounds());

    return fillShapeWith (state, *new Regions::EdgeTableRegion (tableBounds, path, toDevice),
                          std::forward<MakeFiller> (makeFiller));
}
} // namespace

bool fillWithVerticalGradient (juce::Graphics& g, const juce::Path& path,
                               const juce::ColourGradient& gradient)
{
    auto* state = RendererState::of (g);

    if (state == nullptr || gradient.isRadial || state->image.getFormat() != juce::Image::ARGB)
        return false;

    if (state->clip == nullptr || path.isEmpty())
        return true;

    // The steps of the renderer's fillShape for a gradient set by setGradientFill (opacity 1, no
    // transform of its own): colours placed on the pixels' centres, points taken to the device.
    auto deviceGradient = gradient;
    auto t = state->transform.getTransformWith ({}).translated (-0.5f, -0.5f);

    if (t.isOnlyTranslation())
    {
        deviceGradient.point1.applyTransform (t);
        deviceGradient.point2.applyTransform (t);
        t = {};
    }

    juce::HeapBlock<juce::PixelARGB> lookup;
    const auto entries = deviceGradient.createLookupTable (t, lookup);
    Linear rows (deviceGradient, t, lookup, entries - 1);

    if (!rows.vertical || entries <= 0)
        return false;

    return fillPathWith (*state, path,
                         [&rows] (const juce::Image::BitmapData& dest) {
                             return VerticalGradientRows{ dest, rows };
                         });
}

bool fillWithColour (juce::Graphics& g, const juce::Path& path)
{
    auto* state = RendererState::of (g);

    if (state == nullptr || !state->fillType.isColour() || state->image.getFormat() != juce::Image::ARGB)
        return false;

    const auto colour = state->fillType.colour.getPixelARGB();
    return fillPathWith (*state, path,
                         [colour] (const juce::Image::BitmapData& dest) {
                             return SolidRows{ dest, colour };
                         });
}

bool strokeWithColour (juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType& type)
{
    if (RendererState::of (g) == nullptr)
        return false;

    // As juce::Graphics::strokePath makes the outline it fills.
    juce::Path stroke;
    type.createStrokedPath (stroke, path, {}, g.getInternalContext().getPhysicalPixelScaleFactor());
    return fillWithColour (g, stroke);
}

bool drawImageOnWholePixels (juce::Graphics& g, const juce::Image& image,
                             const juce::AffineTransform& transform, bool everyPixelOpaque)
{
    auto* state = RendererState::of (g);

    if (state == nullptr || state->image.getFormat() != juce::Image::ARGB
        || !(image.getFormat() == juce::Image::ARGB || image.getFormat() == juce::Image::RGB))
        return false;

    if (!image.isValid() || state->clip == nullptr || state->fillType.colour.isTransparent())
        return true;

    // The steps of the renderer's renderImage for a plain translation: rounded to whole device pixels
    // (always, at low resampling quality), the image's area clipped, then filled from the image.
    const auto t = state->transform.getTransformWith (transform);
    const auto nearlyOne = [] (float v) { return std::abs (v - 1.0f) < 0.002f; };

    if (std::abs (t.mat01) >= 0.002f || std::abs (t.mat10) >= 0.002f || !nearlyOne (t.mat00)
        || !nearlyOne (t.mat11) || state->interpolationQuality != juce::Graphics::lowResamplingQuality)
        return false;

    const auto tx = (((int) (t.getTranslationX() * 256.0f)) + 128) >> 8;
    const auto ty = (((int) (t.getTranslationY() * 256.0f)) + 128) >> 8;
    // Cut to the clip's bounds first: the rows of the area that the clip drops altogether are not
    // walked, and the rest come out as the renderer's clip cuts them.
    const auto area = juce::Rectangle<int> (tx, ty, image.getWidth(), image.getHeight())
                          .getIntersection (state->image.getBounds())
                          .getIntersection (state->clip->getClipBounds());

    if (area.isEmpty() || !state->clip->clipRegionIntersects (area))
        return true;

    const juce::Image::BitmapData src (image, juce::Image::BitmapData::readOnly);
    const auto extraAlpha = state->fillType.colour.getAlpha() + 1;
    const Regions::Base::Ptr shape = *new Regions::EdgeTableRegion (area);

    if (src.pixelFormat == juce::Image::ARGB)
        return fillShapeWith (
            *state, shape,
            [&] (const juce::Image::BitmapData& dest)
            { return ImageRows<juce::PixelARGB>{ dest, src, extraAlpha, tx, ty, everyPixelOpaque }; });

    return fillShapeWith (*state, shape,
                          [&] (const juce::Image::BitmapData& dest)
                          { return ImageRows<juce::PixelRGB>{ dest, src, extraAlpha, tx, ty, true }; });
}

void allowWideRows (bool shouldAllow) noexcept { wideRowsAllowed = shouldAllow; }

bool isFrameworksRenderer (juce::Graphics& g)
{
    return typeid (g.getInternalContext()) == typeid (juce::LowLevelGraphicsSoftwareRenderer);
}

void fill (juce::Graphics& g, const juce::Path& path)
{
    if (!fillWithColour (g, path))
        g.fillPath (path);
}

void stroke (juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType& type)
{
    if (!strokeWithColour (g, path, type))
        g.strokePath (path, type);
}

void fillWithGradient (juce::Graphics& g, const juce::Path& path, const juce::ColourGradient& gradient)
{
    if (!fillWithVerticalGradient (g, path, gradient))
    {
        g.setGradientFill (gradient);
        g.fillPath (path);
    }
}

void drawPieces (juce::Graphics& g, const std::vector<Piece>& pieces, const juce::AffineTransform& toDevice)
{
    const juce::Graphics::ScopedSaveState state (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);

    for (auto& piece : pieces)
    {
        const auto t = juce::AffineTransform::translation (piece.origin.toFloat()).followedBy (toDevice);

        if (!drawImageOnWholePixels (g, piece.image, t, piece.opaque))
            g.drawImageTransformed (piece.image, t);
    }
}
} // namespace pixel_spans
