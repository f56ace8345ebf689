#pragma once

#include "engine/BandEngine.h"

namespace engine
{
/** What a listener hears of a band with these settings, at the warped corner g of its frequency: the
    region it works on, 1 at its centre or in its pass band, whatever its gain.

        bell                the band-pass its detector hears through
        low / high shelf    the low or high part of the spectrum at the corner, as its detector hears
        notch, band pass    the band-pass at the band's frequency and Q
        low cut             what it takes away: the high cut at its frequency, slope and Q
        high cut            the low cut at its frequency, slope and Q
*/
void designListening (eq::Cascade& cascade, const eq::BandSettings& settings, double g) noexcept;

/** Runs the bands over a block in place, as BandEngine::process does, with one band listened to: the
    output is then that band's region of its own input (what the bands before it gave out), on the band's
    channels only, instead of the equalised signal.

    - A band on mid plays its region of the mid in both channels, a band on side its region of the side
      rebuilt into left and right (L = S, R = -S); a band on one channel leaves the other silent.
    - The region follows the band's settings as the band itself glides toward them, chunk by chunk.
    - Starting and ending cross-fade between the equalised signal and the region over fadeLength samples,
      the length of a band's own fade; listening to another band fades out and in again.
    - A band that is not switched on (unused, or off) is not listened to.

    Without a band listened to or fading, a block runs the bands exactly as BandEngine::process does and
    nothing else. While listening, the block runs in pieces of whole chunks: the bands before the listened
    one, a copy of their output, then the rest. The bands' own output is the same as without listening. */
class BandListening
{
public:
    /** The length of the cross-fade in samples: a band's fade, four chunks. */
    static constexpr int fadeLength = static_cast<int> (1.0f / fadeStep) * chunkSize;

    /** Ends any listening at once and clears the filter, for a new sample rate or a restart. */
    void prepare (double sampleRate) noexcept;

    /** Runs numBands bands over a block in place, listening to band requested (-1: none). right is null for
        a one-channel buffer; key is the side-chain as BandEngine::process takes it. */
    void process (BandEngine& engine, BandState* bands, const BandParams* params, int numBands, int requested,
                  float* left, float* right, int numSamples, const KeyInput& key = {}) noexcept;

    /** The band heard now, fully or fading in or out; -1 for none. */
    int getHeardBand() const noexcept { return heard; }

    /** The settings the region follows now, as the heard band has glided toward its target. */
    const eq::BandSettings& getRegionSettings() const noexcept { return shadow.current; }

    /** How far the output has faded toward the region: 0 the equalised signal, fadeLength the region. */
    int getFadePosition() const noexcept { return fadePosition; }

private:
    /** A stretch of whole chunks, at most pieceLength samples long. */
    static constexpr int pieceLength = 1024;
    static_assert (pieceLength % chunkSize == 0 && fadeLength % chunkSize == 0);

    void begin (const BandState& band, const BandParams& params) noexcept;
    void runPiece (BandEngine& engine, BandState* bands, const BandParams* params, int numBands, float* left,
                   float* right, int numSamples, const KeyInput& key, bool towardsRegion) noexcept;
    void filterRegion (int start, int numSamples, bool twoChannels) noexcept;
    double filterSample (double x, double (*state)[2]) const noexcept;

    double sampleRate = 44100.0;
    int heard = -1;
    int fadePosition = 0;

    // Follows the heard band: the same glide from the same start toward the same targets, chunk by chunk.
    // Its filter state is the listening filter's.
    BandState shadow;
    eq::Cascade cascade;
    eq::BandSettings designed;
    bool designValid = false;

    // The band's input over a piece, then its region there.
    float regionLeft[pieceLength]{};
    float regionRight[pieceLength]{};
};
} // namespace engine
