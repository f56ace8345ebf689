#pragma once

#include "engine/EqDesign.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <optional>

class WellenschnitzerProcessor;

/** The bands as the editor and the display see them: reads a band's settings from the parameters,
    writes them (as one complete host gesture, or inside a gesture the caller holds open), puts bands
    into use and out of it, takes every range from the parameters, and owns the selected band.

    It keeps no band values: every read goes to the parameters, so a change by the host shows at once. */
class BandModel
{
public:
    explicit BandModel (WellenschnitzerProcessor& processor);

    /** Bell and shelves have a gain (and may act dynamically); cuts, notch and band pass have none. */
    static bool hasGain (int kind) noexcept { return kind >= eq::bell && kind <= eq::highShelf; }

    /** Low and high cut: the kinds with a slope. */
    static bool isCut (int kind) noexcept { return kind == eq::lowCut || kind == eq::highCut; }

    bool isUsed (int band) const noexcept;
    bool isOn (int band) const noexcept;

    /** The band's kind, limited to the kinds there are. */
    int kindOf (int band) const noexcept;

    /** Everything the filter design needs of a band, each choice limited to its choices. */
    eq::BandSettings read (int band) const noexcept;

    /** A band parameter's current plain value (Hz, dB, a choice index, 0 or 1). */
    float value (int band, const char* suffix) const;

    juce::RangedAudioParameter* parameter (int band, const char* suffix) const;

    /** A plain value limited to the parameter's own range. */
    float limit (int band, const char* suffix, float plainValue) const;

    /** Writes a plain value as one complete host gesture: begin, set, end. */
    void set (int band, const char* suffix, float plainValue);

    /** Writes a plain value inside a gesture the caller opened with beginGesture. */
    void setWithinGesture (int band, const char* suffix, float plainValue);

    void beginGesture (int band, const char* suffix);
    void endGesture (int band, const char* suffix);

    /** What a band placed on the curve starts with; the slope, threshold and times keep what they hold. */
    struct Placement
    {
        int kind = eq::bell;
        float freq = 1000.0f;
        float gain = 0.0f;
        float q = 1.0f;
    };

    /** The lowest band not in use, none when all eight are. */
    std::optional<int> firstFree() const noexcept;

    /** The lowest band in use. */
    std::optional<int> firstUsed() const noexcept;

    /** The next band in use after (step +1) or before (step -1) a band, round the ends; none when no
        band is in use. From no band, the first or the last one in use. */
    std::optional<int> nextUsed (std::optional<int> from, int step) const noexcept;

    /** Puts a band into use with fresh settings; "used" is written last, so that until then the audio
        thread and a host see the slot as free, never a band half old and half new. */
    void place (int band, const Placement& placement);

    /** Takes a band out of use; its settings stay. Deselects it when it was selected. */
    void remove (int band);

    /** Puts a band back into use with the settings it had. */
    void bringBack (int band);

    /** The selected band, none when no band is selected. */
    std::optional<int> selected() const noexcept { return selection; }

    /** Selects a band (or none); reports a change through onSelectionChanged. */
    void select (std::optional<int> band);

    /** Called with the new selection whenever it changes. */
    std::function<void (std::optional<int>)> onSelectionChanged;

private:
    WellenschnitzerProcessor& processor;
    std::optional<int> selection;
};
