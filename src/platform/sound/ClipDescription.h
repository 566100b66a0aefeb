// platform/sound/ClipDescription.h — how a clip sounds, as the sound data file writes it.
#pragma once
#include <string>
#include <vector>

namespace engine {

enum class Waveform { Sine, Square, Triangle, Saw, Noise };

// A clip is one or more voices played together; each voice is a row of notes.
struct ClipDescription {
    struct Note {
        float frequency = 0;  // Hz; 0 is a rest
        float seconds = 0;
    };
    struct Voice {
        Waveform wave = Waveform::Sine;
        float gain = 0.5f;
        float attack = 0.005f;  // linear rise at each note's start, seconds
        float decay = 0;        // time constant of an exponential fall; 0 holds the level
        float release = 0.01f;  // linear fall before each note's end, so notes never click
        float slide = 1;        // frequency factor reached at a note's end (a thump falls)
        float noise = 0;        // share of white noise mixed into the tone, 0..1
        std::vector<float> harmonics{1};  // amplitudes of partials 1, 2, 3... (sine only)
        std::vector<Note> notes;
    };

    std::string name;
    std::vector<Voice> voices;
};

}  // namespace engine
