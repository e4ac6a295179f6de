#pragma once

// A score as text, rendered to one channel of samples (-1 … 1). Lines:
//
//   # a comment (also after a line's words)
//   tempo BEATS_A_MINUTE                      (120 before the first)
//   voice NAME sine|square|triangle|noise LEVEL [ATTACK RELEASE]
//   NAME NOTE[:BEATS]…                        (the voice's next notes)
//
// A note is a pitch with its octave (C4 is middle C, A4 440 Hz; # or b after
// the letter) or r for a rest, one beat long unless it says how many (a
// number, 0.5 for half a beat). Each voice plays its notes one after the
// other from the start, each note rising over ATTACK seconds and falling over
// RELEASE seconds at its end (0.005 and 0.05 by default) so that no note
// clicks; the voices are added up, and the score lasts as long as its longest
// voice. Header-only, so that the tools and the tests share one renderer.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace Score
{
struct Voice
{
    std::string wave;
    double level = 0, attack = 0.005, release = 0.05;
    double at = 0; // where its next note starts, in seconds
};

// The pitch's frequency in Hz, 0 for a rest, -1 when it is no pitch.
inline double PitchFrequency(const std::string& name)
{
    if (name == "r") return 0;
    static const int kSteps[] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G above C
    if (name.size() < 2 || name[0] < 'A' || name[0] > 'G') return -1;
    int step = kSteps[name[0] - 'A'];
    size_t i = 1;
    if (name[i] == '#') ++step, ++i;
    else if (name[i] == 'b') --step, ++i;
    if (i + 1 != name.size() || name[i] < '0' || name[i] > '8') return -1;
    const int midi = 12 * (name[i] - '0' + 1) + step;
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

inline double Wave(const std::string& wave, double phase, uint32_t& noise)
{
    const double f = phase - std::floor(phase);
    if (wave == "square") return f < 0.5 ? 1.0 : -1.0;
    if (wave == "triangle") return f < 0.5 ? 4.0 * f - 1.0 : 3.0 - 4.0 * f;
    if (wave == "noise")
    {
        noise = noise * 1664525u + 1013904223u;
        return double(noise >> 8) / double(1u << 23) - 1.0;
    }
    return std::sin(2.0 * 3.14159265358979323846 * f);
}

// Renders the score's text at `rate` samples a second, at most `maxSeconds`
// long; on a bad line says which and why in `error`.
inline bool Render(const std::string& text, int rate, double maxSeconds, std::vector<float>& out, std::string& error)
{
    std::map<std::string, Voice> voices;
    std::vector<double> mix;
    double tempo = 120;
    uint32_t noise = 1;
    std::istringstream lines(text);
    int number = 0;
    for (std::string line; std::getline(lines, line);)
    {
        ++number;
        const std::string where = "line " + std::to_string(number) + ": ";
        // A comment starts a line or follows a space (F#5 is a note).
        std::istringstream words(line.substr(0, line.find(" #")));
        std::string head;
        if (!(words >> head) || head[0] == '#') continue;
        std::string extra;
        if (head == "tempo")
        {
            if (!(words >> tempo) || (words >> extra) || !(tempo >= 10 && tempo <= 2000))
                return error = where + "a tempo is 10 to 2000 beats a minute", false;
            continue;
        }
        if (head == "voice")
        {
            std::string name;
            Voice v;
            if (!(words >> name >> v.wave >> v.level) || (v.wave != "sine" && v.wave != "square" && v.wave != "triangle" && v.wave != "noise") ||
                !(v.level >= 0 && v.level <= 1))
                return error = where + "a voice is NAME sine|square|triangle|noise LEVEL [ATTACK RELEASE], its level 0 to 1", false;
            if ((words >> v.attack) && !((words >> v.release) && !(words >> extra) && v.attack >= 0 && v.release >= 0 && v.attack < 10 && v.release < 10))
                return error = where + "a voice's attack and release are seconds, under 10", false;
            voices[name] = v;
            continue;
        }
        auto found = voices.find(head);
        if (found == voices.end()) return error = where + "'" + head + "' is neither tempo, voice nor a voice named before", false;
        Voice& v = found->second;
        for (std::string note; words >> note;)
        {
            const size_t colon = note.find(':');
            double beats = 1;
            if (colon != std::string::npos)
            {
                std::istringstream count(note.substr(colon + 1));
                if (!(count >> beats) || (count >> extra) || !(beats > 0 && beats <= 64))
                    return error = where + "'" + note + "' is held for more than 0 and up to 64 beats", false;
            }
            const double frequency = PitchFrequency(note.substr(0, colon));
            if (frequency < 0) return error = where + "'" + note + "' is no note (C4, F#5, Bb3 or r)", false;
            const double seconds = beats * 60.0 / tempo;
            if (v.at + seconds > maxSeconds)
                return error = where + "the score runs past " + std::to_string(int(maxSeconds)) + " seconds", false;
            const size_t first = size_t(std::llround(v.at * rate)), count = size_t(std::llround((v.at + seconds) * rate)) - first;
            v.at += seconds;
            if (mix.size() < first + count) mix.resize(first + count, 0.0);
            if (frequency == 0) continue;
            for (size_t i = 0; i < count; ++i)
            {
                const double t = double(i) / rate, left = double(count - i) / rate;
                double envelope = 1;
                if (v.attack > 0 && t < v.attack) envelope = t / v.attack;
                if (v.release > 0 && left < v.release) envelope = std::min(envelope, left / v.release);
                mix[first + i] += v.level * envelope * Wave(v.wave, frequency * t, noise);
            }
        }
    }
    if (mix.empty()) return error = "the score plays no note", false;
    out.resize(mix.size());
    for (size_t i = 0; i < mix.size(); ++i)
        out[i] = float(std::fmax(-1.0, std::fmin(1.0, mix[i])));
    return true;
}
} // namespace Score
