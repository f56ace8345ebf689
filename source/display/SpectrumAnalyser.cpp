#include "display/SpectrumAnalyser.h"

#include "display/EqDisplayHelpers.h"

#include <algorithm>
#include <cmath>

SpectrumAnalyser::SpectrumAnalyser()
    : window ((size_t) fftSize)
    , fftData ((size_t) fftSize * 2, 0.0f)
{
    // Symmetric Hann window, computed in float.
    for (int i = 0; i < fftSize; ++i)
        window[(size_t) i] = 0.5f - 0.5f * std::cos ((float) i * 6.2831855f / (float) (fftSize - 1));
}

void SpectrumAnalyser::clear()
{
    spectrum.clear();
    previous.clear();
    settled = false;
}

bool SpectrumAnalyser::update (const std::vector<float>& samples, double sampleRate, float width)
{
    const auto columns = (size_t) juce::jmax (1, (int) width);

    if (settled && spectrum.size() == columns && lastSampleRate == sampleRate && lastSamples == samples)
        return false;

    previous.assign (spectrum.begin(), spectrum.end());
    analyse (samples, sampleRate, width, spectrum);

    settled = spectrum == previous;
    lastSamples.assign (samples.begin(), samples.end());
    lastSampleRate = sampleRate;
    return true;
}

void SpectrumAnalyser::analyse (const std::vector<float>& samples, double sampleRate, float w,
                                std::vector<float>& levels)
{
    jassert (samples.size() >= (size_t) fftSize);

    // Before the first layout there are no columns to fill.
    if (w < 1.0f || samples.size() < (size_t) fftSize)
        return;

    const auto columns = juce::jmax (1, (int) w);

    // A width change restarts the smoothing from the floor.
    if ((int) levels.size() != columns)
        levels.assign ((size_t) columns, floorDb);

    std::fill (fftData.begin(), fftData.end(), 0.0f);

    for (size_t i = 0; i < (size_t) fftSize; ++i)
        fftData[i] = samples[i] * window[i];

    fft.performFrequencyOnlyForwardTransform (fftData.data(), true);

    const auto binWidth = sampleRate / (double) fftSize;
    const auto nyquist = sampleRate * 0.5;
    const auto lastBin = fftSize / 2 - 1;

    // Each column's upper edge is the next one's lower edge.
    auto fHi = eq_display_helpers::frequencyAtProportion (0.0);

    for (int i = 0; i < columns; ++i)
    {
        const auto fLo = fHi;
        fHi = eq_display_helpers::frequencyAtProportion ((double) (i + 1) / (double) w);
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
                               ? juce::jmax ((double) floorDb, 20.0 * std::log10 (relative))
                               : (double) floorDb;

        // +4.5 dB per octave around 1 kHz, so that music looks roughly level.
        const auto fc = (fLo + fHi) * 0.5;
        const auto target = (float) (level + 4.5 * std::log2 (fc / 1000.0));

        const auto before = levels[(size_t) i];
        auto next = target > before ? before + (target - before) * 0.7f : juce::jmax (before - 1.6f, target);

        if (fc > nyquist)
            next = floorDb;

        levels[(size_t) i] = next;
    }
}
