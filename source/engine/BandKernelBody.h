#pragma once

// The kernels of one instruction set, from the pieces in the Kernel*.h headers; each kernel file builds them
// once with its own tag type (see KernelPrimitives.h).

#include "engine/KernelPipeline.h"
#include "engine/KernelScans.h"
#include "engine/KernelWavefront.h"

namespace engine::kernel_body
{
/** The kernels of an instruction set. Every entry ends with Isa::finish(), which hands back the upper halves
    of the vector registers clean whatever path the kernel took: left dirty, they make the plain SSE code that
    runs after us (the host's, or the baseline kernels) several times slower. */
template <typename Isa>
constexpr BandKernels kernelsOf (const char* name, bool changingBandsSideBySide) noexcept
{
    BandKernels k{};
    k.name = name;
    k.width = Isa::width;
    k.changingBandsSideBySide = changingBandsSideBySide;
    k.pipeline = [] (const SteadyBand* bands, int numSteady, const double* frames, float* left, float* right,
                     int numSamples) noexcept
    {
        const auto done = pipeline<Isa> (bands, numSteady, frames, left, right, numSamples);
        Isa::finish();
        return done;
    };
    k.wavefront = [] (Wavefront& wave, const WavefrontShape& shape, bool holding, const double* frames,
                      float* left, float* right, int outputLane) noexcept
    {
        const auto finite = wavefront<Isa> (wave, shape, holding, frames, left, right, outputLane);
        Isa::finish();
        return finite;
    };
    k.decibelEstimates = [] (const double* values, double* estimates, int n) noexcept
    {
        decibelEstimates<Isa> (values, estimates, n);
        Isa::finish();
    };
    k.mixToMono = [] (float* dest, const float* left, const float* right, int numSamples) noexcept
    {
        mixToMono<Isa> (dest, left, right, numSamples);
        Isa::finish();
    };
    k.peak = [] (const float* left, const float* right, int numSamples) noexcept
    {
        const auto l = peakOf<Isa> (left, numSamples);
        const auto r = right != nullptr ? peakOf<Isa> (right, numSamples) : 0.0f;
        Isa::finish();
        return larger (l, r);
    };
    return k;
}
} // namespace engine::kernel_body
