/*
 * Draws, renders and finishes the hoof takes of the sample bank. renderHoofTakes walks the surface
 * table, gets a strike for each take from drawStrike, lets the surface's own render function fill
 * a stereo buffer, then filters it, folds it to mono where needed, measures its length and scales
 * the whole surface with one gain. finishTake later turns a take into integers at the length its
 * caller picks. Strike, sound and dither draw from separate seeded streams, so extra draws in one
 * leave the others unchanged.
 */
#include "HoofBank.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace bankgen
{
namespace
{
constexpr double kPeakTarget = 0.8414; // −1.5 dBFS for the hardest take of each surface
constexpr double kTailDb = -66.0;

// Fisher–Yates shuffle; integer() includes its upper bound, so an entry may also stay where it is.
std::vector<int> permutation(int count, Prng& rng)
{
    std::vector<int> order(static_cast<size_t>(count), 0);
    std::iota(order.begin(), order.end(), 0);
    for (int i = count - 1; i > 0; --i)
        std::swap(order[size_t(i)], order[size_t(rng.integer(0, i))]);
    return order;
}

// Take numbers in the order their names sort: 1, 10, 11 … 16, 2 … 9.
std::vector<int> textOrder(int count)
{
    std::vector<int> numbers(static_cast<size_t>(count), 0);
    std::iota(numbers.begin(), numbers.end(), 1);
    std::sort(numbers.begin(), numbers.end(),
              [](int a, int b) { return std::to_string(a) + ")" < std::to_string(b) + ")"; });
    return numbers;
}

// Scans 5 ms blocks and keeps the end of the last one in which some channel exceeds the floor,
// about 0.0005 of the peak. A silent take leaves last at 0 and gets the 0.32 s minimum.
int naturalLength(const std::vector<Signal>& audio, double peak)
{
    const int block = int(kHoofRate * 0.005);
    const double floor = peak * std::pow(10.0, kTailDb / 20.0);
    const int frames = int(audio[0].size());
    int last = 0;
    for (int start = 0; start < frames; start += block)
    {
        double m = 0.0;
        for (const auto& channel : audio)
            for (int i = start; i < std::min(frames, start + block); ++i)
                m = std::max(m, std::abs(channel[size_t(i)]));
        if (m > floor)
            last = start + block;
    }
    // Gives finishTake quiet room for its 10 ms fade and its 30 ms without dither, unless the 1.45
    // s cap cuts it short.
    const int margin = int(kHoofRate * 0.03);
    return std::clamp(last + margin, int(kHoofRate * 0.32), int(kHoofRate * 1.45));
}
} // namespace

Strike drawStrike(int surface, int takeIndex, int takeCount)
{
    // The ladders are shuffled per surface so strength and timbre do not follow the take numbers.
    auto ladderRng = Prng::forTake(surface, 1000);
    // Every take of a surface rebuilds the same two orders from the same seed, so each rung goes
    // to exactly one take.
    const auto hardnessOrder = permutation(takeCount, ladderRng);
    const auto characterOrder = permutation(takeCount, ladderRng);
    auto rng = Prng::forTake(surface, takeIndex, 1);

    Strike s{};
    // The lowest rung gives 0 and the top one 1, so takeCount must be at least 2. Speed rises by
    // equal ratios: rung 7 of 15 takes has hardness 7/14 = 0.5 and speed 0.3 × √8.33 ≈ 0.87.
    s.hardness = double(hardnessOrder[size_t(takeIndex)]) / double(takeCount - 1);
    s.speed = 0.3 * std::pow(2.5 / 0.3, s.hardness);
    // One take falls in each equal slice of 0 to 1: rank 4 of 16 lands between 0.25 and 0.3125.
    s.character = (double(characterOrder[size_t(takeIndex)]) + rng.uniform()) / double(takeCount);
    s.mass = rng.uniform(2.0, 5.0);
    s.stiffness = rng.uniform(0.7, 1.3);
    s.alpha = rng.uniform(1.4, 1.8);
    // Without a flam the delay stays 0, which strikeForce tests for. The branch uses two extra
    // draws, so moving or adding a draw here changes every field drawn after it.
    if (rng.chance(0.35))
    {
        s.flamDelay = rng.uniform(0.001, 0.008);
        s.flamGain = rng.uniform(0.3, 0.7);
    }
    s.shoeRing = rng.uniform();
    s.position = rng.uniform(0.1, 0.9);
    s.extra = rng.uniform();
    s.onset = rng.uniform(0.006, 0.014);
    return s;
}

std::vector<HoofTake> renderHoofTakes()
{
    std::vector<HoofTake> takes;
    const auto& table = surfaces();
    for (int surface = 0; surface < int(table.size()); ++surface)
    {
        const auto& info = table[size_t(surface)];
        const size_t first = takes.size();
        double surfacePeak = 0.0;
        for (int number : textOrder(info.takes))
        {
            HoofTake take;
            take.name = std::string("hoof_samples/") + info.folder + "/hoof_" + info.folder + " (" +
                        std::to_string(number) + ").wav";
            take.surface = surface;
            take.number = number;
            take.channels = info.channels;
            take.bitsPerSample = info.bitsPerSample;
            take.strike = drawStrike(surface, number - 1, info.takes);

            Stereo buffer(int(kHoofRate * kMaxTakeSeconds), kHoofRate);
            auto rng = Prng::forTake(surface, number - 1, 2);
            info.render(take.strike, rng, buffer);
            // Rumble and DC never belong to a footfall.
            highPassInPlace(buffer.left, 25.0, kHoofRate);
            highPassInPlace(buffer.right, 25.0, kHoofRate);
            if (info.channels == 1)
            {
                Signal mono(buffer.left.size());
                for (size_t i = 0; i < mono.size(); ++i)
                    mono[i] = 0.5 * (buffer.left[i] + buffer.right[i]); // undoes the centre pan
                take.audio.push_back(std::move(mono));
            }
            else
            {
                take.audio.push_back(std::move(buffer.left));
                take.audio.push_back(std::move(buffer.right));
            }
            double peak = 0.0;
            for (const auto& channel : take.audio)
                for (double x : channel)
                    peak = std::max(peak, std::abs(x));
            // Measured against this take's own peak, so the surface gain applied later does not
            // change it.
            take.naturalFrames = naturalLength(take.audio, peak);
            surfacePeak = std::max(surfacePeak, peak);
            takes.push_back(std::move(take));
        }
        // One gain per surface keeps the strength ladder between its takes.
        const double gain = surfacePeak > 0.0 ? kPeakTarget / surfacePeak : 1.0;
        for (size_t i = first; i < takes.size(); ++i)
            for (auto& channel : takes[i].audio)
                for (auto& x : channel)
                    x *= gain;
    }
    return takes;
}

std::vector<std::int32_t> finishTake(const HoofTake& take, int frames)
{
    const int channels = int(take.audio.size());
    const double full = take.bitsPerSample == 16 ? 32767.0 : 8388607.0;
    const int fade = int(kHoofRate * 0.01);
    auto dither = Prng::forTake(take.surface, take.number - 1, 3);
    std::vector<std::int32_t> out(size_t(frames) * size_t(channels));
    for (int i = 0; i < frames; ++i)
    {
        // Falls from almost 1 to exactly 0 on the last frame.
        const double fadeGain =
            i >= frames - fade ? 0.5 - 0.5 * std::cos(kPi * double(frames - 1 - i) / fade) : 1.0;
        for (int c = 0; c < channels; ++c)
        {
            const auto& channel = take.audio[size_t(c)];
            double x = (size_t(i) < channel.size() ? channel[size_t(i)] : 0.0) * fadeGain * full;
            // TPDF dither while the take sounds; the last 30 ms, already far below the tail threshold, end
            // in digital silence instead of a noise floor that a soft take's peak would not clear.
            if (take.bitsPerSample == 16)
                x += (dither.uniform() - dither.uniform()) * (i < frames - fade * 3 ? 1.0 : 0.0);
            const double q = std::clamp(std::round(x), -full, full);
            out[size_t(i) * size_t(channels) + size_t(c)] = std::int32_t(q);
        }
    }
    return out;
}

} // namespace bankgen
