#pragma once

#include "engine/EqDesign.h"

namespace engine
{
/** The signal a band's detector measures. */
enum class DetectorInput
{
    pair,  // both channels, each through a section of its own; the louder output counts
    left,  // the left channel, or the only one
    right, // the right channel
    mid,   // (left + right) / 2
    side   // (left - right) / 2; silence on one channel
};

/** Which signals a band works on, for a buffer of one or two channels. Every route of the engine takes it
    from routingOf(), so that a placement means the same on each:

        place    two channels                          one channel
        stereo   filters L and R, detector on both     filters L, detector on L
        left     filters L, detector on L              filters L, detector on L
        right    filters R, detector on R              nothing to filter, detector on L
        mid      M = (L + R) / 2 filtered, rebuilt     filters L (the mid of one channel is the
                 into L = M' + S and R = M' - S;       channel itself), detector on L
                 detector on M
        side     S = (L - R) / 2 filtered, rebuilt     nothing to filter, detector on the side,
                 into L = M + S' and R = M - S';       which is silence
                 detector on S
*/
struct Routing
{
    /** The band filters the left channel (or the only one); on mid or side, rebuilds it. */
    bool filtersLeft = false;

    /** The band filters the right channel; on mid or side, rebuilds it. */
    bool filtersRight = false;

    /** The band filters the mid or the side of two channels and rebuilds both from it. */
    bool rebuilt = false;

    /** With rebuilt: the signal filtered is the side, else the mid. */
    bool side = false;

    DetectorInput detector = DetectorInput::left;

    /** The band changes some channel of the buffer. */
    bool filtersAny() const noexcept { return filtersLeft || filtersRight; }

    /** A band on mid or side of two channels runs one filter, on the mid or on the side. */
    bool onMid() const noexcept { return rebuilt && !side; }
    bool onSide() const noexcept { return rebuilt && side; }
};

/** The side-chain signal, laid out like the band's input: two channels where the bands work on two (right
    null for one), each as long as the block. A band keyed by it measures it through its detector exactly as
    it would measure its own input: a band on mid hears the key's mid, one on the right channel the key's
    right, and so on. */
struct KeyInput
{
    const float* left = nullptr;
    const float* right = nullptr;

    /** The key from frame start of the block on. */
    KeyInput from (int start) const noexcept
    {
        return { left != nullptr ? left + start : nullptr, right != nullptr ? right + start : nullptr };
    }
};

/** The two signals a band's detector reads from (the same one twice for a one-channel buffer): the band's
    own input, or the key where the band is keyed by the side-chain. Every route that measures a band's input
    takes it from here. */
struct DetectorSignals
{
    const float* left = nullptr;
    const float* right = nullptr;
};

inline DetectorSignals detectorSignals (bool keyed, const float* left, const float* right,
                                        const KeyInput& key) noexcept
{
    if (keyed)
        return { key.left, key.right != nullptr ? key.right : key.left };

    return { left, right != nullptr ? right : left };
}

/** The routing of a band with placement place (an eq::Placement) on a buffer of one or two channels. */
constexpr Routing routingOf (int place, bool twoChannels) noexcept
{
    Routing r;

    if (!twoChannels)
    {
        r.filtersLeft = place != eq::right && place != eq::side;
        r.detector = place == eq::side ? DetectorInput::side : DetectorInput::left;
        return r;
    }

    switch (place)
    {
        case eq::left:
            r.filtersLeft = true;
            r.detector = DetectorInput::left;
            break;
        case eq::right:
            r.filtersRight = true;
            r.detector = DetectorInput::right;
            break;
        case eq::mid:
        case eq::side:
            r.filtersLeft = r.filtersRight = r.rebuilt = true;
            r.side = place == eq::side;
            r.detector = r.side ? DetectorInput::side : DetectorInput::mid;
            break;
        case eq::stereo:
        default:
            r.filtersLeft = r.filtersRight = true;
            r.detector = DetectorInput::pair;
            break;
    }

    return r;
}
} // namespace engine
