#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

/** Plays a processor from an audio device with its side-chain fed, as the standalone app does in place of
    the framework's player (which switches every bus but the main ones off).

    The device's inputs 1 and 2 are the main input, its inputs 3 and 4 the side-chain: a stereo key where
    the device has both, a mono key where it has input 3 alone, and the side-chain switched off where it has
    neither. An input that is not open gives silence. The main output goes to the device's first outputs;
    further outputs stay silent.

    While the muting flag is set the main input is silent (the app's guard against feedback from a
    microphone); the key is not muted, as it is never heard itself.

    Device blocks longer than the one announced are played in pieces of at most that length. Nothing in the
    audio callback allocates, locks or waits. */
class StandalonePlayer : public juce::AudioIODeviceCallback
{
public:
    StandalonePlayer (juce::AudioProcessor& processorToPlay, const std::atomic<bool>& muteMainInput);
    ~StandalonePlayer() override;

    /** How many channels the side-chain has with these device inputs open (bit i: input i + 1). */
    static int keyChannelsFor (const juce::BigInteger& activeInputs) noexcept;

    enum class KeyInputs
    {
        unchanged, // already open, or the device has no input 3 (or no device is open)
        opened,
        refused // the device would not open them: it is set up again as it was
    };

    /** Opens the current device's inputs 3 and 4 where it has them, next to whatever inputs the user
        chose; leaves everything else of the device's set-up as it is. */
    static KeyInputs openKeyInputs (juce::AudioDeviceManager& deviceManager);

    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceStopped() override;

private:
    void playPiece (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs,
                    int offset, int length) noexcept;

    static constexpr int mainChannels = 2;
    static constexpr int maxKeyChannels = 2;

    juce::AudioProcessor& processor;
    const std::atomic<bool>& muteMain;

    // Where each of the processor's input channels comes from among the device's open inputs, -1 for none;
    // main channels first, then the key's.
    std::array<int, mainChannels + maxKeyChannels> inputSource{};
    int mainIns = mainChannels, mainOuts = mainChannels, keyChannels = 0;
    int processorChannels = mainChannels;
    int maxBlock = 0;
    bool prepared = false;

    juce::AudioBuffer<float> buffer;
    std::array<float*, mainChannels + maxKeyChannels> pieceChannels{};
    juce::MidiBuffer midi;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandalonePlayer)
};

/** Keeps the key inputs of a device manager's device open: opens them at once and after every change of
    its set-up (another device, other inputs chosen in the settings), and leaves a device that refused them
    alone until another device is chosen. */
class KeyInputKeeper : private juce::ChangeListener
{
public:
    explicit KeyInputKeeper (juce::AudioDeviceManager& deviceManager);
    ~KeyInputKeeper() override;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void keepOpen();

    juce::AudioDeviceManager& devices;
    juce::String refusedBy;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyInputKeeper)
};
