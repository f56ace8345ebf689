// EqDisplay: the picture. The spectra are drawn afresh on every paint; the bands' curves, and the
// layers above the spectra painted from them, are kept while everything they are drawn from stays the
// same. (The editor keeps the backdrop with its own, see paintBackdrop.)

#include "display/EqDisplay.h"

#include "display/EqDisplayHelpers.h"
#include "engine/BandControl.h"
#include "engine/WellenschnitzerProcessor.h"
#include "style/KeyNames.h"
#include "style/Palette.h"
#include "style/PixelSpans.h"
#include "style/ZelvoFont.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

using eq_display_helpers::limit;

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr float cornerRadius = 12.0f;

juce::Colour withAlphaByte (juce::Colour c, int alpha) noexcept { return c.withAlpha ((juce::uint8) alpha); }

/** 20 log10 |H| with |H| floored at 1e-9, taken from the squared magnitude. */
float decibels (const eq::Cascade& c, double tanW)
{
    return (float) (10.0 * std::log10 (juce::jmax (eq::magnitudeSquaredForTan (c, tanW), 1e-18)));
}
} // namespace

/** Every band as the audio path designs it, evaluated at the response points, with the paths the
    curves are drawn from: the layers that draw curves, handles and the info box all draw from this
    one reading. Kept from paint to paint while everything it is drawn from stays the same (the
    spectra move on every frame while audio plays; the bands mostly do not). */
struct EqDisplay::BandPicture
{
    explicit BandPicture (const EqDisplay& display);

    /** Whether the display would read the same bands, offsets, rate, plot and scale now. */
    bool isCurrent() const noexcept;

    /** One band as the picture is drawn from it. */
    struct Reading
    {
        eq::BandSettings settings;
        bool used = false;
        float dyn = 0.0f; // the dynamic offset the audio applies now; 0 for kinds without gain
        bool keyed = false;
    };

    static Reading read (const EqDisplay& display, int band) noexcept;

    /** A curve value's y, held 4 px outside the plot so that steep parts leave it cleanly. */
    float curveY (float dB) const noexcept
    {
        return limit (top - 4.0f, bottom + 4.0f, display.yForGain (dB));
    }

    /** The unclosed path through values, one per response point. */
    juce::Path curvePath (const std::vector<float>& values) const;

    const EqDisplay& display;
    float top, bottom;
    double fs;
    std::array<eq::BandSettings, numBands> settings;
    std::array<bool, numBands> used{};
    std::array<float, numBands> dyn{};
    bool anyUsed = false;
    bool anyDynamic = false;
    int listened = -1;

    std::vector<float> pointX;
    std::vector<double> pointTan;
    std::array<std::vector<float>, numBands> currentDb; // of used bands only
    std::vector<float> currentSum;
    std::vector<float> staticSum;
    std::vector<float> listenedDb;      // the region heard, while a band is listened to
    std::array<bool, numBands> keyed{}; // keyed by the side-chain (the handle's mark)

    juce::Rectangle<float> plot;
    float scale;
    std::array<juce::Path, numBands> areas; // between each used band's response and 0 dB
    juce::Path sumPath;
    juce::Path dashedStaticPath; // only while dynamics act
};

namespace
{
bool sameSettings (const eq::BandSettings& a, const eq::BandSettings& b) noexcept
{
    return a.active == b.active && a.type == b.type && a.freq == b.freq && a.gain == b.gain && a.q == b.q
           && a.slope == b.slope && a.range == b.range && a.thresh == b.thresh && a.attack == b.attack
           && a.release == b.release && a.place == b.place;
}

/** The band whose region is lit: the one listened to, while it is used and switched on. */
int litBand (int listened, const std::array<bool, numBands>& used,
             const std::array<eq::BandSettings, numBands>& settings) noexcept
{
    return listened >= 0 && used[(size_t) listened] && settings[(size_t) listened].active ? listened : -1;
}
} // namespace

EqDisplay::BandPicture::Reading EqDisplay::BandPicture::read (const EqDisplay& d, int band) noexcept
{
    Reading r;
    r.settings = d.readSettings (band);
    r.used = d.isUsed (band);
    r.dyn = BandModel::hasGain (r.settings.type)
                ? d.processor.bandDynamicDb[(size_t) band].load (std::memory_order_relaxed)
                : 0.0f;
    r.keyed = engine::isKeyed (d.processor.bandParams[(size_t) band]);
    return r;
}

bool EqDisplay::BandPicture::isCurrent() const noexcept
{
    if (display.plotArea() != plot || display.scaleDb() != scale || display.sampleRateOrDefault() != fs)
        return false;

    for (int b = 0; b < numBands; ++b)
    {
        const auto i = (size_t) b;
        const auto now = read (display, b);

        if (!sameSettings (now.settings, settings[i]) || now.used != used[i] || now.dyn != dyn[i]
            || now.keyed != keyed[i])
            return false;
    }

    return litBand (display.getListenedBand(), used, settings) == listened;
}

EqDisplay::BandPicture::BandPicture (const EqDisplay& d)
    : display (d)
    , top (d.plotArea().getY())
    , bottom (d.plotArea().getBottom())
    , fs (d.sampleRateOrDefault())
    , plot (d.plotArea())
    , scale (d.scaleDb())
{
    const auto w = plot.getWidth();

    for (int b = 0; b < numBands; ++b)
    {
        const auto i = (size_t) b;
        const auto r = read (d, b);
        settings[i] = r.settings;
        used[i] = r.used;
        dyn[i] = r.dyn;
        keyed[i] = r.keyed;
        anyUsed = anyUsed || used[i];
        anyDynamic = anyDynamic || (settings[i].active && std::abs (dyn[i]) > 0.05f);
    }

    const auto numPoints = (size_t) juce::jmax (2, (int) (w * 0.5f));
    pointX.resize (numPoints);
    pointTan.resize (numPoints);
    currentSum.assign (numPoints, 0.0f);
    staticSum.assign (numPoints, 0.0f);

    // One tangent per point serves every band and stage; above 0.4999 fs the curves run flat.
    for (size_t j = 0; j < numPoints; ++j)
    {
        const auto x = 1.0f + (float) j * w / (float) (numPoints - 1);
        const auto f = juce::jmin ((double) d.frequencyForX (x), 0.4999 * fs);
        pointX[j] = x;
        pointTan[j] = std::tan (pi * f / fs);
    }

    // A band listened to alone lights the region the listener hears, as the audio path designs it.
    if (const auto l = litBand (d.getListenedBand(), used, settings); l >= 0)
    {
        listened = l;
        const auto& st = settings[(size_t) l];
        eq::Cascade region;
        engine::designListening (region, st, eq::warp (st.freq, fs));
        listenedDb.resize (numPoints);

        for (size_t j = 0; j < numPoints; ++j)
            listenedDb[j] = decibels (region, pointTan[j]);
    }

    for (size_t i = 0; i < (size_t) numBands; ++i)
    {
        if (!used[i])
            continue;

        const auto& st = settings[i];
        const auto current = eq::design (st, st.gain + dyn[i], fs);
        const auto hasOffset = dyn[i] != 0.0f;
        const auto stat = hasOffset ? eq::design (st, st.gain, fs) : current;
        auto& values = currentDb[i];
        values.resize (numPoints);

        for (size_t j = 0; j < numPoints; ++j)
        {
            const auto v = decibels (current, pointTan[j]);
            values[j] = v;

            // Switched-off bands are drawn but add nothing to the sums.
            if (st.active)
            {
                currentSum[j] += v;
                staticSum[j] += hasOffset ? decibels (stat, pointTan[j]) : v;
            }
        }
    }

    const auto right = plot.getRight();
    const auto y0 = d.yForGain (0.0f);

    for (size_t i = 0; i < (size_t) numBands; ++i)
    {
        if (!used[i])
            continue;

        auto& area = areas[i];
        area.preallocateSpace (3 * ((int) numPoints + 3));
        area.startNewSubPath (1.0f, y0);

        for (size_t j = 0; j < numPoints; ++j)
            area.lineTo (pointX[j], curveY (currentDb[i][j]));

        area.lineTo (right, y0);
        area.closeSubPath();
    }

    sumPath = curvePath (currentSum);

    // While dynamics act, the static response shows as a dashed line.
    if (anyDynamic)
    {
        const float dashes[] = { 4.0f, 4.0f };
        juce::PathStrokeType (1.2f).createDashedStroke (dashedStaticPath, curvePath (staticSum), dashes, 2);
    }
}

juce::Path EqDisplay::BandPicture::curvePath (const std::vector<float>& values) const
{
    juce::Path path;
    path.startNewSubPath (1.0f, curveY (values[0]));

    for (size_t j = 1; j < values.size(); ++j)
        path.lineTo (pointX[j], curveY (values[j]));

    return path;
}

//==============================================================================
/** The layers above the spectra as painted into an image of the device pixels, with what they were
    painted from. Only the parts of the image that are not fully transparent are drawn. */
struct EqDisplay::ForegroundLayer
{
    struct Key
    {
        std::uint64_t bands = 0;
        int selected = -1, hovered = -1, dragged = -1;
        int width = 0, height = 0;
        float scale = 0.0f, offsetX = 0.0f, offsetY = 0.0f;

        bool operator== (const Key& o) const noexcept
        {
            return bands == o.bands && selected == o.selected && hovered == o.hovered && dragged == o.dragged
                   && width == o.width && height == o.height && scale == o.scale && offsetX == o.offsetX
                   && offsetY == o.offsetY;
        }
    };

    Key key;
    juce::Image image;
    std::vector<pixel_spans::Piece> pieces;

    /** Every pixel of the image fully transparent. */
    void clear()
    {
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < pixels.height; ++y)
            std::memset (pixels.getLinePointer (y), 0, (size_t) pixels.width * (size_t) pixels.pixelStride);
    }

    /** The tiles of the image with any pixel that is not fully transparent, joined into runs along
        each row of tiles. */
    void findPieces()
    {
        constexpr int tile = 16;
        pieces.clear();
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

        for (int ty = 0; ty < pixels.height; ty += tile)
        {
            const auto th = juce::jmin (tile, pixels.height - ty);
            auto runStart = -1;

            for (int tx = 0; tx <= pixels.width; tx += tile)
            {
                auto used = false;

                if (tx < pixels.width)
                {
                    const auto tw = juce::jmin (tile, pixels.width - tx);

                    // Every pixel's alpha at once: the alpha of the pixels or-ed together.
                    for (int y = ty; y < ty + th && !used; ++y)
                    {
                        const auto* row =
                            reinterpret_cast<const std::uint32_t*> (pixels.getPixelPointer (tx, y));
                        std::uint32_t any = 0;

                        for (int x = 0; x < tw; ++x)
                            any |= row[x];

                        std::uint8_t bytes[4];
                        std::memcpy (bytes, &any, sizeof (bytes));
                        used = bytes[juce::PixelARGB::indexA] != 0;
                    }
                }

                if (used && runStart < 0)
                    runStart = tx;

                if (!used && runStart >= 0)
                {
                    const juce::Rectangle<int> r (runStart, ty, juce::jmin (tx, pixels.width) - runStart, th);
                    pieces.push_back ({ r.getPosition(), image.getClippedImage (r) });
                    runStart = -1;
                }
            }
        }
    }
};

void EqDisplay::paint (juce::Graphics& g)
{
    lastPaintUsedForeground = false;
    auto scale = 1.0f;
    const auto keepsLayer = canKeepForeground (g, scale);

    if (!backdropPaintedByParent)
        paintBackground (g);

    {
        // Everything else stays inside the rounded card.
        const juce::Graphics::ScopedSaveState savedState (g);
        clipToCard (g);

        // The editor never lays the display out this small; a plot without room shows its frame only.
        if (!hasRoomForPlot())
        {
            paintBorder (g);
            return;
        }

        if (!backdropPaintedByParent)
            paintGrid (g);
    }

    {
        const juce::Graphics::ScopedSaveState savedState (g);

        lastPaintClippedSpectraToCard = !keepsLayer || spectraMeetTheCardsCorners (scale);

        if (lastPaintClippedSpectraToCard)
            clipToCard (g);
        else
            g.reduceClipRegion (getLocalBounds());

        paintSpectra (g);
    }

    if (keptBands == nullptr || !keptBands->isCurrent())
    {
        keptBands = std::make_shared<const BandPicture> (*this);
        ++keptBandsGeneration;
    }

    const auto& bands = *keptBands;

    if (keepsLayer)
    {
        paintKeptForeground (g, bands, scale);
        lastPaintUsedForeground = true;
    }
    else
    {
        const juce::Graphics::ScopedSaveState savedState (g);
        clipToCard (g);
        paintForeground (g, bands);
    }

    const juce::Graphics::ScopedSaveState savedState (g);
    clipToCard (g);
    paintBorder (g);
}

void EqDisplay::paintForeground (juce::Graphics& g, const BandPicture& bands) const
{
    paintListenedRegion (g, bands);
    paintBandCurves (g, bands);
    paintSummedCurves (g, bands);
    paintHandles (g, bands);
    paintInfoBox (g, bands);
    paintHelp (g, bands);
}

bool EqDisplay::spectraMeetTheCardsCorners (float scale) const
{
    // With the card's edges on whole device pixels, its clip leaves every pixel between its corners
    // exactly as it is, as a clip to the bounds does, at less cost. The spectra keep to the plot and
    // their outline reaches at most 1.5 px beyond it: only the top left corner can meet them.
    const auto onPixel = [scale] (int v)
    {
        const auto d = (float) v * scale;
        return std::abs (d - std::round (d)) < 1.0e-3f;
    };

    if (!onPixel (getX()) || !onPixel (getY()) || !onPixel (getWidth()) || !onPixel (getHeight()))
        return true;

    const auto plot = plotArea();
    const auto cornerReach = cornerRadius + 2.0f;

    for (auto* analyser : { &preAnalyser, &postAnalyser })
    {
        const auto& values = analyser->getSpectrum();

        for (size_t i = 0; i < values.size() && 1.0f + (float) i < cornerReach; ++i)
            if (eq_display_helpers::spectrumY (values[i], plot) < cornerReach)
                return true;
    }

    return false;
}

bool EqDisplay::canKeepForeground (juce::Graphics& g, float& scale) const
{
    // A context derived from the renderer may want to see the drawing itself, not a copy of its pixels.
    if (!keepsForeground || !pixel_spans::isFrameworksRenderer (g) || !getTransform().isIdentity())
        return false;

    scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    return scale > 0.0f && std::isfinite (scale);
}

void EqDisplay::paintKeptForeground (juce::Graphics& g, const BandPicture& bands, float scale) const
{
    // The layer is painted with the display's origin on the same fraction of a device pixel as here
    // (taking the parent's origin to lie on a whole pixel, as the editor's kept picture also does), so
    // that every edge is anti-aliased as when painted in place.
    const auto fraction = [scale] (int v)
    {
        const auto d = (float) v * scale;
        return d - std::floor (d);
    };
    const juce::Point<float> offset (fraction (getX()), fraction (getY()));

    const ForegroundLayer::Key key{ keptBandsGeneration,
                                    getSelectedBand(),
                                    hoveredBand,
                                    dragBand,
                                    getWidth(),
                                    getHeight(),
                                    scale,
                                    offset.x,
                                    offset.y };

    if (foreground == nullptr || !(foreground->key == key))
    {
        if (foreground == nullptr)
            foreground = std::make_shared<ForegroundLayer>();

        auto& layer = *foreground;
        layer.key = key;
        const auto size = (getLocalBounds().toFloat() * scale + offset).getSmallestIntegerContainer();
        const auto width = juce::jmax (1, size.getRight()), height = juce::jmax (1, size.getBottom());

        // While a band acts dynamically the layer is painted again on every frame: into the same pixels,
        // cleared row by row (the framework's clear goes pixel by pixel).
        if (layer.image.getWidth() == width && layer.image.getHeight() == height)
            layer.clear();
        else
            layer.image = juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
        {
            juce::Graphics lg (layer.image);
            lg.addTransform (juce::AffineTransform::scale (scale).translated (offset));
            clipToCard (lg);
            paintForeground (lg, bands);
        }

        layer.findPieces();
    }

    // Back to device pixels; the card's clip is in the layer already.
    pixel_spans::drawPieces (g, foreground->pieces,
                             juce::AffineTransform::translation (-offset).scaled (1.0f / scale));
}

EqDisplay::BackdropInputs EqDisplay::getBackdropInputs() const noexcept
{
    return { getWidth(), getHeight(), (int) scaleValue->load() };
}

void EqDisplay::paintBackdrop (juce::Graphics& g) const
{
    // The same steps as paint() takes, so that the pixels come out the same as when it paints them.
    paintBackground (g);

    const juce::Graphics::ScopedSaveState savedState (g);
    clipToCard (g);

    if (hasRoomForPlot())
        paintGrid (g);
}

void EqDisplay::clipToCard (juce::Graphics& g) const
{
    juce::Path card;
    card.addRoundedRectangle (getLocalBounds().toFloat(), cornerRadius);
    g.reduceClipRegion (card);
}

bool EqDisplay::hasRoomForPlot() const noexcept
{
    return plotArea().getWidth() >= 2.0f && plotArea().getHeight() > 28.0f;
}

void EqDisplay::paintBackground (juce::Graphics& g) const
{
    const auto bounds = getLocalBounds().toFloat();
    g.setGradientFill (juce::ColourGradient (zelvo::plotTop, 0.0f, 0.0f, zelvo::plotBottom, 0.0f,
                                             bounds.getHeight(), false));
    g.fillRoundedRectangle (bounds, cornerRadius);
}

void EqDisplay::paintGrid (juce::Graphics& g) const
{
    const auto plot = plotArea();
    const auto w = plot.getWidth();
    const auto h = plot.getHeight();
    const auto top = plot.getY();
    const auto right = plot.getRight();
    const auto bottom = plot.getBottom();

    // Frequency grid: every 1..9 x decade, labels at 1, 2 and 5.
    g.setFont (zelvo::font (10.5f, zelvo::regular));

    for (int decade = 10; decade <= 10000; decade *= 10)
    {
        for (int m = 1; m <= 9; ++m)
        {
            const auto f = m * decade;

            if (f > 30000)
                continue;

            const auto x = xForFrequency ((float) f);
            g.setColour (withAlphaByte (zelvo::cardLine, m == 1 ? 0xe6 : 0x73));
            g.fillRect (juce::Rectangle<float> (x, top, 1.0f, h));

            if ((m == 1 || m == 2 || m == 5) && f > 15)
            {
                const auto label = f < 1000 ? juce::String (f) : juce::String (f / 1000) + "k";
                g.setColour (withAlphaByte (zelvo::mutedText, 0xbf));
                g.drawText (label, juce::Rectangle<float> (x - 20.0f, bottom + 3.0f, 40.0f, 14.0f),
                            juce::Justification::centred, true);
            }
        }
    }

    // Gain grid, labelled in the strip right of the plot.
    const auto scaleIndex = (int) scaleValue->load();
    const auto step = scaleIndex <= 0 ? 2.0f : (scaleIndex == 1 ? 3.0f : 6.0f);
    const auto s = scaleDb();

    for (auto gain = -s; gain <= s + 0.01f; gain += step)
    {
        const auto y = yForGain (gain);
        const auto isZero = std::abs (gain) < 0.01f;

        g.setColour (isZero ? zelvo::cardLine2 : withAlphaByte (zelvo::cardLine, 0x8c));
        g.fillRect (juce::Rectangle<float> (1.0f, y, w, isZero ? 1.2f : 1.0f));

        g.setColour (isZero ? zelvo::iceBlue : withAlphaByte (zelvo::mutedText, 0xbf));
        g.drawText ((gain > 0.0f ? "+" : "") + juce::String ((int) gain),
                    juce::Rectangle<float> (right + 2.0f, y - 7.0f, 34.0f, 14.0f),
                    juce::Justification::centredLeft, true);
    }
}

void EqDisplay::paintSpectra (juce::Graphics& g) const
{
    // Input grey under output blue; an empty spectrum (its direction not shown) draws nothing.
    paintSpectrum (g, preAnalyser.getSpectrum(), withAlphaByte (zelvo::mutedText, 0x30),
                   withAlphaByte (zelvo::mutedText, 0x40));
    paintSpectrum (g, postAnalyser.getSpectrum(), withAlphaByte (zelvo::softBlue, 0x52),
                   withAlphaByte (zelvo::iceBlue, 0x8c));
}

void EqDisplay::paintSpectrum (juce::Graphics& g, const std::vector<float>& values, juce::Colour fill,
                               juce::Colour line) const
{
    if (values.empty())
        return;

    const auto plot = plotArea();
    const auto top = plot.getY();
    const auto bottom = plot.getBottom();

    // Built in the same storage every frame.
    auto& path = spectrumPath;
    path.clear();
    path.preallocateSpace (3 * ((int) values.size() + 4));
    path.startNewSubPath (1.0f, bottom);

    for (size_t i = 0; i < values.size(); ++i)
        path.lineTo (1.0f + (float) i, eq_display_helpers::spectrumY (values[i], plot));

    path.lineTo (plot.getRight(), bottom);
    path.closeSubPath();

    pixel_spans::fillWithGradient (
        g, path, juce::ColourGradient (fill, 0.0f, top, withAlphaByte (fill, 0x05), 0.0f, bottom, false));
    g.setColour (line);
    pixel_spans::stroke (
        g, path, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void EqDisplay::paintListenedRegion (juce::Graphics& g, const BandPicture& bands) const
{
    if (bands.listened < 0)
        return;

    // The region from the floor up to its response, brightest at 0 dB, where it is heard at unity.
    const auto bottom = plotArea().getBottom();
    juce::Path area;
    area.startNewSubPath (1.0f, bottom);

    for (size_t j = 0; j < bands.pointX.size(); ++j)
        area.lineTo (bands.pointX[j], bands.curveY (bands.listenedDb[j]));

    area.lineTo (plotArea().getRight(), bottom);
    area.closeSubPath();

    const auto colour = bandColour (bands.listened);
    pixel_spans::fillWithGradient (g, area,
                                   juce::ColourGradient (withAlphaByte (colour, 0x59), 0.0f, yForGain (0.0f),
                                                         withAlphaByte (colour, 0x0a), 0.0f, bottom, false));
    g.setColour (withAlphaByte (colour, 0xb3));
    pixel_spans::stroke (
        g, bands.curvePath (bands.listenedDb),
        juce::PathStrokeType (1.2f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void EqDisplay::paintBandCurves (juce::Graphics& g, const BandPicture& bands) const
{
    for (int b = 0; b < numBands; ++b)
    {
        const auto i = (size_t) b;

        if (!bands.used[i])
            continue;

        // The area between the band's own response and the 0 dB line.
        const auto& area = bands.areas[i];

        // While a band is listened to, the others step back.
        const auto selected = b == getSelectedBand();
        const auto dimmed = bands.listened >= 0 && b != bands.listened;
        const auto tint = bands.settings[i].active ? bandColour (b) : zelvo::mutedText;
        g.setColour (withAlphaByte (tint, dimmed ? 0x08 : (selected ? 0x38 : 0x17)));
        pixel_spans::fill (g, area);
        g.setColour (withAlphaByte (tint, dimmed ? 0x26 : (selected ? 0xe6 : 0x59)));
        pixel_spans::stroke (g, area,
                             juce::PathStrokeType (selected ? 1.5f : 1.0f, juce::PathStrokeType::mitered,
                                                   juce::PathStrokeType::butt));
    }
}

void EqDisplay::paintSummedCurves (juce::Graphics& g, const BandPicture& bands) const
{
    // While dynamics act, the static response shows as a dashed line.
    if (bands.anyDynamic)
    {
        g.setColour (withAlphaByte (zelvo::white, 0x59));
        pixel_spans::fill (g, bands.dashedStaticPath);
    }

    // The response the audio has now, glowing warm from left to right; flat at 0 dB without active bands.
    const auto& sum = bands.sumPath;
    const juce::PathStrokeType glowStroke (5.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    const juce::PathStrokeType sumStroke (2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    g.setColour (withAlphaByte (zelvo::amber, 0x40));
    pixel_spans::stroke (g, sum, glowStroke);
    g.setGradientFill (
        juce::ColourGradient (zelvo::amber, 1.0f, 0.0f, zelvo::orange, plotArea().getRight(), 0.0f, false));
    g.strokePath (sum, sumStroke);
}

void EqDisplay::paintHandles (juce::Graphics& g, const BandPicture& bands) const
{
    // The selected handle last, so that it lies on top.
    for (int b = 0; b < numBands; ++b)
        if (bands.used[(size_t) b] && b != getSelectedBand())
            paintHandle (g, bands, b);

    const auto selectedBand = getSelectedBand();

    if (selectedBand >= 0 && selectedBand < numBands && bands.used[(size_t) selectedBand])
        paintHandle (g, bands, selectedBand);
}

void EqDisplay::paintHandle (juce::Graphics& g, const BandPicture& bands, int b) const
{
    const auto& st = bands.settings[(size_t) b];
    const auto pos = nodePosition (b);
    const auto px = pos.x;
    const auto py = pos.y;
    const auto c = st.active ? bandColour (b) : zelvo::mutedText;

    // Dynamic marker: a bar to the end of the range with a tick there, and a ring at the gain now.
    const auto actsDynamically = BandModel::hasGain (st.type) && std::abs (st.range) > 0.05f;

    if (actsDynamically)
    {
        const auto yr = limit (bands.top, bands.bottom, yForGain (st.gain + st.range));
        g.setColour (withAlphaByte (c, 0x59));
        g.fillRoundedRectangle (px - 3.0f, juce::jmin (yr, py), 6.0f, std::abs (yr - py), 3.0f);
        g.setColour (c);
        g.fillRect (juce::Rectangle<float> (px - 7.0f, yr - 1.0f, 14.0f, 2.0f));

        const auto yd =
            limit (bands.top, bands.bottom,
                   yForGain (st.gain + processor.bandDynamicDb[(size_t) b].load (std::memory_order_relaxed)));
        g.drawEllipse (px - 6.0f, yd - 6.0f, 12.0f, 12.0f, 2.0f);
    }

    // Keyed by the side-chain: a small dot on the handle's upper right, where it acts dynamically.
    const auto keyed = actsDynamically && bands.keyed[(size_t) b];

    const auto selected = b == getSelectedBand();
    const auto r = selected ? 10.5f : 9.0f;
    const auto label = handleLabel (b);
    const auto font = zelvo::font (11.5f, zelvo::bold);

    // A band on one channel, mid or side carries its letter: the disc widens into a pill for it.
    const auto width = juce::jmax (2.0f * r, font.getStringWidthFloat (label) + 10.0f);
    const auto circle = juce::Rectangle<float> (px - width * 0.5f, py - r, width, 2.0f * r);

    g.setColour (juce::Colour (0x73000000));
    g.fillRoundedRectangle (circle.translated (0.0f, 1.5f), r);

    g.setColour (st.active ? c : withAlphaByte (c, 0x73));
    g.fillRoundedRectangle (circle, r);

    const auto ring = selected ? zelvo::white : (b == hoveredBand ? zelvo::paleText : c.darker (0.5f));
    g.setColour (ring);
    g.drawRoundedRectangle (circle, r, selected ? 2.0f : 1.2f);

    g.setColour (zelvo::inkNavy);
    g.setFont (font);
    g.drawText (label, circle, juce::Justification::centred, true);

    // Keyed by the side-chain: a small dot on the handle's upper right.
    if (keyed)
    {
        const auto mark =
            juce::Rectangle<float> (7.0f, 7.0f).withCentre ({ circle.getRight() - 0.3f * r, py - 0.7f * r });
        g.setColour (zelvo::white);
        g.fillEllipse (mark);
        g.setColour (zelvo::inkNavy);
        g.drawEllipse (mark, 1.2f);
    }
}

void EqDisplay::paintInfoBox (juce::Graphics& g, const BandPicture& bands) const
{
    // For the band being dragged, else for the one pointed at.
    const auto infoBand = dragBand >= 0 ? dragBand : hoveredBand;

    if (infoBand < 0 || infoBand >= numBands || !bands.used[(size_t) infoBand])
        return;

    const auto text = describeBand (infoBand);
    const auto font = zelvo::font (12.0f, zelvo::bold);
    const auto box = infoBoxBounds (infoBand, text, font);

    g.setColour (withAlphaByte (zelvo::inkNavy, 0xe6));
    g.fillRoundedRectangle (box, 11.0f);
    g.setColour (withAlphaByte (bandColour (infoBand), 0xe6));
    g.drawRoundedRectangle (box.reduced (0.5f), 11.0f, 1.0f);

    g.setColour (zelvo::white);
    g.setFont (font);
    g.drawText (text, box, juce::Justification::centred, true);
}

juce::Rectangle<int> EqDisplay::areaTooltipsAvoid() const
{
    // The hovered band's handle and its info box, with a little room around them.
    if (hoveredBand < 0 || hoveredBand >= numBands || !isUsed (hoveredBand))
        return {};

    const auto handle = juce::Rectangle<float> (40.0f, 24.0f).withCentre (nodePosition (hoveredBand));
    const auto box =
        infoBoxBounds (hoveredBand, describeBand (hoveredBand), zelvo::font (12.0f, zelvo::bold));
    return handle.getUnion (box).expanded (4.0f).getSmallestIntegerContainer();
}

juce::Rectangle<float> EqDisplay::infoBoxBounds (int infoBand, const juce::String& text,
                                                 const juce::Font& font) const
{
    const auto plot = plotArea();
    const auto boxWidth = font.getStringWidthFloat (text) + 20.0f;
    const auto boxHeight = 22.0f;
    const auto pos = nodePosition (infoBand);

    auto x = pos.x - boxWidth * 0.5f;
    auto y = pos.y - 37.0f;

    // No room above the handle: the box goes below it.
    if (y < plot.getY() + 2.0f)
        y = pos.y + 16.0f;

    const auto availableWidth = juce::jmax (0.0f, plot.getWidth() - 8.0f);
    const auto availableHeight = juce::jmax (0.0f, plot.getHeight() - 8.0f);
    x = limit (5.0f, 5.0f + juce::jmax (0.0f, availableWidth - boxWidth), x);
    y = limit (5.0f, 5.0f + juce::jmax (0.0f, availableHeight - boxHeight), y);

    return { x, y, juce::jmin (boxWidth, availableWidth), juce::jmin (boxHeight, availableHeight) };
}

void EqDisplay::paintHelp (juce::Graphics& g, const BandPicture& bands) const
{
    // An empty display explains itself.
    if (bands.anyUsed)
        return;

    const auto plot = plotArea();
    const auto w = plot.getWidth();
    const auto h = plot.getHeight();

    g.setColour (withAlphaByte (zelvo::paleText, 0xd9));
    g.setFont (zelvo::font (15.0f, zelvo::bold));
    g.drawText ("Doppelklick in die Kurve setzt ein Band",
                juce::Rectangle<float> (1.0f, 1.0f, w, juce::jmax (0.0f, 0.42f * h)),
                juce::Justification::centredBottom, true);

    g.setColour (zelvo::mutedText);
    g.setFont (zelvo::font (12.0f, zelvo::regular));
    g.drawText (juce::String::fromUTF8 ("Ziehen: Frequenz und Gain · Mausrad: Q · ") + zelvo::optionKeyName()
                    + juce::String::fromUTF8 (" ziehen: Dynamik · Rechtsklick: Typ und Kanal · "
                                              "Doppelklick auf Band: löschen"),
                juce::Rectangle<float> (1.0f, 1.0f + 0.44f * h, w, 20.0f), juce::Justification::centred,
                true);
}

void EqDisplay::paintBorder (juce::Graphics& g) const
{
    // With the keyboard focus, the border is lit as a focused knob is.
    const auto focused = hasKeyboardFocus (false);
    g.setColour (focused ? zelvo::softBlue : zelvo::cardLine);
    g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (focused ? 1.0f : 0.5f), cornerRadius,
                            focused ? 2.0f : 1.0f);
}
