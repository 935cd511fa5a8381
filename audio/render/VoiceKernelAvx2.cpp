// The voice kernel built for 256-bit registers, chosen at run time where the processor has AVX2. AVX2
// alone brings no fused multiply-add, so every lane still gets exactly the roundings of the plain build.
// Every header the kernel uses is included before the target switch, so only the kernel's own private
// copy, and no shared inline function, is built for it.

#include "audio/render/VoicePack.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#pragma GCC push_options
#pragma GCC target("avx2")
#define CLOPWRIGHT_VOICE_KERNEL_AVX2 1
#endif

#include "audio/render/VoicePackKernel.h"

namespace clop::voicepack
{

void synthesiseIntoStripsAvx2(PackVoice* voices, size_t count, VoiceStrip* strips)
{
#if CLOPWRIGHT_VOICE_KERNEL_AVX2
    synthesisePackIntoStrips(voices, count, strips);
#else
    synthesiseIntoStrips(voices, count, strips);
#endif
}

} // namespace clop::voicepack

#if CLOPWRIGHT_VOICE_KERNEL_AVX2
#pragma GCC pop_options
#endif
