#pragma once

#include "display/AnalyzerFifo.h"
#include "engine/BandEngine.h"
#include "engine/BandListening.h"
#include "engine/EqDesign.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

/** What the spectrum analyser is fed, in the order of the "analyzer" parameter's choices. */
enum class AnalyzerMode
{
    off = 0,
    pre,
    post,
    both
};

constexpr int numBands = 8;

/** The band texts of the "type" choices, in eq::BandType order. */
extern const std::array<const char*, eq::numBandTypes> typeNames;

/** The texts of the "place" ("Kanal") choices, in eq::Placement order. */
extern const std::array<const char*, eq::numPlacements> placeNames;

/** Each band's frequency when it is first placed. */
constexpr std::array<float, numBands> defaultFrequencies{ 60.0f,   150.0f,  400.0f,   1000.0f,
                                                          2500.0f, 6000.0f, 12000.0f, 18000.0f };

class WellenschnitzerProcessor : public juce::AudioProcessor
{
public:
    WellenschnitzerProcessor();
    ~WellenschnitzerProcessor() override;

    /** All 107 parameters: three globals, one group of twelve per band, then each band's side-chain choice.
     */
    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

    /** The one way to form a band parameter ID: bandId (0, "freq") is "b1_freq". */
    static juce::String bandId (int band, const char* suffix);

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int blockSize) override;
    void releaseResources() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    /** The host's own bypass (VST3's bypass parameter, LV2's enabled port): the output fades from the
        processed to the dry signal over bypassFadeSeconds, then is the input unchanged and no band runs.
        The next processBlock starts the bands afresh and fades the processed signal back in. */
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlockBypassed;

    /** Length of the crossfade between processed and dry signal when the host switches its bypass; the
        same as the output gain's ramp, long enough that no switch clicks even on low frequencies. */
    static constexpr double bypassFadeSeconds = 0.02;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    /** Forces the baseline or the AVX2 kernels, for tests and benchmarks; automatic (the default) takes the
        widest the processor has. Takes effect at the next prepareToPlay. */
    void setKernelPath (engine::KernelPath path) noexcept { kernelPath = path; }

    /** The kernels the audio thread runs. */
    const engine::BandKernels& getKernels() const noexcept { return bandEngine.getKernels(); }

    /** How many blocks each route of the band engine has run, for tests; read only while audio is stopped. */
    const std::uint64_t* getRouteCounts() const noexcept { return bandEngine.getRouteCounts(); }

    /** Audio-thread state of a band, for tests and benchmarks; read only while audio is stopped. */
    const BandState& getBandState (int band) const noexcept { return bands[(size_t) band]; }

    /** The band the open editor listens to ("Abhören"), 0..7, or -1 for none: the output is then that band's
        region of its input (see engine::BandListening). A state of the editor, not a parameter: never
        stored, never automated; the editor clears it when it closes. The audio thread reads it once per
        block. */
    void setListenedBand (int band) noexcept { listenedBand.store (band, std::memory_order_relaxed); }
    int getListenedBand() const noexcept { return listenedBand.load (std::memory_order_relaxed); }

    /** The band the audio thread plays alone now, fading in or out included, -1 for none; for tests, read
        only while audio is stopped. */
    int getHeardBand() const noexcept { return listening.getHeardBand(); }

    /** The listening as the audio thread runs it; for tests, read only while audio is stopped. */
    const engine::BandListening& getListening() const noexcept { return listening; }

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** The size the editor was last left at, kept with the state beside the parameter tree (as the
        root's properties "editorWidth" and "editorHeight"); empty when none was stored. The editor
        decides which sizes it can open at. Message thread only. */
    juce::Rectangle<int> getEditorSize() const noexcept { return editorSize; }
    void setEditorSize (juce::Rectangle<int> size) noexcept { editorSize = size; }

    juce::AudioProcessorValueTreeState apvts;
    AnalyzerFifo preFifo;
    AnalyzerFifo postFifo;
    std::array<std::atomic<float>, numBands> bandDynamicDb{};
    std::atomic<float> outputLevel{ 0.0f };
    std::array<BandParams, numBands> bandParams{};

private:
    /** The linear output gain the "output" parameter asks for; -100 dB and below mute. */
    float outputFactor() const noexcept;

    /** Applies the smoothed output gain to channels 0 and 1. */
    void applyOutputGain (float* left, float* right, int numSamples) noexcept;

    /** One block, processed or bypassed as the host asks, with the crossfade between the two. */
    void render (juce::AudioBuffer<float>& buffer, bool processed) noexcept;

    /** The side-chain's channels of the block, laid out as the bands take them (see engine::KeyInput); empty
        when the bus is off or the host gave no channels for it. */
    engine::KeyInput layOutKey (juce::AudioBuffer<float>& buffer, bool twoChannels) noexcept;

    /** Some band's "key" parameter says "Extern". */
    bool anyBandKeyed() const noexcept;

    /** The bands and the output gain over part of a block, in place; key is the side-chain over the same
        frames, or empty. */
    void runBands (float* left, float* right, const engine::KeyInput& key, int numSamples) noexcept;

    /** Moves the bypass crossfade towards the processed (true) or the dry signal over the block. */
    void crossfade (float* left, float* right, const engine::KeyInput& key, int numSamples,
                    bool towardsProcessed) noexcept;

    /** Clears every band's filter and detector state, as prepareToPlay does, so that a band that comes
        back from a bypass carries nothing over from before it. */
    void restartBands() noexcept;

    /** The crossfade works through a block in pieces of at most this many frames, each kept dry here. */
    static constexpr int bypassPieceLength = 256;

    std::array<BandState, numBands> bands{};
    engine::BandEngine bandEngine;
    engine::BandListening listening;
    std::atomic<int> listenedBand{ -1 };
    int listenRequest = -1; // listenedBand as this block read it
    engine::KernelPath kernelPath = engine::KernelPath::automatic;
    std::atomic<float>* outputParam = nullptr;
    std::atomic<float>* analyzerParam = nullptr;
    juce::SmoothedValue<float> outputGain;

    juce::Rectangle<int> editorSize;

    double preparedSampleRate = 44100.0;
    int bypassFadeLength = 882;    // bypassFadeSeconds in samples
    int bypassFadePosition = 882;  // 0: dry (bypassed), bypassFadeLength: processed
    bool bandsNeedRestart = false; // the bands stood still during a bypass
    std::array<std::array<float, bypassPieceLength>, 2> dryPiece{};

    /** The side-chain a keyed band hears while the host gives none: a whole number of chunks of silence. */
    static constexpr int silentKeyLength = 1024;
    std::array<float, silentKeyLength> silentKey{};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WellenschnitzerProcessor)
};
