#pragma once

#include "engine/EqDesign.h"

#include <atomic>
#include <cstdint>

/** Raw value pointers of one band's parameters, named like their ID suffixes. */
struct BandParams
{
    std::atomic<float>* used = nullptr;
    std::atomic<float>* on = nullptr;
    std::atomic<float>* type = nullptr;
    std::atomic<float>* freq = nullptr;
    std::atomic<float>* gain = nullptr;
    std::atomic<float>* q = nullptr;
    std::atomic<float>* slope = nullptr;
    std::atomic<float>* range = nullptr;
    std::atomic<float>* thresh = nullptr;
    std::atomic<float>* attack = nullptr;
    std::atomic<float>* release = nullptr;
    std::atomic<float>* place = nullptr;
    std::atomic<float>* key = nullptr; // "Intern" or "Extern": what the detector hears; may be null
};

/** Results of the previous chunk that the next one reuses while their inputs stay exactly the same; the
    output is the same as if everything were computed again. */
struct BandCache
{
    eq::Cascade cascade;
    eq::BandSettings designedSettings;
    float designedGainDb = 0.0f;
    bool designValid = false;
    std::uint32_t designCount = 0; // counts fresh designs, so that a copy of the cascade can tell it is old

    float warpedFreq = 0.0f;
    double warpedG = 0.0;
    bool warpValid = false;

    eq::Stage detector;
    float detectorFreq = 0.0f;
    float detectorQ = 0.0f;
    int detectorType = -1;
    bool detectorValid = false;
    std::uint32_t detectorCount = 0;

    float attackMs = 0.0f;
    float releaseMs = 0.0f;
    double attackCoeff = 0.0;
    double releaseCoeff = 0.0;
    bool envelopeValid = false;

    // The target of the last glide step that changed nothing; the same target changes nothing again.
    float settledFreq = 0.0f;
    float settledQ = 0.0f;
    float settledGain = 0.0f;
    bool glideSettled = false;
};

/** Audio-thread state of one band. */
struct BandState
{
    double sampleRate = 44100.0;
    eq::BandSettings target;
    eq::BandSettings current;
    double svfStateA[eq::maxStages][2]{};
    double svfStateB[eq::maxStages][2]{};
    double detectorStateA[2]{};
    double detectorStateB[2]{};
    double envelope = 0.0;
    float dynamicDb = 0.0f;
    float envelopeDb = -120.0f;
    float mix = 0.0f;
    bool currentValid = false;

    /** The band's detector hears the side-chain in this block instead of the band's input ("Extern"). */
    bool keyed = false;

    /** Set when an idle band has been cleared; nothing changes its state until it runs again. */
    bool idleCleared = false;

    BandCache cache;
};
