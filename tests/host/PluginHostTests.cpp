// Loads the built VST3 and LV2 bundles from disk through the framework's plug-in hosting, as a DAW
// does, and checks what a host sees: the parameter set, audio at the defaults and the stored state.

#include "../SignalChecks.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <lv2/core/lv2.h>

#if WELLENSCHNITZER_COUNT_ALLOCATIONS
    #include "../realtime/AllocationCounter.h"
#endif

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace
{
const juce::String lv2Uri{ WELLENSCHNITZER_LV2_URI };

constexpr double sampleRate = 48000.0;
constexpr int maxBlockSize = 512;

// The VST3 module binary sits in Contents/<architecture>-linux inside the bundle folder.
juce::File vst3Bundle()
{
    return juce::File{ WELLENSCHNITZER_VST3_BINARY }
        .getParentDirectory()
        .getParentDirectory()
        .getParentDirectory();
}

juce::File lv2Binary() { return juce::File{ WELLENSCHNITZER_LV2_BINARY }; }
juce::File lv2Bundle() { return lv2Binary().getParentDirectory(); }

//==============================================================================
/** One parameter as the plug-in publishes it: ID, name, real-world range and default. */
struct PublishedParameter
{
    juce::String id;
    juce::String name;
    juce::NormalisableRange<float> range;
    float defaultValue;
    bool automatable;
};

std::vector<PublishedParameter> publishedParameters()
{
    const auto toggle = juce::NormalisableRange<float>{ 0.0f, 1.0f, 1.0f };
    const auto choice = [] (int numItems) {
        return juce::NormalisableRange<float>{ 0.0f, (float) numItems - 1.0f, 1.0f };
    };

    std::vector<PublishedParameter> result{ { "output", "Ausgang", { -24.0f, 24.0f, 0.1f }, 0.0f, true },
                                            { "analyzer", "Analyzer", choice (4), 3.0f, false },
                                            { "scale", "Skala", choice (4), 1.0f, false } };

    constexpr float defaultFrequencies[]{
        60.0f, 150.0f, 400.0f, 1000.0f, 2500.0f, 6000.0f, 12000.0f, 18000.0f
    };

    for (int n = 1; n <= 8; ++n)
    {
        struct Row
        {
            const char* suffix;
            const char* caption;
            juce::NormalisableRange<float> range;
            float defaultValue;
        };

        const Row rows[]{
            { "used", "vorhanden", toggle, 0.0f },
            { "on", "aktiv", toggle, 1.0f },
            { "type", "Typ", choice (7), 0.0f },
            { "freq", "Frequenz", { 10.0f, 30000.0f, 0.0f, 0.20321448f }, defaultFrequencies[n - 1] },
            { "gain", "Gain", { -30.0f, 30.0f, 0.01f }, 0.0f },
            { "q", "Q", { 0.1f, 30.0f, 0.0f, 0.19786008f }, 0.707f },
            { "slope", "Steilheit", choice (6), 3.0f },
            { "range", "Dynamik", { -30.0f, 30.0f, 0.01f }, 0.0f },
            { "thresh", "Schwelle", { -80.0f, 0.0f, 0.1f }, -24.0f },
            { "attack", "Attack", { 0.1f, 200.0f, 0.0f, 0.23064294f }, 10.0f },
            { "release", "Release", { 5.0f, 2000.0f, 0.0f, 0.26439190f }, 120.0f },
            { "place", "Kanal", choice (5), 0.0f },
        };

        for (const auto& row : rows)
            result.push_back ({ "b" + juce::String (n) + "_" + row.suffix,
                                "Band " + juce::String (n) + " " + row.caption, row.range, row.defaultValue,
                                true });
    }

    // What each band's detector hears, after the first 99.
    for (int n = 1; n <= 8; ++n)
        result.push_back ({ "b" + juce::String (n) + "_key", "Band " + juce::String (n) + " Sidechain",
                            choice (2), 0.0f, true });

    return result;
}

//==============================================================================
/** What differs between the two formats as a host sees them. */
struct BundleFormat
{
    const char* name;

    /** The parameter ID under which the host stores automation and state. */
    juce::String (*hostId) (const juce::String& paramId);

    /** VST3 hosts get the plug-in's own (skewed) normalisation; an LV2 host maps the declared
        minimum to maximum linearly. */
    bool skewedNormalisation;

    /** VST3 keeps the plug-in's parameter order; the LV2 host sorts parameters by their URIs. */
    bool keepsPluginOrder;

    /** The framework's LV2 metadata has no way to mark a parameter as not automatable, and its LV2
        host reports every parameter as automatable. */
    bool reportsAutomatable;

    /** A choice's label as the framework's host of the format holds it. */
    juce::String (*hostLabel) (const juce::String& label);
};

// The VST3 wrapper publishes each parameter under the 31-bit hash of its ID.
juce::String vst3HostId (const juce::String& paramId)
{
    return juce::String ((juce::uint32) paramId.hashCode() & 0x7fffffffu);
}

// The LV2 metadata describes each parameter as a property "<plug-in URI>:<ID>"; the host prefixes
// the property's URI with "des:".
juce::String lv2HostId (const juce::String& paramId) { return "des:" + lv2Uri + ":" + paramId; }

void PrintTo (const BundleFormat& format, std::ostream* os) { *os << format.name; }

juce::String labelAsWritten (const juce::String& label) { return label; }

// The framework's LV2 host takes the labels from lilv byte by byte, so "±" (two bytes in UTF-8)
// arrives there as two characters. lilv itself reads them right (see the metadata test below).
juce::String labelReadByteByByte (const juce::String& label)
{
    juce::String result;
    for (auto* byte = label.toRawUTF8(); *byte != 0; ++byte)
        result += juce::String::charToString ((juce::juce_wchar) (unsigned char) *byte);
    return result;
}

const BundleFormat vst3Format{ "VST3", vst3HostId, true, true, true, labelAsWritten };
const BundleFormat lv2Format{ "LV2", lv2HostId, false, false, false, labelReadByteByByte };

/** The normalised value a host of the format sees for a real-world value of the parameter. */
float expectedNormalised (const PublishedParameter& p, float value, const BundleFormat& format)
{
    if (format.skewedNormalisation)
        return p.range.convertTo0to1 (value);

    return (value - p.range.start) / (p.range.end - p.range.start);
}

float expectedNormalisedDefault (const PublishedParameter& p, const BundleFormat& format)
{
    return expectedNormalised (p, p.defaultValue, format);
}

juce::AudioPluginFormat* findFormat (juce::AudioPluginFormatManager& manager, const juce::String& name)
{
    for (int i = 0; i < manager.getNumFormats(); ++i)
        if (manager.getFormat (i)->getName() == name)
            return manager.getFormat (i);

    return nullptr;
}

/** The LV2 plug-ins a host finds by adding the bundle's folder to its search path: those the
    folder brings in on top of what the default locations already hold. */
juce::StringArray lv2UrisAddedBy (juce::AudioPluginFormat& format, const juce::File& folder)
{
    const auto before = format.searchPathsForPlugins ({}, true, false);
    const auto after =
        format.searchPathsForPlugins (juce::FileSearchPath{ folder.getFullPathName() }, true, false);

    juce::StringArray added;

    for (const auto& uri : after)
        if (!before.contains (uri))
            added.add (uri);

    return added;
}

/** Host parameter ID to parameter, leaving out the bypass switch a format wrapper adds itself. */
std::map<juce::String, juce::AudioPluginInstance::HostedParameter*>
parametersById (juce::AudioPluginInstance& p)
{
    std::map<juce::String, juce::AudioPluginInstance::HostedParameter*> result;

    for (int i = 0; i < p.getParameters().size(); ++i)
        if (auto* param = p.getHostedParameter (i); param != nullptr && param != p.getBypassParameter())
            result[param->getParameterID()] = param;

    return result;
}

void fillWithNoise (juce::AudioBuffer<float>& buffer, juce::Random& random)
{
    // Uniform values in [-1, 1): normal floats, so no flush-to-zero can change them.
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);
}

void processOneBlock (juce::AudioPluginInstance& p, juce::Random& random)
{
    juce::AudioBuffer<float> buffer (2, maxBlockSize);
    juce::MidiBuffer midi;
    fillWithNoise (buffer, random);
    p.processBlock (buffer, midi);
}

//==============================================================================
class HostedBundle : public testing::TestWithParam<BundleFormat>
{
protected:
    void SetUp() override
    {
        manager.addDefaultFormats();
        format = findFormat (manager, GetParam().name);
        ASSERT_NE (format, nullptr) << "the host test is built without " << GetParam().name << " hosting";

        juce::String fileOrIdentifier = vst3Bundle().getFullPathName();

        if (format->getName() == lv2Format.name)
        {
            const auto uris = lv2UrisAddedBy (*format, lv2Bundle().getParentDirectory());
            ASSERT_EQ (uris.size(), 1) << uris.joinIntoString (", ").toStdString();
            fileOrIdentifier = uris[0];
        }

        juce::OwnedArray<juce::PluginDescription> found;
        format->findAllTypesForFile (found, fileOrIdentifier);
        ASSERT_EQ (found.size(), 1) << "plug-ins found in " << fileOrIdentifier;
        description = *found[0];
    }

    std::unique_ptr<juce::AudioPluginInstance> createInstance()
    {
        juce::String error;
        auto instance = manager.createPluginInstance (description, sampleRate, maxBlockSize, error);
        EXPECT_TRUE (error.isEmpty()) << error;
        return instance;
    }

    juce::AudioPluginFormatManager manager;
    juce::AudioPluginFormat* format = nullptr;
    juce::PluginDescription description;
};

TEST_P (HostedBundle, DescribesTheProduct)
{
    EXPECT_EQ (description.name, "Vazizirivez Wellenschnitzer");
    EXPECT_EQ (description.manufacturerName, "Zelvo Zire");
    EXPECT_EQ (description.pluginFormatName, GetParam().name);
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.numOutputChannels, 2);

    // An LV2 description counts every audio port, the side-chain's two included; a VST3 one the buses
    // switched on at first. Either way an instance starts with the side-chain off.
    const auto isLv2 = std::string (GetParam().name) == lv2Format.name;
    EXPECT_EQ (description.numInputChannels, isLv2 ? 4 : 2);

    const auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getName(), "Vazizirivez Wellenschnitzer");
    EXPECT_EQ (instance->getTotalNumInputChannels(), 2);
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 2);
    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
}

TEST_P (HostedBundle, PublishesEveryParameter)
{
    const auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    const auto published = publishedParameters();
    const auto hosted = parametersById (*instance);
    ASSERT_EQ (published.size(), 107u);
    EXPECT_EQ (hosted.size(), published.size());

    // A format wrapper may add a bypass switch of its own; nothing else comes on top of ours.
    const auto wrapperBypass = instance->getBypassParameter() != nullptr ? 1 : 0;
    EXPECT_EQ (instance->getParameters().size(), (int) published.size() + wrapperBypass);

    for (size_t i = 0; i < published.size(); ++i)
    {
        const auto& expected = published[i];
        SCOPED_TRACE (expected.id.toStdString());

        const auto it = hosted.find (GetParam().hostId (expected.id));
        if (it == hosted.end())
        {
            ADD_FAILURE() << "not published under " << GetParam().hostId (expected.id);
            continue;
        }

        auto* param = it->second;
        EXPECT_EQ (param->getName (1024), expected.name);
        EXPECT_NEAR (param->getDefaultValue(), expectedNormalisedDefault (expected, GetParam()), 1.0e-6);
        EXPECT_FLOAT_EQ (param->getValue(), param->getDefaultValue());

        if (GetParam().reportsAutomatable)
        {
            EXPECT_EQ (param->isAutomatable(), expected.automatable);
        }

        if (GetParam().keepsPluginOrder)
        {
            EXPECT_EQ (param->getParameterIndex(), (int) i);
        }
    }
}

TEST_P (HostedBundle, PassesAudioThroughBitForBitAtTheDefaults)
{
    const auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (sampleRate, maxBlockSize);

    juce::Random random{ 0x5e11e };
    juce::MidiBuffer midi;

    // Whole, single-sample and uneven blocks, as hosts hand them out.
    for (const auto numSamples : { maxBlockSize, 1, 100, maxBlockSize - 1, 64, maxBlockSize })
    {
        SCOPED_TRACE (numSamples);
        juce::AudioBuffer<float> buffer (2, numSamples);
        fillWithNoise (buffer, random);
        const juce::AudioBuffer<float> input{ buffer };

        instance->processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < numSamples; ++i)
                if (buffer.getSample (ch, i) != input.getSample (ch, i))
                {
                    ADD_FAILURE() << "channel " << ch << ", sample " << i << ": " << buffer.getSample (ch, i)
                                  << " instead of " << input.getSample (ch, i);
                    return;
                }
    }

    instance->releaseResources();
}

TEST_P (HostedBundle, RestoresAStateSavedThroughTheHost)
{
    // Normalised values on exact steps of each parameter, so that no snapping blurs the comparison;
    // "scale" is not automatable but travels in the state all the same.
    const std::pair<const char*, float> changes[]{
        { "output", 0.75f }, { "scale", 1.0f },    { "b3_used", 1.0f },  { "b3_type", 3.0f / 6.0f },
        { "b3_freq", 0.3f }, { "b3_slope", 1.0f }, { "b3_place", 1.0f }, { "b3_thresh", 0.5f },
        { "b8_on", 0.0f },   { "b8_q", 0.9f },     { "b8_gain", 0.25f }, { "b8_release", 0.125f },
    };

    juce::Random random{ 42 };
    juce::MemoryBlock saved;
    std::map<juce::String, float> savedValues;

    {
        const auto source = createInstance();
        ASSERT_NE (source, nullptr);
        source->prepareToPlay (sampleRate, maxBlockSize);
        const auto params = parametersById (*source);

        for (const auto& [id, value] : changes)
        {
            const auto it = params.find (GetParam().hostId (id));
            ASSERT_NE (it, params.end()) << id;
            it->second->beginChangeGesture();
            it->second->setValueNotifyingHost (value);
            it->second->endChangeGesture();
        }

        // A host hands parameter changes to the plug-in with the next audio block.
        processOneBlock (*source, random);
        source->getStateInformation (saved);
        source->releaseResources();

        for (const auto& [id, param] : params)
            savedValues[id] = param->getValue();
    }

    ASSERT_FALSE (saved.isEmpty());

    const auto restored = createInstance();
    ASSERT_NE (restored, nullptr);
    restored->prepareToPlay (sampleRate, maxBlockSize);
    restored->setStateInformation (saved.getData(), (int) saved.getSize());
    processOneBlock (*restored, random);

    const auto params = parametersById (*restored);
    ASSERT_EQ (params.size(), savedValues.size());

    for (const auto& [id, value] : changes)
        EXPECT_NEAR (params.at (GetParam().hostId (id))->getValue(), value, 1.0e-5) << id;

    for (const auto& [id, param] : params)
        EXPECT_NEAR (param->getValue(), savedValues.at (id), 1.0e-5) << id;

    // Saving the restored plug-in again gives the same blob: nothing was lost or added on the way.
    juce::MemoryBlock savedAgain;
    restored->getStateInformation (savedAgain);
    EXPECT_EQ (savedAgain, saved);
    restored->releaseResources();
}

//==============================================================================
/** A sine of 1 kHz on both channels. */
juce::AudioBuffer<float> tone (int numSamples, float amplitude)
{
    juce::AudioBuffer<float> buffer (2, numSamples);

    for (int i = 0; i < numSamples; ++i)
        for (int c = 0; c < 2; ++c)
            buffer.setSample (
                c, i,
                amplitude
                    * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / sampleRate));

    return buffer;
}

/** Band 4 (1 kHz, Q 0.707 by default) placed with +12 dB: 0.7 of its -30 to +30 dB range. */
void placeBoost (juce::AudioPluginInstance& instance, const BundleFormat& format)
{
    const auto params = parametersById (instance);

    for (const auto& [id, value] : { std::pair<const char*, float>{ "b4_used", 1.0f }, { "b4_gain", 0.7f } })
    {
        auto* param = params.at (format.hostId (id));
        param->beginChangeGesture();
        param->setValueNotifyingHost (value);
        param->endChangeGesture();
    }
}

// The plug-in crosses between processed and dry signal over 20 ms when the host switches its bypass.
constexpr int bypassFadeLength = 960;

TEST_P (HostedBundle, HostBypassFadesWithoutAClickAndPassesTheInputUnchanged)
{
    const auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    auto* bypass = instance->getBypassParameter();
    ASSERT_NE (bypass, nullptr) << "the format gives the host no bypass";

    instance->prepareToPlay (sampleRate, maxBlockSize);
    placeBoost (*instance, GetParam());

    // On between two blocks, off inside one, on inside one, off between two. A host that switches
    // inside a block splits the block there.
    struct Switch
    {
        int at;
        bool bypassed;
    };
    // Each where the tone is near a peak, where a jump between the two signals would be largest.
    const Switch switches[]{ { 25 * maxBlockSize, true },
                             { 43 * maxBlockSize + 484, false },
                             { 64 * maxBlockSize + 244, true },
                             { 86 * maxBlockSize, false } };
    const auto numSamples = 112 * maxBlockSize;

    const auto input = tone (numSamples, 0.25f);
    auto output = input;
    juce::MidiBuffer midi;

    std::vector<int> cuts;
    for (int at = 0; at < numSamples; at += maxBlockSize)
        cuts.push_back (at);
    for (const auto& s : switches)
        cuts.push_back (s.at);
    cuts.push_back (numSamples);
    std::sort (cuts.begin(), cuts.end());
    cuts.erase (std::unique (cuts.begin(), cuts.end()), cuts.end());

    for (size_t k = 0; k + 1 < cuts.size(); ++k)
    {
        for (const auto& s : switches)
            if (s.at == cuts[k])
                bypass->setValueNotifyingHost (s.bypassed ? 1.0f : 0.0f);

        juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 2, cuts[k], cuts[k + 1] - cuts[k]);
        instance->processBlock (view, midi);
    }

    instance->releaseResources();

    // The boosted tone before the first switch: about four times the input's level and steps.
    const auto boosted = output.getMagnitude (switches[0].at - 4800, 4800);
    const auto toneStep = largestStep (output, switches[0].at - 4800, switches[0].at);
    ASSERT_NEAR (boosted, 1.0f, 0.05f);
    ASSERT_GT (toneStep, 0.12f);

    for (const auto& s : switches)
    {
        SCOPED_TRACE ("switch at " + std::to_string (s.at));
        EXPECT_LT (largestStep (output, s.at - 64, s.at + bypassFadeLength + 64), toneStep * 1.05f);

        // Halfway through the fade, over one period of the tone, the output is neither the one signal
        // nor the other.
        const auto half = s.at + bypassFadeLength / 2;
        float fromInput = 0.0f;
        for (int i = half; i < half + 48; ++i)
            fromInput = std::max (fromInput, std::abs (output.getSample (0, i) - input.getSample (0, i)));
        EXPECT_GT (fromInput, 0.1f);
        EXPECT_LT (fromInput, 0.7f);

        if (!s.bypassed)
        {
            EXPECT_NEAR (output.getMagnitude (s.at + 4800, 4800), boosted, boosted * 0.01f)
                << "the boost does not come back";
        }
    }

    for (size_t k = 0; k < std::size (switches); k += 2)
    {
        const auto begin = switches[k].at + bypassFadeLength, end = switches[k + 1].at;

        for (int c = 0; c < 2; ++c)
            for (int i = begin; i < end; ++i)
                ASSERT_EQ (output.getSample (c, i), input.getSample (c, i))
                    << "bypassed, channel " << c << ", sample " << i;
    }
}

/** A layout a host may ask for: the main buses and the side-chain (0 channels: switched off). */
struct SidechainLayout
{
    int channels, keyChannels;
    bool lv2; // LV2's ports are fixed: stereo main buses, the side-chain connected or not

    juce::AudioProcessor::BusesLayout layout() const
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (channels));
        l.inputBuses.add (keyChannels > 0 ? juce::AudioChannelSet::canonicalChannelSet (keyChannels)
                                          : juce::AudioChannelSet::disabled());
        l.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (channels));
        return l;
    }
};

const SidechainLayout sidechainLayouts[]{ { 2, 2, true }, { 1, 1, false }, { 2, 0, true } };

/** Band 4 at 1 kHz as a dynamic bell that cuts by up to 12 dB above -30 dB, its detector on the side-chain.
 */
void placeKeyedBell (juce::AudioPluginInstance& instance, const BundleFormat& format)
{
    const auto params = parametersById (instance);
    const std::pair<const char*, float> values[]{ { "b4_used", 1.0f },
                                                  { "b4_range", 0.3f },    // -12 dB of -30 .. +30
                                                  { "b4_thresh", 0.625f }, // -30 dB of -80 .. 0
                                                  { "b4_key", 1.0f } };

    for (const auto& [id, value] : values)
    {
        auto* param = params.at (format.hostId (id));
        param->beginChangeGesture();
        param->setValueNotifyingHost (value);
        param->endChangeGesture();
    }
}

/** The side-chain is announced as a second input bus; the host may take it stereo with stereo main buses,
    mono with mono ones (VST3; LV2's ports are stereo), or switch it off. In each layout a band keyed by it
    ducks a quiet tone by its range while the key is loud, and leaves it alone without a key. */
TEST_P (HostedBundle, AnnouncesAndAcceptsTheSidechain)
{
    const auto isLv2 = std::string (GetParam().name) == lv2Format.name;

    for (const auto& l : sidechainLayouts)
    {
        SCOPED_TRACE (std::to_string (l.channels) + " channels, key of " + std::to_string (l.keyChannels));
        const auto instance = createInstance();
        ASSERT_NE (instance, nullptr);
        ASSERT_EQ (instance->getBusCount (true), 2);
        EXPECT_EQ (instance->getBus (true, 1)->getName(), "Sidechain");

        const auto accepted = instance->setBusesLayout (l.layout());
        if (isLv2 && !l.lv2)
        {
            EXPECT_FALSE (accepted);
            continue;
        }
        ASSERT_TRUE (accepted);
        EXPECT_EQ (instance->getTotalNumInputChannels(), l.channels + l.keyChannels);
        EXPECT_EQ (instance->getTotalNumOutputChannels(), l.channels);

        instance->prepareToPlay (sampleRate, maxBlockSize);
        placeKeyedBell (*instance, GetParam());

        const auto numSamples = 48 * maxBlockSize;
        const auto quiet = tone (numSamples, 0.003f);
        const auto loud = tone (numSamples, 0.5f);
        juce::AudioBuffer<float> output (l.channels, numSamples);
        juce::MidiBuffer midi;

        for (int start = 0; start < numSamples; start += maxBlockSize)
        {
            juce::AudioBuffer<float> block (std::max (l.channels + l.keyChannels, l.channels), maxBlockSize);
            for (int c = 0; c < l.channels; ++c)
                block.copyFrom (c, 0, quiet, c, start, maxBlockSize);
            for (int c = 0; c < l.keyChannels; ++c)
                block.copyFrom (l.channels + c, 0, loud, c, start, maxBlockSize);

            instance->processBlock (block, midi);

            for (int c = 0; c < l.channels; ++c)
                output.copyFrom (c, start, block, c, 0, maxBlockSize);
        }

        instance->releaseResources();

        const auto expectedDb = l.keyChannels > 0 ? -12.0f : 0.0f;
        for (int c = 0; c < l.channels; ++c)
        {
            const auto late = numSamples / 2;
            const auto gainDb =
                juce::Decibels::gainToDecibels (output.getRMSLevel (c, late, numSamples - late)
                                                / quiet.getRMSLevel (c, late, numSamples - late));
            EXPECT_NEAR (gainDb, expectedDb, 0.2f) << "channel " << c;
        }
    }
}

#if WELLENSCHNITZER_COUNT_ALLOCATIONS
TEST_P (HostedBundle, ProcessingThreadAllocatesNothingAfterTheFirstBlock)
{
    const auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    auto* bypass = instance->getBypassParameter();
    ASSERT_NE (bypass, nullptr);

    instance->prepareToPlay (sampleRate, maxBlockSize);
    placeBoost (*instance, GetParam());
    const auto params = parametersById (*instance);

    juce::Random random{ 77 };
    juce::AudioBuffer<float> buffer (2, maxBlockSize);
    juce::MidiBuffer midi;
    fillWithNoise (buffer, random);
    instance->processBlock (buffer, midi);

    // Bands switched on and off, kinds, placements, gains and the output changing, the host's bypass
    // switched every few blocks, blocks of changing lengths.
    const char* changing[]{ "b2_used", "b2_type", "b2_place", "b4_gain", "b4_range", "b7_used", "output" };
    const int lengths[]{ maxBlockSize, 1, 100, maxBlockSize - 1, 64 };
    long allocations = 0, deallocations = 0;

    for (size_t block = 0; block < 600; ++block)
    {
        if (block % 5 == 0)
        {
            auto* param = params.at (GetParam().hostId (changing[(block / 5) % std::size (changing)]));
            param->setValueNotifyingHost (random.nextFloat());
        }

        if (block % 40 == 20)
            bypass->setValueNotifyingHost (bypass->getValue() < 0.5f ? 1.0f : 0.0f);

        fillWithNoise (buffer, random);
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, 0,
                                       lengths[block % std::size (lengths)]);

        const allocation_counter::Scope scope;
        instance->processBlock (view, midi);
        allocations += scope.counts().allocations;
        deallocations += scope.counts().deallocations;
    }

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (deallocations, 0);
    instance->releaseResources();
}
#endif

INSTANTIATE_TEST_SUITE_P (Bundles, HostedBundle, testing::Values (vst3Format, lv2Format),
                          [] (const testing::TestParamInfo<BundleFormat>& paramInfo)
                          { return paramInfo.param.name; });

//==============================================================================
/** Every choice parameter with its items, as the plug-in names them, in index order. */
std::vector<std::pair<juce::String, juce::StringArray>> choiceParameters()
{
    const auto plusMinus = juce::String::fromUTF8 ("±");
    std::vector<std::pair<juce::String, juce::StringArray>> result{
        { "analyzer", { "Aus", "Pre", "Post", "Beide" } },
        { "scale", { plusMinus + "6 dB", plusMinus + "12 dB", plusMinus + "24 dB", plusMinus + "30 dB" } },
    };

    for (int n = 1; n <= 8; ++n)
    {
        const auto prefix = "b" + juce::String (n) + "_";
        result.push_back (
            { prefix + "type",
              { "Glocke", "Low Shelf", "High Shelf", "Low Cut", "High Cut", "Notch", "Bandpass" } });
        result.push_back (
            { prefix + "slope",
              { "6 dB/Okt", "12 dB/Okt", "18 dB/Okt", "24 dB/Okt", "36 dB/Okt", "48 dB/Okt" } });
        result.push_back ({ prefix + "place", { "Stereo", "Links", "Rechts", "Mid", "Side" } });
    }

    return result;
}

/** The values the plug-in itself stored in a state saved through the host, by parameter ID: the
    plug-in's own blob, taken out of the host's container for the format. */
std::map<juce::String, float> storedValues (const juce::MemoryBlock& hostState, const BundleFormat& format)
{
    juce::MemoryBlock blob;

    if (juce::String (format.name) == vst3Format.name)
    {
        // The VST3 host keeps the component's state as encoded text under "IComponent".
        if (const auto xml =
                juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
            if (const auto* component = xml->getChildByName ("IComponent"))
                blob.fromBase64Encoding (component->getAllSubText());
    }
    else
    {
        // The LV2 state is Turtle text; the plug-in keeps its blob as encoded text under its own property.
        const auto text = hostState.toString();
        const auto literal = text.fromFirstOccurrenceOf (lv2Uri + ":StateString>", false, false)
                                 .fromFirstOccurrenceOf ("\"", false, false)
                                 .upToFirstOccurrenceOf ("\"", false, false);
        blob.fromBase64Encoding (literal);
    }

    std::map<juce::String, float> values;

    if (const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize()))
        for (const auto* param : xml->getChildWithTagNameIterator ("PARAM"))
            values[param->getStringAttribute ("id")] = (float) param->getDoubleAttribute ("value");

    return values;
}

TEST_P (HostedBundle, ChoosingALabelSetsThatChoice)
{
    const auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (sampleRate, maxBlockSize);
    const auto params = parametersById (*instance);
    juce::Random random{ 3 };

    // A fresh instance shows each default by its own label ("24 dB/Okt", not the last item).
    for (const auto& p : publishedParameters())
        for (const auto& [id, items] : choiceParameters())
            if (id == p.id)
            {
                EXPECT_EQ (params.at (GetParam().hostId (id))->getCurrentValueAsText(),
                           GetParam().hostLabel (items[(int) p.defaultValue]))
                    << id;
            }

    // Round r chooses item r of every list (the last one where a list is shorter), as a host does from
    // the menu it builds out of the labels.
    for (int round = 0; round < 7; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));

        for (const auto& [id, items] : choiceParameters())
        {
            auto* param = params.at (GetParam().hostId (id));

            // The menu a host builds: the text at each of the parameter's steps.
            for (int i = 0; i < items.size(); ++i)
                EXPECT_EQ (param->getText ((float) i / (float) (items.size() - 1), 1024),
                           GetParam().hostLabel (items[i]))
                    << id;

            const auto label = GetParam().hostLabel (items[std::min (round, items.size() - 1)]);
            param->beginChangeGesture();
            param->setValueNotifyingHost (param->getValueForText (label));
            param->endChangeGesture();
            EXPECT_EQ (param->getCurrentValueAsText(), label) << id;
        }

        processOneBlock (*instance, random);
        juce::MemoryBlock state;
        instance->getStateInformation (state);
        const auto stored = storedValues (state, GetParam());
        ASSERT_FALSE (stored.empty());

        for (const auto& [id, items] : choiceParameters())
            EXPECT_EQ (stored.at (id), (float) std::min (round, items.size() - 1)) << id;
    }

    instance->releaseResources();
}

TEST_P (HostedBundle, ShuffledRestoreGivesBackTheSavedValues)
{
    // As a strict validator does it: random normalised values for every parameter in a shuffled order,
    // save, other random values, restore, read back. What the host reads must be what the state holds.
    const auto published = publishedParameters();
    juce::Random random{ 11 };

    for (const auto seed : { 1u, 2u, 3u, 4u, 5u })
    {
        SCOPED_TRACE ("seed " + std::to_string (seed));
        const auto instance = createInstance();
        ASSERT_NE (instance, nullptr);
        instance->prepareToPlay (sampleRate, maxBlockSize);

        const auto params = parametersById (*instance);
        std::vector<juce::AudioProcessorParameter*> order;
        for (const auto& entry : params)
            order.push_back (entry.second);

        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);
        const auto writeRandomValues = [&]
        {
            std::shuffle (order.begin(), order.end(), rng);
            for (auto* param : order)
                param->setValue (unit (rng));

            processOneBlock (*instance, random);
        };

        writeRandomValues();
        juce::MemoryBlock saved;
        instance->getStateInformation (saved);
        const auto stored = storedValues (saved, GetParam());
        ASSERT_EQ (stored.size(), published.size());

        writeRandomValues();
        instance->setStateInformation (saved.getData(), (int) saved.getSize());
        processOneBlock (*instance, random);

        for (const auto& p : published)
        {
            const auto expected = expectedNormalised (p, stored.at (p.id), GetParam());
            const auto read = params.at (GetParam().hostId (p.id))->getValue();
            EXPECT_NEAR (read, expected, 0.1) << p.id;

            // A switch or a choice reads back exactly the step it saved.
            if (p.range.interval == 1.0f)
            {
                EXPECT_FLOAT_EQ (read, expected) << p.id;
            }
        }

        instance->releaseResources();
    }
}

//==============================================================================
/** The standard output of a program run to its end. */
juce::String outputOf (const juce::StringArray& command)
{
    juce::ChildProcess process;

    if (!process.start (command, juce::ChildProcess::wantStdOut))
        return {};

    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    return output;
}

/** One statement of an N-Triples document; literals are unescaped and stripped of their type. */
struct Triple
{
    juce::String subject, predicate, object;
};

juce::String unescapeLiteral (const juce::String& text)
{
    juce::String result;

    for (auto i = 0; i < text.length(); ++i)
    {
        const auto c = text[i];

        if (c != '\\' || i + 1 >= text.length())
        {
            result += juce::String::charToString (c);
            continue;
        }

        const auto kind = text[++i];

        if (kind == 'u' || kind == 'U')
        {
            const auto digits = kind == 'u' ? 4 : 8;
            result += juce::String::charToString (
                (juce::juce_wchar) text.substring (i + 1, i + 1 + digits).getHexValue32());
            i += digits;
        }
        else
        {
            result += juce::String::charToString (kind == 'n' ? '\n' : kind == 't' ? '\t' : kind);
        }
    }

    return result;
}

juce::String nodeText (const juce::String& node)
{
    if (node.startsWithChar ('<'))
        return node.substring (1, node.length() - 1);

    if (node.startsWithChar ('"'))
        return unescapeLiteral (node.substring (1, node.lastIndexOfChar ('"')));

    return node; // a blank node
}

std::vector<Triple> readTriples (const juce::String& ntriples)
{
    std::vector<Triple> triples;

    for (auto line : juce::StringArray::fromLines (ntriples))
    {
        line = line.trim();

        if (line.isEmpty() || !line.endsWithChar ('.'))
            continue;

        line = line.dropLastCharacters (1).trimEnd();
        const auto subject = line.upToFirstOccurrenceOf (" ", false, false);
        const auto rest = line.fromFirstOccurrenceOf (" ", false, false);
        const auto predicate = rest.upToFirstOccurrenceOf (" ", false, false);
        const auto object = rest.fromFirstOccurrenceOf (" ", false, false);
        triples.push_back ({ nodeText (subject), nodeText (predicate), nodeText (object) });
    }

    return triples;
}

/** Every object of a subject and predicate, in sorted order. */
juce::StringArray objectsOf (const std::vector<Triple>& triples, const juce::String& subject,
                             const juce::String& predicate)
{
    juce::StringArray objects;

    for (const auto& t : triples)
        if (t.subject == subject && t.predicate == predicate)
            objects.add (t.object);

    objects.sort (false);
    return objects;
}

/** The objects of a subject and predicate as one readable line. */
juce::String objectLine (const std::vector<Triple>& triples, const juce::String& subject,
                         const juce::String& predicate)
{
    return objectsOf (triples, subject, predicate).joinIntoString (" ");
}

const juce::String lv2Ns{ "http://lv2plug.in/ns/lv2core#" };
const juce::String rdfNs{ "http://www.w3.org/1999/02/22-rdf-syntax-ns#" };
const juce::String rdfsNs{ "http://www.w3.org/2000/01/rdf-schema#" };
const juce::String unitsNs{ "http://lv2plug.in/ns/extensions/units#" };
const juce::String doapNs{ "http://usefulinc.com/ns/doap#" };

/** The LV2 bundle as hosts read it: lilv for the plug-in, sord for the description's statements. */
class Lv2Metadata : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        const auto searchPath = lv2Bundle().getParentDirectory().getFullPathName() + ":" + LV2_SCHEMA_DIR;
        lv2info = new juce::String (
            outputOf ({ "/usr/bin/env", "LV2_PATH=" + searchPath, LV2INFO_PROGRAM, lv2Uri }));

        const auto dsp = lv2Bundle().getChildFile ("dsp.ttl").getFullPathName();
        triples = new std::vector<Triple> (readTriples (outputOf ({ SORDI_PROGRAM, "-o", "ntriples", dsp })));
    }

    static void TearDownTestSuite()
    {
        delete lv2info;
        delete triples;
        lv2info = nullptr;
        triples = nullptr;
    }

    /** The value of a "Name: value" line of lv2info's report, and the lines that continue it. */
    static juce::StringArray lv2infoEntry (const juce::String& name)
    {
        juce::StringArray values;
        auto inEntry = false;

        for (const auto& line : juce::StringArray::fromLines (*lv2info))
        {
            if (line.startsWith ("\t" + name + ":"))
            {
                inEntry = true;
                values.add (line.fromFirstOccurrenceOf (":", false, false).trim());
            }
            else if (inEntry && line.startsWith ("\t ") && line.trim().isNotEmpty())
            {
                values.add (line.trim());
            }
            else
            {
                inEntry = false;
            }
        }

        return values;
    }

    static juce::String* lv2info;
    static std::vector<Triple>* triples;
};

juce::String* Lv2Metadata::lv2info = nullptr;
std::vector<Triple>* Lv2Metadata::triples = nullptr;

TEST_F (Lv2Metadata, LilvFilesThePlugInAsAnEqualiserWithANamedPreset)
{
    ASSERT_TRUE (lv2info->startsWith (lv2Uri)) << *lv2info;
    EXPECT_EQ (lv2infoEntry ("Name").joinIntoString (" "), "Vazizirivez Wellenschnitzer");
    EXPECT_EQ (lv2infoEntry ("Class").joinIntoString (" "), "Parametric EQ Plugin");
    EXPECT_EQ (lv2infoEntry ("Author").joinIntoString (" "), "Zelvo Zire");

    // Without an address there is no e-mail entry, rather than the description file's own address.
    EXPECT_TRUE (lv2infoEntry ("Author Email").isEmpty())
        << lv2infoEntry ("Author Email").joinIntoString (" ");

    auto presets = lv2infoEntry ("Presets");
    presets.removeEmptyStrings();
    EXPECT_EQ (presets.joinIntoString (" | "), "Standard");

    EXPECT_EQ (objectLine (*triples, lv2Uri, rdfNs + "type"),
               lv2Ns + "ParaEQPlugin " + lv2Ns + "Plugin " + doapNs + "Project");
}

TEST_F (Lv2Metadata, ChoiceLabelsSitAtTheIndexWhoseTextThePlugInGives)
{
    // The plug-in's own texts, as its VST3 build gives them to a host.
    juce::AudioPluginFormatManager manager;
    manager.addDefaultFormats();
    auto* format = findFormat (manager, vst3Format.name);
    ASSERT_NE (format, nullptr);
    juce::OwnedArray<juce::PluginDescription> found;
    format->findAllTypesForFile (found, vst3Bundle().getFullPathName());
    ASSERT_EQ (found.size(), 1);
    juce::String error;
    const auto plugin = manager.createPluginInstance (*found[0], sampleRate, maxBlockSize, error);
    ASSERT_NE (plugin, nullptr) << error;
    const auto params = parametersById (*plugin);

    for (const auto& [id, items] : choiceParameters())
    {
        SCOPED_TRACE (id.toStdString());
        const auto subject = lv2Uri + ":" + id;
        const auto maxIndex = items.size() - 1;

        // The values a host sends run over the declared range, so a label's value is its index.
        EXPECT_EQ (objectLine (*triples, subject, lv2Ns + "minimum"), "0");
        EXPECT_EQ (objectLine (*triples, subject, lv2Ns + "maximum"), juce::String (maxIndex));

        const auto points = objectsOf (*triples, subject, lv2Ns + "scalePoint");
        ASSERT_EQ (points.size(), items.size());
        std::map<int, juce::String> labelAt;

        for (const auto& point : points)
        {
            const auto values = objectsOf (*triples, point, rdfNs + "value");
            const auto labels = objectsOf (*triples, point, rdfsNs + "label");
            ASSERT_EQ (values.size(), 1);
            ASSERT_EQ (labels.size(), 1);

            const auto index = values[0].getIntValue();
            EXPECT_EQ (values[0], juce::String (index)) << "not a whole index";
            ASSERT_TRUE (juce::isPositiveAndNotGreaterThan (index, maxIndex)) << values[0];
            EXPECT_TRUE (labelAt.emplace (index, labels[0]).second) << "two labels at " << index;
        }

        auto* param = params.at (vst3HostId (id));

        for (const auto& [index, label] : labelAt)
            EXPECT_EQ (label, param->getText ((float) index / (float) maxIndex, 1024)) << "index " << index;
    }
}

TEST_F (Lv2Metadata, UnitsOnFrequencyLevelsAndTimes)
{
    for (const auto& p : publishedParameters())
    {
        const auto suffix = p.id.fromFirstOccurrenceOf ("_", false, false);
        const auto unit =
            suffix == "freq"                                                                       ? "hz"
            : p.id == "output" || juce::StringArray{ "gain", "range", "thresh" }.contains (suffix) ? "db"
            : suffix == "attack" || suffix == "release"                                            ? "ms"
                                                                                                   : "";

        EXPECT_EQ (objectLine (*triples, lv2Uri + ":" + p.id, unitsNs + "unit"),
                   *unit != 0 ? unitsNs + unit : juce::String())
            << p.id;
    }
}

TEST_F (Lv2Metadata, BlockLengthFeaturesAreOptional)
{
    // Hosts with a variable period offer no bounded block length, and some no options at all.
    const auto required = lv2infoEntry ("Required Features");
    EXPECT_EQ (required.joinIntoString (" "), "http://lv2plug.in/ns/ext/urid#map");

    const auto optional = lv2infoEntry ("Optional Features");
    EXPECT_TRUE (optional.contains ("http://lv2plug.in/ns/ext/buf-size#boundedBlockLength"))
        << optional.joinIntoString (" ");
    EXPECT_TRUE (optional.contains ("http://lv2plug.in/ns/ext/options#options"))
        << optional.joinIntoString (" ");
}

TEST_F (Lv2Metadata, VersionIsTheProducts)
{
    // LV2 has no major number and reads minor version 0 as experimental: the product's major and minor
    // numbers make the LV2 minor version, its patch number the micro version.
    const auto parts = juce::StringArray::fromTokens (WELLENSCHNITZER_VERSION, ".", "");
    ASSERT_EQ (parts.size(), 3);

    EXPECT_EQ (objectLine (*triples, lv2Uri, lv2Ns + "minorVersion"),
               juce::String (parts[0].getIntValue() * 100 + parts[1].getIntValue()));
    EXPECT_EQ (objectLine (*triples, lv2Uri, lv2Ns + "microVersion"), parts[2]);

    const auto releases = objectsOf (*triples, lv2Uri, doapNs + "release");
    ASSERT_EQ (releases.size(), 1);
    EXPECT_EQ (objectLine (*triples, releases[0], doapNs + "revision"), WELLENSCHNITZER_VERSION);
}

//==============================================================================
// Debian's framework writes the LV2 URI into the bundle's metadata only; the plug-in target defines
// it for the binary as well. A host matches the two when it instantiates, so they must agree.
TEST (Lv2Uri, MetadataAndBinaryAgree)
{
    juce::AudioPluginFormatManager manager;
    manager.addDefaultFormats();
    auto* format = findFormat (manager, "LV2");
    ASSERT_NE (format, nullptr);

    // The URI in the bundle's .ttl files, as the host's metadata reader sees it.
    const auto metadataUris = lv2UrisAddedBy (*format, lv2Bundle().getParentDirectory());
    ASSERT_EQ (metadataUris.joinIntoString (", "), lv2Uri);

    // The URI the binary answers with.
    juce::DynamicLibrary binary;
    ASSERT_TRUE (binary.open (lv2Binary().getFullPathName())) << lv2Binary().getFullPathName();
    const auto descriptorFunction = (LV2_Descriptor_Function) binary.getFunction ("lv2_descriptor");
    ASSERT_NE (descriptorFunction, nullptr);
    const auto* descriptor = descriptorFunction (0);
    ASSERT_NE (descriptor, nullptr);
    EXPECT_EQ (juce::String::fromUTF8 (descriptor->URI), lv2Uri);
    EXPECT_EQ (descriptorFunction (1), nullptr) << "one plug-in per binary";

    // The practical proof: the host instantiates the plug-in by the metadata's URI.
    juce::OwnedArray<juce::PluginDescription> found;
    format->findAllTypesForFile (found, metadataUris[0]);
    ASSERT_EQ (found.size(), 1);

    juce::String error;
    const auto instance = manager.createPluginInstance (*found[0], sampleRate, maxBlockSize, error);
    EXPECT_NE (instance, nullptr);
    EXPECT_TRUE (error.isEmpty()) << error;
}
} // namespace
