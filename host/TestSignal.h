#pragma once
#include "AudioClip.h"

/** The built-in test signal: 10 s of stereo pink noise at 48 kHz with a sibilant burst (noise from
    5 to 9 kHz, 150 ms, peaking 12 dB above the noise) every 0.8 s from 0.4 s on, the same in both
    channels as a centred voice would be; scaled to peak at −1 dBFS. Always the same samples. */
AudioClip makeTestSignal();

namespace TestSignal
{
constexpr double sampleRate = 48000.0;
constexpr double seconds = 10.0;
constexpr double firstBurst = 0.4;
constexpr double burstPeriod = 0.8;
constexpr double burstLength = 0.15;
} // namespace TestSignal
