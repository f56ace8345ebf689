// Runs the built LV2 bundle through lilv the way LV2 hosts do: as a host with a fixed period that
// offers bounded block lengths, and as hosts with a variable period (PipeWire's quantum) that offer no
// bounded length and no maximum, handing out blocks of changing lengths. Parameters go in as patch:Set
// messages on the plug-in's atom input, at the same frames in every host.

#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/urid/urid.h>

#if WELLENSCHNITZER_COUNT_ALLOCATIONS
    #include "../realtime/AllocationCounter.h"
#endif

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
const std::string pluginUri{ WELLENSCHNITZER_LV2_URI };
constexpr double sampleRate = 48000.0;
constexpr uint32_t nominalLength = 256;
constexpr uint32_t numFrames = 128 * nominalLength;
constexpr uint32_t atomCapacity = 16384;
constexpr double pi = 3.141592653589793;

/** The URID map every host must offer. */
class UridMap
{
public:
    UridMap() { feature.data = &map; }

    LV2_URID operator() (const std::string& uri)
    {
        if (const auto it = ids.find (uri); it != ids.end())
            return it->second;

        uris.push_back (uri);
        return ids[uri] = (LV2_URID) uris.size();
    }

    LV2_URID_Map map{ this, [] (LV2_URID_Map_Handle h, const char* uri)
                      { return (*static_cast<UridMap*> (h)) (uri); } };
    LV2_Feature feature{ LV2_URID__map, nullptr };

private:
    std::unordered_map<std::string, LV2_URID> ids;
    std::vector<std::string> uris;
};

/** A parameter change the host sends at a frame of the stream. */
struct Change
{
    uint32_t frame;
    const char* id;
    float value;
};

// Real values, as an LV2 host sends them: dB, Hz, choice indices, 0 and 1 for switches.
const std::vector<Change> defaultChanges{
    { 0, "b4_used", 1.0f },
    { 0, "b4_gain", 12.0f },
    { 0, "b4_freq", 1000.0f },
    { 8 * nominalLength, "b2_used", 1.0f },
    { 8 * nominalLength, "b2_type", 3.0f },
    { 8 * nominalLength, "b2_freq", 150.0f },
    { 16 * nominalLength, "output", -6.0f },
    { 24 * nominalLength, "b6_used", 1.0f },
    { 24 * nominalLength, "b6_type", 1.0f },
    { 24 * nominalLength, "b6_gain", 6.0f },
    { 24 * nominalLength, "b6_place", 3.0f },
    { 40 * nominalLength, "b4_range", -12.0f },
    { 40 * nominalLength, "b4_thresh", -30.0f },
    { 72 * nominalLength, "b2_on", 0.0f },
    { 72 * nominalLength, "b4_q", 2.5f },
};

/** What a host offers and how it cuts the stream into blocks. */
struct HostKind
{
    const char* name;
    bool bounded;                       // buf-size:boundedBlockLength, with minimum and maximum block length
    bool nominal;                       // buf-size:nominalBlockLength
    bool options;                       // the options feature at all
    bool exact;                         // whether the output must equal the fixed host's sample for sample
    std::vector<uint32_t> blockLengths; // repeated until the stream ends
};

void PrintTo (const HostKind& kind, std::ostream* os) { *os << kind.name; }

const HostKind fixedHost{ "fixed", true, true, true, true, { nominalLength } };

// Blocks of one to four periods in a changing pattern.
const HostKind variableHost{ "variable",
                             false,
                             true,
                             true,
                             true,
                             { 1 * nominalLength, 3 * nominalLength, 2 * nominalLength, 4 * nominalLength,
                               4 * nominalLength, 1 * nominalLength, 2 * nominalLength } };

// No options at all: blocks of any length, empty ones and ones longer than the plug-in's default.
const HostKind bareHost{ "bare", false, false, false, false, { 0, 1, 9000, 17, 256, 0, 700, 12000, 5 } };

/** The plug-in as one host runs it: every port connected but the side-chain's, which is connected only when
    the host is given a key; the stream processed block by block. */
class Lv2Host
{
public:
    explicit Lv2Host (const HostKind& kindIn, std::vector<Change> changesIn = defaultChanges,
                      std::vector<std::vector<float>> keyIn = {})
        : kind (kindIn)
        , changes (std::move (changesIn))
        , key (std::move (keyIn))
    {
        // The bundle just built, and the LV2 schema bundles for the classes of its ports.
        const auto bundleParent = std::string (WELLENSCHNITZER_LV2_BUNDLE_PARENT);
        setenv ("LV2_PATH", (bundleParent + ":" + LV2_SCHEMA_DIR).c_str(), 1);
        world = lilv_world_new();
        lilv_world_load_all (world);

        auto* uri = lilv_new_uri (world, pluginUri.c_str());
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
        lilv_node_free (uri);
    }

    ~Lv2Host()
    {
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }

        lilv_world_free (world);
    }

    /** The plug-in's required features, as lilv reads them from the bundle. */
    std::vector<std::string> requiredFeatures() const
    {
        std::vector<std::string> result;
        auto* nodes = lilv_plugin_get_required_features (plugin);

        LILV_FOREACH (nodes, i, nodes)
        result.emplace_back (lilv_node_as_uri (lilv_nodes_get (nodes, i)));

        lilv_nodes_free (nodes);
        return result;
    }

    bool instantiate()
    {
        if (plugin == nullptr)
            return false;

        const auto intType = map (LV2_ATOM__Int);
        auto option = [&] (const char* key, const int32_t* value) {
            options.push_back ({ LV2_OPTIONS_INSTANCE, 0, map (key), sizeof (int32_t), intType, value });
        };

        if (kind.bounded)
        {
            option (LV2_BUF_SIZE__minBlockLength, &lengthValue);
            option (LV2_BUF_SIZE__maxBlockLength, &lengthValue);
        }
        if (kind.nominal)
            option (LV2_BUF_SIZE__nominalBlockLength, &lengthValue);
        option (LV2_BUF_SIZE__sequenceSize, &sequenceSize);
        options.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });

        optionsFeature.data = options.data();
        features.push_back (&map.feature);
        if (kind.options)
            features.push_back (&optionsFeature);
        if (kind.bounded)
            features.push_back (&boundedFeature);
        features.push_back (nullptr);

        instance = lilv_plugin_instantiate (plugin, sampleRate, features.data());
        if (instance == nullptr)
            return false;

        connectPorts();
        lilv_instance_activate (instance);
        return true;
    }

    /** Runs the whole input through the plug-in; optionally counts the allocations of every run after
        the first. */
    std::vector<std::vector<float>> process (const std::vector<std::vector<float>>& input, long* allocations)
    {
        std::vector<std::vector<float>> output (2, std::vector<float> (input[0].size()));
        uint32_t start = 0;

        for (size_t block = 0; start < numFrames; ++block)
        {
            const auto length =
                std::min (kind.blockLengths[block % kind.blockLengths.size()], numFrames - start);

            for (size_t c = 0; c < 2; ++c)
                std::copy (input[c].begin() + start, input[c].begin() + start + length, audioIn[c].begin());

            for (size_t c = 0; c < key.size(); ++c)
                std::copy (key[c].begin() + start, key[c].begin() + start + length, audioIn[2 + c].begin());

            writeChanges (start, length);
            prepareOutputEvents();

#if WELLENSCHNITZER_COUNT_ALLOCATIONS
            if (allocations != nullptr && block > 0)
            {
                const allocation_counter::Scope scope;
                lilv_instance_run (instance, length);
                *allocations += scope.counts().allocations;
            }
            else
#endif
            {
                (void) allocations;
                lilv_instance_run (instance, length);
            }

            for (size_t c = 0; c < 2; ++c)
                std::copy (audioOut[c].begin(), audioOut[c].begin() + length, output[c].begin() + start);

            start += length;
        }

        return output;
    }

private:
    void connectPorts()
    {
        auto* audioClass = lilv_new_uri (world, LV2_CORE__AudioPort);
        auto* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
        auto* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);
        size_t audioInputs = 0, audioOutputs = 0;

        for (uint32_t p = 0; p < lilv_plugin_get_num_ports (plugin); ++p)
        {
            const auto* port = lilv_plugin_get_port_by_index (plugin, p);
            const auto isInput = lilv_port_is_a (plugin, port, inputClass);
            void* data = nullptr;

            // The third and fourth audio inputs are the side-chain's, which a host may leave unconnected.
            if (lilv_port_is_a (plugin, port, audioClass) && isInput)
            {
                const auto index = audioInputs++;
                data = index < 2 || !key.empty() ? audioIn[index].data() : nullptr;
            }
            else if (lilv_port_is_a (plugin, port, audioClass))
                data = audioOut[audioOutputs++].data();
            else if (lilv_port_is_a (plugin, port, atomClass))
                data = isInput ? eventsIn.data() : eventsOut.data();
            else
            {
                // Control ports: latency out, free-wheeling off, enabled on.
                const std::string symbol = lilv_node_as_string (lilv_port_get_symbol (plugin, port));
                controls.push_back (std::make_unique<float> (symbol == "enabled" ? 1.0f : 0.0f));
                data = controls.back().get();
            }

            lilv_instance_connect_port (instance, p, data);
        }

        lilv_node_free (audioClass);
        lilv_node_free (atomClass);
        lilv_node_free (inputClass);
    }

    /** The changes that fall into the block, as patch:Set messages at their frames within it. */
    void writeChanges (uint32_t start, uint32_t length)
    {
        LV2_Atom_Forge forge;
        lv2_atom_forge_init (&forge, &map.map);
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (eventsIn.data()), atomCapacity);

        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);

        for (const auto& change : changes)
        {
            if (change.frame < start || change.frame >= start + std::max (length, 1u))
                continue;

            lv2_atom_forge_frame_time (&forge, change.frame - start);
            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_object (&forge, &object, 0, patchSet);
            lv2_atom_forge_key (&forge, patchProperty);
            lv2_atom_forge_urid (&forge, map (pluginUri + ":" + change.id));
            lv2_atom_forge_key (&forge, patchValue);
            lv2_atom_forge_float (&forge, change.value);
            lv2_atom_forge_pop (&forge, &object);
        }

        lv2_atom_forge_pop (&forge, &sequence);
    }

    void prepareOutputEvents()
    {
        auto* atom = reinterpret_cast<LV2_Atom*> (eventsOut.data());
        atom->type = map (LV2_ATOM__Chunk);
        atom->size = atomCapacity - (uint32_t) sizeof (LV2_Atom);
    }

    const HostKind& kind;
    std::vector<Change> changes;
    std::vector<std::vector<float>> key;
    UridMap map;
    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;

    const int32_t lengthValue = (int32_t) nominalLength;
    const int32_t sequenceSize = (int32_t) atomCapacity;
    std::vector<LV2_Options_Option> options;
    LV2_Feature optionsFeature{ LV2_OPTIONS__options, nullptr };
    LV2_Feature boundedFeature{ LV2_BUF_SIZE__boundedBlockLength, nullptr };
    std::vector<const LV2_Feature*> features;

    std::vector<std::vector<float>> audioIn{ 4, std::vector<float> (numFrames) };
    std::vector<std::vector<float>> audioOut{ 2, std::vector<float> (numFrames) };
    std::vector<uint64_t> eventsIn = std::vector<uint64_t> (atomCapacity / 8);
    std::vector<uint64_t> eventsOut = std::vector<uint64_t> (atomCapacity / 8);
    std::vector<std::unique_ptr<float>> controls;

    LV2_URID patchSet = map (LV2_PATCH__Set);
    LV2_URID patchProperty = map (LV2_PATCH__property);
    LV2_URID patchValue = map (LV2_PATCH__value);
};

/** A stereo test signal: two tones and a little noise, different on each channel. */
std::vector<std::vector<float>> testSignal()
{
    std::vector<std::vector<float>> signal (2, std::vector<float> (numFrames));
    uint32_t seed = 12345;

    for (size_t c = 0; c < 2; ++c)
        for (uint32_t i = 0; i < numFrames; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            const auto noise = (float) (seed >> 8) / (float) (1u << 24) - 0.5f;
            const auto t = (double) i / sampleRate;
            signal[c][i] = 0.2f * (float) std::sin (2.0 * pi * (c == 0 ? 1000.0 : 440.0) * t)
                           + 0.1f * (float) std::sin (2.0 * pi * 90.0 * t) + 0.05f * noise;
        }

    return signal;
}

std::vector<std::vector<float>> runAs (const HostKind& kind, long* allocations = nullptr,
                                       std::vector<Change> changes = defaultChanges,
                                       std::vector<std::vector<float>> key = {},
                                       std::vector<std::vector<float>> input = testSignal())
{
    Lv2Host host (kind, std::move (changes), std::move (key));

    if (!host.instantiate())
    {
        ADD_FAILURE() << "the " << kind.name << " host gets no instance";
        return {};
    }

    return host.process (input, allocations);
}

/** A 1 kHz tone on both channels. */
std::vector<std::vector<float>> toneOf (float amplitude)
{
    std::vector<std::vector<float>> signal (2, std::vector<float> (numFrames));
    for (size_t c = 0; c < 2; ++c)
        for (uint32_t i = 0; i < numFrames; ++i)
            signal[c][i] = amplitude * (float) std::sin (2.0 * pi * 1000.0 * (double) i / sampleRate);
    return signal;
}

/** The level of the last quarter of a channel, in dB. */
double lateLevelDb (const std::vector<float>& channel)
{
    double sum = 0.0;
    const auto start = channel.size() * 3 / 4;
    for (auto i = start; i < channel.size(); ++i)
        sum += (double) channel[i] * channel[i];
    return 10.0 * std::log10 (sum / (double) (channel.size() - start));
}

bool allFinite (const std::vector<std::vector<float>>& signal)
{
    for (const auto& channel : signal)
        for (auto v : channel)
            if (!std::isfinite (v))
                return false;

    return true;
}
} // namespace

TEST (Lv2Period, NoBlockLengthFeatureIsRequired)
{
    Lv2Host host (variableHost);
    const auto required = host.requiredFeatures();
    ASSERT_FALSE (required.empty()) << "lilv does not find the plug-in";

    for (const auto& feature : required)
    {
        EXPECT_EQ (feature.find (LV2_BUF_SIZE_URI), std::string::npos) << feature;
        EXPECT_NE (feature, LV2_OPTIONS__options);
    }
}

class Lv2HostKinds : public testing::TestWithParam<HostKind>
{
};

TEST_P (Lv2HostKinds, GivesTheFixedHostsOutput)
{
    const auto reference = runAs (fixedHost);
    ASSERT_FALSE (reference.empty());
    ASSERT_TRUE (allFinite (reference));

    // The parameters reached the plug-in: the output is not the input.
    const auto input = testSignal();
    float largestChange = 0.0f;
    for (size_t c = 0; c < 2; ++c)
        for (uint32_t i = 0; i < numFrames; ++i)
            largestChange = std::max (largestChange, std::abs (reference[c][i] - input[c][i]));
    ASSERT_GT (largestChange, 0.1f);

    long allocations = 0;
    const auto output = runAs (GetParam(), &allocations);
    ASSERT_EQ (output.size(), 2u);
    EXPECT_TRUE (allFinite (output));
    EXPECT_EQ (allocations, 0) << "allocations on the processing thread";

    if (GetParam().exact)
    {
        for (size_t c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < numFrames; ++i)
                ASSERT_EQ (output[c][i], reference[c][i]) << "channel " << c << ", frame " << i;
    }
    else
    {
        // Blocks that do not keep to the period take each change at the start of the piece it falls
        // into; once the last change has settled, the output is the fixed host's.
        for (size_t c = 0; c < 2; ++c)
            for (uint32_t i = numFrames - 8 * nominalLength; i < numFrames; ++i)
                ASSERT_NEAR (output[c][i], reference[c][i], 1.0e-3f) << "channel " << c << ", frame " << i;
    }
}

/** A band keyed by the side-chain ("Extern") ducks a quiet tone while the key is loud in its region, in every
    host, on blocks longer than prepared too; with the side-chain's ports unconnected it hears silence and
    leaves the tone as an "Intern" band does. */
TEST_P (Lv2HostKinds, AKeyedBandDucksWhileTheKeyIsLoud)
{
    const std::vector<Change> keyedBell{ { 0, "b4_used", 1.0f },
                                         { 0, "b4_freq", 1000.0f },
                                         { 0, "b4_range", -12.0f },
                                         { 0, "b4_thresh", -30.0f },
                                         { 0, "b4_key", 1.0f } };
    const auto quiet = toneOf (0.003f);

    const auto keyed = runAs (GetParam(), nullptr, keyedBell, toneOf (0.5f), quiet);
    const auto unkeyed = runAs (GetParam(), nullptr, keyedBell, {}, quiet);
    ASSERT_EQ (keyed.size(), 2u);
    ASSERT_EQ (unkeyed.size(), 2u);

    for (size_t c = 0; c < 2; ++c)
    {
        EXPECT_NEAR (lateLevelDb (keyed[c]) - lateLevelDb (quiet[c]), -12.0, 0.2) << "channel " << c;
        EXPECT_NEAR (lateLevelDb (unkeyed[c]) - lateLevelDb (quiet[c]), 0.0, 0.01) << "channel " << c;
    }
}

INSTANTIATE_TEST_SUITE_P (Hosts, Lv2HostKinds, testing::Values (fixedHost, variableHost, bareHost),
                          [] (const testing::TestParamInfo<HostKind>& info) { return info.param.name; });

/** The side-chain comes as the third and fourth audio input, in a group of its own, which hosts may leave
    unconnected; the main ports keep their symbols. */
TEST (Lv2Sidechain, AnnouncedAsTwoOptionalAudioInputs)
{
    setenv ("LV2_PATH", (std::string (WELLENSCHNITZER_LV2_BUNDLE_PARENT) + ":" + LV2_SCHEMA_DIR).c_str(), 1);
    auto* world = lilv_world_new();
    lilv_world_load_all (world);
    auto* uri = lilv_new_uri (world, pluginUri.c_str());
    const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
    ASSERT_NE (plugin, nullptr);

    auto* audioClass = lilv_new_uri (world, LV2_CORE__AudioPort);
    auto* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);
    auto* optional = lilv_new_uri (world, LV2_CORE__connectionOptional);

    std::vector<std::string> inputs, outputs, optionalInputs;
    for (uint32_t p = 0; p < lilv_plugin_get_num_ports (plugin); ++p)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, p);
        if (!lilv_port_is_a (plugin, port, audioClass))
            continue;

        const std::string symbol = lilv_node_as_string (lilv_port_get_symbol (plugin, port));
        if (lilv_port_is_a (plugin, port, inputClass))
        {
            inputs.push_back (symbol);
            if (lilv_port_has_property (plugin, port, optional))
                optionalInputs.push_back (symbol);
        }
        else
        {
            outputs.push_back (symbol);
        }
    }

    EXPECT_EQ (inputs, (std::vector<std::string>{ "audio_in_1", "audio_in_2", "audio_in_3", "audio_in_4" }));
    EXPECT_EQ (optionalInputs, (std::vector<std::string>{ "audio_in_3", "audio_in_4" }));
    EXPECT_EQ (outputs, (std::vector<std::string>{ "audio_out_1", "audio_out_2" }));

    lilv_node_free (optional);
    lilv_node_free (inputClass);
    lilv_node_free (audioClass);
    lilv_node_free (uri);
    lilv_world_free (world);
}
