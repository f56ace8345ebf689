#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

class WellenschnitzerProcessor;

/** The output level meter: a bar from -60 dB to +6 dB that jumps up and falls back, with a held peak
    line. It reads only the processor's published output peak, 30 times a second. */
class OutputMeter : public juce::Component, private juce::Timer
{
public:
    explicit OutputMeter (const WellenschnitzerProcessor& processor);
    ~OutputMeter() override;

    /** Background, level bar, peak line, 0 dB mark and outline. */
    void paint (juce::Graphics& g) override;

    /** Stops the own 30 Hz tick: an owner with a frame clock calls timerCallback() itself. */
    void stopOwnTicks() { stopTimer(); }

    /** One tick of the ballistics. Repaints only when the picture changes, so a meter at rest costs
        nothing. Public so that tests and benchmarks can step the meter without waiting for its timer. */
    void timerCallback() override;

    /** The displayed level, linear. */
    float getLevel() const noexcept { return level; }

    /** The held peak, linear. */
    float getPeak() const noexcept { return peak; }

    /** Ticks left before the held peak starts to fall. */
    int getPeakHold() const noexcept { return peakHold; }

    /** The meter's scale, -60 dB and below for silence. */
    static float decibels (float linear) noexcept;

    /** Height of a level in dB on a meter of the given height: -60 dB at the foot, +6 dB at the top. */
    static float yForDecibels (float dB, float height) noexcept;

private:
    void paintBackground (juce::Graphics& g, float w, float h) const;
    void paintBar (juce::Graphics& g, float w, float h) const;
    void paintPeak (juce::Graphics& g, float w, float h) const;
    void paintScaleAndOutline (juce::Graphics& g, float w, float h) const;

    const std::atomic<float>* levelSource;
    float level = 0.0f;
    float peak = 0.0f;
    int peakHold = 0;

    // What the last picture was drawn from, on the meter's own scale: below -60 dB nothing moves.
    float paintedLevelDb = -60.0f;
    float paintedPeakDb = -60.0f;
    bool paintedPeakOver = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OutputMeter)
};
