#include "EngineRig.h"
#include "FakeAudioDevice.h"
#include "host/StandalonePlayer.h"

#include <gtest/gtest.h>

namespace
{
constexpr int seconds = 48000;

/** A 1 kHz bell keyed from outside that cuts by up to 6 dB once the key passes -30 dB. */
void placeKeyedBell (EngineRig& rig)
{
    rig.placeBand (0, eq::bell, 1000.0f, 0.0f, 1.0f);
    rig.setBand (0, "range", -6.0f);
    rig.setBand (0, "thresh", -30.0f);
    rig.setBand (0, "key", 1.0f);
}

/** The app's audio set-up: a device manager with one test device, opened the way the app opens it (two
    inputs asked for), then the key inputs opened and the player added. */
struct App
{
    std::atomic<bool> muted{ false };
    EngineRig rig;
    juce::AudioDeviceManager devices;
    FakeAudioDeviceType* type = nullptr;
    std::unique_ptr<StandalonePlayer> player;

    App (int deviceInputs, const juce::BigInteger& chosenInputs, int maxOpenInputs = -1)
    {
        auto fakeType = std::make_unique<FakeAudioDeviceType> (deviceInputs, 2, maxOpenInputs);
        type = fakeType.get();
        devices.addAudioDeviceType (std::move (fakeType));

        juce::AudioDeviceManager::AudioDeviceSetup setup;
        setup.outputDeviceName = setup.inputDeviceName = "Testgerät";
        setup.sampleRate = 48000.0;
        setup.bufferSize = 512;
        setup.inputChannels = chosenInputs;
        setup.useDefaultInputChannels = false;
        setup.useDefaultOutputChannels = true;
        EXPECT_EQ (devices.initialise (2, 2, nullptr, false, {}, &setup), juce::String());

        placeKeyedBell (rig);
        // As the app's processor comes: the side-chain switched off until a player feeds it.
        rig.processor->disableNonMainBuses();
        player = std::make_unique<StandalonePlayer> (*rig.processor, muted);
    }

    ~App() { devices.removeAudioCallback (player.get()); }

    void start()
    {
        StandalonePlayer::openKeyInputs (devices);
        devices.addAudioCallback (player.get());
    }

    juce::BigInteger openInputs() { return type->lastCreated->getActiveInputChannels(); }

    FakeAudioDevice& device() { return *type->lastCreated; }
};

/** The device's open inputs for a test signal: each open input's signal in the order the device hands
    them over. */
juce::AudioBuffer<float> openInputs (const juce::BigInteger& active,
                                     const std::vector<juce::AudioBuffer<float>>& byInput, int start,
                                     int length)
{
    juce::AudioBuffer<float> in (active.countNumberOfSetBits(), length);
    int index = 0;
    for (int i = 0; i <= active.getHighestBit(); ++i)
        if (active[i])
            in.copyFrom (index++, 0, byInput[(size_t) i], 0, start, length);
    return in;
}
} // namespace

/** Inputs 1 and 2 feed the main bus, 3 and 4 the side-chain, whatever the device has open; the output is
    sample for sample what a host feeding the same main and key in the same blocks gets. Device blocks
    longer than announced are played in pieces of the announced length. */
TEST (StandalonePlayer, FeedsTheSideChainFromInputsThreeAndFour)
{
    struct Case
    {
        const char* name;
        int deviceInputs;
        juce::BigInteger chosen; // the inputs the user chose in the settings (bits from 0)
        bool mainMuted;
        int keyChannels;         // the side-chain the processor gets
        int mainLeft, mainRight; // device input heard on the main channels, -1 none
        int keyLeft, keyRight;   // device input on the key channels, -1 none
        int callbackLength;
    };

    const auto bits = [] (std::initializer_list<int> set)
    {
        juce::BigInteger b;
        for (auto i : set)
            b.setBit (i);
        return b;
    };

    const Case cases[] = {
        { "four inputs, stereo key", 4, bits ({ 0, 1 }), false, 2, 0, 1, 2, 3, 512 },
        { "eight inputs, still 3 and 4", 8, bits ({ 0, 1 }), false, 2, 0, 1, 2, 3, 512 },
        { "three inputs, mono key", 3, bits ({ 0, 1 }), false, 1, 0, 1, 2, -1, 512 },
        { "two inputs, no key", 2, bits ({ 0, 1 }), false, 0, 0, 1, -1, -1, 512 },
        { "input 1 closed by the user", 4, bits ({ 1 }), false, 2, -1, 1, 2, 3, 512 },
        { "muted main input, key still heard", 4, bits ({ 0, 1 }), true, 2, -1, -1, 2, 3, 512 },
        { "device blocks longer than announced", 4, bits ({ 0, 1 }), false, 2, 0, 1, 2, 3, 1000 },
        { "short device blocks", 4, bits ({ 0, 1 }), false, 2, 0, 1, 2, 3, 37 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        App app (c.deviceInputs, c.chosen);
        app.muted = c.mainMuted;
        app.start();

        const auto active = app.device().getActiveInputChannels();
        EXPECT_EQ (StandalonePlayer::keyChannelsFor (active), c.keyChannels);
        EXPECT_EQ (app.rig.processor->getChannelCountOfBus (true, 1), c.keyChannels);
        EXPECT_EQ (app.rig.processor->getBus (true, 1)->isEnabled(), c.keyChannels > 0);

        // Each device input its own signal: the main inputs quiet tones at the band, the key inputs loud
        // ones, so that only the key moves the band.
        std::vector<juce::AudioBuffer<float>> byInput;
        for (int i = 0; i < c.deviceInputs; ++i)
            byInput.push_back (sine (1, seconds, 900.0 + 50.0 * i, i < 2 ? 0.003f : 0.3f));

        // The reference: a processor in a host with the expected buses, fed the expected channels.
        EngineRig reference;
        placeKeyedBell (reference);
        ASSERT_TRUE (setSidechainLayout (*reference.processor, 2, c.keyChannels));
        reference.prepare (48000.0, 512);
        const int sources[] = { c.mainLeft, c.mainRight, c.keyLeft, c.keyRight };

        juce::AudioBuffer<float> out (2, c.callbackLength), expected (2 + c.keyChannels, seconds);
        expected.clear();
        for (int ch = 0; ch < 2 + c.keyChannels; ++ch)
            if (const auto source = sources[ch]; source >= 0)
                expected.copyFrom (ch, 0, byInput[(size_t) source], 0, 0, seconds);

        float largest = 0.0f;
        int played = 0;
        for (int start = 0; start + c.callbackLength <= seconds; start += c.callbackLength)
        {
            app.device().play (openInputs (active, byInput, start, c.callbackLength), out);

            for (int piece = 0; piece < c.callbackLength; piece += 512)
            {
                const auto n = std::min (512, c.callbackLength - piece);
                juce::AudioBuffer<float> view (expected.getArrayOfWritePointers(), expected.getNumChannels(),
                                               start + piece, n);
                reference.process (view);
            }

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < c.callbackLength; ++i)
                    largest = std::max (
                        largest, std::abs (out.getSample (ch, i) - expected.getSample (ch, start + i)));
            played = start + c.callbackLength;
        }

        EXPECT_GT (played, seconds / 2);
        EXPECT_EQ (largest, 0.0f) << "the app's output is the host's, sample for sample";
        EXPECT_EQ (app.rig.processor->bandDynamicDb[0].load(), reference.processor->bandDynamicDb[0].load());

        if (c.keyChannels > 0)
            EXPECT_LT (app.rig.processor->bandDynamicDb[0].load(), -5.0f) << "the key ducks the band";
        else
            EXPECT_EQ (app.rig.processor->bandDynamicDb[0].load(), 0.0f) << "without a key the band rests";
    }
}

/** The key inputs are opened next to the user's own choice, and again after the device is set up anew
    (as the settings dialog does); a device without them is left alone, and one that will not open them
    plays on as it was. */
TEST (StandalonePlayer, OpensTheKeyInputsWhereTheDeviceHasThem)
{
    using Result = StandalonePlayer::KeyInputs;

    struct Case
    {
        int deviceInputs, maxOpen;
        int chosen; // the user's choice of inputs as bits
        Result result;
        int openAfterwards; // as bits
    };

    const Case cases[] = {
        { 4, -1, 0b0011, Result::opened, 0b1111 },    { 3, -1, 0b0011, Result::opened, 0b0111 },
        { 2, -1, 0b0011, Result::unchanged, 0b0011 }, { 6, -1, 0b0001, Result::opened, 0b1101 },
        { 4, -1, 0b1111, Result::unchanged, 0b1111 }, { 8, -1, 0b110011, Result::opened, 0b111111 },
        { 4, 2, 0b0011, Result::refused, 0b0011 },    { 4, 3, 0b0011, Result::refused, 0b0011 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.deviceInputs) + " inputs (" + std::to_string (c.maxOpen)
                      + " at once), chosen " + std::to_string (c.chosen));
        App app (c.deviceInputs, juce::BigInteger (c.chosen), c.maxOpen);

        EXPECT_EQ (StandalonePlayer::openKeyInputs (app.devices), c.result);
        ASSERT_NE (app.devices.getCurrentAudioDevice(), nullptr) << "the device plays on";
        EXPECT_EQ (app.openInputs(), juce::BigInteger (c.openAfterwards));
        EXPECT_NE (StandalonePlayer::openKeyInputs (app.devices), Result::opened) << "nothing left to open";

        // The settings dialog sets the device up again with the user's inputs only; the keeper opens the
        // key inputs again, and tries a device that refused them no more.
        KeyInputKeeper keeper (app.devices);
        EXPECT_EQ (app.openInputs(), juce::BigInteger (c.openAfterwards));
        auto setup = app.devices.getAudioDeviceSetup();
        setup.inputChannels = juce::BigInteger (c.chosen);
        ASSERT_EQ (app.devices.setAudioDeviceSetup (setup, true), juce::String());
        app.devices.dispatchPendingMessages();
        EXPECT_EQ (app.openInputs(), juce::BigInteger (c.openAfterwards));

        // Further changes (a MIDI device, the sample rate) open nothing again: the device is not
        // restarted, also not one that refused the key inputs.
        const auto opensBefore = app.type->opens;
        for (int i = 0; i < 3; ++i)
        {
            app.devices.sendChangeMessage();
            app.devices.dispatchPendingMessages();
        }
        EXPECT_EQ (app.type->opens, opensBefore);
        ASSERT_NE (app.devices.getCurrentAudioDevice(), nullptr);
        EXPECT_EQ (app.openInputs(), juce::BigInteger (c.openAfterwards));
    }
}

/** A device started again with another block length prepares the processor for it; a stopped device
    leaves the outputs silent. */
TEST (StandalonePlayer, FollowsTheDeviceThroughRestarts)
{
    App app (4, juce::BigInteger (0b11));
    app.start();
    EXPECT_EQ (app.rig.processor->getBlockSize(), 512);

    auto setup = app.devices.getAudioDeviceSetup();
    setup.bufferSize = 64;
    ASSERT_EQ (app.devices.setAudioDeviceSetup (setup, true), juce::String());
    EXPECT_EQ (app.rig.processor->getBlockSize(), 64);
    EXPECT_EQ (app.rig.processor->getChannelCountOfBus (true, 1), 2) << "the key inputs stay open";

    const auto active = app.device().getActiveInputChannels();
    std::vector<juce::AudioBuffer<float>> byInput;
    for (int i = 0; i < 4; ++i)
        byInput.push_back (sine (1, 4096, 1000.0 + 100.0 * i, 0.3f));

    juce::AudioBuffer<float> out (2, 4096);
    app.device().play (openInputs (active, byInput, 0, 4096), out);
    EXPECT_GT (out.getMagnitude (0, 0, 4096), 0.1f) << "a long block played in pieces of 64";

    StandalonePlayer stopped (*app.rig.processor, app.muted);
    stopped.audioDeviceStopped();
    out.applyGain (0.0f);
    out.setSample (0, 0, 1.0f);
    stopped.audioDeviceIOCallbackWithContext (nullptr, 0, out.getArrayOfWritePointers(), 2, 4096, {});
    EXPECT_EQ (out.getMagnitude (0, 4096), 0.0f);
}
