#pragma once

#include "engine/EqDesign.h"

#include <juce_dsp/juce_dsp.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <vector>

class WellenschnitzerProcessor;

/** The response display: the summed and per-band response curves over a live spectrum of the signal
    before and after the equaliser, with a handle per band. It holds no band state of its own: every
    value is read from the processor's parameters when it is needed. */
class EqDisplay : public juce::Component, public juce::SettableTooltipClient, private juce::Timer
{
public:
    explicit EqDisplay (WellenschnitzerProcessor& processor);
    ~EqDisplay() override;

    /** Called with the new selected band (0..7, or -1 for none) whenever the display changes it. */
    std::function<void (int)> onBandSelected;

    /** The selected band, -1 for none. */
    int getSelectedBand() const noexcept { return selectedBand; }

    /** Selects a band (-1 for none); reports a change through onBandSelected and repaints. */
    void setSelectedBand (int band);

    /** The band whose handle is under the pointer, -1 for none. */
    int getHoveredBand() const noexcept { return hoveredBand; }

    /** The plot rectangle: the bounds less 1 px all round, 40 px at the right and 20 px at the bottom. */
    juce::Rectangle<float> plotArea() const noexcept;

    /** Logarithmic frequency axis: 10 Hz at the plot's left edge, 30 kHz at its right edge. Not clamped. */
    float xForFrequency (float hz) const noexcept;
    float frequencyForX (float x) const noexcept;

    /** Linear gain axis: 0 dB in the middle, +-scaleDb 14 px inside the top and bottom edges. Not clamped. */
    float yForGain (float dB) const noexcept;
    float gainForY (float y) const noexcept;

    /** The vertical half-range in dB of the current "scale" choice. */
    float scaleDb() const noexcept;

    /** Centre of a band's handle; cut, notch and band-pass kinds sit on the 0 dB line. */
    juce::Point<float> nodePosition (int band) const noexcept;

    /** The band whose handle is hit at p, or -1: the nearest used band strictly within 14 px (the
        selected band also at exactly 14 px); ties go to the selected, then to the higher band. */
    int bandAt (juce::Point<float> p) const noexcept;

    /** "250 Hz", "1.50 kHz", "12.5 kHz". */
    static juce::String describeFrequency (float hz);

    /** The colour of a band (index taken modulo 8). */
    static juce::Colour bandColour (int band) noexcept;

    /** The text of a band's info box, e.g. "Band 1 · Low Cut · 80 Hz · 24 dB/Okt (aus)". */
    juce::String describeBand (int band) const;

    /** Turns a window of the newest 4096 samples into one smoothed, tilted dB value per plot column. */
    void updateSpectrum (std::vector<float>& samples, std::vector<float>& spectrum);

    /** The smoothed spectra; empty while their direction is not shown. */
    const std::vector<float>& getPreSpectrum() const noexcept { return preSpectrum; }
    const std::vector<float>& getPostSpectrum() const noexcept { return postSpectrum; }

    /** Highlights the handle under the pointer and sets the tooltip: the gestures over a handle, the
        frequency and gain under the pointer over the empty plot. */
    void mouseMove (const juce::MouseEvent& e) override;

    /** Clears the highlight. */
    void mouseExit (const juce::MouseEvent& e) override;

    /** Draws everything afresh from the parameters, the published dynamic offsets and the spectra. */
    void paint (juce::Graphics& g) override;

    /** One 30 Hz tick: drains both analyser FIFOs, updates the shown spectra and repaints. */
    void timerCallback() override;

    static constexpr int fftOrder = 12;
    static constexpr int fftSize = 1 << fftOrder;

private:
    eq::BandSettings readSettings (int band) const noexcept;
    bool isUsed (int band) const noexcept;
    bool isOn (int band) const noexcept;
    double sampleRateOrDefault() const noexcept;

    WellenschnitzerProcessor& processor;
    std::atomic<float>* const scaleValue;
    std::atomic<float>* const analyzerValue;

    int selectedBand = -1;
    int hoveredBand = -1;
    int dragBand = -1;

    juce::dsp::FFT fft{ fftOrder };
    std::vector<float> preSamples;
    std::vector<float> postSamples;
    std::vector<float> fftData;
    std::vector<float> analysisWindow;
    std::vector<float> preSpectrum;
    std::vector<float> postSpectrum;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqDisplay)
};
