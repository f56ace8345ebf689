#include "display/EqDisplay.h"

#include "engine/WellenschnitzerProcessor.h"
#include "style/Palette.h"
#include "style/ZelvoFont.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double lnFrequencyRange = 8.006367567650246; // ln (30000 / 10)
constexpr float hitRadius = 14.0f;
constexpr float spectrumFloor = -200.0f;
constexpr std::array<float, 4> scaleTable{ 6.0f, 12.0f, 24.0f, 30.0f };

const std::array<juce::Colour, numBands> colours{ juce::Colour (0xffffcf3f), juce::Colour (0xffff7a2a),
                                                  juce::Colour (0xffff6b8a), juce::Colour (0xffe08ad8),
                                                  juce::Colour (0xff7f8cff), juce::Colour (0xff2aa7ff),
                                                  juce::Colour (0xff3fd0c0), juce::Colour (0xff9be36b) };

const juce::String separator = juce::String::fromUTF8 (" · ");

bool hasGain (int type) noexcept { return type >= eq::bell && type <= eq::highShelf; }

/** a below lo becomes lo; otherwise a above hi becomes hi (juce::jlimit's order of tests). */
float limit (float lo, float hi, float a) noexcept { return a < lo ? lo : (a > hi ? hi : a); }

juce::Colour withAlphaByte (juce::Colour c, int alpha) noexcept { return c.withAlpha ((juce::uint8) alpha); }
} // namespace

EqDisplay::EqDisplay (WellenschnitzerProcessor& p)
    : processor (p)
    , scaleValue (p.apvts.getRawParameterValue ("scale"))
    , analyzerValue (p.apvts.getRawParameterValue ("analyzer"))
    , preSamples ((size_t) fftSize, 0.0f)
    , postSamples ((size_t) fftSize, 0.0f)
    , fftData ((size_t) fftSize * 2, 0.0f)
    , analysisWindow ((size_t) fftSize)
{
    // Symmetric Hann window, computed in float.
    for (int i = 0; i < fftSize; ++i)
        analysisWindow[(size_t) i] = 0.5f - 0.5f * std::cos ((float) i * 6.2831855f / (float) (fftSize - 1));

    startTimerHz (30);
}

EqDisplay::~EqDisplay() { stopTimer(); }

void EqDisplay::setSelectedBand (int band)
{
    if (band == selectedBand)
        return;

    selectedBand = band;

    if (onBandSelected)
        onBandSelected (band);

    repaint();
}

//==============================================================================
juce::Rectangle<float> EqDisplay::plotArea() const noexcept
{
    const auto width = juce::jmax (0.0f, (float) getWidth() - 2.0f - 40.0f);
    const auto height = juce::jmax (0.0f, (float) getHeight() - 2.0f - 20.0f);
    return { 1.0f, 1.0f, width, height };
}

float EqDisplay::xForFrequency (float hz) const noexcept
{
    const auto proportion = (float) (std::log ((double) hz / 10.0) / lnFrequencyRange);
    return 1.0f + plotArea().getWidth() * proportion;
}

float EqDisplay::frequencyForX (float x) const noexcept
{
    const auto w = plotArea().getWidth();

    // A plot without width has only its left edge.
    if (w <= 0.0f)
        return 10.0f;

    const auto proportion = (x - 1.0f) / w;
    return (float) (10.0 * std::exp ((double) proportion * lnFrequencyRange));
}

float EqDisplay::yForGain (float dB) const noexcept
{
    const auto h = plotArea().getHeight();
    return 1.0f + h * 0.5f - (dB / scaleDb()) * (h * 0.5f - 14.0f);
}

float EqDisplay::gainForY (float y) const noexcept
{
    const auto h = plotArea().getHeight();
    const auto halfRange = h * 0.5f - 14.0f;

    // A plot of 28 px or less has no room between its +-scale lines.
    if (halfRange <= 0.0f)
        return 0.0f;

    return (1.0f + h * 0.5f - y) / halfRange * scaleDb();
}

float EqDisplay::scaleDb() const noexcept
{
    const auto index = juce::jlimit (0, (int) scaleTable.size() - 1, (int) scaleValue->load());
    return scaleTable[(size_t) index];
}

juce::Point<float> EqDisplay::nodePosition (int band) const noexcept
{
    const auto& p = processor.bandParams[(size_t) band];
    const auto type = (int) p.type->load();
    const auto freq = p.freq->load();
    const auto gain = hasGain (type) ? p.gain->load() : 0.0f;
    const auto h = plotArea().getHeight();

    return { xForFrequency (freq), limit (10.0f, h - 8.0f, yForGain (gain)) };
}

int EqDisplay::bandAt (juce::Point<float> p) const noexcept
{
    auto best = -1;
    auto bestDistance = hitRadius;

    for (int band = numBands - 1; band >= 0; --band)
    {
        if (!isUsed (band))
            continue;

        const auto d = nodePosition (band).getDistanceFrom (p);

        if (d < bestDistance || (band == selectedBand && d <= bestDistance))
        {
            best = band;
            bestDistance = d;
        }
    }

    return best;
}

juce::String EqDisplay::describeFrequency (float hz)
{
    if (hz >= 1000.0f)
        return juce::String (hz / 1000.0f, hz < 10000.0f ? 2 : 1) + " kHz";

    return juce::String (juce::roundToInt (hz)) + " Hz";
}

juce::Colour EqDisplay::bandColour (int band) noexcept { return colours[(size_t) (band & 7)]; }

juce::String EqDisplay::describeBand (int band) const
{
    const auto s = readSettings (band);
    auto text = "Band " + juce::String (band + 1) + separator + typeNames[(size_t) s.type] + separator
                + describeFrequency (s.freq);

    if (hasGain (s.type))
        text << separator << (s.gain > 0.04f ? "+" : "") << juce::String (s.gain, 1) << " dB";

    if (s.type == eq::lowCut || s.type == eq::highCut)
        text << separator << juce::String (eq::kSlopes[(size_t) s.slope]) << " dB/Okt";
    else
        text << separator << "Q " << juce::String (s.q, 2);

    if (hasGain (s.type) && std::abs (s.range) > 0.05f)
        text << separator << "Dynamik " << (s.range > 0.0f ? "+" : "") << juce::String (s.range, 1)
             << " dB ab " << juce::String (s.thresh, 1) << " dB";

    if (!isOn (band))
        text << " (aus)";

    return text;
}

//==============================================================================
eq::BandSettings EqDisplay::readSettings (int band) const noexcept
{
    const auto& p = processor.bandParams[(size_t) band];
    eq::BandSettings s;
    s.active = isUsed (band) && isOn (band);
    s.type = juce::jlimit (0, eq::numBandTypes - 1, (int) p.type->load());
    s.freq = p.freq->load();
    s.gain = p.gain->load();
    s.q = p.q->load();
    s.slope = juce::jlimit (0, eq::numSlopes - 1, (int) p.slope->load());
    s.range = p.range->load();
    s.thresh = p.thresh->load();
    s.attack = p.attack->load();
    s.release = p.release->load();
    s.place = juce::jlimit (0, eq::numPlacements - 1, (int) p.place->load());
    return s;
}

bool EqDisplay::isUsed (int band) const noexcept
{
    return processor.bandParams[(size_t) band].used->load() > 0.5f;
}

bool EqDisplay::isOn (int band) const noexcept
{
    return processor.bandParams[(size_t) band].on->load() > 0.5f;
}

double EqDisplay::sampleRateOrDefault() const noexcept
{
    const auto fs = processor.getSampleRate();
    return fs > 0.0 ? fs : 48000.0;
}

//==============================================================================
void EqDisplay::mouseMove (const juce::MouseEvent& e)
{
    const auto hit = bandAt (e.position);

    if (hit != hoveredBand)
    {
        hoveredBand = hit;
        repaint();
    }

    const auto plot = plotArea();
    const auto x = e.position.x;
    const auto y = e.position.y;

    if (hit >= 0)
        setTooltip (juce::String::fromUTF8 (
            "Ziehen: Frequenz/Gain · ⌥ ziehen: Dynamik · Mausrad: Q · Doppelklick: löschen"));
    else if (x >= plot.getX() && y >= plot.getY() && x < plot.getRight() && y < plot.getBottom())
        setTooltip (describeFrequency (frequencyForX (x)) + separator + juce::String (gainForY (y), 1) + " dB"
                    + separator + "Doppelklick: Band setzen");
    else
        setTooltip ({});
}

void EqDisplay::mouseExit (const juce::MouseEvent&)
{
    hoveredBand = -1;
    repaint();
}

//==============================================================================
void EqDisplay::timerCallback()
{
    const auto mode = (int) analyzerValue->load();
    const auto showPre = mode == (int) AnalyzerMode::pre || mode == (int) AnalyzerMode::both;
    const auto showPost = mode == (int) AnalyzerMode::post || mode == (int) AnalyzerMode::both;

    // Both are drained whatever the mode, so a direction switched on later starts from current audio.
    processor.preFifo.pull (preSamples);
    processor.postFifo.pull (postSamples);

    if (showPre)
        updateSpectrum (preSamples, preSpectrum);
    if (showPost)
        updateSpectrum (postSamples, postSpectrum);

    if (!showPre)
        preSpectrum.clear();
    if (!showPost)
        postSpectrum.clear();

    repaint();
}

void EqDisplay::updateSpectrum (std::vector<float>& samples, std::vector<float>& spectrum)
{
    const auto w = plotArea().getWidth();
    jassert (samples.size() >= (size_t) fftSize);

    // Before the first layout there are no columns to fill.
    if (w < 1.0f || samples.size() < (size_t) fftSize)
        return;

    const auto columns = juce::jmax (1, (int) w);

    // A width change restarts the smoothing from the floor.
    if ((int) spectrum.size() != columns)
        spectrum.assign ((size_t) columns, spectrumFloor);

    std::fill (fftData.begin(), fftData.end(), 0.0f);

    for (size_t i = 0; i < (size_t) fftSize; ++i)
        fftData[i] = samples[i] * analysisWindow[i];

    fft.performFrequencyOnlyForwardTransform (fftData.data(), true);

    const auto sampleRate = sampleRateOrDefault();
    const auto binWidth = sampleRate / (double) fftSize;
    const auto nyquist = sampleRate * 0.5;
    const auto lastBin = fftSize / 2 - 1;

    for (int i = 0; i < columns; ++i)
    {
        const auto fLo = 10.0 * std::exp ((double) i / (double) w * lnFrequencyRange);
        const auto fHi = 10.0 * std::exp ((double) (i + 1) / (double) w * lnFrequencyRange);
        const auto bLo = fLo / binWidth;
        const auto bHi = fHi / binWidth;

        double magnitude = 0.0;

        if (bHi - bLo < 1.0)
        {
            // Narrower than a bin: interpolate between the two bins around the column's centre.
            const auto centre = juce::jlimit (0.0, (double) lastBin - 1.0, (bLo + bHi) * 0.5);
            const auto k = (int) centre;
            const auto frac = centre - (double) k;
            magnitude = (1.0 - frac) * fftData[(size_t) k] + frac * fftData[(size_t) k + 1];
        }
        else
        {
            // Wider than a bin: the peak, not the mean, so tones keep their level at high frequencies.
            const auto lo = (int) bLo;
            const auto hi = juce::jmin ((int) bHi, lastBin);

            for (int k = lo; k <= hi; ++k)
                magnitude = juce::jmax (magnitude, (double) fftData[(size_t) k]);
        }

        // An unscaled transform of a Hann-windowed full-scale sine peaks at fftSize / 4.
        const auto relative = magnitude / (fftSize / 4.0);
        // A NaN or infinity from broken input would otherwise hold the column at infinity for good.
        const auto level = relative > 0.0 && std::isfinite (relative)
                               ? juce::jmax ((double) spectrumFloor, 20.0 * std::log10 (relative))
                               : (double) spectrumFloor;

        // +4.5 dB per octave around 1 kHz, so that music looks roughly level.
        const auto fc = (fLo + fHi) * 0.5;
        const auto target = (float) (level + 4.5 * std::log2 (fc / 1000.0));

        const auto previous = spectrum[(size_t) i];
        auto next =
            target > previous ? previous + (target - previous) * 0.7f : juce::jmax (previous - 1.6f, target);

        if (fc > nyquist)
            next = spectrumFloor;

        spectrum[(size_t) i] = next;
    }
}

//==============================================================================
void EqDisplay::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto plot = plotArea();
    const auto w = plot.getWidth();
    const auto h = plot.getHeight();
    const auto top = plot.getY();
    const auto right = plot.getRight();
    const auto bottom = plot.getBottom();

    g.setGradientFill (juce::ColourGradient (zelvo::plotTop, 0.0f, 0.0f, zelvo::plotBottom, 0.0f,
                                             bounds.getHeight(), false));
    g.fillRoundedRectangle (bounds, 12.0f);

    const juce::Graphics::ScopedSaveState savedState (g);

    juce::Path clip;
    clip.addRoundedRectangle (bounds, 12.0f);
    g.reduceClipRegion (clip);

    auto drawBorder = [&]
    {
        g.setColour (zelvo::cardLine);
        g.drawRoundedRectangle (bounds.reduced (0.5f), 12.0f, 1.0f);
    };

    // The editor never lays the display out this small; a plot without room shows its frame only.
    if (w < 2.0f || h <= 28.0f)
    {
        drawBorder();
        return;
    }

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

    // Spectra: +6 dB at the top edge to -90 dB at the bottom edge, whatever the scale.
    auto drawSpectrum = [&] (const std::vector<float>& values, juce::Colour fill, juce::Colour line)
    {
        if (values.empty())
            return;

        juce::Path path;
        path.startNewSubPath (1.0f, bottom);

        for (size_t i = 0; i < values.size(); ++i)
            path.lineTo (1.0f + (float) i, limit (top, bottom, 1.0f + (6.0f - values[i]) / 96.0f * h));

        path.lineTo (right, bottom);
        path.closeSubPath();

        g.setGradientFill (
            juce::ColourGradient (fill, 0.0f, top, withAlphaByte (fill, 0x05), 0.0f, bottom, false));
        g.fillPath (path);
        g.setColour (line);
        g.strokePath (path,
                      juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    };

    drawSpectrum (preSpectrum, withAlphaByte (zelvo::mutedText, 0x30),
                  withAlphaByte (zelvo::mutedText, 0x40));
    drawSpectrum (postSpectrum, withAlphaByte (zelvo::softBlue, 0x52), withAlphaByte (zelvo::iceBlue, 0x8c));

    // The bands, designed exactly as the audio path designs them.
    const auto fs = sampleRateOrDefault();
    std::array<eq::BandSettings, numBands> settings;
    std::array<bool, numBands> used{};
    std::array<float, numBands> dyn{};
    auto anyUsed = false;
    auto anyDynamic = false;

    for (int b = 0; b < numBands; ++b)
    {
        const auto i = (size_t) b;
        settings[i] = readSettings (b);
        used[i] = isUsed (b);
        dyn[i] =
            hasGain (settings[i].type) ? processor.bandDynamicDb[i].load (std::memory_order_relaxed) : 0.0f;
        anyUsed = anyUsed || used[i];
        anyDynamic = anyDynamic || (settings[i].active && std::abs (dyn[i]) > 0.05f);
    }

    const auto numPoints = juce::jmax (2, (int) (w * 0.5f));
    std::vector<float> pointX ((size_t) numPoints);
    std::vector<double> pointTan ((size_t) numPoints);
    std::vector<float> currentSum ((size_t) numPoints, 0.0f);
    std::vector<float> staticSum ((size_t) numPoints, 0.0f);

    // One tangent per point serves every band and stage; above 0.4999 fs the curves run flat.
    for (size_t j = 0; j < (size_t) numPoints; ++j)
    {
        const auto x = 1.0f + (float) j * w / (float) (numPoints - 1);
        const auto f = juce::jmin ((double) frequencyForX (x), 0.4999 * fs);
        pointX[j] = x;
        pointTan[j] = std::tan (pi * f / fs);
    }

    auto decibels = [] (const eq::Cascade& c, double tanW)
    {
        // 20 log10 |H| with |H| floored at 1e-9, taken from the squared magnitude.
        return (float) (10.0 * std::log10 (juce::jmax (eq::magnitudeSquaredForTan (c, tanW), 1e-18)));
    };

    auto curveY = [&] (float dB) { return limit (top - 4.0f, bottom + 4.0f, yForGain (dB)); };
    const auto y0 = yForGain (0.0f);

    for (int b = 0; b < numBands; ++b)
    {
        const auto i = (size_t) b;

        if (!used[i])
            continue;

        const auto& st = settings[i];
        const auto current = eq::design (st, st.gain + dyn[i], fs);
        const auto hasOffset = dyn[i] != 0.0f;
        const auto stat = hasOffset ? eq::design (st, st.gain, fs) : current;

        juce::Path area;
        area.startNewSubPath (1.0f, y0);

        for (size_t j = 0; j < (size_t) numPoints; ++j)
        {
            const auto v = decibels (current, pointTan[j]);

            if (st.active)
            {
                currentSum[j] += v;
                staticSum[j] += hasOffset ? decibels (stat, pointTan[j]) : v;
            }

            area.lineTo (pointX[j], curveY (v));
        }

        area.lineTo (right, y0);
        area.closeSubPath();

        const auto selected = b == selectedBand;
        const auto tint = st.active ? bandColour (b) : zelvo::mutedText;
        g.setColour (withAlphaByte (tint, selected ? 0x38 : 0x17));
        g.fillPath (area);
        g.setColour (withAlphaByte (tint, selected ? 0xe6 : 0x59));
        g.strokePath (area, juce::PathStrokeType (selected ? 1.5f : 1.0f, juce::PathStrokeType::mitered,
                                                  juce::PathStrokeType::butt));
    }

    auto curvePath = [&] (const std::vector<float>& values)
    {
        juce::Path path;
        path.startNewSubPath (1.0f, curveY (values[0]));

        for (size_t j = 1; j < values.size(); ++j)
            path.lineTo (pointX[j], curveY (values[j]));

        return path;
    };

    // While dynamics act, the static response shows as a dashed line.
    if (anyDynamic)
    {
        const float dashes[] = { 4.0f, 4.0f };
        juce::Path dashed;
        juce::PathStrokeType (1.2f).createDashedStroke (dashed, curvePath (staticSum), dashes, 2);
        g.setColour (withAlphaByte (zelvo::white, 0x59));
        g.fillPath (dashed);
    }

    const auto sum = curvePath (currentSum);
    const juce::PathStrokeType glowStroke (5.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    const juce::PathStrokeType sumStroke (2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    g.setColour (withAlphaByte (zelvo::amber, 0x40));
    g.strokePath (sum, glowStroke);
    g.setGradientFill (juce::ColourGradient (zelvo::amber, 1.0f, 0.0f, zelvo::orange, right, 0.0f, false));
    g.strokePath (sum, sumStroke);

    // Handles, the selected one last so that it lies on top.
    auto drawHandle = [&] (int b)
    {
        const auto& st = settings[(size_t) b];
        const auto pos = nodePosition (b);
        const auto px = pos.x;
        const auto py = pos.y;
        const auto c = st.active ? bandColour (b) : zelvo::mutedText;

        if (hasGain (st.type) && std::abs (st.range) > 0.05f)
        {
            const auto yr = limit (top, bottom, yForGain (st.gain + st.range));
            g.setColour (withAlphaByte (c, 0x59));
            g.fillRoundedRectangle (px - 3.0f, juce::jmin (yr, py), 6.0f, std::abs (yr - py), 3.0f);
            g.setColour (c);
            g.fillRect (juce::Rectangle<float> (px - 7.0f, yr - 1.0f, 14.0f, 2.0f));

            const auto yd = limit (
                top, bottom,
                yForGain (st.gain + processor.bandDynamicDb[(size_t) b].load (std::memory_order_relaxed)));
            g.drawEllipse (px - 6.0f, yd - 6.0f, 12.0f, 12.0f, 2.0f);
        }

        const auto selected = b == selectedBand;
        const auto r = selected ? 10.5f : 9.0f;
        const auto circle = juce::Rectangle<float> (px - r, py - r, 2.0f * r, 2.0f * r);

        g.setColour (juce::Colour (0x73000000));
        g.fillEllipse (circle.translated (0.0f, 1.5f));

        g.setColour (st.active ? c : withAlphaByte (c, 0x73));
        g.fillEllipse (circle);

        const auto ring = selected ? zelvo::white : (b == hoveredBand ? zelvo::paleText : c.darker (0.5f));
        g.setColour (ring);
        g.drawEllipse (circle, selected ? 2.0f : 1.2f);

        g.setColour (zelvo::inkNavy);
        g.setFont (zelvo::font (11.5f, zelvo::bold));
        g.drawText (juce::String (b + 1), circle, juce::Justification::centred, true);
    };

    for (int b = 0; b < numBands; ++b)
        if (used[(size_t) b] && b != selectedBand)
            drawHandle (b);

    if (selectedBand >= 0 && selectedBand < numBands && used[(size_t) selectedBand])
        drawHandle (selectedBand);

    // Info box for the band being dragged or pointed at.
    const auto infoBand = dragBand >= 0 ? dragBand : hoveredBand;

    if (infoBand >= 0 && infoBand < numBands && used[(size_t) infoBand])
    {
        const auto text = describeBand (infoBand);
        const auto font = zelvo::font (12.0f, zelvo::bold);
        const auto boxWidth = font.getStringWidthFloat (text) + 20.0f;
        const auto boxHeight = 22.0f;
        const auto pos = nodePosition (infoBand);

        auto x = pos.x - boxWidth * 0.5f;
        auto y = pos.y - 37.0f;

        // No room above the handle: the box goes below it.
        if (y < top + 2.0f)
            y = pos.y + 16.0f;

        const auto availableWidth = juce::jmax (0.0f, w - 8.0f);
        const auto availableHeight = juce::jmax (0.0f, h - 8.0f);
        x = limit (5.0f, 5.0f + juce::jmax (0.0f, availableWidth - boxWidth), x);
        y = limit (5.0f, 5.0f + juce::jmax (0.0f, availableHeight - boxHeight), y);

        const juce::Rectangle<float> box (x, y, juce::jmin (boxWidth, availableWidth),
                                          juce::jmin (boxHeight, availableHeight));

        g.setColour (withAlphaByte (zelvo::inkNavy, 0xe6));
        g.fillRoundedRectangle (box, 11.0f);
        g.setColour (withAlphaByte (bandColour (infoBand), 0xe6));
        g.drawRoundedRectangle (box.reduced (0.5f), 11.0f, 1.0f);

        g.setColour (zelvo::white);
        g.setFont (font);
        g.drawText (text, box, juce::Justification::centred, true);
    }

    // An empty display explains itself.
    if (!anyUsed)
    {
        g.setColour (withAlphaByte (zelvo::paleText, 0xd9));
        g.setFont (zelvo::font (15.0f, zelvo::bold));
        g.drawText ("Doppelklick in die Kurve setzt ein Band",
                    juce::Rectangle<float> (1.0f, 1.0f, w, juce::jmax (0.0f, 0.42f * h)),
                    juce::Justification::centredBottom, true);

        g.setColour (zelvo::mutedText);
        g.setFont (zelvo::font (12.0f, zelvo::regular));
        g.drawText (juce::String::fromUTF8 ("Ziehen: Frequenz und Gain · Mausrad: Q · ⌥ ziehen: Dynamik · "
                                            "Rechtsklick: Typ und Kanal · Doppelklick auf Band: löschen"),
                    juce::Rectangle<float> (1.0f, 1.0f + 0.44f * h, w, 20.0f), juce::Justification::centred,
                    true);
    }

    drawBorder();
}
