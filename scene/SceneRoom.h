#pragma once

#include "scene/Scene.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace clop::scene
{

// How a room sounds: its reverberation time (s, to -60 dB), the level of its reflections and tail under
// the dry sound (dB, energy of the wet response to the energy of an impulse), and how much sooner the
// highs die out than the lows (the share of the loop's gain lost per pass above a few kHz).
struct RoomShape
{
    double reverberationTime = 0.0;
    double wetDb = -100.0;
    double damping = 0.0;
};

RoomShape roomShape(Room room);

// Seconds the room keeps sounding after the last dry sound: the lows' reverberation time and the latest early
// reflection. 0 for no room.
double roomTail(Room room);

// Adds the room's early reflections and tail of the layer's own sound into the layer (two channels). The
// same input gives the same output on every run: the reverberator is a fixed network of delays, no noise.
void addRoom(juce::AudioBuffer<float>& layer, Room room, double sampleRate);

} // namespace clop::scene
