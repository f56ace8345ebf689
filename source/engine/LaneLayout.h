#pragma once

namespace engine
{
/** Where the bands sit on the vector lanes of the pipeline and the wavefront. Each band takes two lanes side
    by side, its left (or only) signal and its right; band b sits in vector b % numVectors, in slot
    b / numVectors of it. Eight bands on AVX2 (four doubles per vector, four vectors):

                  lane 0   lane 1   lane 2   lane 3
        vector 0  b0 L     b0 R     b4 L     b4 R
        vector 1  b1 L     b1 R     b5 L     b5 R
        vector 2  b2 L     b2 R     b6 L     b6 R
        vector 3  b3 L     b3 R     b7 L     b7 R

    So each vector's input is the output of the vector before it, lane for lane (b1 takes what b0 gave out),
    and only the first vector shuffles: the new frame into slot 0, the last vector's output one slot up
    (b4 takes what b3 gave out). Five bands on AVX2 take two vectors (b0 b2 b4 | b1 b3 and a free slot); on
    the baseline (two doubles) every band has a vector of its own. The engine and the kernels both take the
    layout from here. */
struct LaneLayout
{
    int width = 2;      // doubles per vector
    int numVectors = 1; // vectors in use

    /** The fewest vectors of width doubles that hold numBands bands. */
    static constexpr LaneLayout forBands (int numBands, int width) noexcept
    {
        return { width, (2 * numBands + width - 1) / width };
    }

    constexpr int vectorOf (int band) const noexcept { return band % numVectors; }
    constexpr int slotOf (int band) const noexcept { return band / numVectors; }

    /** The lane of the band's left (or only) signal, counted over all vectors; its right one is the next. */
    constexpr int leftLane (int band) const noexcept { return vectorOf (band) * width + 2 * slotOf (band); }

    /** The band whose signal lies in lane j of vector p (which may be past the last band). */
    constexpr int bandAt (int p, int j) const noexcept { return p + (j / 2) * numVectors; }
};
} // namespace engine
