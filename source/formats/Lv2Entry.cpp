// The LV2 entry points of the plug-in. They wrap the framework's LV2 client (whose own entry points the
// build renames to juceLv2Descriptor and juceLv2uiDescriptor) so that hosts with a variable period can
// run it too:
//
// - the framework returns no instance unless the host offers bounded block lengths and tells the
//   maximum block length. Hosts on a variable period (PipeWire's quantum) offer neither. The wrapper
//   hands the framework both: the maximum the host gives, else the nominal block length the host gives,
//   else defaultBlockLength;
// - the framework processes no block longer than it was prepared for. The wrapper runs a longer block
//   in pieces of the prepared length, each with the events of the host's atom input that fall into it,
//   at their times within the piece, and gathers the events the pieces put out into the host's output;
// - the side-chain's ports are optional, and the framework reads every audio input it has. A side-chain
//   port the host leaves unconnected is given silence.
//
// The framework's instance lives behind ours; the editor, which reaches the instance directly, is given
// the framework's.

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

extern "C" const LV2_Descriptor* juceLv2Descriptor (uint32_t index);
extern "C" const LV2UI_Descriptor* juceLv2uiDescriptor (uint32_t index);

namespace
{
/** The block length prepared for when the host names none: PipeWire's default quantum limit. */
constexpr int64_t defaultBlockLength = 8192;

/** Bounds of the prepared block length, whatever the host names. */
constexpr int64_t minPreparedLength = 64;
constexpr int64_t maxPreparedLength = 65536;

/** Room for the atom events of one piece of a block, unless the host's sequence size is larger. */
constexpr uint32_t minEventCapacity = 65536;

// The framework numbers the ports: the audio inputs (the main bus's two, then the side-chain's two), the
// audio outputs (one port per channel of the stereo buses), then the atom input and output, latency,
// free-wheeling and enabled.
constexpr uint32_t numAudioInputs = 4;
constexpr uint32_t firstKeyPort = 2;
constexpr uint32_t numKeyPorts = 2;
constexpr uint32_t numAudioOutputs = 2;
constexpr uint32_t numAudioPorts = numAudioInputs + numAudioOutputs;
constexpr uint32_t eventInputPort = numAudioPorts;
constexpr uint32_t eventOutputPort = numAudioPorts + 1;
constexpr uint32_t numPorts = numAudioPorts + 5;

const LV2_Feature* findFeature (const LV2_Feature* const* features, const char* uri) noexcept
{
    if (features != nullptr)
        for (auto* const* f = features; *f != nullptr; ++f)
            if (std::strcmp ((*f)->URI, uri) == 0)
                return *f;

    return nullptr;
}

/** A whole-number option as hosts write them (int, long or float atoms), or -1. */
int64_t readLength (const LV2_Options_Option* options, LV2_URID key, const LV2_URID_Map& map) noexcept
{
    if (options == nullptr)
        return -1;

    const auto intType = map.map (map.handle, LV2_ATOM__Int);
    const auto longType = map.map (map.handle, LV2_ATOM__Long);
    const auto floatType = map.map (map.handle, LV2_ATOM__Float);

    for (auto* o = options; o->key != 0 || o->value != nullptr; ++o)
    {
        if (o->key != key || o->value == nullptr || o->context != LV2_OPTIONS_INSTANCE)
            continue;

        if (o->type == intType && o->size >= sizeof (int32_t))
            return *static_cast<const int32_t*> (o->value);

        if (o->type == longType && o->size >= sizeof (int64_t))
            return *static_cast<const int64_t*> (o->value);

        if (o->type == floatType && o->size >= sizeof (float))
            return (int64_t) * static_cast<const float*> (o->value);
    }

    return -1;
}

/** An atom sequence buffer of fixed capacity, 8-byte aligned as the atom format needs. */
class EventBuffer
{
public:
    explicit EventBuffer (uint32_t capacityInBytes)
        : words ((capacityInBytes + 7) / 8 + 1)
        , capacity (capacityInBytes)
    {
    }

    LV2_Atom_Sequence* sequence() noexcept { return reinterpret_cast<LV2_Atom_Sequence*> (words.data()); }

    /** Starts an empty sequence; size says how much room the writer has. */
    void clear (LV2_URID sequenceType, LV2_URID unit) noexcept
    {
        auto* seq = sequence();
        seq->atom.type = sequenceType;
        seq->atom.size = sizeof (LV2_Atom_Sequence_Body);
        seq->body.unit = unit;
        seq->body.pad = 0;
    }

    /** Room for a writer to fill: the capacity as the atom's size, as hosts hand out output ports. */
    void offerForWriting() noexcept { sequence()->atom.size = capacity - (uint32_t) sizeof (LV2_Atom); }

private:
    std::vector<uint64_t> words;
    uint32_t capacity;
};

uint32_t paddedSize (uint32_t size) noexcept { return (size + 7u) & ~7u; }

/** Calls fn for every event of a sequence, in order. */
template <typename Fn>
void forEachEvent (const LV2_Atom_Sequence* seq, Fn&& fn)
{
    const auto* body = reinterpret_cast<const char*> (&seq->body);
    const auto* end = body + seq->atom.size;

    for (auto* at = body + sizeof (LV2_Atom_Sequence_Body); at + sizeof (LV2_Atom_Event) <= end;)
    {
        const auto* event = reinterpret_cast<const LV2_Atom_Event*> (at);
        fn (event);
        at += paddedSize ((uint32_t) sizeof (LV2_Atom_Event) + event->body.size);
    }
}

/** Appends an event at a time to a sequence whose buffer holds capacity bytes after its header atom;
    returns false, and leaves the sequence as it was, when it does not fit. */
bool appendEvent (LV2_Atom_Sequence* seq, uint32_t capacity, const LV2_Atom_Event* event,
                  int64_t frames) noexcept
{
    const auto eventSize = (uint32_t) sizeof (LV2_Atom_Event) + event->body.size;
    const auto roomTaken = paddedSize (eventSize);

    if (seq->atom.size + roomTaken > capacity)
        return false;

    auto* end = reinterpret_cast<char*> (&seq->body) + seq->atom.size;
    std::memcpy (end, event, eventSize);
    reinterpret_cast<LV2_Atom_Event*> (end)->time.frames = frames;
    seq->atom.size += roomTaken;
    return true;
}

/** The plug-in as the host holds it: the framework's instance behind it, the host's port buffers, and
    room for the events of one piece of a block. */
class Instance
{
public:
    const LV2_Descriptor* framework = nullptr;
    LV2_Handle handle = nullptr;
    uint32_t preparedLength = 0;
    LV2_URID sequenceType = 0;

    std::array<void*, numPorts> hostPorts{};
    std::unique_ptr<EventBuffer> pieceInput, pieceOutput;
    uint32_t eventCapacity = 0;
    bool portsRedirected = false;

    /** What an unconnected side-chain port reads: silence as long as the prepared block. */
    std::vector<float> silence;

    void connect (uint32_t port, void* data) noexcept
    {
        if (port < numPorts)
            hostPorts[port] = data;

        framework->connect_port (handle, port, orSilence (port, data));
    }

    /** The buffer the framework is given for a port: the host's, or silence for a side-chain port that has
        none. */
    void* orSilence (uint32_t port, void* data) noexcept
    {
        const auto isKey = port >= firstKeyPort && port < firstKeyPort + numKeyPorts;
        return data == nullptr && isKey ? silence.data() : data;
    }

    void run (uint32_t numFrames) noexcept
    {
        if (numFrames <= preparedLength)
        {
            restorePorts();
            framework->run (handle, numFrames);
            return;
        }

        auto* hostInput = static_cast<const LV2_Atom_Sequence*> (hostPorts[eventInputPort]);
        auto* hostOutput = static_cast<LV2_Atom_Sequence*> (hostPorts[eventOutputPort]);

        // The host's output port arrives with its room as the atom's size; it is filled piece by piece.
        const auto outputCapacity = hostOutput != nullptr ? hostOutput->atom.size : 0u;
        if (hostOutput != nullptr)
        {
            hostOutput->atom.type = sequenceType;
            hostOutput->atom.size = sizeof (LV2_Atom_Sequence_Body);
            hostOutput->body.unit = 0;
            hostOutput->body.pad = 0;
        }

        portsRedirected = true;
        framework->connect_port (handle, eventInputPort, pieceInput->sequence());
        framework->connect_port (handle, eventOutputPort, pieceOutput->sequence());

        for (uint32_t start = 0; start < numFrames; start += preparedLength)
        {
            const auto length = std::min (preparedLength, numFrames - start);
            const auto last = start + length == numFrames;

            for (uint32_t port = 0; port < numAudioPorts; ++port)
                if (auto* samples = static_cast<float*> (hostPorts[port]))
                    framework->connect_port (handle, port, samples + start);
                else
                    framework->connect_port (handle, port, orSilence (port, nullptr));

            pieceInput->clear (sequenceType, hostInput != nullptr ? hostInput->body.unit : 0);

            if (hostInput != nullptr && hostInput->atom.type == sequenceType)
            {
                forEachEvent (hostInput,
                              [&] (const LV2_Atom_Event* event)
                              {
                                  // Events before the block count from its start, those after it from
                                  // the last piece.
                                  const auto frames = event->time.frames;
                                  const auto inPiece = (frames >= (int64_t) start || start == 0)
                                                       && (frames < (int64_t) (start + length) || last);

                                  if (inPiece)
                                      appendEvent (pieceInput->sequence(), eventCapacity, event,
                                                   std::max<int64_t> (0, frames - (int64_t) start));
                              });
            }

            pieceOutput->clear (sequenceType, 0);
            pieceOutput->offerForWriting();
            framework->run (handle, length);

            if (hostOutput != nullptr && pieceOutput->sequence()->atom.type == sequenceType)
                forEachEvent (pieceOutput->sequence(),
                              [&] (const LV2_Atom_Event* event) {
                                  appendEvent (hostOutput, outputCapacity, event, event->time.frames + start);
                              });
        }
    }

    /** Points the framework's ports back at the host's buffers after a block run in pieces. */
    void restorePorts() noexcept
    {
        if (!portsRedirected)
            return;

        portsRedirected = false;

        for (uint32_t port = 0; port < numPorts; ++port)
            framework->connect_port (handle, port, orSilence (port, hostPorts[port]));
    }
};

LV2_Handle instantiate (const LV2_Descriptor*, double sampleRate, const char* bundlePath,
                        const LV2_Feature* const* features)
{
    auto* framework = juceLv2Descriptor (0);
    auto* mapFeature = findFeature (features, LV2_URID__map);

    if (framework == nullptr || mapFeature == nullptr || mapFeature->data == nullptr)
        return nullptr;

    const auto& map = *static_cast<const LV2_URID_Map*> (mapFeature->data);
    const auto* optionsFeature = findFeature (features, LV2_OPTIONS__options);
    const auto* hostOptions =
        optionsFeature != nullptr ? static_cast<const LV2_Options_Option*> (optionsFeature->data) : nullptr;

    const auto maxKey = map.map (map.handle, LV2_BUF_SIZE__maxBlockLength);
    const auto nominalKey = map.map (map.handle, LV2_BUF_SIZE__nominalBlockLength);
    const auto sequenceSizeKey = map.map (map.handle, LV2_BUF_SIZE__sequenceSize);

    const auto bounded = findFeature (features, LV2_BUF_SIZE__boundedBlockLength) != nullptr;
    const auto maxLength = readLength (hostOptions, maxKey, map);
    const auto nominalLength = readLength (hostOptions, nominalKey, map);
    const auto sequenceSize = readLength (hostOptions, sequenceSizeKey, map);

    // A bounded host keeps to its maximum, so nothing is ever split; otherwise the maximum is a hint.
    const auto wanted = maxLength > 0 ? maxLength : nominalLength > 0 ? nominalLength : defaultBlockLength;
    const auto prepared = bounded && maxLength > 0
                              ? std::min (maxLength, maxPreparedLength)
                              : std::clamp (wanted, minPreparedLength, maxPreparedLength);

    // The framework's view: every feature of the host, the bounded block length, and the options with
    // the maximum block length set to what is prepared for.
    std::vector<LV2_Options_Option> options;
    if (hostOptions != nullptr)
        for (auto* o = hostOptions; o->key != 0 || o->value != nullptr; ++o)
            if (o->key != maxKey)
                options.push_back (*o);

    const auto preparedValue = (int32_t) prepared;
    options.push_back ({ LV2_OPTIONS_INSTANCE, 0, maxKey, sizeof (int32_t),
                         map.map (map.handle, LV2_ATOM__Int), &preparedValue });
    options.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });

    const LV2_Feature boundedFeature{ LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature optionsOut{ LV2_OPTIONS__options, options.data() };

    std::vector<const LV2_Feature*> frameworkFeatures;
    for (auto* const* f = features; *f != nullptr; ++f)
        if (*f != optionsFeature && std::strcmp ((*f)->URI, LV2_BUF_SIZE__boundedBlockLength) != 0)
            frameworkFeatures.push_back (*f);

    frameworkFeatures.push_back (&boundedFeature);
    frameworkFeatures.push_back (&optionsOut);
    frameworkFeatures.push_back (nullptr);

    auto instance = std::make_unique<Instance>();
    instance->framework = framework;
    instance->preparedLength = (uint32_t) prepared;
    instance->sequenceType = map.map (map.handle, LV2_ATOM__Sequence);
    instance->eventCapacity =
        std::max (minEventCapacity, (uint32_t) std::clamp<int64_t> (sequenceSize, 0, 1 << 24));
    instance->pieceInput = std::make_unique<EventBuffer> (instance->eventCapacity);
    instance->pieceOutput = std::make_unique<EventBuffer> (instance->eventCapacity);
    instance->silence.assign ((size_t) prepared, 0.0f);
    instance->handle = framework->instantiate (framework, sampleRate, bundlePath, frameworkFeatures.data());

    if (instance->handle == nullptr)
        return nullptr;

    // Until the host connects them, the side-chain's ports read silence.
    for (uint32_t port = firstKeyPort; port < firstKeyPort + numKeyPorts; ++port)
        instance->connect (port, nullptr);

    return instance.release();
}

Instance& instanceOf (LV2_Handle handle) noexcept { return *static_cast<Instance*> (handle); }

/** The framework's state interface, called with the framework's instance. */
const LV2_State_Interface* frameworkState()
{
    return static_cast<const LV2_State_Interface*> (
        juceLv2Descriptor (0)->extension_data (LV2_STATE__interface));
}

LV2_State_Status saveState (LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state,
                            uint32_t flags, const LV2_Feature* const* features)
{
    return frameworkState()->save (instanceOf (handle).handle, store, state, flags, features);
}

LV2_State_Status restoreState (LV2_Handle handle, LV2_State_Retrieve_Function retrieve,
                               LV2_State_Handle state, uint32_t flags, const LV2_Feature* const* features)
{
    return frameworkState()->restore (instanceOf (handle).handle, retrieve, state, flags, features);
}

const void* extensionData (const char* uri)
{
    static const LV2_State_Interface state{ saveState, restoreState };

    if (std::strcmp (uri, LV2_STATE__interface) == 0)
        return frameworkState() != nullptr ? &state : nullptr;

    // What the framework offers beyond that takes no instance (the metadata dump).
    return juceLv2Descriptor (0)->extension_data (uri);
}

const LV2_Descriptor* descriptor()
{
    static const LV2_Descriptor wrapped{
        juceLv2Descriptor (0)->URI,
        instantiate,
        [] (LV2_Handle h, uint32_t port, void* data) { instanceOf (h).connect (port, data); },
        [] (LV2_Handle h)
        {
            auto& i = instanceOf (h);
            if (i.framework->activate != nullptr)
                i.framework->activate (i.handle);
        },
        [] (LV2_Handle h, uint32_t numFrames) { instanceOf (h).run (numFrames); },
        [] (LV2_Handle h)
        {
            auto& i = instanceOf (h);
            if (i.framework->deactivate != nullptr)
                i.framework->deactivate (i.handle);
        },
        [] (LV2_Handle h)
        {
            auto* i = static_cast<Instance*> (h);
            i->framework->cleanup (i->handle);
            delete i;
        },
        extensionData,
    };

    return &wrapped;
}

/** The editor reaches the plug-in through the instance-access feature, whose data is the handle the
    host got from instantiate: ours. The framework's editor is given the framework's instance. */
LV2UI_Handle instantiateUi (const LV2UI_Descriptor*, const char* pluginUri, const char* bundlePath,
                            LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
                            const LV2_Feature* const* features)
{
    auto* framework = juceLv2uiDescriptor (0);
    std::vector<LV2_Feature> replaced;
    std::vector<const LV2_Feature*> uiFeatures;

    for (auto* const* f = features; f != nullptr && *f != nullptr; ++f)
        replaced.push_back (**f);

    for (auto& f : replaced)
        if (std::strcmp (f.URI, LV2_INSTANCE_ACCESS_URI) == 0 && f.data != nullptr)
            f.data = instanceOf (f.data).handle;

    for (auto& f : replaced)
        uiFeatures.push_back (&f);

    uiFeatures.push_back (nullptr);
    return framework->instantiate (framework, pluginUri, bundlePath, write, controller, widget,
                                   uiFeatures.data());
}
} // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    return index == 0 && juceLv2Descriptor (0) != nullptr ? descriptor() : nullptr;
}

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    auto* framework = juceLv2uiDescriptor (index);

    if (index != 0 || framework == nullptr)
        return framework;

    static const LV2UI_Descriptor wrapped{ framework->URI, instantiateUi, framework->cleanup,
                                           framework->port_event, framework->extension_data };
    return &wrapped;
}
