// libFuzzer target: arbitrary bytes as a stored state, then a save.
//
// After any input every parameter lies inside its range (and is no NaN), a blob that is not accepted
// changes no parameter, the saved state is accepted again, and restoring it changes nothing. A broken
// invariant aborts with the parameter's ID, so libFuzzer keeps the input as a crash.

#include "engine/StoredState.h"
#include "engine/WellenschnitzerProcessor.h"

#include <juce_events/juce_events.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
/** Every parameter's normalised value and the real value the audio thread reads. */
struct Snapshot
{
    std::vector<float> normalised;
    std::vector<float> raw;
};

juce::RangedAudioParameter& ranged (juce::AudioProcessorParameter* param)
{
    return *dynamic_cast<juce::RangedAudioParameter*> (param);
}

bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; }

/** The ID of the first parameter whose value differs bit for bit, or an empty string. */
juce::String firstDifference (WellenschnitzerProcessor& p, const Snapshot& a, const Snapshot& b)
{
    const auto& params = p.getParameters();

    for (size_t i = 0; i < a.raw.size(); ++i)
        if (!sameBits (a.normalised[i], b.normalised[i]) || !sameBits (a.raw[i], b.raw[i]))
            return ranged (params[(int) i]).getParameterID();

    return {};
}

Snapshot snapshot (WellenschnitzerProcessor& p)
{
    Snapshot s;

    for (auto* param : p.getParameters())
    {
        s.normalised.push_back (param->getValue());
        s.raw.push_back (p.apvts.getRawParameterValue (ranged (param).getParameterID())->load());
    }

    return s;
}

[[noreturn]] void fail (const char* what, const juce::String& id = {}, float value = 0.0f)
{
    std::fprintf (stderr, "state fuzzer: %s %s %g\n", what, id.toRawUTF8(), (double) value);
    std::abort();
}

/** Decided here without the processor: the container holds XML under one of our roots. The XML is read the
    careful way the processor reads it, since the framework's own reader can hang on hostile bytes. */
bool isAccepted (const void* data, int size)
{
    const auto xml = readStoredState (data, size);

    if (xml == nullptr)
        return false;

    const auto tag = xml->getTagName();
    return tag.equalsIgnoreCase ("WELLENSCHNITZER") || tag.equalsIgnoreCase ("MORAVELL");
}

void checkRanges (WellenschnitzerProcessor& p)
{
    for (auto* param : p.getParameters())
    {
        const auto& r = ranged (param);
        const auto& range = r.getNormalisableRange();
        const auto raw = p.apvts.getRawParameterValue (r.getParameterID())->load();
        const auto normalised = param->getValue();

        // Written so that NaN fails too.
        if (!(raw >= range.start && raw <= range.end))
            fail ("real value outside its range:", r.getParameterID(), raw);

        if (!(normalised >= 0.0f && normalised <= 1.0f))
            fail ("normalised value outside 0..1:", r.getParameterID(), normalised);
    }
}

/** Moves every parameter to the other half of its travel from its default (switches and choices
    included), so that a blob which resets anything shows. */
void moveAwayFromDefaults (WellenschnitzerProcessor& p)
{
    auto i = 0;

    for (auto* param : p.getParameters())
    {
        const auto spread = (float) ((i++ * 37) % 100) / 100.0f;
        param->setValueNotifyingHost (param->getDefaultValue() < 0.5f ? 0.6f + 0.4f * spread : 0.4f * spread);
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Parameter objects and the value tree state expect a message manager; nothing dispatches it.
    juce::MessageManager::getInstance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;

    const auto sizeInBytes = (int) size;

    // A fresh processor per input keeps every run reproducible from its input alone.
    WellenschnitzerProcessor p;
    moveAwayFromDefaults (p);
    const auto before = snapshot (p);

    p.setStateInformation (data, sizeInBytes);
    checkRanges (p);

    if (!isAccepted (data, sizeInBytes))
        if (const auto changed = firstDifference (p, before, snapshot (p)); changed.isNotEmpty())
            fail ("a blob that is not accepted changed", changed,
                  p.apvts.getRawParameterValue (changed)->load());

    juce::MemoryBlock saved;
    p.getStateInformation (saved);

    const auto xml = readStoredState (saved.getData(), (int) saved.getSize());
    if (xml == nullptr || xml->getTagName() != "WELLENSCHNITZER")
        fail ("the saved state is not accepted");

    const auto restored = snapshot (p);
    p.setStateInformation (saved.getData(), (int) saved.getSize());
    checkRanges (p);

    if (const auto changed = firstDifference (p, restored, snapshot (p)); changed.isNotEmpty())
        fail ("restoring the saved state changed", changed, p.apvts.getRawParameterValue (changed)->load());

    return 0;
}
