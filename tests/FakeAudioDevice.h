#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <utility>

/** An audio device without hardware: it opens the channels asked for and plays a block only when the test
    hands it one, through whatever callback it was started with (a device manager's, as in an app). */
class FakeAudioDevice : public juce::AudioIODevice
{
public:
    /** A device that lists numInputs inputs, of which it opens at most maxOpenInputs at once (as some
        drivers do). */
    FakeAudioDevice (int numInputs, int numOutputs, int maxOpenInputs = -1, int* openCount = nullptr)
        : juce::AudioIODevice ("Testgerät", "Test")
        , inputs (numInputs)
        , outputs (numOutputs)
        , maxOpen (maxOpenInputs < 0 ? numInputs : maxOpenInputs)
        , opens (openCount)
    {
    }

    ~FakeAudioDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override { return names ("Ausgang", outputs); }
    juce::StringArray getInputChannelNames() override { return names ("Eingang", inputs); }
    juce::Array<double> getAvailableSampleRates() override { return { 44100.0, 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 64, 256, 512 }; }
    int getDefaultBufferSize() override { return 512; }

    juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                       double sampleRate, int bufferSizeSamples) override
    {
        if (opens != nullptr)
            ++*opens;

        if (inputChannels.countNumberOfSetBits() > maxOpen)
            return "Zu viele Eingänge";

        activeInputs = inputChannels;
        activeInputs.setRange (inputs, std::max (0, activeInputs.getHighestBit() + 1 - inputs), false);
        activeOutputs = outputChannels;
        activeOutputs.setRange (outputs, std::max (0, activeOutputs.getHighestBit() + 1 - outputs), false);
        rate = sampleRate > 0.0 ? sampleRate : 48000.0;
        blockSize = bufferSizeSamples > 0 ? bufferSizeSamples : 512;
        opened = true;
        return {};
    }

    void close() override
    {
        stop();
        opened = false;
    }

    bool isOpen() override { return opened; }

    void start (juce::AudioIODeviceCallback* newCallback) override
    {
        if (newCallback != nullptr)
            newCallback->audioDeviceAboutToStart (this);
        callback = newCallback;
    }

    void stop() override
    {
        if (auto* old = std::exchange (callback, nullptr))
            old->audioDeviceStopped();
    }

    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return blockSize; }
    double getCurrentSampleRate() override { return rate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    /** Plays one block: `in` holds one channel per open input, `out` one per open output. */
    void play (const juce::AudioBuffer<float>& in, juce::AudioBuffer<float>& out)
    {
        if (callback != nullptr)
            callback->audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), in.getNumChannels(),
                                                        out.getArrayOfWritePointers(), out.getNumChannels(),
                                                        out.getNumSamples(), {});
    }

private:
    static juce::StringArray names (const juce::String& prefix, int count)
    {
        juce::StringArray result;
        for (int i = 0; i < count; ++i)
            result.add (prefix + " " + juce::String (i + 1));
        return result;
    }

    int inputs, outputs, maxOpen;
    int* opens;
    juce::BigInteger activeInputs, activeOutputs;
    double rate = 48000.0;
    int blockSize = 512;
    bool opened = false;
    juce::AudioIODeviceCallback* callback = nullptr;
};

/** A device type with one fake device, for a device manager in a test. */
class FakeAudioDeviceType : public juce::AudioIODeviceType
{
public:
    FakeAudioDeviceType (int numInputs, int numOutputs, int maxOpenInputs = -1)
        : juce::AudioIODeviceType ("Test")
        , inputs (numInputs)
        , outputs (numOutputs)
        , maxOpen (maxOpenInputs)
    {
    }

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override { return { "Testgerät" }; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool) const override
    {
        return device != nullptr ? 0 : -1;
    }
    bool hasSeparateInputsAndOutputs() const override { return false; }

    juce::AudioIODevice* createDevice (const juce::String&, const juce::String&) override
    {
        auto* device = new FakeAudioDevice (inputs, outputs, maxOpen, &opens);
        lastCreated = device;
        return device;
    }

    /** The device the manager opened last (the manager owns it). */
    FakeAudioDevice* lastCreated = nullptr;
    /** How often a device of this type was asked to open. */
    int opens = 0;

private:
    int inputs, outputs, maxOpen;
};
