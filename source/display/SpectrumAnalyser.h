#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

/** The analyser behind one shown spectrum: a Hann window over the newest 4096 samples, a transform,
    one level per plot column on the logarithmic frequency axis (10 Hz to 30 kHz), a tilt of +4.5 dB
    per octave around 1 kHz, and ballistics that rise quickly and fall by 1.6 dB per update.

    It knows nothing of components: the caller gives the samples, the sample rate and the plot width
    in columns, and reads the levels back. It also settles: a window analysed again, after an
    analysis that changed nothing, is not analysed again, so silence or stopped audio costs no
    transform. */
class SpectrumAnalyser
{
public:
    static constexpr int fftOrder = 12;
    static constexpr int fftSize = 1 << fftOrder;

    /** The level of a column with nothing in it, and of every column above half the sample rate. */
    static constexpr float floorDb = -200.0f;

    SpectrumAnalyser();

    /** One analysis of the newest fftSize samples into spectrum, one value per column of a plot
        width px wide (a new width restarts the values from the floor). Does nothing before there are
        columns or enough samples. */
    void analyse (const std::vector<float>& samples, double sampleRate, float width,
                  std::vector<float>& spectrum);

    /** analyse() into the kept spectrum, unless the same window at the same rate and width was
        analysed last time and that changed nothing. Returns whether it analysed. */
    bool update (const std::vector<float>& samples, double sampleRate, float width);

    /** The kept levels, one per column; empty after clear(). */
    const std::vector<float>& getSpectrum() const noexcept { return spectrum; }

    /** The kept levels as they were before the last update() that analysed. */
    const std::vector<float>& getPrevious() const noexcept { return previous; }

    /** Forgets the levels (the direction is no longer shown). */
    void clear();

private:
    juce::dsp::FFT fft{ fftOrder };
    std::vector<float> window;
    std::vector<float> fftData;

    std::vector<float> spectrum;
    std::vector<float> previous;

    // The window the spectrum was last computed from, and whether that computation changed nothing.
    std::vector<float> lastSamples;
    double lastSampleRate = 0.0;
    bool settled = false;
};
