/*
 * Turns a band number and a parameter suffix into reads and writes of the processor's parameters,
 * and tracks which band is selected. Switches, kind and filter settings are read straight from the
 * processor's per-band parameter pointers, while other access looks the parameter up by its
 * composed ID. Writes reach the host as normalised values through the gesture methods. Selection
 * is the only state held here, and changing it calls the listener synchronously.
 */
#include "display/BandModel.h"

#include "engine/BandControl.h"
#include "engine/WellenschnitzerProcessor.h"

namespace
{
bool isBand (int band) noexcept { return band >= 0 && band < numBands; }
} // namespace

BandModel::BandModel (WellenschnitzerProcessor& p)
    : processor (p)
{
}

// The range check comes first, so an index such as -1 gives false and never reaches the array.
bool BandModel::isUsed (int band) const noexcept
{
    return isBand (band) && processor.bandParams[(size_t) band].used->load() > 0.5f;
}

bool BandModel::isOn (int band) const noexcept
{
    return isBand (band) && processor.bandParams[(size_t) band].on->load() > 0.5f;
}

// Indexes without a range check: the caller passes a band from 0 to numBands - 1.
int BandModel::kindOf (int band) const noexcept
{
    return juce::jlimit (0, eq::numBandTypes - 1, (int) processor.bandParams[(size_t) band].type->load());
}

eq::BandSettings BandModel::read (int band) const noexcept
{
    return engine::readTarget (processor.bandParams[(size_t) band]);
}

float BandModel::value (int band, const char* suffix) const
{
    if (!isBand (band))
        return 0.0f;

    auto* raw = processor.apvts.getRawParameterValue (WellenschnitzerProcessor::bandId (band, suffix));
    return raw != nullptr ? raw->load() : 0.0f;
}

juce::RangedAudioParameter* BandModel::parameter (int band, const char* suffix) const
{
    return isBand (band) ? processor.apvts.getParameter (WellenschnitzerProcessor::bandId (band, suffix))
                         : nullptr;
}

float BandModel::limit (int band, const char* suffix, float plainValue) const
{
    // A band out of range or an unknown suffix yields no parameter, and the value comes back
    // unchanged.
    if (auto* p = parameter (band, suffix))
        return p->getNormalisableRange().getRange().clipValue (plainValue);

    return plainValue;
}

void BandModel::set (int band, const char* suffix, float plainValue)
{
    if (auto* p = parameter (band, suffix))
    {
        p->beginChangeGesture();
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
        p->endChangeGesture();
    }
}

void BandModel::setWithinGesture (int band, const char* suffix, float plainValue)
{
    // Opens no gesture itself, so the caller brackets a run of these with beginGesture and
    // endGesture for the same band and suffix.
    if (auto* p = parameter (band, suffix))
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
}

void BandModel::beginGesture (int band, const char* suffix)
{
    if (auto* p = parameter (band, suffix))
        p->beginChangeGesture();
}

void BandModel::endGesture (int band, const char* suffix)
{
    if (auto* p = parameter (band, suffix))
        p->endChangeGesture();
}

std::optional<int> BandModel::firstFree() const noexcept
{
    for (int band = 0; band < numBands; ++band)
        if (!isUsed (band))
            return band;

    return std::nullopt;
}

std::optional<int> BandModel::firstUsed() const noexcept
{
    for (int band = 0; band < numBands; ++band)
        if (isUsed (band))
            return band;

    return std::nullopt;
}

std::optional<int> BandModel::nextUsed (std::optional<int> from, int step) const noexcept
{
    const auto forward = step >= 0;
    // Starting one step outside the bands makes the first try band 0 going forward, or the last
    // band going back.
    auto band = from.has_value() ? *from : (forward ? -1 : numBands);

    for (int tried = 0; tried < numBands; ++tried)
    {
        // Adding numBands keeps the remainder from going negative: with eight bands, back from 0
        // gives (-1 + 8) % 8 = 7. The last try is the starting band itself, so a lone used band
        // returns itself.
        band = ((forward ? band + 1 : band - 1) + numBands) % numBands;

        if (isUsed (band))
            return band;
    }

    return std::nullopt;
}

void BandModel::place (int band, const Placement& placement)
{
    set (band, "type", (float) placement.kind);
    set (band, "freq", placement.freq);
    set (band, "gain", placement.gain);
    set (band, "q", placement.q);
    set (band, "range", 0.0f);
    set (band, "on", 1.0f);
    set (band, "place", (float) eq::stereo);
    set (band, "used", 1.0f);
}

void BandModel::remove (int band)
{
    set (band, "used", 0.0f);

    if (selection == band)
        select (std::nullopt);
}

void BandModel::bringBack (int band)
{
    // A band already in use sends the host no gesture.
    if (!isUsed (band))
        set (band, "used", 1.0f);
}

void BandModel::select (std::optional<int> band)
{
    if (band.has_value() && !isBand (*band))
        band.reset();

    if (band == selection)
        return;

    // Stored before the callback, so a listener calling selected() sees the new band, and
    // selecting it again from there returns early instead of recursing.
    selection = band;

    if (onSelectionChanged)
        onSelectionChanged (selection);
}
