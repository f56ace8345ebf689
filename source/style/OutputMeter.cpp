#include "style/OutputMeter.h"

#include "engine/WellenschnitzerProcessor.h"
#include "style/Palette.h"

#include <cmath>

namespace
{
constexpr float floorDb = -60.0f;
constexpr float topDb = 6.0f;
constexpr float levelFall = 0.85f; // 1.41 dB per tick
constexpr float peakFall = 0.92f;  // 0.72 dB per tick
constexpr int holdTicks = 45;      // 1.5 s at 30 Hz

// Where the gradient turns fully red: a linear level of 1.4, (20 log10 (1.4) + 60) / 66 of the height.
constexpr float redEnd = 0.9533721f;
constexpr float zeroDbMark = 60.0f / 66.0f;
} // namespace

OutputMeter::OutputMeter (const WellenschnitzerProcessor& processor)
    : levelSource (&processor.outputLevel)
{
    startTimerHz (30);
}

OutputMeter::~OutputMeter() = default;

float OutputMeter::decibels (float linear) noexcept
{
    return linear > 0.0f ? juce::jmax (floorDb, 20.0f * std::log10 (linear)) : floorDb;
}

float OutputMeter::yForDecibels (float dB, float height) noexcept
{
    return height - height * (juce::jmin (dB, topDb) - floorDb) / (topDb - floorDb);
}

void OutputMeter::timerCallback()
{
    const auto v = levelSource->load (std::memory_order_relaxed);

    // Never below what is published now: taking the fall whenever v is not above the bar would drop a
    // steady signal by 1.41 dB on every other tick and make the bar flicker.
    level = juce::jmax (v, levelFall * level);

    if (v >= peak)
    {
        peak = v;
        peakHold = holdTicks;
    }
    else if (peakHold > 0)
    {
        --peakHold;
    }
    else
    {
        peak *= peakFall;
    }

    // The bar and the line keep falling towards zero long after they reach the foot of the scale;
    // from there on the picture no longer changes and neither repaint nor paint is needed.
    const auto levelDb = decibels (level);
    const auto peakDb = decibels (peak);
    const auto peakOver = peak > 1.0f;

    if (levelDb != paintedLevelDb || peakDb != paintedPeakDb || peakOver != paintedPeakOver)
    {
        // Only the bar and the peak line move: nothing above the higher of their old and new tops
        // changes (the line reaches 1 px above its level, anti-aliasing 1 px more).
        const auto h = (float) getHeight();
        const auto top =
            juce::jmin (juce::jmin (yForDecibels (levelDb, h), yForDecibels (paintedLevelDb, h)),
                        juce::jmin (yForDecibels (peakDb, h), yForDecibels (paintedPeakDb, h)) - 1.0f);
        const auto from = juce::jmax (0, (int) std::floor (top) - 2);

        paintedLevelDb = levelDb;
        paintedPeakDb = peakDb;
        paintedPeakOver = peakOver;
        repaint (0, from, getWidth(), getHeight() - from);
    }
}

void OutputMeter::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    paintBackground (g, w, h);
    paintBar (g, w, h);
    paintPeak (g, w, h);
    paintScaleAndOutline (g, w, h);
}

void OutputMeter::paintBackground (juce::Graphics& g, float w, float h) const
{
    g.setColour (zelvo::inkNavy);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 4.0f);
}

void OutputMeter::paintBar (juce::Graphics& g, float w, float h) const
{
    const auto barBottom = juce::jmax (0.0f, h - 6.0f) + 3.0f;
    const auto barWidth = juce::jmax (0.0f, w - 6.0f);

    juce::ColourGradient gradient (zelvo::softBlue, 0.0f, barBottom, zelvo::signalRed, 0.0f, h - redEnd * h,
                                   false);
    gradient.addColour (0.7, zelvo::amber);
    g.setGradientFill (gradient);

    const auto top = juce::jmin (yForDecibels (decibels (level), h), barBottom);
    g.fillRoundedRectangle (3.0f, top, barWidth, juce::jmax (0.0f, barBottom - top), 2.0f);
}

void OutputMeter::paintPeak (juce::Graphics& g, float w, float h) const
{
    g.setColour (peak > 1.0f ? zelvo::signalRed : zelvo::white);
    g.fillRect (3.0f, yForDecibels (decibels (peak), h) - 1.0f, juce::jmax (0.0f, w - 6.0f), 2.0f);
}

void OutputMeter::paintScaleAndOutline (juce::Graphics& g, float w, float h) const
{
    g.setColour (zelvo::cardLine2);
    g.fillRect (0.0f, h - zeroDbMark * h, w, 1.0f);
    g.drawRoundedRectangle (juce::Rectangle<float> (0.0f, 0.0f, w, h).reduced (0.5f), 4.0f, 1.0f);
}
