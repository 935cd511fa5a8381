#include "audio/output/PcmConversion.h"

#include <juce_core/juce_core.h>

#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace clop
{
namespace
{

int floatToPcm32(float sample) noexcept
{
    const double value = sample;
    if (value <= -1.0)
        return std::numeric_limits<int>::min();
    if (value >= 1.0)
        return std::numeric_limits<int>::max();
    return juce::roundToInt(std::numeric_limits<int>::max() * value);
}

} // namespace

void floatsToPcm32(const float* source, int* destination, int count) noexcept
{
    int i = 0;
#if defined(__SSE2__)
    // The scaled value always fits in an int below full scale, and the conversion rounds half to even as
    // the scalar rounding does; full scale and beyond are set by the masks afterwards.
    const __m128d scale = _mm_set1_pd(std::numeric_limits<int>::max());
    const __m128 minusOne = _mm_set1_ps(-1.0f);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128i lowest = _mm_set1_epi32(std::numeric_limits<int>::min());
    const __m128i highest = _mm_set1_epi32(std::numeric_limits<int>::max());
    for (; i + 4 <= count; i += 4)
    {
        const __m128 samples = _mm_loadu_ps(source + i);
        // A NaN (which a correct mix never holds) takes the scalar path, whose answer depends on its bits.
        if (_mm_movemask_ps(_mm_cmpunord_ps(samples, samples)) != 0)
        {
            for (int k = i; k < i + 4; ++k)
                destination[k] = floatToPcm32(source[k]);
            continue;
        }
        const __m128i low = _mm_cvtpd_epi32(_mm_mul_pd(_mm_cvtps_pd(samples), scale));
        const __m128i high =
            _mm_cvtpd_epi32(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(samples, samples)), scale));
        __m128i values = _mm_unpacklo_epi64(low, high);
        const __m128i below = _mm_castps_si128(_mm_cmple_ps(samples, minusOne));
        const __m128i above = _mm_castps_si128(_mm_cmpge_ps(samples, one));
        values = _mm_or_si128(_mm_andnot_si128(below, values), _mm_and_si128(below, lowest));
        values = _mm_or_si128(_mm_andnot_si128(above, values), _mm_and_si128(above, highest));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + i), values);
    }
#endif
    for (; i < count; ++i)
        destination[i] = floatToPcm32(source[i]);
}

} // namespace clop
