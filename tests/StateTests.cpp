#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

using testing_helpers::getParam;
using testing_helpers::setParam;

namespace
{
std::vector<float> rawValues (WellenschnitzerProcessor& p)
{
    std::vector<float> values;
    for (auto* param : p.getParameters())
        values.push_back (
            dynamic_cast<juce::RangedAudioParameter*> (param)->convertFrom0to1 (param->getValue()));
    return values;
}

/** The values the audio thread reads, exactly as the parameters hold them. */
std::vector<float> heldValues (WellenschnitzerProcessor& p)
{
    std::vector<float> values;
    for (auto* param : p.getParameters())
        values.push_back (
            p.apvts
                .getRawParameterValue (dynamic_cast<juce::RangedAudioParameter*> (param)->getParameterID())
                ->load());
    return values;
}

juce::MemoryBlock blobFromXml (const juce::String& xmlText)
{
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xmlText), blob);
    return blob;
}

/** Sets every parameter to a random value inside its range, so that no value sits at its default. */
void randomise (WellenschnitzerProcessor& p, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> unit (0.02f, 0.98f);

    for (auto* param : p.getParameters())
        param->setValueNotifyingHost (unit (rng));
}
} // namespace

TEST (State, FreshRoundTripKeepsDefaults)
{
    WellenschnitzerProcessor a, b;
    juce::MemoryBlock blob;
    a.getStateInformation (blob);
    b.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (rawValues (a), rawValues (b));
}

TEST (State, BlobLayoutIsTheBinaryXmlContainer)
{
    WellenschnitzerProcessor p;
    juce::MemoryBlock blob;
    p.getStateInformation (blob);

    ASSERT_GT (blob.getSize(), 9u);
    const auto* bytes = static_cast<const uint8_t*> (blob.getData());
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0x21324356u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (uint32_t) blob.getSize() - 9);
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);

    const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "WELLENSCHNITZER");
    EXPECT_EQ (xml->getNumChildElements(), 107);
    EXPECT_EQ (xml->getNumAttributes(), 0);
}

TEST (State, AllValuesRoundTrip)
{
    WellenschnitzerProcessor a, b;
    randomise (a, 1234);
    ASSERT_NE (rawValues (a), rawValues (b));

    juce::MemoryBlock blob;
    a.getStateInformation (blob);
    b.setStateInformation (blob.getData(), (int) blob.getSize());

    const auto va = rawValues (a);
    const auto vb = rawValues (b);
    ASSERT_EQ (va.size(), 107u);

    for (size_t i = 0; i < va.size(); ++i)
        EXPECT_FLOAT_EQ (va[i], vb[i]) << "parameter " << i;

    // Saving the restored state again gives the same bytes.
    juce::MemoryBlock again;
    b.getStateInformation (again);
    EXPECT_EQ (again, blob);
}

TEST (State, AlternativeRootIsTakenOverAndSavedUnderOurRoot)
{
    WellenschnitzerProcessor p;
    randomise (p, 99);

    p.setStateInformation (nullptr, 0); // ignored
    const auto blob = blobFromXml ("<MORAVELL><PARAM id=\"b1_used\" value=\"1\"/>"
                                   "<PARAM id=\"b1_freq\" value=\"440\"/></MORAVELL>");
    p.setStateInformation (blob.getData(), (int) blob.getSize());

    EXPECT_EQ (getParam (p, "b1_used"), 1.0f);
    EXPECT_NEAR (getParam (p, "b1_freq"), 440.0f, 0.01f);

    // Every parameter without a child returns to its default.
    WellenschnitzerProcessor fresh;
    const auto restored = rawValues (p);
    const auto defaults = rawValues (fresh);
    const auto& params = p.getParameters();

    for (int i = 0; i < params.size(); ++i)
    {
        const auto id = dynamic_cast<juce::AudioProcessorParameterWithID*> (params[i])->getParameterID();
        if (id != "b1_used" && id != "b1_freq")
        {
            EXPECT_FLOAT_EQ (restored[(size_t) i], defaults[(size_t) i]) << id;
        }
    }

    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "WELLENSCHNITZER");
}

/** A state saved before the side-chain existed holds the first 99 values only: they come back as they were,
    and every band listens to its own input again ("Intern"). */
TEST (State, AStateWithoutTheSidechainChoicesRestoresIntern)
{
    WellenschnitzerProcessor saved;
    randomise (saved, 5);
    juce::MemoryBlock full;
    saved.getStateInformation (full);

    auto xml = juce::AudioProcessor::getXmlFromBinary (full.getData(), (int) full.getSize());
    ASSERT_NE (xml, nullptr);
    for (int b = 0; b < numBands; ++b)
        xml->removeChildElement (xml->getChildByAttribute ("id", WellenschnitzerProcessor::bandId (b, "key")),
                                 true);
    ASSERT_EQ (xml->getNumChildElements(), 99);
    juce::MemoryBlock old;
    juce::AudioProcessor::copyXmlToBinary (*xml, old);

    WellenschnitzerProcessor restored;
    for (int b = 0; b < numBands; ++b)
        setParam (restored, WellenschnitzerProcessor::bandId (b, "key"), 1.0f);
    restored.setStateInformation (old.getData(), (int) old.getSize());

    const auto before = rawValues (saved);
    const auto after = rawValues (restored);
    for (size_t i = 0; i < 99; ++i)
        EXPECT_EQ (after[i], before[i]) << "parameter " << i;
    for (int b = 0; b < numBands; ++b)
        EXPECT_EQ (getParam (restored, WellenschnitzerProcessor::bandId (b, "key")), 0.0f) << "band " << b;
}

TEST (State, RootTagMatchesWithoutRegardToCase)
{
    for (auto root : { "wellenschnitzer", "WellenSchnitzer", "moravell" })
    {
        WellenschnitzerProcessor p;
        const auto blob = blobFromXml (juce::String ("<") + root + "><PARAM id=\"b2_gain\" value=\"-7.5\"/></"
                                       + root + ">");
        p.setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_FLOAT_EQ (getParam (p, "b2_gain"), -7.5f) << root;
    }
}

TEST (State, OutOfRangeValuesAreLimited)
{
    struct Case
    {
        const char* id;
        const char* stored;
        float expected;
    };

    const Case cases[] = {
        { "b1_freq", "50000", 30000.0f }, { "b1_freq", "1", 10.0f },
        { "b3_gain", "99", 30.0f },       { "b3_q", "0", 0.1f },
        { "output", "-200", -24.0f },     { "b4_type", "17", 6.0f },
        { "b4_slope", "-3", 0.0f },       { "b5_used", "7", 1.0f },
    };

    for (const auto& c : cases)
    {
        WellenschnitzerProcessor p;
        const auto blob = blobFromXml (juce::String ("<WELLENSCHNITZER><PARAM id=\"") + c.id + "\" value=\""
                                       + c.stored + "\"/></WELLENSCHNITZER>");
        p.setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_NEAR (getParam (p, c.id), c.expected, 1e-3f) << c.id << " = " << c.stored;
    }
}

TEST (State, BadBlobsChangeNothing)
{
    juce::MemoryBlock good;
    {
        WellenschnitzerProcessor source;
        good = [&]
        {
            juce::MemoryBlock m;
            source.getStateInformation (m);
            return m;
        }();
    }

    auto withLength = [&] (int32_t length)
    {
        auto m = good;
        auto* bytes = static_cast<uint8_t*> (m.getData());
        for (int i = 0; i < 4; ++i)
            bytes[4 + i] = (uint8_t) (((uint32_t) length >> (8 * i)) & 0xff);
        return m;
    };

    std::mt19937 rng (7);
    juce::MemoryBlock random (4096);
    for (size_t i = 0; i < random.getSize(); ++i)
        random[i] = (char) (rng() & 0xff);

    juce::MemoryBlock wrongMagic = good;
    wrongMagic[0] = 'X';

    juce::MemoryBlock notXml;
    {
        juce::MemoryOutputStream out (notXml, false);
        out.writeInt (0x21324356);
        out.writeInt (12);
        out.write ("no xml here", 12);
    }

    juce::MemoryBlock eightBytes (good.getData(), 8);
    juce::MemoryBlock truncated (good.getData(), good.getSize() / 2);

    const std::vector<std::pair<const char*, juce::MemoryBlock>> blobs{
        { "empty", juce::MemoryBlock() },
        { "eight bytes", eightBytes },
        { "wrong magic", wrongMagic },
        { "zero length", withLength (0) },
        { "negative length", withLength (-20) },
        { "truncated", truncated },
        { "random bytes", random },
        { "foreign root", blobFromXml ("<OTHERPLUGIN><PARAM id=\"b1_used\" value=\"1\"/></OTHERPLUGIN>") },
        { "not xml", notXml },
    };

    for (const auto& [name, blob] : blobs)
    {
        WellenschnitzerProcessor p;
        randomise (p, 42);
        const auto before = rawValues (p);

        p.setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_EQ (rawValues (p), before) << name;
    }
}

TEST (State, LengthLargerThanTheDataIsCutToTheData)
{
    WellenschnitzerProcessor source;
    setParam (source, "b6_q", 4.0f);
    juce::MemoryBlock blob;
    source.getStateInformation (blob);

    auto* bytes = static_cast<uint8_t*> (blob.getData());
    bytes[4] = bytes[5] = bytes[6] = 0xff;
    bytes[7] = 0x0f;

    WellenschnitzerProcessor p;
    p.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_NEAR (getParam (p, "b6_q"), 4.0f, 1e-4f);
}

TEST (State, NonNumericValuesNeverLeaveTheRange)
{
    struct Case
    {
        const char* stored;
        float expectedFreq;
    };

    // A value that reads as "not a number" counts as missing: the parameter takes its default, as one
    // without an entry does. Everything else is limited to the range as usual.
    const Case cases[] = {
        { "nan", 60.0f },
        { "-NaN", 60.0f },
        { "inf", 30000.0f },
        { "-inf", 10.0f },
        { "1e999", 30000.0f },
        { " +2500.5", 2500.5f },
        // Exponents too long for any number: read as infinity or zero, never as an overflowing integer.
        { "1e7700004571", 30000.0f },
        { "-1e7700004571", 10.0f },
        { "1e-7700004571", 10.0f },
    };

    for (const auto& c : cases)
    {
        WellenschnitzerProcessor p;
        setParam (p, "b1_freq", 500.0f);
        const auto blob =
            blobFromXml (juce::String ("<WELLENSCHNITZER><PARAM id=\"b1_freq\" value=\"") + c.stored
                         + "\"/><PARAM id=\"b1_gain\" value=\"" + c.stored + "\"/></WELLENSCHNITZER>");
        p.setStateInformation (blob.getData(), (int) blob.getSize());

        for (auto* param : p.getParameters())
        {
            const auto value =
                dynamic_cast<juce::RangedAudioParameter*> (param)->convertFrom0to1 (param->getValue());
            EXPECT_FALSE (std::isnan (value)) << c.stored;
        }
        EXPECT_NEAR (getParam (p, "b1_freq"), c.expectedFreq, 0.01f) << c.stored;
        EXPECT_TRUE (std::isfinite (getParam (p, "b1_gain"))) << c.stored;
        EXPECT_LE (std::abs (getParam (p, "b1_gain")), 30.0f) << c.stored;
    }
}

namespace
{
/** A container around raw text bytes, well-formed or not, as a host could hand it over. */
juce::MemoryBlock blobFromText (const std::string& text)
{
    juce::MemoryBlock m;
    juce::MemoryOutputStream out (m, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    return m;
}
} // namespace

TEST (State, HostileTextIsIgnoredWithoutHangingOrReadingPastIt)
{
    struct Case
    {
        const char* name;
        std::string text;
    };

    const Case cases[] = {
        // The framework's parser loops forever on an instruction inside an element.
        { "instruction in element", "<WELLENSCHNITZER><?x?>a</WELLENSCHNITZER>" },
        // ...and reads past the end of a multi-byte sequence cut short.
        { "truncated sequence", "<A b=\"\xc4" },
        { "truncated sequence at the end",
          "<WELLENSCHNITZER><PARAM id=\"b1_gain\" value=\"3\"/></WELLENSCHNITZER>\xe2\x82" },
        // Bytes that are no UTF-8 would be saved into a state that cannot be read back.
        { "overlong tag byte", "<WELLENSCHNITZER><P\xc1\xb2/></WELLENSCHNITZER>" },
        { "stray continuation byte",
          "<WELLENSCHNITZER><PARAM id=\"b1_gain\" value=\"3\xb1\"/></WELLENSCHNITZER>" },
        { "surrogate", "<WELLENSCHNITZER><PARAM id=\"b1_gain\" value=\"\xed\xa0\x80\"/></WELLENSCHNITZER>" },
        // An attribute named twice is not XML; read and saved it would flip between the two values.
        { "repeated attribute",
          "<WELLENSCHNITZER><PARAM id=\"b2_on\" value=\"0\" value=\"1\"/></WELLENSCHNITZER>" },
        { "repeated id",
          "<WELLENSCHNITZER><PARAM id=\"b1_freq\" id=\"b2_freq\" value=\"5000\"/></WELLENSCHNITZER>" },
    };

    for (const auto& c : cases)
    {
        WellenschnitzerProcessor p;
        randomise (p, 5);
        const auto before = rawValues (p);

        const auto blob = blobFromText (c.text);
        p.setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_EQ (rawValues (p), before) << c.name;
    }
}

TEST (State, WellFormedTextBeyondAsciiIsStillAccepted)
{
    WellenschnitzerProcessor p;
    const auto blob =
        blobFromText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MORAVELL note=\"Gr\xc3\xbc\xc3\x9f"
                      "e \xe2\x80\x93 \xf0\x9f\x8e\xb5\"><PARAM id=\"b1_gain\" value=\"3\"/></MORAVELL>");
    p.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_FLOAT_EQ (getParam (p, "b1_gain"), 3.0f);

    // ...and what it saves reads back to the same values.
    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    WellenschnitzerProcessor q;
    q.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (rawValues (q), rawValues (p));
}

TEST (State, SavedValuesReopenExactly)
{
    // Whatever value a parameter holds, a save and a load give it back to the last bit, and so does every
    // further cycle.
    std::mt19937 rng (11);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);

    for (int round = 0; round < 20; ++round)
    {
        WellenschnitzerProcessor a;
        for (auto* param : a.getParameters())
            param->setValueNotifyingHost (unit (rng));

        auto current = heldValues (a);
        for (int cycle = 0; cycle < 3; ++cycle)
        {
            juce::MemoryBlock blob;
            a.getStateInformation (blob);
            WellenschnitzerProcessor b;
            b.setStateInformation (blob.getData(), (int) blob.getSize());
            ASSERT_EQ (heldValues (b), current) << "round " << round << ", cycle " << cycle;

            a.setStateInformation (blob.getData(), (int) blob.getSize());
            current = heldValues (a);
        }
    }

    // Values typed into a state by hand (not on the parameters' own grid) settle on their first load and stay
    // there, in every session that opens the state again.
    auto blob = blobFromXml ("<WELLENSCHNITZER><PARAM id=\"b4_release\" value=\"124.535805\"/>"
                             "<PARAM id=\"b2_freq\" value=\"590.815125\"/>"
                             "<PARAM id=\"b3_q\" value=\"0.883708537\"/>"
                             "<PARAM id=\"b5_attack\" value=\"20.7348804\"/></WELLENSCHNITZER>");
    std::vector<float> first;

    for (int session = 0; session < 4; ++session)
    {
        WellenschnitzerProcessor p;
        p.setStateInformation (blob.getData(), (int) blob.getSize());

        if (session == 0)
            first = heldValues (p);
        else
            EXPECT_EQ (heldValues (p), first) << "session " << session;

        p.getStateInformation (blob);
    }
}

TEST (State, RestoreAnnouncesEveryValueToTheHost)
{
    // A host learns parameter values from the processor's listeners. After a restore it must hear the value
    // of every parameter, including those the restore left as they were: it may be showing a value of its own
    // that the parameter holds the same way (a switch written 0.6 is on, as the saved 1 is).
    struct HostView : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
        {
            shown[index] = value;
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

        std::map<int, float> shown;
    };

    WellenschnitzerProcessor p;
    randomise (p, 3);
    juce::MemoryBlock blob;
    p.getStateInformation (blob);

    HostView host;
    p.addListener (&host);
    p.setStateInformation (blob.getData(), (int) blob.getSize());
    p.removeListener (&host);

    const auto& params = p.getParameters();
    ASSERT_EQ (host.shown.size(), (size_t) params.size());

    for (int i = 0; i < params.size(); ++i)
        EXPECT_EQ (host.shown[i], params[i]->getValue()) << "parameter " << i;
}

namespace
{
struct EditorSizeCase
{
    const char* rootAttributes;
    int width, height; // 0 x 0: none kept
};

// The editor's size travels as two properties of the root, beside the parameters; what cannot be
// read as whole pixels counts as no size, and the parameters load as ever.
const std::vector<EditorSizeCase> editorSizeCases{
    { " editorWidth=\"825\" editorHeight=\"570\"", 825, 570 },
    { " editorHeight=\"1520\" editorWidth=\"2200\"", 2200, 1520 },
    { "", 0, 0 },
    { " editorWidth=\"825\"", 0, 0 },
    { " editorWidth=\"-825\" editorHeight=\"570\"", 0, 0 },
    { " editorWidth=\"8.5e2\" editorHeight=\"570\"", 0, 0 },
    { " editorWidth=\"825px\" editorHeight=\"570\"", 0, 0 },
    { " editorWidth=\"99999999999\" editorHeight=\"570\"", 0, 0 },
};
} // namespace

TEST (State, EditorSizeIsKeptBesideTheParameters)
{
    for (const auto& c : editorSizeCases)
    {
        SCOPED_TRACE (c.rootAttributes);

        for (auto* root : { "WELLENSCHNITZER", "MORAVELL" })
        {
            WellenschnitzerProcessor p;
            p.setEditorSize ({ 1000, 690 }); // a size from before, which a loaded state replaces
            const auto blob = blobFromXml (juce::String ("<") + root + c.rootAttributes
                                           + "><PARAM id=\"b2_gain\" value=\"-4.5\"/></" + root + ">");
            p.setStateInformation (blob.getData(), (int) blob.getSize());

            EXPECT_EQ (p.getEditorSize(), juce::Rectangle<int> (c.width, c.height));
            EXPECT_FLOAT_EQ (getParam (p, "b2_gain"), -4.5f);

            // Saved again: the size kept now, once, and nothing of what was not read.
            juce::MemoryBlock saved;
            p.getStateInformation (saved);
            const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
            ASSERT_NE (xml, nullptr);
            EXPECT_EQ (xml->getNumAttributes(), c.width > 0 ? 2 : 0);

            if (c.width > 0)
            {
                EXPECT_EQ (xml->getIntAttribute ("editorWidth"), c.width);
                EXPECT_EQ (xml->getIntAttribute ("editorHeight"), c.height);
            }

            EXPECT_EQ (xml->getNumChildElements(), p.getParameters().size());
        }
    }
}

TEST (State, EditorSizeRoundTripsAndAStateWithoutItLoadsAsBefore)
{
    WellenschnitzerProcessor a, b;
    randomise (a, 5);
    a.setEditorSize ({ 880, 608 });
    juce::MemoryBlock blob;
    a.getStateInformation (blob);
    b.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (b.getEditorSize(), juce::Rectangle<int> (880, 608));
    EXPECT_EQ (heldValues (a), heldValues (b));

    // Saved by b, the bytes are a's.
    juce::MemoryBlock again;
    b.getStateInformation (again);
    EXPECT_EQ (again, blob);
}
