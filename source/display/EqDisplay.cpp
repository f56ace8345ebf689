#include "display/EqDisplay.h"

#include "display/EqDisplayHelpers.h"
#include "engine/WellenschnitzerProcessor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>
#include <utility>

namespace
{
constexpr float hitRadius = 14.0f;
constexpr std::array<float, 4> scaleTable{ 6.0f, 12.0f, 24.0f, 30.0f };

const std::array<juce::Colour, numBands> colours{ juce::Colour (0xffffcf3f), juce::Colour (0xffff7a2a),
                                                  juce::Colour (0xffff6b8a), juce::Colour (0xffe08ad8),
                                                  juce::Colour (0xff7f8cff), juce::Colour (0xff2aa7ff),
                                                  juce::Colour (0xff3fd0c0), juce::Colour (0xff9be36b) };

// The suffixes of the band parameters the picture shows; attack and release are never drawn.
constexpr std::array<const char*, 11> drawnSuffixes{ "used",  "on",    "type",   "freq",  "gain", "q",
                                                     "slope", "range", "thresh", "place", "key" };
} // namespace

using eq_display_helpers::limit;
using eq_display_helpers::separator;

EqDisplay::EqDisplay (WellenschnitzerProcessor& p)
    : processor (p)
    , scaleValue (p.apvts.getRawParameterValue ("scale"))
    , analyzerValue (p.apvts.getRawParameterValue ("analyzer"))
    , bandModel (p)
    , preSamples ((size_t) fftSize, 0.0f)
    , postSamples ((size_t) fftSize, 0.0f)
    , publishedDynamicDb ((size_t) numBands, 0.0f)
{
    bandModel.onSelectionChanged = [this] (std::optional<int> band)
    {
        if (onBandSelected)
            onBandSelected (band.value_or (-1));

        repaint();
    };

    // Clicked, the display takes the keys for the selected band (and hands on those it does not use).
    setWantsKeyboardFocus (true);

    for (int band = 0; band < numBands; ++band)
        for (auto* suffix : drawnSuffixes)
            if (auto* parameter = bandParameter (band, suffix))
                parameterChanges.watch (*parameter);

    if (auto* scale = processor.apvts.getParameter ("scale"))
        parameterChanges.watch (*scale);

    // The first picture is painted when the display is shown; from then on only changes repaint.
    takeDynamicChange();
    takeSampleRateChange();

    startTimerHz (30);
}

EqDisplay::~EqDisplay()
{
    stopTimer();

    // Closed in the middle of a drag (the host shut the window while the button was held): no mouse-up
    // will come, and a host left inside the gestures would go on recording them.
    if (dragBand >= 0)
        setDragGestures (false);

    // A band menu still open would outlive the look it borrowed from the editor, which goes next.
    if (bandMenuOpen)
        juce::PopupMenu::dismissAllActiveMenus();
}

void EqDisplay::setSelectedBand (int band)
{
    bandModel.select (band >= 0 ? std::optional<int> (band) : std::nullopt);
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
    const auto proportion = (float) (std::log ((double) hz / 10.0) / eq_display_helpers::lnFrequencyRange);
    return 1.0f + plotArea().getWidth() * proportion;
}

float EqDisplay::frequencyForX (float x) const noexcept
{
    const auto w = plotArea().getWidth();

    // A plot without width has only its left edge.
    if (w <= 0.0f)
        return 10.0f;

    const auto proportion = (x - 1.0f) / w;
    return (float) eq_display_helpers::frequencyAtProportion ((double) proportion);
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
    const auto gain = BandModel::hasGain (type) ? p.gain->load() : 0.0f;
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

        if (d < bestDistance || (band == getSelectedBand() && d <= bestDistance))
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

juce::String EqDisplay::handleLabel (int band) const
{
    const auto place = bandModel.read (band).place;
    const auto number = juce::String (band + 1);
    return place == eq::stereo ? number
                               : number + " " + juce::String (placeNames[(size_t) place]).substring (0, 1);
}

juce::String EqDisplay::describeNote (float hz)
{
    static const char* const names[]{ "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

    if (!(hz > 0.0f))
        return {};

    const auto midi = juce::roundToInt (69.0 + 12.0 * std::log2 ((double) hz / 440.0));
    const auto octave = (midi >= 0 ? midi / 12 : (midi - 11) / 12) - 1;
    return names[((midi % 12) + 12) % 12] + juce::String (octave);
}

juce::Colour EqDisplay::bandColour (int band) noexcept { return colours[(size_t) (band & 7)]; }

juce::String EqDisplay::describeBand (int band) const
{
    const auto s = readSettings (band);
    auto text = "Band " + juce::String (band + 1) + separator + typeNames[(size_t) s.type] + separator
                + describeFrequency (s.freq);

    if (BandModel::hasGain (s.type))
        text << separator << (s.gain > 0.04f ? "+" : "") << juce::String (s.gain, 1) << " dB";

    if (s.type == eq::lowCut || s.type == eq::highCut)
        text << separator << juce::String (eq::kSlopes[(size_t) s.slope]) << " dB/Okt";
    else
        text << separator << "Q " << juce::String (s.q, 2);

    if (BandModel::hasGain (s.type) && std::abs (s.range) > 0.05f)
        text << separator << "Dynamik " << (s.range > 0.0f ? "+" : "") << juce::String (s.range, 1)
             << " dB ab " << juce::String (s.thresh, 1) << " dB";

    if (s.place != eq::stereo)
        text << separator << placeNames[(size_t) s.place];

    if (!isOn (band))
        text << " (aus)";

    return text;
}

//==============================================================================
double EqDisplay::sampleRateOrDefault() const noexcept
{
    const auto fs = processor.getSampleRate();
    return fs > 0.0 ? fs : 48000.0;
}

//==============================================================================
int EqDisplay::getListenedBand() const noexcept
{
    const auto band = processor.getListenedBand();
    return band >= 0 && band < numBands ? band : -1;
}

void EqDisplay::listenTo (int band)
{
    processor.setListenedBand (band >= 0 && band < numBands ? band : -1);
    shownListenedBand = getListenedBand();
    repaint();
}

void EqDisplay::timerCallback()
{
    const auto mode = (int) analyzerValue->load();
    const auto showPre = mode == (int) AnalyzerMode::pre || mode == (int) AnalyzerMode::both;
    const auto showPost = mode == (int) AnalyzerMode::post || mode == (int) AnalyzerMode::both;

    // Both are drained whatever the mode, so a direction switched on later starts from current audio.
    processor.preFifo.pull (preSamples);
    processor.postFifo.pull (postSamples);

    const auto topBefore = spectraTop();
    auto spectraMoved = false;

    // Where the spectra moved, column by column, unless one of them appeared or went.
    spectrumChange.begin (plotArea());
    auto changeFound = true;

    for (auto [shown, analyser, samples] : { std::tuple (showPre, &preAnalyser, &preSamples),
                                             std::tuple (showPost, &postAnalyser, &postSamples) })
    {
        // The same window analysed again, after an analysis that changed nothing, changes nothing
        // again: an analyser fed silence, or no audio at all, costs no transform.
        if (shown && analyser->update (*samples, sampleRateOrDefault(), plotArea().getWidth()))
        {
            const auto moved = spectrumChange.add (analyser->getPrevious(), analyser->getSpectrum());
            spectraMoved = spectraMoved || moved != SpectrumChange::Moved::none;
            changeFound = changeFound && moved != SpectrumChange::Moved::wholly;
        }
        else if (!shown && !analyser->getSpectrum().empty())
        {
            analyser->clear();
            spectraMoved = true;
            changeFound = false;
        }
    }

    // Every source is asked, so that each one's record is up to date for the next tick.
    const auto parametersMoved = parameterChanges.takeChange();
    const auto dynamicsMoved = takeDynamicChange();
    const auto sampleRateMoved = takeSampleRateChange();
    const auto listeningMoved = shownListenedBand != getListenedBand();
    shownListenedBand = getListenedBand();

    if (parametersMoved || dynamicsMoved || sampleRateMoved || listeningMoved)
    {
        repaint();
    }
    else if (spectraMoved && hasRoomForPlot())
    {
        const auto& areas = spectrumChange.getAreas (maxSpectrumAreas);

        if (changeFound && canRepaintSpectraIn (areas))
        {
            // Only the spectra moved: just the pixels around the segments that moved change.
            for (const auto& area : areas)
                repaint (area.getIntersection (getLocalBounds()));
        }
        else
        {
            // A spectrum appeared or went, or they reach the card's edge: they change nothing above the
            // higher of their old and new tops, nor outside the plot but for their 1 px outline and its
            // mitred corners (at most 1.5 px out).
            const auto plot = plotArea();
            const auto top = juce::jmin (topBefore, spectraTop(), plot.getBottom());
            const auto area = juce::Rectangle<float>::leftTopRightBottom (plot.getX(), top, plot.getRight(),
                                                                          plot.getBottom())
                                  .expanded (3.0f)
                                  .getSmallestIntegerContainer();
            repaint (area.getIntersection (getLocalBounds()));
        }
    }
    else if (spectraMoved)
    {
        repaint();
    }
}

bool EqDisplay::canRepaintSpectraIn (const std::vector<juce::Rectangle<int>>& areas) const
{
    // The card's clip and its border are the framework's drawing, whose clip of several rectangles
    // cuts their partly covered rows with a level's seam at each side: the areas are only used while
    // the spectra are painted without the card's clip and keep clear of its top border.
    if (lastPaintClippedSpectraToCard)
        return false;

    const auto clearOfTheBorder = juce::roundToInt (plotArea().getY()) + 2;
    return std::all_of (areas.begin(), areas.end(),
                        [clearOfTheBorder] (const juce::Rectangle<int>& a)
                        { return a.getY() >= clearOfTheBorder; });
}

float EqDisplay::spectraTop() const noexcept
{
    const auto plot = plotArea();
    auto top = plot.getBottom();

    for (auto* analyser : { &preAnalyser, &postAnalyser })
        for (auto v : analyser->getSpectrum())
            top = juce::jmin (top, eq_display_helpers::spectrumY (v, plot));

    return top;
}

bool EqDisplay::takeDynamicChange() noexcept
{
    auto changed = false;

    for (size_t b = 0; b < publishedDynamicDb.size(); ++b)
    {
        const auto now = processor.bandDynamicDb[b].load (std::memory_order_relaxed);

        if (now != publishedDynamicDb[b])
        {
            publishedDynamicDb[b] = now;
            changed = true;
        }
    }

    return changed;
}

bool EqDisplay::takeSampleRateChange() noexcept
{
    const auto now = processor.getSampleRate();

    if (now == publishedSampleRate)
        return false;

    publishedSampleRate = now;
    return true;
}

void EqDisplay::updateSpectrum (std::vector<float>& samples, std::vector<float>& spectrum)
{
    preAnalyser.analyse (samples, sampleRateOrDefault(), plotArea().getWidth(), spectrum);
}
