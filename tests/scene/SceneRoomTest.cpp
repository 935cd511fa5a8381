/*
 * Feeds known signals through addRoom, which writes its result into the buffer it is given, and
 * measures what comes back. The impulse test reads both the wet level and the decay time from the
 * energy after frame 0, and the second test compares whole buffers byte for byte.
 */
#include "scene/SceneRoom.h"
#include "tests/scene/SceneTestSupport.h"

#include <gtest/gtest.h>

namespace clop::scene
{
namespace
{

using test::decibels;
using test::energyOf;

TEST(SceneRoom, EachRoomHasItsLevelAndReverberationTime)
{
    constexpr double rate = 48000.0;
    const std::tuple<Room, double, double> rooms[] = {
        {Room::outdoor, 0.3, -18.0}, {Room::street, 0.8, -12.0}, {Room::stable, 0.6, -9.0}, {Room::barn, 1.2, -6.0}};
    for (const auto& [room, reverberationTime, wetDb] : rooms)
    {
        // roomTail is in seconds. The 2000 extra frames leave space after the tail.
        const int frames = (int)(roomTail(room) * rate) + 2000;
        juce::AudioBuffer<float> layer(2, frames);
        layer.clear();
        layer.setSample(0, 0, 1.0f);
        layer.setSample(1, 0, 1.0f);
        addRoom(layer, room, rate);

        // The dry impulse stays as it is; the wet sound lies the room's level under it.
        const double wet = energyOf(layer, 0, 1, frames) + energyOf(layer, 1, 1, frames);
        // The two unit impulses carry energy 2, so half the wet energy is its ratio to the dry
        // sound. For the barn, -6 dB means a wet energy of about 0.5.
        EXPECT_NEAR(decibels(wet / 2.0), wetDb, 1.0) << roomNames[(int)room];

        // Reverberation time from the decay of the tail's energy (-5 to -25 dB, extrapolated to -60).
        std::vector<double> remaining((size_t)frames + 1, 0.0);
        // Summing backwards makes remaining[i] the energy from frame i to the end, a curve that
        // never rises.
        for (int i = frames - 1; i >= 0; --i)
            remaining[(size_t)i] = remaining[(size_t)i + 1] + energyOf(layer, 0, i, i + 1) + energyOf(layer, 1, i, i + 1);
        // Frame 0 holds the dry impulse, so the decay is measured from frame 1.
        const double start = remaining[1];
        int at5 = 0, at25 = 0;
        while (at5 < frames && decibels(remaining[(size_t)at5] / start) > -5.0)
            ++at5;
        while (at25 < frames && decibels(remaining[(size_t)at25] / start) > -25.0)
            ++at25;
        // The span covers 20 dB, a third of 60. A 1.2 s room takes about 19200 frames: 3 * 19200 /
        // 48000 = 1.2.
        const double measured = 3.0 * (at25 - at5) / rate;
        EXPECT_NEAR(measured, reverberationTime, 0.15 * reverberationTime) << roomNames[(int)room];
    }
}

TEST(SceneRoom, NoRoomLeavesTheSoundAloneAndARoomIsTheSameEveryTime)
{
    juce::AudioBuffer<float> a(2, 48000), b(2, 48000), none(2, 48000);
    for (int i = 0; i < 48000; ++i)
        for (int c = 0; c < 2; ++c)
        {
            // A short burst followed by silence leaves the rest of the buffer for the tail.
            const float v = i < 2000 ? (float)std::sin(i * 0.05 * (c + 1)) : 0.0f;
            a.setSample(c, i, v);
            b.setSample(c, i, v);
            none.setSample(c, i, v);
        }
    const auto before = none;
    addRoom(none, Room::none, 48000.0);
    addRoom(a, Room::barn, 48000.0);
    addRoom(b, Room::barn, 48000.0);
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_EQ(std::memcmp(none.getReadPointer(c), before.getReadPointer(c), 48000 * sizeof(float)), 0);
        EXPECT_EQ(std::memcmp(a.getReadPointer(c), b.getReadPointer(c), 48000 * sizeof(float)), 0);
    }
    EXPECT_EQ(roomTail(Room::none), 0.0);
}

} // namespace
} // namespace clop::scene
