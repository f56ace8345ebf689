// What a host finds in a user's plug-in folders after scripts/install, and after scripts/uninstall.
// Linked into the host test program, whose copy of the framework has VST3 and LV2 hosting.
//
// install_test.sh runs these with HOME at a private folder and WELLENSCHNITZER_INSTALLED set to
// "present" or "absent"; the tests are registered only then, so the normal host test run, whose home
// holds nothing, lists none of them.

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>

namespace
{
const juce::String productName{ "Vazizirivez Wellenschnitzer" };
const juce::String lv2Uri{ WELLENSCHNITZER_LV2_URI };

/** The identifiers of our plug-in that a scan of the format's default folders finds, as a host's
    first scan does: bundle paths for VST3, URIs for LV2. */
juce::StringArray scanDefaultFolders (juce::AudioPluginFormat& format)
{
    const auto found = format.searchPathsForPlugins (format.getDefaultLocationsToSearch(), true, false);
    juce::StringArray ours;

    for (const auto& identifier : found)
        if (identifier == lv2Uri || identifier.contains (productName + ".vst3"))
            ours.add (identifier);

    return ours;
}

juce::AudioPluginFormat* formatNamed (juce::AudioPluginFormatManager& manager, const juce::String& name)
{
    for (auto* format : manager.getFormats())
        if (format->getName() == name)
            return format;

    return nullptr;
}

class InstalledPlugin : public testing::Test
{
public:
    InstalledPlugin (juce::String format, bool expectInstalled)
        : formatName (std::move (format))
        , installed (expectInstalled)
    {
    }

    void TestBody() override
    {
        juce::AudioPluginFormatManager manager;
        manager.addDefaultFormats();
        auto* format = formatNamed (manager, formatName);
        ASSERT_NE (format, nullptr) << "built without " << formatName << " hosting";

        const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
        const auto ours = scanDefaultFolders (*format);

        if (!installed)
        {
            EXPECT_TRUE (ours.isEmpty()) << "still found: " << ours.joinIntoString (", ");
            return;
        }

        ASSERT_EQ (ours.size(), 1) << ours.joinIntoString (", ");

        // The VST3 bundle must be the one in the user's folder; the LV2 URI is found at all only
        // because ~/.lv2 holds it (the "absent" run scans the same folders and finds nothing).
        if (formatName == "VST3")
        {
            EXPECT_TRUE (juce::File (ours[0]).isAChildOf (home.getChildFile (".vst3"))) << ours[0];
        }

        juce::OwnedArray<juce::PluginDescription> descriptions;
        format->findAllTypesForFile (descriptions, ours[0]);
        ASSERT_EQ (descriptions.size(), 1);
        EXPECT_EQ (descriptions[0]->name, productName);
        EXPECT_EQ (descriptions[0]->manufacturerName, "Zelvo Zire");

        constexpr double sampleRate = 48000.0;
        constexpr int blockSize = 256;
        juce::String error;
        auto instance = manager.createPluginInstance (*descriptions[0], sampleRate, blockSize, error);
        ASSERT_NE (instance, nullptr) << error;
        EXPECT_GE (instance->getParameters().size(), 99);

        // At the defaults no band is in use, so a block comes back exactly as it went in: the binary
        // that was loaded from the user's folder really runs.
        instance->prepareToPlay (sampleRate, blockSize);
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::Random random (24);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, random.nextFloat() - 0.5f);

        const juce::AudioBuffer<float> input (buffer);
        juce::MidiBuffer midi;
        instance->processBlock (buffer, midi);
        instance->releaseResources();

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_EQ (buffer.getSample (ch, i), input.getSample (ch, i))
                    << "channel " << ch << ", sample " << i;
    }

private:
    juce::String formatName;
    bool installed;
};

bool registerInstalledPluginTests()
{
    const auto* expectation = std::getenv ("WELLENSCHNITZER_INSTALLED");

    if (expectation == nullptr)
        return false;

    const auto installed = juce::String (expectation) == "present";

    for (const auto* name : { "VST3", "LV2" })
    {
        const auto testName = juce::String (name) + (installed ? "_FoundAndLoaded" : "_NotFound");
        testing::RegisterTest ("InstalledPlugin", testName.toRawUTF8(), nullptr, nullptr, __FILE__, __LINE__,
                               [name, installed]() -> testing::Test*
                               { return new InstalledPlugin (name, installed); });
    }

    return true;
}

[[maybe_unused]] const bool registered = registerInstalledPluginTests();
} // namespace
