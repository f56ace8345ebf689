/*
 * Drives one processor straight from the audio device and gets the device's extra inputs opened
 * for it. When the device starts, the player settles the processor's bus layout, works out which
 * open device input feeds each processor channel, and prepares the processor. The audio callback
 * then only follows that stored routing, piece by piece, through one buffer shared by input and
 * output. The keeper works beside it on the device manager: a changed set-up makes it ask for the
 * key inputs again, and the restarted device leads the player to rebuild its routing.
 */
#include "host/StandalonePlayer.h"

#include <algorithm>

namespace
{
constexpr int firstKeyInput = 2; // the device's input 3

/** The position of device input `input` among the open inputs the device hands over, -1 if it is closed. */
int openIndexOf (const juce::BigInteger& activeInputs, int input) noexcept
{
    if (!activeInputs[input])
        return -1;

    // The device hands over open inputs packed together, so the position is the number of open
    // inputs below this one. With inputs 1, 3 and 4 open, input 3 (bit 2) has only bit 0 below it
    // and sits at position 1.
    int index = 0;
    for (int i = 0; i < input; ++i)
        index += activeInputs[i] ? 1 : 0;
    return index;
}
} // namespace

StandalonePlayer::StandalonePlayer (juce::AudioProcessor& processorToPlay,
                                    const std::atomic<bool>& muteMainInput)
    : processor (processorToPlay)
    , muteMain (muteMainInput)
{
    inputSource.fill (-1);
}

StandalonePlayer::~StandalonePlayer()
{
    if (prepared)
        processor.releaseResources();
}

int StandalonePlayer::keyChannelsFor (const juce::BigInteger& activeInputs) noexcept
{
    // Input 4 open without input 3 counts as no key at all.
    if (!activeInputs[firstKeyInput])
        return 0;

    return activeInputs[firstKeyInput + 1] ? 2 : 1;
}

StandalonePlayer::KeyInputs StandalonePlayer::openKeyInputs (juce::AudioDeviceManager& deviceManager)
{
    auto* device = deviceManager.getCurrentAudioDevice();
    if (device == nullptr)
        return KeyInputs::unchanged;

    const auto available = device->getInputChannelNames().size();
    auto inputs = device->getActiveInputChannels();
    const auto before = inputs;

    // With two inputs available the loop never runs and the set-up counts as unchanged; with
    // three, only bit 2 is added.
    for (int i = firstKeyInput; i < std::min (available, firstKeyInput + maxKeyChannels); ++i)
        inputs.setBit (i);

    if (inputs == before)
        return KeyInputs::unchanged;

    const auto previous = deviceManager.getAudioDeviceSetup();
    auto setup = previous;
    setup.inputChannels = inputs;
    // With this flag left on, the device manager would ignore the channels chosen above and use
    // its defaults.
    setup.useDefaultInputChannels = false;

    if (deviceManager.setAudioDeviceSetup (setup, true).isEmpty())
        return KeyInputs::opened;

    // A device that lists more inputs than it opens at once: it plays on as it did, without a key.
    deviceManager.setAudioDeviceSetup (previous, true);
    return KeyInputs::refused;
}

KeyInputKeeper::KeyInputKeeper (juce::AudioDeviceManager& deviceManager)
    : devices (deviceManager)
{
    keepOpen();
    devices.addChangeListener (this);
}

KeyInputKeeper::~KeyInputKeeper() { devices.removeChangeListener (this); }

void KeyInputKeeper::changeListenerCallback (juce::ChangeBroadcaster*) { keepOpen(); }

void KeyInputKeeper::keepOpen()
{
    const auto* device = devices.getCurrentAudioDevice();
    // The type name is part of the identity because two driver types can list a device under the
    // same name.
    const auto current = device != nullptr ? device->getTypeName() + "/" + device->getName() : juce::String();

    // A refused attempt sets the device up twice, which itself announces changes; without this
    // check each of them would start another attempt, endlessly.
    if (current.isEmpty() || current == refusedBy)
        return;

    refusedBy = StandalonePlayer::openKeyInputs (devices) == StandalonePlayer::KeyInputs::refused
                    ? current
                    : juce::String();
}

void StandalonePlayer::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    // The layout is changed below, so a processor still prepared from an earlier start has to
    // release its resources first.
    if (prepared)
        processor.releaseResources();

    const auto active = device->getActiveInputChannels();
    keyChannels = keyChannelsFor (active);

    // The side-chain bus takes the device's key inputs; a processor without one, or refusing the layout,
    // plays without.
    auto layout = processor.getBusesLayout();
    if (layout.inputBuses.size() > 1)
    {
        // Zero key channels give an empty set, which disables the bus.
        layout.inputBuses.getReference (1) = juce::AudioChannelSet::canonicalChannelSet (keyChannels);
        if (!processor.setBusesLayout (layout))
        {
            layout.inputBuses.getReference (1) = juce::AudioChannelSet::disabled();
            processor.setBusesLayout (layout);
        }
    }

    mainIns = std::min (processor.getMainBusNumInputChannels(), mainChannels);
    mainOuts = processor.getMainBusNumOutputChannels();
    const auto* keyBus = processor.getBus (true, 1);
    // Read back from the bus, since the layout asked for may have been refused or the bus may not
    // exist.
    keyChannels = keyBus != nullptr && keyBus->isEnabled() ? std::min (keyBus->getNumberOfChannels(), 2) : 0;

    // With inputs 1, 3 and 4 open, a stereo main bus and a stereo key, this becomes 0, -1, 1, 2:
    // the second main channel is silent.
    inputSource.fill (-1);
    for (int ch = 0; ch < mainIns; ++ch)
        inputSource[(size_t) ch] = openIndexOf (active, ch);
    for (int ch = 0; ch < keyChannels; ++ch)
        inputSource[(size_t) (mainIns + ch)] = openIndexOf (active, firstKeyInput + ch);

    // Processing happens in place, so the buffer needs the larger of the two channel counts,
    // capped at the size of the channel arrays.
    processorChannels =
        std::max (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    processorChannels = std::min (processorChannels, (int) pieceChannels.size());

    // At least 1, because the callback advances by this amount and would never finish with 0.
    maxBlock = std::max (1, device->getCurrentBufferSizeSamples());
    buffer.setSize (processorChannels, maxBlock);

    const auto rate = device->getCurrentSampleRate();
    processor.setRateAndBufferSizeDetails (rate, maxBlock);
    processor.prepareToPlay (rate, maxBlock);
    prepared = true;
}

void StandalonePlayer::audioDeviceStopped()
{
    if (prepared)
        processor.releaseResources();

    prepared = false;
}

void StandalonePlayer::audioDeviceIOCallbackWithContext (const float* const* inputChannelData,
                                                         int numInputChannels,
                                                         float* const* outputChannelData,
                                                         int numOutputChannels, int numSamples,
                                                         const juce::AudioIODeviceCallbackContext&)
{
    if (!prepared)
    {
        for (int ch = 0; ch < numOutputChannels; ++ch)
            if (outputChannelData[ch] != nullptr)
                juce::FloatVectorOperations::clear (outputChannelData[ch], numSamples);
        return;
    }

    // With a maxBlock of 512, a block of 1200 samples is played as 512, 512 and 176.
    for (int offset = 0; offset < numSamples; offset += maxBlock)
        playPiece (numInputChannels > 0 ? inputChannelData : nullptr, numInputChannels, outputChannelData,
                   numOutputChannels, offset, std::min (maxBlock, numSamples - offset));
}

void StandalonePlayer::playPiece (const float* const* inputs, int numInputs, float* const* outputs,
                                  int numOutputs, int offset, int length) noexcept
{
    // Read once per piece, so that both main channels agree on it.
    const auto muted = muteMain.load (std::memory_order_relaxed);

    for (int ch = 0; ch < processorChannels; ++ch)
    {
        auto* channel = buffer.getWritePointer (ch);
        pieceChannels[(size_t) ch] = channel;

        const auto source = (ch < mainIns && muted) ? -1 : inputSource[(size_t) ch];
        if (inputs != nullptr && source >= 0 && source < numInputs && inputs[source] != nullptr)
            juce::FloatVectorOperations::copy (channel, inputs[source] + offset, length);
        else
            juce::FloatVectorOperations::clear (channel, length);
    }

    juce::AudioBuffer<float> piece (pieceChannels.data(), processorChannels, length);

    // The piece already holds the input, which would pass to the outputs if a suspended processor
    // left it uncleared.
    if (processor.isSuspended())
        piece.clear();
    else
        processor.processBlock (piece, midi);

    // Drops any events the processor wrote, so they don't come back as input with the next piece.
    midi.clear();

    for (int ch = 0; ch < numOutputs; ++ch)
    {
        if (outputs[ch] == nullptr)
            continue;

        if (ch < mainOuts)
            juce::FloatVectorOperations::copy (outputs[ch] + offset, piece.getReadPointer (ch), length);
        else
            juce::FloatVectorOperations::clear (outputs[ch] + offset, length);
    }
}
