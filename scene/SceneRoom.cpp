#include "scene/SceneRoom.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace clop::scene
{
namespace
{

constexpr int lines = 8;

// A room's reflections: per side the delays (ms) and gains of the first walls and the ground, then the
// delay lines of the tail (ms), mutually prime in samples at both rates so their echoes never line up.
struct RoomLayout
{
    std::array<double, 6> earlyLeftMs, earlyRightMs;
    std::array<double, 6> earlyGains;
    std::array<double, lines> lineMs;
    double earlyShare; // of the wet energy
    // The network's own reverberation time at low frequencies: longer than the room's, because the loop's
    // low-pass takes the highs sooner and the room's time is heard over the whole band.
    double lowTime;
};

const RoomLayout& layoutOf(Room room)
{
    static const RoomLayout outdoor{{2.9, 37.0, 61.0, 83.0, 112.0, 140.0},
                                    {3.3, 43.0, 55.0, 91.0, 121.0, 133.0},
                                    {0.8, 0.35, 0.25, 0.18, 0.12, 0.08},
                                    {19.3, 23.9, 27.1, 31.3, 35.9, 39.1, 43.7, 47.3},
                                    0.55, 0.45};
    static const RoomLayout street{{9.1, 17.3, 26.9, 34.1, 44.3, 52.7},
                                   {11.9, 21.1, 28.7, 38.3, 47.9, 57.1},
                                   {0.7, 0.55, 0.45, 0.35, 0.28, 0.2},
                                   {29.3, 33.1, 37.9, 41.3, 45.7, 51.1, 55.3, 61.7},
                                   0.4, 1.03};
    static const RoomLayout stable{{3.7, 6.1, 8.9, 11.3, 14.9, 18.7},
                                   {4.3, 7.3, 9.7, 12.7, 16.1, 19.3},
                                   {0.8, 0.65, 0.55, 0.45, 0.35, 0.3},
                                   {7.1, 8.9, 10.3, 12.7, 14.1, 16.3, 18.1, 20.9},
                                   0.4, 0.83};
    static const RoomLayout barn{{11.3, 19.7, 27.1, 33.9, 41.3, 48.7},
                                 {13.1, 21.9, 29.3, 36.7, 43.9, 51.1},
                                 {0.7, 0.6, 0.5, 0.42, 0.35, 0.3},
                                 {31.3, 37.1, 41.9, 47.3, 53.9, 59.3, 64.7, 71.9},
                                 0.3, 1.52};
    switch (room)
    {
    case Room::outdoor:
        return outdoor;
    case Room::street:
        return street;
    case Room::stable:
        return stable;
    default:
        return barn;
    }
}

int framesOf(double ms, double sampleRate)
{
    return std::max(1, (int)std::lround(ms * 0.001 * sampleRate));
}

// The reverberator over one block of input, in double precision: early taps per side, then a feedback
// delay network of eight lines mixed by a Hadamard matrix, each line losing exactly what the reverberation
// time asks for its length, with a one-pole low-pass in the loop for the highs.
class Reverberator
{
public:
    Reverberator(Room room, double sampleRate) : layout(layoutOf(room)), shape(roomShape(room))
    {
        for (size_t j = 0; j < 6; ++j)
        {
            earlyLeft[j] = framesOf(layout.earlyLeftMs[j], sampleRate);
            earlyRight[j] = framesOf(layout.earlyRightMs[j], sampleRate);
        }
        // The tail grows out of the first reflections rather than after the last, so that it never stands
        // apart from the hit as an echo of its own.
        preDelay = std::max(earlyLeft[2], earlyRight[2]);
        size_t size = 1;
        while (size < (size_t)std::max(earlyLeft[5], earlyRight[5]) + 1)
            size <<= 1;
        history.assign(size, {0.0, 0.0});
        mask = size - 1;
        for (size_t i = 0; i < lines; ++i)
        {
            const int length = framesOf(layout.lineMs[i], sampleRate);
            delay[i].assign((size_t)length, 0.0);
            loss[i] = std::pow(10.0, -3.0 * length / (layout.lowTime * sampleRate));
        }
    }

    // Wet output for one input frame, before the level.
    std::array<double, 2> early(double left, double right)
    {
        history[at] = {left, right};
        std::array<double, 2> out{0.0, 0.0};
        for (size_t j = 0; j < 6; ++j)
        {
            // Each side hears mostly its own side's walls and a little of the other's.
            const auto& l = history[(at - (size_t)earlyLeft[j]) & mask];
            const auto& r = history[(at - (size_t)earlyRight[j]) & mask];
            out[0] += layout.earlyGains[j] * (0.8 * l[0] + 0.2 * l[1]);
            out[1] += layout.earlyGains[j] * (0.8 * r[1] + 0.2 * r[0]);
        }
        return out;
    }

    std::array<double, 2> late()
    {
        // The tail is fed from the frame the third reflection hears.
        const auto& fed = history[(at - (size_t)preDelay) & mask];
        const double input = 0.5 * (fed[0] + fed[1]);
        at = (at + 1) & mask;

        std::array<double, lines> out{};
        for (size_t i = 0; i < lines; ++i)
            out[i] = delay[i][position[i]];
        std::array<double, 2> wet{0.0, 0.0};
        for (size_t i = 0; i < lines; ++i)
        {
            wet[0] += (i & 1) ? -out[i] : out[i];
            wet[1] += (i & 2) ? -out[i] : out[i];
        }
        // Fast Walsh-Hadamard transform, scaled to stay lossless.
        for (size_t h = 1; h < lines; h <<= 1)
            for (size_t i = 0; i < lines; i += h << 1)
                for (size_t j = i; j < i + h; ++j)
                {
                    const double a = out[j], b = out[j + h];
                    out[j] = a + b;
                    out[j + h] = a - b;
                }
        const double scale = 1.0 / std::sqrt((double)lines);
        for (size_t i = 0; i < lines; ++i)
        {
            lowpass[i] += (1.0 - shape.damping) * (out[i] * scale * loss[i] - lowpass[i]);
            delay[i][position[i]] = lowpass[i] + (i % 2 == 0 ? input : -input);
            if (++position[i] == delay[i].size())
                position[i] = 0;
        }
        return wet;
    }

    const RoomLayout& layout;
    RoomShape shape;

private:
    std::array<int, 6> earlyLeft{}, earlyRight{};
    int preDelay = 1;
    std::vector<std::array<double, 2>> history;
    size_t at = 0, mask = 0;
    std::array<std::vector<double>, lines> delay;
    std::array<size_t, lines> position{};
    std::array<double, lines> loss{}, lowpass{};
};

// Gains that give the early reflections and the tail their shares of the wet level, measured on the
// response to a centred impulse (one per rate and room, the same every time).
std::array<double, 2> wetGains(Room room, double sampleRate)
{
    Reverberator probe(room, sampleRate);
    const auto frames = (int)std::ceil(roomTail(room) * sampleRate);
    double earlyEnergy = 0.0, lateEnergy = 0.0;
    for (int i = 0; i < frames; ++i)
    {
        const double x = i == 0 ? 1.0 : 0.0;
        const auto e = probe.early(x, x);
        const auto l = probe.late();
        earlyEnergy += 0.5 * (e[0] * e[0] + e[1] * e[1]);
        lateEnergy += 0.5 * (l[0] * l[0] + l[1] * l[1]);
    }
    const double wet = std::pow(10.0, probe.shape.wetDb / 10.0);
    const double share = probe.layout.earlyShare;
    return {std::sqrt(wet * share / std::max(earlyEnergy, 1e-30)),
            std::sqrt(wet * (1.0 - share) / std::max(lateEnergy, 1e-30))};
}

} // namespace

RoomShape roomShape(Room room)
{
    switch (room)
    {
    case Room::outdoor:
        return {0.3, -18.0, 0.55};
    case Room::street:
        return {0.8, -12.0, 0.3};
    case Room::stable:
        return {0.6, -9.0, 0.45};
    case Room::barn:
        return {1.2, -6.0, 0.25};
    default:
        return {};
    }
}

double roomTail(Room room)
{
    if (room == Room::none)
        return 0.0;
    const auto& layout = layoutOf(room);
    return layoutOf(room).lowTime + 0.001 * std::max(layout.earlyLeftMs.back(), layout.earlyRightMs.back());
}

void addRoom(juce::AudioBuffer<float>& layer, Room room, double sampleRate)
{
    if (room == Room::none || layer.hasBeenCleared() || layer.getNumChannels() < 2)
        return;
    const auto gains = wetGains(room, sampleRate);
    Reverberator reverb(room, sampleRate);
    float* left = layer.getWritePointer(0);
    float* right = layer.getWritePointer(1);
    for (int i = 0; i < layer.getNumSamples(); ++i)
    {
        const auto e = reverb.early(left[i], right[i]);
        const auto l = reverb.late();
        left[i] = (float)(left[i] + gains[0] * e[0] + gains[1] * l[0]);
        right[i] = (float)(right[i] + gains[0] * e[1] + gains[1] * l[1]);
    }
}

} // namespace clop::scene
