/*
 * Pins down the processor's parameters as a host sees them: ids, order, groups, names, ranges,
 * defaults, value texts and accepted bus layouts. The tables at the top hold the expected figures,
 * and the ParameterTest fixture compares a freshly built processor with them through expectFloat
 * and expectChoice. A second, value-parameterised suite writes normalised values to discrete
 * parameters and follows each from the held value through the engine's reading and the shown text
 * to a saved and reloaded state. The last test looks up German window texts in a translation table
 * and needs no processor.
 */
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <limits>

using testing_helpers::normalisedFor;

namespace
{
// One expected float parameter. The range fields are compared exactly, because a changed range or
// skew would alter what a normalised value stored by a host means.
struct FloatCase
{
    const char* suffix; // empty for the global "output"
    const char* caption;
    // In real units. An interval of 0 means no snapping, and a skew below 1 gives the low end of
    // the range more of the travel.
    float start, end, interval, skew, defaultValue;
};

// One expected choice parameter. The position of an item is the value the parameter holds, so the
// order of the items counts as much as their wording.
struct ChoiceCase
{
    const char* suffix;
    const char* caption;
    std::vector<juce::String> items;
    // Must be a valid index into items, since expectChoice looks up the default text with it.
    int defaultIndex;
    bool automatable;
};

// Decoded explicitly because the sign takes more than one byte in UTF-8, and juce::String's plain
// char constructor is meant for ASCII text.
const juce::String plusMinus = juce::String::fromUTF8 ("±");

// The four skews below 1 follow from the value wanted at mid travel: skew = ln 0.5 / ln ((centre -
// start) / (end - start)). For freq with 1000 Hz in the middle that is ln 0.5 / ln (990 / 29990) =
// 0.2032. The -1 in the freq row is a marker, not a frequency: EveryBandParameterAsTabled replaces
// it with the band's own default.
const std::vector<FloatCase> bandFloats{
    { "freq", "Frequenz", 10.0f, 30000.0f, 0.0f, 0.20321448f, -1.0f }, // default per band
    { "gain", "Gain", -30.0f, 30.0f, 0.01f, 1.0f, 0.0f },
    { "q", "Q", 0.1f, 30.0f, 0.0f, 0.19786008f, 0.707f },
    { "range", "Dynamik", -30.0f, 30.0f, 0.01f, 1.0f, 0.0f },
    { "thresh", "Schwelle", -80.0f, 0.0f, 0.1f, 1.0f, -24.0f },
    { "attack", "Attack", 0.1f, 200.0f, 0.0f, 0.23064294f, 10.0f },
    { "release", "Release", 5.0f, 2000.0f, 0.0f, 0.26439190f, 120.0f },
};

// The default of 3 for slope counts from zero, so it means "24 dB/Okt".
const std::vector<ChoiceCase> bandChoices{
    { "type",
      "Typ",
      { "Glocke", "Low Shelf", "High Shelf", "Low Cut", "High Cut", "Notch", "Bandpass" },
      0,
      true },
    { "slope",
      "Steilheit",
      { "6 dB/Okt", "12 dB/Okt", "18 dB/Okt", "24 dB/Okt", "36 dB/Okt", "48 dB/Okt" },
      3,
      true },
    { "place", "Kanal", { "Stereo", "Links", "Rechts", "Mid", "Side" }, 0, true },
    { "key", "Sidechain", { "Intern", "Extern" }, 0, true },
};

// GoogleTest builds a new fixture for each test, so a value set in one test cannot reach another.
class ParameterTest : public ::testing::Test
{
protected:
    std::unique_ptr<WellenschnitzerProcessor> processor = std::make_unique<WellenschnitzerProcessor>();

    // Uses EXPECT rather than ASSERT because a fatal assertion returns without a value and so does
    // not compile in a function that returns a reference. Callers must pass an id that exists.
    juce::RangedAudioParameter& param (const juce::String& id)
    {
        auto* p = processor->apvts.getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    // Takes the name and default as arguments because both depend on the band. The suffix, caption
    // and default inside c are not read here, so a caller may leave the two texts empty.
    void expectFloat (const juce::String& id, const juce::String& name, const FloatCase& c,
                      float defaultValue)
    {
        auto* p = dynamic_cast<juce::AudioParameterFloat*> (&param (id));
        // A fatal failure leaves just this helper; the calling test carries on with its next
        // parameter.
        ASSERT_NE (p, nullptr) << id;
        EXPECT_EQ (p->getName (100), name);
        EXPECT_EQ (p->getVersionHint(), 1) << id;
        EXPECT_EQ (p->range.start, c.start) << id;
        EXPECT_EQ (p->range.end, c.end) << id;
        EXPECT_EQ (p->range.interval, c.interval) << id;
        EXPECT_EQ (p->range.skew, c.skew) << id;
        // The cast to the base class is needed because AudioParameterFloat makes its override of
        // getDefaultValue private. The default has passed through the skewed mapping and back, so
        // it gets a relative tolerance; the added 1e-5 keeps a margin when the default is 0. For
        // 120 ms the margin is about 0.12.
        EXPECT_NEAR (p->convertFrom0to1 (static_cast<juce::AudioProcessorParameter*> (p)->getDefaultValue()),
                     defaultValue, 1e-3f * std::abs (defaultValue) + 1e-5f)
            << id;
        EXPECT_TRUE (p->isAutomatable()) << id;
        EXPECT_FALSE (p->isMetaParameter()) << id;
        EXPECT_FALSE (p->isOrientationInverted()) << id;
        EXPECT_EQ (p->getCategory(), juce::AudioProcessorParameter::genericParameter) << id;
        EXPECT_TRUE (p->getLabel().isEmpty()) << id;
    }

    void expectChoice (const juce::String& id, const juce::String& name, const ChoiceCase& c)
    {
        auto* p = dynamic_cast<juce::AudioParameterChoice*> (&param (id));
        ASSERT_NE (p, nullptr) << id;
        EXPECT_EQ (p->getName (100), name);
        EXPECT_EQ (p->getVersionHint(), 1) << id;
        // Fatal, because the loop below indexes c.items with the parameter's own count.
        ASSERT_EQ (p->choices.size(), (int) c.items.size()) << id;

        for (int i = 0; i < p->choices.size(); ++i)
            EXPECT_EQ (p->choices[i], c.items[(size_t) i]) << id;

        // Reads the current index, which equals the default only while nothing has written to the
        // parameter. The tests here call this helper before any write.
        EXPECT_EQ (p->getIndex(), c.defaultIndex) << id;
        EXPECT_EQ (p->isAutomatable(), c.automatable) << id;
        EXPECT_EQ (p->getCurrentValueAsText(), c.items[(size_t) c.defaultIndex]) << id;
    }
};
} // namespace

TEST (BandId, FormsOneBasedIds)
{
    EXPECT_EQ (WellenschnitzerProcessor::bandId (0, "freq"), "b1_freq");
    EXPECT_EQ (WellenschnitzerProcessor::bandId (7, "place"), "b8_place");
    EXPECT_EQ (WellenschnitzerProcessor::bandId (2, "thresh"), "b3_thresh");
}

/** The first 99 keep their places; each band's side-chain choice follows them. */
TEST_F (ParameterTest, EveryParameterInLayoutOrder)
{
    const auto& params = processor->getParameters();
    // 3 globals, 8 bands of 12 parameters and 8 side-chain choices: 3 + 96 + 8 = 107. Fatal, so
    // that the index into expected below stays in range.
    ASSERT_EQ (params.size(), 107);

    // The order inside a band is part of what is tested. It puts b1_used at index 3, b1_place at
    // 14 and b2_used at 15.
    const char* suffixes[] = { "used",  "on",    "type",   "freq",   "gain",    "q",
                               "slope", "range", "thresh", "attack", "release", "place" };

    std::vector<juce::String> expected{ "output", "analyzer", "scale" };
    for (int b = 0; b < numBands; ++b)
        for (auto* s : suffixes)
            expected.push_back (WellenschnitzerProcessor::bandId (b, s));
    // These start at index 99. Placing "key" among the suffixes above instead would shift the
    // index of everything from band 2 on.
    for (int b = 0; b < numBands; ++b)
        expected.push_back (WellenschnitzerProcessor::bandId (b, "key"));

    for (int i = 0; i < params.size(); ++i)
    {
        // The processor's list hands out the base class, which has no id of this kind, hence the
        // cast.
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (params[i]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->getParameterID(), expected[(size_t) i]) << "index " << i;
    }
}

TEST_F (ParameterTest, GroupsPerBand)
{
    const auto& tree = processor->getParameterTree();
    // Not recursive: just the groups directly below the root, one per band and one for the
    // side-chain.
    const auto groups = tree.getSubgroups (false);
    ASSERT_EQ (groups.size(), numBands + 1);

    for (int b = 0; b < numBands; ++b)
    {
        const auto* g = groups[b];
        const auto n = juce::String (b + 1);
        EXPECT_EQ (g->getID(), "band" + n);
        EXPECT_EQ (g->getName(), "Band " + n);
        EXPECT_EQ (g->getSeparator(), " | ");
        // The twelve suffixes of the layout test; "key" is not among them because it sits in the
        // side-chain group.
        EXPECT_EQ (g->getParameters (false).size(), 12);
    }

    // The side-chain choices of all bands, after the bands' groups.
    EXPECT_EQ (groups[numBands]->getID(), "sidechain");
    EXPECT_EQ (groups[numBands]->getName(), "Sidechain");
    EXPECT_EQ (groups[numBands]->getParameters (false).size(), numBands);

    // The three globals sit at the top level, outside every group.
    int topLevelParameters = 0;
    // A node of the tree holds either a group or a parameter, so a null parameter marks a group
    // and is passed over.
    for (auto* node : tree)
        if (node->getParameter() != nullptr)
            ++topLevelParameters;

    EXPECT_EQ (topLevelParameters, 3);
}

TEST_F (ParameterTest, GlobalParameters)
{
    // The two empty strings fill the suffix and caption, which the helper does not read.
    expectFloat ("output", "Ausgang", { "", "", -24.0f, 24.0f, 0.1f, 1.0f, 0.0f }, 0.0f);
    expectChoice ("analyzer", "Analyzer", { "", "", { "Aus", "Pre", "Post", "Beide" }, 3, false });
    // The globals for the display are expected not to be automatable, unlike the band choices.
    // Index 1 of the scale is the 12 dB item.
    expectChoice ("scale", "Skala",
                  { "",
                    "",
                    { plusMinus + "6 dB", plusMinus + "12 dB", plusMinus + "24 dB", plusMinus + "30 dB" },
                    1,
                    false });
}

TEST_F (ParameterTest, EveryBandParameterAsTabled)
{
    for (int b = 0; b < numBands; ++b)
    {
        const auto prefix = "Band " + juce::String (b + 1) + " ";

        for (const auto& c : bandFloats)
        {
            // The negative value alone would not identify the marker, because thresh has a genuine
            // negative default of -24. Hence the extra test for "freq".
            const auto def = c.defaultValue < 0.0f && juce::String (c.suffix) == "freq"
                                 ? defaultFrequencies[(size_t) b]
                                 : c.defaultValue;
            expectFloat (WellenschnitzerProcessor::bandId (b, c.suffix), prefix + c.caption, c, def);
        }

        for (const auto& c : bandChoices)
            expectChoice (WellenschnitzerProcessor::bandId (b, c.suffix), prefix + c.caption, c);

        // A new band is switched on but not in use, so both defaults must be checked separately.
        for (auto [suffix, caption, def] :
             { std::tuple{ "used", "vorhanden", false }, { "on", "aktiv", true } })
        {
            auto* p = dynamic_cast<juce::AudioParameterBool*> (
                &param (WellenschnitzerProcessor::bandId (b, suffix)));
            ASSERT_NE (p, nullptr);
            EXPECT_EQ (p->getName (100), prefix + caption);
            EXPECT_EQ (p->get(), def);
            EXPECT_EQ (static_cast<juce::AudioProcessorParameter*> (p)->getDefaultValue(), def ? 1.0f : 0.0f);
            EXPECT_TRUE (p->isAutomatable());
        }
    }
}

TEST_F (ParameterTest, RawValuesAtDefaultsThroughBandParams)
{
    for (int b = 0; b < numBands; ++b)
    {
        // Each member points to an atomic float holding the real value, not the normalised one.
        // Choices appear as their index and switches as 0 or 1.
        const auto& p = processor->bandParams[(size_t) b];
        EXPECT_EQ (p.used->load(), 0.0f);
        EXPECT_EQ (p.on->load(), 1.0f);
        EXPECT_EQ (p.type->load(), 0.0f);
        // Relative tolerance, as the frequency has been through the skewed mapping: at 1000 Hz it
        // allows 0.01 Hz.
        EXPECT_NEAR (p.freq->load(), defaultFrequencies[(size_t) b], defaultFrequencies[(size_t) b] * 1e-5f);
        EXPECT_EQ (p.gain->load(), 0.0f);
        EXPECT_NEAR (p.q->load(), 0.707f, 1e-5f);
        EXPECT_EQ (p.slope->load(), 3.0f);
        EXPECT_EQ (p.range->load(), 0.0f);
        EXPECT_EQ (p.thresh->load(), -24.0f);
        EXPECT_NEAR (p.attack->load(), 10.0f, 1e-4f);
        EXPECT_NEAR (p.release->load(), 120.0f, 1e-3f);
        EXPECT_EQ (p.place->load(), 0.0f);

        // The pointers are the framework's own raw values, so a write through the parameter shows.
        testing_helpers::setParam (*processor, WellenschnitzerProcessor::bandId (b, "gain"), 4.5f);
        EXPECT_FLOAT_EQ (p.gain->load(), 4.5f);
        // No audio block has been processed in this test, so the dynamic gain still has its
        // starting value.
        EXPECT_EQ (processor->bandDynamicDb[(size_t) b].load(), 0.0f);
    }
}

// Checks the skews by their effect. Position 0.5 maps to start + (end - start) * 0.5^(1 / skew);
// for freq that is 10 + 29990 * 0.0330, about 1000 Hz.
TEST_F (ParameterTest, SkewsPutTheChosenValueAtMidTravel)
{
    const std::pair<const char*, float> centres[] = {
        { "freq", 1000.0f }, { "q", 1.0f }, { "attack", 10.0f }, { "release", 150.0f }
    };

    // One band is enough here, since EveryBandParameterAsTabled holds all bands to the same ranges
    // and skews.
    for (auto [suffix, centre] : centres)
        EXPECT_NEAR (param (WellenschnitzerProcessor::bandId (4, suffix)).convertFrom0to1 (0.5f), centre,
                     centre * 1e-4f)
            << suffix;
}

TEST_F (ParameterTest, ValueTexts)
{
    struct TextCase
    {
        const char* id;
        // In real units or, for a choice, the item's index; it is normalised before the text is
        // asked for.
        float value;
        const char* text;
    };

    // Several rows sit right at a change of format. The unit and number of decimals follow the
    // value before rounding: 999.7 still reads "1000 Hz" while 1000 reads "1.00 kHz", and 9.96 ms
    // keeps its decimal while 10 ms has none. The sign follows the rounded value, so 0.04 and
    // -0.04 dB both read "0.0 dB" without one.
    const TextCase cases[] = {
        // dB texts
        { "b1_gain", 3.46f, "+3.5 dB" },
        { "b1_gain", -12.0f, "-12.0 dB" },
        { "b1_gain", 0.04f, "0.0 dB" },
        { "b1_gain", -0.04f, "0.0 dB" },
        { "b1_gain", 30.0f, "+30.0 dB" },
        { "b1_gain", -30.0f, "-30.0 dB" },
        { "b1_range", 0.06f, "+0.1 dB" },
        { "output", -0.1f, "-0.1 dB" },
        { "b1_thresh", -24.0f, "-24.0 dB" },
        { "output", 0.0f, "0.0 dB" },
        { "output", 24.0f, "+24.0 dB" },
        // frequency texts
        { "b1_freq", 60.0f, "60 Hz" },
        { "b1_freq", 2500.0f, "2.50 kHz" },
        { "b1_freq", 18000.0f, "18.0 kHz" },
        { "b1_freq", 999.7f, "1000 Hz" },
        { "b1_freq", 1000.0f, "1.00 kHz" },
        { "b1_freq", 9999.0f, "10.00 kHz" },
        { "b1_freq", 10000.0f, "10.0 kHz" },
        { "b1_freq", 10.0f, "10 Hz" },
        { "b1_freq", 30000.0f, "30.0 kHz" },
        // Q texts
        { "b1_q", 0.707f, "0.71" },
        { "b1_q", 12.34f, "12.3" },
        { "b1_q", 0.1f, "0.10" },
        { "b1_q", 30.0f, "30.0" },
        // time texts
        { "b1_attack", 0.1f, "0.1 ms" },
        { "b1_release", 120.0f, "120 ms" },
        { "b1_attack", 9.96f, "10.0 ms" },
        { "b1_attack", 10.0f, "10 ms" },
        { "b1_release", 2000.0f, "2000 ms" },
        // choice items
        { "b1_slope", 0.0f, "6 dB/Okt" },
        { "b1_type", 6.0f, "Bandpass" },
        { "b1_place", 2.0f, "Rechts" },
        { "analyzer", 0.0f, "Aus" },
    };

    for (const auto& c : cases)
    {
        auto& p = param (c.id);
        EXPECT_EQ (p.getText (normalisedFor (p, c.value), 0), juce::String (c.text))
            << c.id << " at " << c.value;
    }
}

// getValueForText returns a normalised value, so each result is converted back before it is
// compared. The frequency margin is wider because its range is large and skewed.
TEST_F (ParameterTest, TextToValueReadsTheLeadingNumber)
{
    EXPECT_NEAR (param ("b1_gain").convertFrom0to1 (param ("b1_gain").getValueForText ("-6.5 dB")), -6.5f,
                 1e-4f);
    EXPECT_NEAR (param ("b1_freq").convertFrom0to1 (param ("b1_freq").getValueForText ("440 Hz")), 440.0f,
                 0.05f);
}

TEST_F (ParameterTest, IdentityAndFrameworkOperations)
{
    EXPECT_EQ (processor->getName(), "Vazizirivez Wellenschnitzer");
    EXPECT_EQ (juce::String (JucePlugin_VersionString), "1.0.0");
    EXPECT_EQ (juce::String (JucePlugin_Manufacturer), "Zelvo Zire");
    EXPECT_EQ (processor->getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor->acceptsMidi());
    EXPECT_FALSE (processor->producesMidi());
    EXPECT_FALSE (processor->isMidiEffect());
    EXPECT_TRUE (processor->hasEditor());
    EXPECT_EQ (processor->getNumPrograms(), 1);
    EXPECT_EQ (processor->getCurrentProgram(), 0);
    EXPECT_TRUE (processor->getProgramName (0).isEmpty());
    // There is a single program without a name. Selecting it and renaming it are calls a host may
    // make, and the name must still be empty afterwards.
    processor->setCurrentProgram (0);
    processor->changeProgramName (0, "x");
    EXPECT_TRUE (processor->getProgramName (0).isEmpty());
    EXPECT_EQ (processor->getBypassParameter(), nullptr);
    EXPECT_FALSE (processor->supportsDoublePrecisionProcessing());

    EXPECT_EQ (processor->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor->getBus (false, 0)->getName(), "Output");
    // Two channels, so the side-chain input adds none in a newly built processor.
    EXPECT_EQ (processor->getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor->getTotalNumOutputChannels(), 2);
}

// Matching input and output is necessary but not sufficient: 5.1 to 5.1 and LCR to LCR are refused
// as well.
TEST (BusLayout, AcceptsMatchingMonoOrStereoOnly)
{
    using Set = juce::AudioChannelSet;

    struct Case
    {
        Set in, out;
        bool accepted;
    };

    const Case cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::stereo(), Set::mono(), false },
        { Set::mono(), Set::stereo(), false },
        { Set::create5point1(), Set::create5point1(), false },
        { Set::stereo(), Set::create5point1(), false },
        { Set::createLCR(), Set::createLCR(), false },
        { Set::disabled(), Set::stereo(), false },
        { Set::disabled(), Set::disabled(), false },
    };

    // One instance serves all cases, because checkBusesLayoutSupported asks about a layout without
    // applying it.
    WellenschnitzerProcessor processor;

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        // The entry must be there even though the bus is off: JUCE rejects a layout whose number
        // of buses differs from the processor's, which would make the accepted cases fail.
        layout.inputBuses.add (Set::disabled()); // the side-chain, off (see SidechainTests)
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

namespace
{
/** A host's write to a discrete parameter: the parameter and the normalised value written. */
struct DiscreteWrite
{
    const char* id;
    // May lie between two steps or outside 0 to 1; that is the point of several of the cases.
    float written;
};

// GoogleTest finds this through the argument's type, so it must stay in the same namespace as
// DiscreteWrite. Failures then read like "b2_on <- 0.78" instead of a dump of bytes.
void PrintTo (const DiscreteWrite& w, std::ostream* os) { *os << w.id << " <- " << w.written; }

/** What the engine reads for a discrete band parameter: its index, or 0 and 1 for a switch. */
int actedOn (const WellenschnitzerProcessor& p, const juce::String& id)
{
    // Takes the single digit after the "b": "b5_used" gives 5 and so index 4. Band numbers of two
    // digits would not fit this.
    const auto band = id.substring (1, 2).getIntValue() - 1;
    const auto suffix = id.fromFirstOccurrenceOf ("_", false, false);
    const auto& params = p.bandParams[(size_t) band];
    const auto target = engine::readTarget (params);

    if (suffix == "type")
        return target.type;
    if (suffix == "slope")
        return target.slope;
    if (suffix == "place")
        return target.place;

    // The band's own switch decides alone when the other one is set.
    return target.active ? 1 : 0;
}

// Holds no processor of its own, because the test needs a second, fresh instance beside the first.
class DiscreteValueTest : public testing::TestWithParam<DiscreteWrite>
{
};
} // namespace

TEST_P (DiscreteValueTest, HoldsAndReportsTheStepItActsOn)
{
    const auto [id, written] = GetParam();
    WellenschnitzerProcessor p;
    auto& param = *p.apvts.getParameter (id);
    // The number of intervals, one fewer than the values: 6 for the seven types, 1 for a switch.
    const auto steps = param.getNumSteps() - 1;

    // The other switch of the band on, so that "active" shows this one alone.
    const auto band = juce::String (id).substring (0, 3);
    // Sets the switch under test as well, so the write below must come after this loop. It also
    // means that a value meant as "off" has to change something.
    for (auto* sw : { "used", "on" })
        p.apvts.getParameter (band + sw)->setValueNotifyingHost (1.0f);

    param.setValueNotifyingHost (written);
    const auto held = param.getValue();

    // Exactly one of the steps, and the very step the engine acts on.
    const auto index = juce::roundToInt (held * (float) steps);
    // Exact equality is intended: a value merely near the step would fail. Writing 0.45 to b3_type
    // is 2.7 intervals, nearest to index 3, which is held as 3 / 6 = 0.5.
    EXPECT_EQ (held, (float) index / (float) steps);
    EXPECT_EQ (actedOn (p, id), index);
    EXPECT_EQ (p.apvts.getRawParameterValue (id)->load(), param.convertFrom0to1 (held));

    // The text a host shows for the value it wrote names that same step.
    EXPECT_EQ (param.getText (written, 64), param.getText (held, 64));

    // A saved state reopens with the same held value, in a fresh instance and in one that was moved to
    // another value on the same side in between.
    juce::MemoryBlock blob;
    p.getStateInformation (blob);

    WellenschnitzerProcessor fresh;
    fresh.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (fresh.apvts.getParameter (id)->getValue(), held);

    // Moves by 0.3 of an interval, which still rounds to the same index, and towards the middle so
    // that it stays within 0 to 1. From 0.5 on b3_type this writes 0.45. The reload must then end
    // at exactly the saved value.
    param.setValueNotifyingHost (held + (held < 0.5f ? 0.3f : -0.3f) / (float) steps);
    p.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (param.getValue(), held);
    EXPECT_EQ (actedOn (p, id), index);
}

// Switches, a seven-item kind list, six slopes and five placements: exact steps, the middle between two
// steps (0.5 is on for a switch, as the framework's text says), just off it, and values no host should send.
INSTANTIATE_TEST_SUITE_P (
    HostWrites, DiscreteValueTest,
    testing::Values (DiscreteWrite{ "b2_on", 0.78f }, DiscreteWrite{ "b2_on", 0.6f },
                     DiscreteWrite{ "b2_on", 0.5f }, DiscreteWrite{ "b2_on", 0.49999997f },
                     DiscreteWrite{ "b2_on", 0.13f }, DiscreteWrite{ "b5_used", 0.87f },
                     DiscreteWrite{ "b5_used", 0.5f }, DiscreteWrite{ "b5_used", 0.2f },
                     DiscreteWrite{ "b5_used", 1.0f }, DiscreteWrite{ "b5_used", 0.0f },
                     DiscreteWrite{ "b5_used", -3.0f }, DiscreteWrite{ "b5_used", 7.0f },
                     DiscreteWrite{ "b3_type", 0.45f }, DiscreteWrite{ "b3_type", 0.5f },
                     DiscreteWrite{ "b3_type", 1.0f / 12.0f }, DiscreteWrite{ "b3_type", 0.99f },
                     DiscreteWrite{ "b3_type", 1.0f / 6.0f }, DiscreteWrite{ "b4_slope", 0.5f },
                     DiscreteWrite{ "b4_slope", 0.7f }, DiscreteWrite{ "b4_slope", 0.1f },
                     DiscreteWrite{ "b4_slope", 0.3f }, DiscreteWrite{ "b8_place", 0.5f },
                     DiscreteWrite{ "b8_place", 0.375f }, DiscreteWrite{ "b8_place", 0.8f },
                     DiscreteWrite{ "b8_place", 0.125f }));

// The switch starts at 1, so reading 0 shows that the write took effect as "off". A stored NaN
// would fail too, since it compares unequal to everything.
TEST (DiscreteValues, NotANumberLeavesASwitchOff)
{
    WellenschnitzerProcessor p;
    auto& on = *p.apvts.getParameter ("b1_on");
    on.setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (on.getValue(), 0.0f);
    EXPECT_EQ (p.bandParams[0].on->load(), 0.0f);
}

#include "editor/StandaloneTexts.h"

TEST (StandaloneTexts, TheWindowsTextsComeInGermanThroughTheFrameworksTranslation)
{
    // The false makes the lookup case-sensitive. The keys must match the framework's English
    // wording character for character, because translate returns the key itself when it finds no
    // entry.
    const juce::LocalisedStrings german (standaloneGermanTexts(), false);

    EXPECT_EQ (german.translate ("Reset to default state"),
               juce::String::fromUTF8 ("Auf den Grundzustand zurücksetzen"));
    EXPECT_EQ (german.translate ("Audio/MIDI Settings..."),
               juce::String::fromUTF8 ("Audio- und MIDI-Einstellungen …"));
    EXPECT_EQ (german.translate ("Couldn't write to the specified file!"),
               juce::String::fromUTF8 ("Die Datei konnte nicht geschrieben werden."));
    // The language name comes from the header of the translation text, so this also checks that
    // the header was parsed.
    EXPECT_EQ (german.getLanguageName(), "Deutsch");
}
