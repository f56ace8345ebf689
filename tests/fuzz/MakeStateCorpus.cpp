// Writes the state fuzzer's seed corpus: real states as the processor saves them, and the damaged and
// foreign blobs a host or a file may hand over. Deterministic, so that a rerun reproduces the committed
// files:  make_state_corpus tests/fuzz/corpus

#include "engine/WellenschnitzerProcessor.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstring>
#include <random>

namespace
{
juce::MemoryBlock stateOf (WellenschnitzerProcessor& p)
{
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    return blob;
}

juce::MemoryBlock blobFromXml (const juce::String& xmlText)
{
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xmlText), blob);
    return blob;
}

/** The container's header with any length field, around any text. */
juce::MemoryBlock rawContainer (int32_t length, const juce::String& text)
{
    juce::MemoryBlock blob;
    juce::MemoryOutputStream out (blob, false);
    out.writeInt (0x21324356);
    out.writeInt (length);
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    return blob;
}

/** Raw bytes behind the container's header, with a length field that counts exactly them. */
juce::MemoryBlock rawBytes (const char* bytes)
{
    const auto size = std::strlen (bytes);
    juce::MemoryBlock blob;
    juce::MemoryOutputStream out (blob, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) size);
    out.write (bytes, size);
    return blob;
}

/** XML text in the container exactly as written, without a round through the framework's parser. */
juce::MemoryBlock asWritten (const juce::String& xmlText)
{
    return rawContainer ((int32_t) xmlText.getNumBytesAsUTF8(), xmlText);
}

/** A state with every parameter away from its default. */
juce::MemoryBlock fullState()
{
    WellenschnitzerProcessor p;
    std::mt19937 rng (2024);
    std::uniform_real_distribution<float> unit (0.02f, 0.98f);

    for (auto* param : p.getParameters())
        param->setValueNotifyingHost (unit (rng));

    return stateOf (p);
}

juce::MemoryBlock mutated (juce::MemoryBlock blob, unsigned seed, int flips)
{
    std::mt19937 rng (seed);
    auto* bytes = static_cast<uint8_t*> (blob.getData());

    for (int i = 0; i < flips; ++i)
        bytes[rng() % blob.getSize()] ^= (uint8_t) (1u << (rng() % 8));

    return blob;
}

juce::MemoryBlock prefix (const juce::MemoryBlock& blob, size_t size) { return { blob.getData(), size }; }

juce::String params (std::initializer_list<std::pair<const char*, const char*>> entries)
{
    juce::String text;
    for (const auto& [id, value] : entries)
        text << "<PARAM id=\"" << id << "\" value=\"" << value << "\"/>";
    return text;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s corpus-folder\n", argv[0]);
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const juce::File folder{ juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]) };
    folder.createDirectory();

    WellenschnitzerProcessor fresh;
    const auto full = fullState();
    const auto freshState = stateOf (fresh);

    const std::vector<std::pair<const char*, juce::MemoryBlock>> seeds{
        { "fresh", freshState },
        { "full", full },
        { "moravell", blobFromXml ("<MORAVELL>" + params ({ { "b1_used", "1" }, { "b1_freq", "440" } })
                                   + "</MORAVELL>") },
        { "lower-case-root",
          blobFromXml ("<wellenschnitzer>" + params ({ { "b2_gain", "-7.5" } }) + "</wellenschnitzer>") },
        { "foreign-root",
          blobFromXml ("<OTHERPLUGIN>" + params ({ { "b1_used", "1" } }) + "</OTHERPLUGIN>") },
        { "out-of-range", blobFromXml ("<WELLENSCHNITZER>"
                                       + params ({ { "b1_freq", "50000" },
                                                   { "b3_q", "0" },
                                                   { "output", "-200" },
                                                   { "b4_type", "17" },
                                                   { "b4_slope", "-3" },
                                                   { "b5_used", "7" } })
                                       + "</WELLENSCHNITZER>") },
        { "not-a-number", blobFromXml ("<WELLENSCHNITZER>"
                                       + params ({ { "b1_freq", "nan" },
                                                   { "b2_q", "-nan" },
                                                   { "b3_gain", "inf" },
                                                   { "b4_attack", "-inf" },
                                                   { "b5_release", "1e999" },
                                                   { "b6_type", "abc" },
                                                   { "b7_thresh", "" } })
                                       + "</WELLENSCHNITZER>") },
        { "odd-children",
          blobFromXml ("<WELLENSCHNITZER>" + params ({ { "nosuchparam", "3" } })
                       + "<PARAM id=\"b1_gain\"/><PARAM value=\"4\"/>"
                         "<PARAM id=\"b1_gain\" value=\"2\"/><PARAM id=\"b1_gain\" value=\"-2\"/>"
                         "<OTHER id=\"b2_freq\" value=\"77\"><PARAM id=\"b3_freq\" value=\"88\"/>"
                         "</OTHER></WELLENSCHNITZER>") },
        // Found by the fuzzer: the first of two "value" attributes is restored, the last one saved.
        { "duplicate-attribute",
          asWritten ("<WELLENSCHNITZER><PARAM id=\"b2_on\" value=\"0\" value=\"1\"/></WELLENSCHNITZER>") },
        // Found by the fuzzer in the framework's XML parser: a processing instruction followed by text
        // inside an element never finishes parsing, and a multi-byte UTF-8 sequence cut off at the end
        // of a quoted value is read past the end of the text.
        { "instruction-in-element", asWritten ("<WELLENSCHNITZER><?x?>a</WELLENSCHNITZER>") },
        { "truncated-utf8-in-value", rawBytes ("<A b=\"\xc4") },
        // Found by the fuzzer: a child whose tag is not valid UTF-8 is kept and saved into a state that
        // cannot be read back.
        { "invalid-utf8-tag", rawBytes ("<WELLENSCHNITZER><P\xc1\xb2/></WELLENSCHNITZER>") },
        { "header-only", prefix (full, 8) },
        { "truncated-half", prefix (full, full.getSize() / 2) },
        { "truncated-last-byte", prefix (full, full.getSize() - 1) },
        { "length-beyond-data",
          rawContainer (0x0fffffff, "<MORAVELL>" + params ({ { "b6_q", "4" } }) + "</MORAVELL>") },
        { "negative-length", rawContainer (-20, "<WELLENSCHNITZER/>") },
        { "zero-length", rawContainer (0, "<WELLENSCHNITZER/>") },
        { "not-xml", rawContainer (12, "no xml here") },
        { "mutated-1", mutated (full, 1, 4) },
        { "mutated-2", mutated (full, 2, 16) },
        { "mutated-fresh", mutated (freshState, 3, 8) },
    };

    for (const auto& [name, blob] : seeds)
    {
        const auto file = folder.getChildFile (juce::String (name) + ".state");
        if (!file.replaceWithData (blob.getData(), blob.getSize()))
        {
            std::fprintf (stderr, "cannot write %s\n", file.getFullPathName().toRawUTF8());
            return 1;
        }
    }

    return 0;
}
