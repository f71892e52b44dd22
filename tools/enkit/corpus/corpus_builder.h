#pragma once

// Builds the training corpus: sentences, synthetic and real speech, the teacher's alignments.
// Output folder layout (read by the trainer):
//   utts.txt            "<id>|<wav path>|<words>|<source>" per utterance, sorted by id
//   wav/<id>.wav        16 kHz mono 16-bit PCM
//   align/<id>.phones   "<start_frame> <end_frame> <phone> <word_index>" (10 ms frames, end exclusive)
//   align/<id>.words    "<start_frame> <end_frame> <word>"
//   report.txt          amounts, dropped utterances, stage times, the teacher's boundary accuracy
#include <cstdint>
#include <string>
#include <vector>

#include "corpus_texts.h"

namespace enkit {

class PronouncingDictionary;

/// A recording to align as it stands: 16 kHz mono 16-bit speech, a RIFF WAV file or raw
/// samples (name ending ".raw").
struct Recording {
    std::string id;  // [a-z0-9_]+
    std::string audio;
    Sentence words;
};

struct CorpusOptions {
    std::string out_dir;             // replaced only when the whole corpus is written, and only an
                                     // earlier corpus (utts.txt) or an empty folder
    int jobs = 1;                    // parallel synthesis and alignment jobs
    double seconds = 10800;          // about this much synthetic speech (the texts hold about 3.4 hours)
    std::uint64_t seed = 20240601;   // every random choice derives from it
    std::string model_dir = "/usr/share/pocketsphinx/model/en-us/en-us";
    std::string dictionary = "/usr/share/pocketsphinx/model/en-us/cmudict-en-us.dict";
    std::string testdata_dir = "/usr/share/pocketsphinx/test/data";
    std::vector<std::string> text_files;  // empty: the installed licence texts and fortunes
    std::vector<std::string> voices;      // empty: every voice that loads ("flite:kal16", "festival:kal_diphone", ...)
    std::vector<Sentence> sentences;      // non-empty: read exactly these, once each, instead of the texts
    bool perturb = true;                  // sox speed, pitch, band limits, reverb and added noise
    bool real_recordings = true;          // add the trainable pocketsphinx-testdata recordings
    // Add the English speech other Debian packages record (see packaged_speech).
    bool packaged_speech = true;
    // With `perturb`: this many extra copies of every real recording, speed-perturbed and some with
    // noise, since real speech is a few minutes against hours of synthetic speech.
    int real_copies = 4;
    std::string ktuberling_dir = "/usr/share/ktuberling/sounds/en";
    std::string klettres_dir = "/usr/share/klettres";
    std::string alsa_dir = "/usr/share/sounds/alsa";
    std::string sphinxtrain_dir = "";     // empty: /usr/lib/<arch>/sphinxtrain
    // Non-empty: only the teacher's alignment of exactly these recordings (no synthesis, no
    // texts, no other recordings); the ids are kept.
    std::vector<Recording> recordings;
    // Program names (looked up on PATH).
    std::string flite = "flite";
    std::string festival = "festival";
    std::string sox = "sox";
    std::string pocketsphinx_batch = "pocketsphinx_batch";
};

/// What a build did, for the report and for callers.
struct CorpusSummary {
    long utterances = 0;   // written
    long dropped = 0;      // synthesised or recorded but not aligned
    double audio_seconds = 0;
    double synthesis_seconds = 0;  // job-seconds spent synthesising and perturbing
    double alignment_seconds = 0;  // job-seconds spent in the teacher
    double wall_seconds = 0;
    long boundaries = 0;
    double mean_error_ms = 0;
    double within_20_percent = 0;
    double within_50_percent = 0;
};

/// The English speech other Debian packages record, none of it held out, with the words it says
/// (from the file names): ktuberling-data's words (ktuberling_dir/*.ogg, the scene prefix
/// "egypt_", "moon_", "pizzeria_", "tv_" dropped), klettres-data's English letters and sound words
/// (klettres_dir/{en,en_GB}/{alpha,syllab}/*.ogg; names without a vowel letter are sounds, not
/// words), alsa-utils' channel names (alsa_dir/<Place>_<Side>.wav: "front left"; Noise.wav is not
/// speech) and sphinxtrain's TIMIT sentence (sa1.wav). A recording whose words are not all in
/// `dictionary` is left out. Ids "<source>_<file stem>" (klettres: "klettres_<lang>_<kind>_<stem>"),
/// lower case, other characters as "_"; sorted by id.
struct PackagedRecording {
    Recording recording;
    std::string source;   // "ktuberling", "klettres", "alsa", "timit"
    std::string package;  // the Debian package that provides it
};
std::vector<PackagedRecording> packaged_speech(const CorpusOptions& options, const PronouncingDictionary& dictionary);

/// Checks every program and input file the build needs. Returns false with a message naming the
/// missing file or program and the Debian package that provides it.
bool check_corpus_inputs(const CorpusOptions& options, std::string& error);

/// Writes the corpus into `options.out_dir` (through "<out_dir>.tmp-<pid>", renamed into place when
/// complete). Returns false with `error` set on a missing input or a failed step; the previous
/// folder is then left as it was.
bool build_corpus(const CorpusOptions& options, CorpusSummary& summary, std::string& error);

/// The 44-byte RIFF header and samples of a 16 kHz mono 16-bit WAV file.
std::string wav_bytes(const std::vector<std::int16_t>& samples);

}  // namespace enkit
