#include "engine/WellenschnitzerProcessor.h"

#include "editor/StandaloneTexts.h"
#include "editor/WellenschnitzerEditor.h"
#include "engine/StoredState.h"
#include "engine/SwitchParameter.h"
#include "engine/ValueParser.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

const std::array<const char*, eq::numBandTypes> typeNames{ "Glocke",   "Low Shelf", "High Shelf", "Low Cut",
                                                           "High Cut", "Notch",     "Bandpass" };
const std::array<const char*, eq::numPlacements> placeNames{ "Stereo", "Links", "Rechts", "Mid", "Side" };

namespace
{
const juce::String productName{ "Vazizirivez Wellenschnitzer" };
const juce::Identifier stateType{ "WELLENSCHNITZER" };
const juce::Identifier alternativeStateType{ "MORAVELL" };
const juce::Identifier editorWidthId{ "editorWidth" };
const juce::Identifier editorHeightId{ "editorHeight" };

/** A stored editor dimension: whole pixels written as digits, or nothing. */
std::optional<int> readPixels (const juce::var& stored)
{
    const auto text = stored.toString().trim();

    if (text.isEmpty() || text.length() > 5 || !text.containsOnly ("0123456789"))
        return std::nullopt;

    return text.getIntValue();
}

constexpr int parameterVersion = 1;

juce::String dbText (float v, int)
{
    if (std::abs (v) < 0.05f)
        return "0.0 dB";

    return (v > 0.0f ? "+" : "") + juce::String (v, 1) + " dB";
}

juce::String hzText (float v, int)
{
    if (v >= 1000.0f)
        return juce::String (v / 1000.0f, v < 10000.0f ? 2 : 1) + " kHz";

    return juce::String (juce::roundToInt (v)) + " Hz";
}

juce::String qText (float v, int) { return juce::String (v, v < 10.0f ? 2 : 1); }

juce::String msText (float v, int)
{
    if (v < 10.0f)
        return juce::String (v, 1) + " ms";

    return juce::String (juce::roundToInt (v)) + " ms";
}

using StringFromValue = juce::String (*) (float, int);

/** The framework's range with its own mapping, except that the way to 0..1 is refined: where a normalised
    value exists that maps back to the very same real value, that one is taken. Without it a skewed range
    moves a value by a few float steps on every save and load, so a session would not reopen exactly. */
juce::NormalisableRange<float> exactRange (float start, float end, float interval, float skew)
{
    const juce::NormalisableRange<float> plain{ start, end, interval, skew };

    auto toValue = [plain] (float proportion)
    { return plain.snapToLegalValue (plain.convertFrom0to1 (proportion)); };

    juce::NormalisableRange<float> range{ start, end,
                                          [plain] (float, float, float proportion)
                                          { return plain.convertFrom0to1 (proportion); },
                                          [plain, toValue] (float, float, float value)
                                          {
                                              const auto first = plain.convertTo0to1 (value);
                                              if (toValue (first) == value)
                                                  return first;

                                              // The neighbours of the plain answer, nearest first.
                                              auto below = first, above = first;
                                              for (int step = 0; step < 64; ++step)
                                              {
                                                  above = std::nextafter (above, 2.0f);
                                                  if (above <= 1.0f && toValue (above) == value)
                                                      return above;

                                                  below = std::nextafter (below, -1.0f);
                                                  if (below >= 0.0f && toValue (below) == value)
                                                      return below;
                                              }

                                              return first;
                                          } };

    range.interval = interval;
    range.skew = skew;
    return range;
}

std::unique_ptr<juce::AudioParameterFloat> makeFloat (const juce::String& id, const juce::String& name,
                                                      float start, float end, float interval, float skew,
                                                      float defaultValue, StringFromValue text,
                                                      value_text::Unit unit)
{
    // Text that is no value of this kind leaves the parameter where it is: the function is handed the
    // parameter once it exists, so that it can answer with the current value.
    auto self = std::make_shared<juce::AudioParameterFloat*> (nullptr);

    auto fromText = [self, unit, defaultValue] (const juce::String& typed)
    {
        if (const auto value = value_text::parse (typed, unit))
            return (float) *value;

        return *self != nullptr ? (*self)->get() : defaultValue;
    };

    auto parameter = std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID{ id, parameterVersion }, name, exactRange (start, end, interval, skew),
        defaultValue,
        juce::AudioParameterFloatAttributes().withStringFromValueFunction (text).withValueFromStringFunction (
            fromText));
    *self = parameter.get();
    return parameter;
}

std::unique_ptr<juce::AudioParameterChoice> makeChoice (const juce::String& id, const juce::String& name,
                                                        const juce::StringArray& items, int defaultIndex,
                                                        bool automatable = true)
{
    return std::make_unique<juce::AudioParameterChoice> (
        juce::ParameterID{ id, parameterVersion }, name, items, defaultIndex,
        juce::AudioParameterChoiceAttributes().withAutomatable (automatable));
}

std::unique_ptr<juce::AudioParameterBool> makeBool (const juce::String& id, const juce::String& name,
                                                    bool defaultValue)
{
    return std::make_unique<SwitchParameter> (juce::ParameterID{ id, parameterVersion }, name, defaultValue);
}

juce::StringArray slopeNames()
{
    juce::StringArray names;

    for (auto dbPerOctave : eq::kSlopes)
        names.add (juce::String (dbPerOctave) + " dB/Okt");

    return names;
}
} // namespace

WellenschnitzerProcessor::WellenschnitzerProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
                                .withInput ("Sidechain", juce::AudioChannelSet::stereo(), false))
    , apvts (*this, nullptr, stateType, createLayout())
{
    for (int b = 0; b < numBands; ++b)
    {
        auto& p = bandParams[(size_t) b];
        auto raw = [this, b] (const char* suffix) { return apvts.getRawParameterValue (bandId (b, suffix)); };

        p.used = raw ("used");
        p.on = raw ("on");
        p.type = raw ("type");
        p.freq = raw ("freq");
        p.gain = raw ("gain");
        p.q = raw ("q");
        p.slope = raw ("slope");
        p.range = raw ("range");
        p.thresh = raw ("thresh");
        p.attack = raw ("attack");
        p.release = raw ("release");
        p.place = raw ("place");
        p.key = raw ("key");

        bandDynamicDb[(size_t) b].store (0.0f, std::memory_order_relaxed);
    }

    outputParam = apvts.getRawParameterValue ("output");
    analyzerParam = apvts.getRawParameterValue ("analyzer");
}

WellenschnitzerProcessor::~WellenschnitzerProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout WellenschnitzerProcessor::createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    layout.add (
        makeFloat ("output", "Ausgang", -24.0f, 24.0f, 0.1f, 1.0f, 0.0f, dbText, value_text::Unit::decibels));
    layout.add (makeChoice ("analyzer", "Analyzer", { "Aus", "Pre", "Post", "Beide" }, 3, false));
    layout.add (makeChoice ("scale", "Skala",
                            { juce::String::fromUTF8 ("±6 dB"), juce::String::fromUTF8 ("±12 dB"),
                              juce::String::fromUTF8 ("±24 dB"), juce::String::fromUTF8 ("±30 dB") },
                            1, false));

    juce::StringArray types;
    for (auto* name : typeNames)
        types.add (name);

    for (int b = 0; b < numBands; ++b)
    {
        const auto number = juce::String (b + 1);
        const auto prefix = "Band " + number + " ";
        auto group =
            std::make_unique<juce::AudioProcessorParameterGroup> ("band" + number, "Band " + number, " | ");

        // Each non-unit skew puts one chosen value at the middle of the control's travel:
        // 1 kHz for frequency, Q 1.0, 10 ms attack and 150 ms release.
        group->addChild (makeBool (bandId (b, "used"), prefix + "vorhanden", false));
        group->addChild (makeBool (bandId (b, "on"), prefix + "aktiv", true));
        group->addChild (makeChoice (bandId (b, "type"), prefix + "Typ", types, eq::bell));
        group->addChild (makeFloat (bandId (b, "freq"), prefix + "Frequenz", 10.0f, 30000.0f, 0.0f,
                                    0.20321448f, defaultFrequencies[(size_t) b], hzText,
                                    value_text::Unit::hertz));
        group->addChild (makeFloat (bandId (b, "gain"), prefix + "Gain", -30.0f, 30.0f, 0.01f, 1.0f, 0.0f,
                                    dbText, value_text::Unit::decibels));
        group->addChild (makeFloat (bandId (b, "q"), prefix + "Q", 0.1f, 30.0f, 0.0f, 0.19786008f, 0.707f,
                                    qText, value_text::Unit::factor));
        group->addChild (makeChoice (bandId (b, "slope"), prefix + "Steilheit", slopeNames(), 3));
        group->addChild (makeFloat (bandId (b, "range"), prefix + "Dynamik", -30.0f, 30.0f, 0.01f, 1.0f, 0.0f,
                                    dbText, value_text::Unit::decibels));
        group->addChild (makeFloat (bandId (b, "thresh"), prefix + "Schwelle", -80.0f, 0.0f, 0.1f, 1.0f,
                                    -24.0f, dbText, value_text::Unit::decibels));
        group->addChild (makeFloat (bandId (b, "attack"), prefix + "Attack", 0.1f, 200.0f, 0.0f, 0.23064294f,
                                    10.0f, msText, value_text::Unit::milliseconds));
        group->addChild (makeFloat (bandId (b, "release"), prefix + "Release", 5.0f, 2000.0f, 0.0f,
                                    0.26439190f, 120.0f, msText, value_text::Unit::milliseconds));
        group->addChild (makeChoice (bandId (b, "place"), prefix + "Kanal",
                                     juce::StringArray (placeNames.data(), (int) placeNames.size()),
                                     eq::stereo));

        layout.add (std::move (group));
    }

    // What each band's detector hears. These came after the first 99 parameters, which hosts address by
    // their place too, so they sit in a group of their own after the bands.
    auto keys = std::make_unique<juce::AudioProcessorParameterGroup> ("sidechain", "Sidechain", " | ");
    for (int b = 0; b < numBands; ++b)
        keys->addChild (makeChoice (bandId (b, "key"), "Band " + juce::String (b + 1) + " Sidechain",
                                    { "Intern", "Extern" }, 0));
    layout.add (std::move (keys));

    return layout;
}

juce::String WellenschnitzerProcessor::bandId (int band, const char* suffix)
{
    return "b" + juce::String (band + 1) + "_" + suffix;
}

const juce::String WellenschnitzerProcessor::getName() const { return productName; }

void WellenschnitzerProcessor::prepareToPlay (double sampleRate, int)
{
    preparedSampleRate = sampleRate;

    for (int b = 0; b < numBands; ++b)
        engine::prepareBand (bands[(size_t) b], bandParams[(size_t) b], sampleRate);

    bandEngine.prepare (kernelPath);
    listening.prepare (sampleRate);

    outputGain.reset (sampleRate, 0.02);
    outputGain.setCurrentAndTargetValue (outputFactor());

    // A plug-in the host keeps bypassed stays so; a fade under way ends where it was going.
    bypassFadeLength = std::max (1, juce::roundToInt (bypassFadeSeconds * sampleRate));
    bypassFadePosition = bandsNeedRestart ? 0 : bypassFadeLength;
}

float WellenschnitzerProcessor::outputFactor() const noexcept
{
    const auto db = outputParam->load (std::memory_order_relaxed);
    return db > -100.0f ? std::pow (10.0f, db / 20.0f) : 0.0f;
}

void WellenschnitzerProcessor::releaseResources() {}

bool WellenschnitzerProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();

    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;

    if (layouts.getMainInputChannelSet() != out)
        return false;

    // The side-chain may be mono or stereo whatever the main buses carry, or switched off.
    if (layouts.inputBuses.size() > 1)
    {
        const auto key = layouts.getChannelSet (true, 1);
        return key.isDisabled() || key == juce::AudioChannelSet::mono()
               || key == juce::AudioChannelSet::stereo();
    }

    return true;
}

void WellenschnitzerProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    render (buffer, true);
}

void WellenschnitzerProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    render (buffer, false);
}

void WellenschnitzerProcessor::render (juce::AudioBuffer<float>& buffer, bool processed) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();

    for (auto ch = getTotalNumInputChannels(); ch < numChannels; ++ch)
        buffer.clear (ch, 0, numSamples);

    if (numSamples == 0 || numChannels == 0)
        return;

    listenRequest = listenedBand.load (std::memory_order_relaxed);

    const auto mode =
        static_cast<AnalyzerMode> (static_cast<int> (analyzerParam->load (std::memory_order_relaxed)));
    // With a mono main bus the side-chain's channels follow channel 0: channel 1 is not the right channel.
    auto* left = buffer.getWritePointer (0);
    auto* right =
        numChannels >= 2 && getMainBusNumInputChannels() != 1 ? buffer.getWritePointer (1) : nullptr;
    const auto key = layOutKey (buffer, right != nullptr);

    if (mode == AnalyzerMode::pre || mode == AnalyzerMode::both)
        preFifo.push (left, right, numSamples, getKernels().mixToMono);

    if (processed && bypassFadePosition == bypassFadeLength && !bandsNeedRestart)
        runBands (left, right, key, numSamples);
    else if (processed || bypassFadePosition > 0)
        crossfade (left, right, key, numSamples, processed);
    // else: bypassed, the input passes unchanged.

    const auto peak = getKernels().peak (left, right, numSamples);
    outputLevel.store (std::max (peak, 0.9f * outputLevel.load (std::memory_order_relaxed)),
                       std::memory_order_relaxed);

    if (mode == AnalyzerMode::post || mode == AnalyzerMode::both)
        postFifo.push (left, right, numSamples, getKernels().mixToMono);
}

engine::KeyInput WellenschnitzerProcessor::layOutKey (juce::AudioBuffer<float>& buffer,
                                                      bool twoChannels) noexcept
{
    const auto* bus = getBus (true, 1);
    if (bus == nullptr || !bus->isEnabled())
        return {};

    const auto first = bus->getChannelIndexInProcessBlockBuffer (0);
    const auto count = bus->getNumberOfChannels();
    if (count <= 0 || first + count > buffer.getNumChannels())
        return {};

    // A mono key is the same signal on both sides; for bands on one channel a stereo key is folded into its
    // mid, the one signal such a band would hear of a stereo input. The key's channels are ours to overwrite.
    auto* keyLeft = buffer.getWritePointer (first);
    const auto* keyRight = count >= 2 ? buffer.getReadPointer (first + 1) : keyLeft;

    if (twoChannels)
        return { keyLeft, keyRight };

    if (keyRight != keyLeft)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            keyLeft[i] = (keyLeft[i] + keyRight[i]) * 0.5f;

    return { keyLeft, nullptr };
}

bool WellenschnitzerProcessor::anyBandKeyed() const noexcept
{
    return std::any_of (bandParams.begin(), bandParams.end(),
                        [] (const BandParams& p) { return engine::isKeyed (p); });
}

void WellenschnitzerProcessor::runBands (float* left, float* right, const engine::KeyInput& key,
                                         int numSamples) noexcept
{
    if (key.left != nullptr || !anyBandKeyed())
    {
        listening.process (bandEngine, bands.data(), bandParams.data(), numBands, listenRequest, left, right,
                           numSamples, key);
    }
    else
    {
        // Without a side-chain a keyed band hears silence, as long as the block in pieces of whole chunks,
        // which give the same samples as the block at once.
        for (int start = 0; start < numSamples; start += silentKeyLength)
        {
            const auto length = std::min (silentKeyLength, numSamples - start);
            const engine::KeyInput silence{ silentKey.data(), right != nullptr ? silentKey.data() : nullptr };
            listening.process (bandEngine, bands.data(), bandParams.data(), numBands, listenRequest,
                               left + start, right != nullptr ? right + start : nullptr, length, silence);
        }
    }

    for (int b = 0; b < numBands; ++b)
        bandDynamicDb[(size_t) b].store (bands[(size_t) b].dynamicDb, std::memory_order_relaxed);

    outputGain.setTargetValue (outputFactor());
    applyOutputGain (left, right, numSamples);
}

void WellenschnitzerProcessor::crossfade (float* left, float* right, const engine::KeyInput& key,
                                          int numSamples, bool towardsProcessed) noexcept
{
    if (towardsProcessed && bandsNeedRestart)
        restartBands();

    const auto step = towardsProcessed ? 1 : -1;
    const auto target = towardsProcessed ? bypassFadeLength : 0;
    const auto length = (float) bypassFadeLength;

    for (int start = 0; start < numSamples;)
    {
        if (bypassFadePosition == target)
        {
            // The fade is over: the rest of the block is processed as usual, or left as it came in.
            if (towardsProcessed)
                runBands (left + start, right != nullptr ? right + start : nullptr, key.from (start),
                          numSamples - start);

            break;
        }

        const auto pieceLength = std::min (numSamples - start, bypassPieceLength);
        float* const channels[]{ left + start, right != nullptr ? right + start : nullptr };

        for (size_t ch = 0; ch < 2; ++ch)
            if (channels[ch] != nullptr)
                std::copy (channels[ch], channels[ch] + pieceLength, dryPiece[ch].begin());

        runBands (channels[0], channels[1], key.from (start), pieceLength);

        for (int i = 0; i < pieceLength; ++i)
        {
            if (bypassFadePosition != target)
                bypassFadePosition += step;

            const auto mix = (float) bypassFadePosition / length;

            for (size_t ch = 0; ch < 2; ++ch)
            {
                if (channels[ch] == nullptr)
                    continue;

                const auto dry = dryPiece[ch][(size_t) i];
                auto& out = channels[ch][i];

                // The ends are exact: the dry signal bit for bit, the processed one as the bands gave it.
                out = bypassFadePosition == 0                  ? dry
                      : bypassFadePosition == bypassFadeLength ? out
                                                               : dry + (out - dry) * mix;
            }
        }

        start += pieceLength;
    }

    if (!towardsProcessed && bypassFadePosition == 0)
    {
        // From here on the bands stand still; they start afresh when the bypass ends.
        bandsNeedRestart = true;

        for (auto& offset : bandDynamicDb)
            offset.store (0.0f, std::memory_order_relaxed);
    }
}

void WellenschnitzerProcessor::restartBands() noexcept
{
    for (int b = 0; b < numBands; ++b)
    {
        auto& band = bands[(size_t) b];
        engine::prepareBand (band, bandParams[(size_t) b], preparedSampleRate);
        band.envelopeDb = -120.0f; // the detector has heard nothing yet
    }

    listening.prepare (preparedSampleRate);
    outputGain.setCurrentAndTargetValue (outputFactor());
    bandsNeedRestart = false;
}

void WellenschnitzerProcessor::applyOutputGain (float* left, float* right, int numSamples) noexcept
{
    if (!outputGain.isSmoothing())
    {
        // A steady gain is the same factor for every sample; unity leaves the samples as they are.
        const auto factor = outputGain.getTargetValue();
        if (factor != 1.0f)
        {
            juce::FloatVectorOperations::multiply (left, factor, numSamples);
            if (right != nullptr)
                juce::FloatVectorOperations::multiply (right, factor, numSamples);
        }
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const auto factor = outputGain.getNextValue();
        left[i] *= factor;
        if (right != nullptr)
            right[i] *= factor;
    }
}

double WellenschnitzerProcessor::getTailLengthSeconds() const { return 0.0; }
bool WellenschnitzerProcessor::acceptsMidi() const { return false; }
bool WellenschnitzerProcessor::producesMidi() const { return false; }
bool WellenschnitzerProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* WellenschnitzerProcessor::createEditor()
{
    return new WellenschnitzerEditor (*this);
}

bool WellenschnitzerProcessor::hasEditor() const { return true; }

int WellenschnitzerProcessor::getNumPrograms() { return 1; }
int WellenschnitzerProcessor::getCurrentProgram() { return 0; }
void WellenschnitzerProcessor::setCurrentProgram (int) {}
const juce::String WellenschnitzerProcessor::getProgramName (int) { return {}; }
void WellenschnitzerProcessor::changeProgramName (int, const juce::String&) {}

void WellenschnitzerProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = apvts.copyState();

    if (!editorSize.isEmpty())
    {
        state.setProperty (editorWidthId, editorSize.getWidth(), nullptr);
        state.setProperty (editorHeightId, editorSize.getHeight(), nullptr);
    }

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void WellenschnitzerProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // The framework's reader would hand hostile bytes to a parser that can hang or read past the text.
    const auto xml = readStoredState (data, sizeInBytes);

    if (xml == nullptr)
        return;

    const auto rootTag = xml->getTagName();

    if (!rootTag.equalsIgnoreCase (stateType.toString())
        && !rootTag.equalsIgnoreCase (alternativeStateType.toString()))
        return;

    auto tree = juce::ValueTree::fromXml (*xml);

    if (tree.getType() != stateType)
    {
        // An older or differently cased root: take its properties and children over into a tree of
        // our own type, so that the next save writes the current root tag.
        juce::ValueTree renamed{ stateType };
        renamed.copyPropertiesAndChildrenFrom (tree, nullptr);
        tree = renamed;
    }

    // The editor's size sits beside the parameters; it is taken out of the tree, so that the next save
    // writes the size of that moment, and a state without one opens the editor at its design size.
    const auto width = readPixels (tree.getProperty (editorWidthId));
    const auto height = readPixels (tree.getProperty (editorHeightId));
    editorSize = width.has_value() && height.has_value() ? juce::Rectangle<int> (*width, *height)
                                                         : juce::Rectangle<int>();
    tree.removeProperty (editorWidthId, nullptr);
    tree.removeProperty (editorHeightId, nullptr);

    readStoredValues (tree);
    apvts.replaceState (tree);

    // The framework tells the host only about values that changed. A host that wrote something in between
    // which the parameter held the same (0.6 and 0.8 are both "on") would keep showing its own value, so
    // every value is announced as the restored session has it.
    for (auto* parameter : getParameters())
        parameter->sendValueChangedMessageToListeners (parameter->getValue());
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The standalone window's own texts pass through the framework's translation; in a host they stay
    // the host's.
    if (juce::PluginHostType::getPluginLoadedAs() == juce::AudioProcessor::wrapperType_Standalone)
        installStandaloneTexts();

    return new WellenschnitzerProcessor();
}
