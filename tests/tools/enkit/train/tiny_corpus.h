/*
 * Builds test corpora by running flite as a program once per voice and sentence. For each pair,
 * make_tiny_corpus captures the printed phone end times in a temporary file, renames the phones
 * through teacher_phone, turns the times into frame segments and adds a line to the utterance
 * list. One id ties together the wave file, the phone file and that line. The functions share no
 * changing state, and flite must be installed.
 */
#pragma once

// A small corpus in the trainer's input form, synthesised with flite: each sentence
// read by each voice, the phone segments taken from flite's own phone end times
// ("-psdur"), its phones mapped to the teacher's (ax -> ah, axr -> er, pau -> sil).
// flite does not mark word boundaries, so every non-silence phone carries word index 0.

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "teacher.h"

namespace enkit_test {

// Order and number matter to the tests: all sixteen sentences read by two voices give u000 to
// u031, and some tests take only the first ten.
inline const std::vector<std::string>& tiny_sentences() {
    static const std::vector<std::string> s = {
        "the quick brown fox jumps over the lazy dog",
        "she sells sea shells by the sea shore",
        "a large red truck drove slowly through the village",
        "my father bought fresh bread and cheese this morning",
        "please call stella and ask her to bring these things",
        "the birch canoe slid on the smooth planks",
        "glue the sheet to the dark blue background",
        "it is easy to tell the depth of a well",
        "these days a chicken leg is a rare dish",
        "rice is often served in round bowls",
        "the juice of lemons makes fine punch",
        "four hours of steady work faced us",
        "we thought you would join the young boys",
        "how much wood would a woodchuck chuck",
        "the zoo keeper measured the giraffe with a yellow tape",
        "thank you for the pleasant evening at the theatre",
    };
    return s;
}

inline std::string teacher_phone(const std::string& p) {
    if (p == "pau") return "sil";
    if (p == "ax") return "ah";
    if (p == "axr") return "er";
    return p;
}

/// Writes utts.txt, wav/ and align/ into `dir`. Returns "" or the reason it failed.
inline std::string make_tiny_corpus(const std::filesystem::path& dir, const std::vector<std::string>& sentences,
                                    const std::vector<std::string>& voices) {
    std::filesystem::create_directories(dir / "wav");
    std::filesystem::create_directories(dir / "align");
    std::ofstream utts(dir / "utts.txt");
    int n = 0;
    // The number runs on across voices, so with 16 sentences the second voice starts at u016.
    for (size_t v = 0; v < voices.size(); ++v)
        for (size_t s = 0; s < sentences.size(); ++s, ++n) {
            char id[32];
            std::snprintf(id, sizeof id, "u%03d", n);
            const std::string wav = (dir / "wav" / (std::string(id) + ".wav")).string();
            const std::string durs = (dir / (std::string(id) + ".dur")).string();
            if (enkit_train::run_program({"flite", "-voice", voices[v], "-psdur", "-t", sentences[s], "-o", wav}, durs) != 0)
                return "flite failed (install flite)";
            std::ifstream d(durs);
            std::string tok;
            std::vector<std::pair<std::string, int>> phones;
            while (d >> tok) {
                const size_t colon = tok.find(':');
                if (colon == std::string::npos) continue;
                // Seconds become 10 ms frames, rounded to the nearest: an end time of 0.237 gives
                // frame 24.
                phones.emplace_back(teacher_phone(tok.substr(0, colon)),
                                    static_cast<int>(std::lround(std::stod(tok.substr(colon + 1)) * 100)));
            }
            std::filesystem::remove(durs);
            // Skips a 44-byte WAV header and counts 16-bit samples; at 160 per frame, 32044 bytes
            // make 100 frames.
            const auto samples = (std::filesystem::file_size(wav) - 44) / 2;
            const int frames = static_cast<int>(samples / 160);
            std::ofstream a(dir / "align" / (std::string(id) + ".phones"));
            int start = 0;
            for (size_t i = 0; i < phones.size() && start < frames; ++i) {
                // The last phone is stretched or cut to the wave's frame count, so the segments
                // cover it without a gap.
                int end = i + 1 == phones.size() ? frames : std::min(phones[i].second, frames);
                // A phone rounded down to no frames is dropped: ends 12, 12, 20 give 0-12 and
                // 12-20.
                if (end <= start) continue;
                a << start << " " << end << " " << phones[i].first << " " << (phones[i].first == "sil" ? -1 : 0) << "\n";
                start = end;
            }
            // The source stays the last field, since tests replace what follows the final bar.
            utts << id << "|" << wav << "|" << sentences[s] << "|flite:" << voices[v] << "\n";
        }
    return "";
}

}  // namespace enkit_test
