/*
 * Builds a speech training corpus: it gathers sentences and recordings, turns them into 16 kHz
 * mono WAV files with optional perturbation, and has a speech recogniser, the teacher, mark where
 * each phone and word lies. build_corpus plans the whole job first, one Plan per utterance with
 * its own random draws, then deals the plans out to threads that share one Builder. A shard runs
 * its synthesis before its alignment, and an utterance that fails on the way is dropped and
 * counted instead of stopping the build. Output grows in a temporary folder that takes the place
 * of the old corpus by renaming once the list and report are written.
 */
#include "corpus_builder.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "pronouncing_dictionary.h"
#include "program_runner.h"
#include "sphinx_files.h"
#include "tools/enkit/common/stable_random.h"
#include "utterance_alignment.h"

namespace fs = std::filesystem;

namespace enkit {

namespace {

// The whole pipeline counts time in samples at this rate: sox converts to it, the WAV header
// states it, and durations divide by it. The literal 16000 in the sox arguments has to change
// together with it.
constexpr int kSampleRate = 16000;

// Every voice the build knows: engine, voice name, Debian package.
struct VoiceInfo {
    const char* name;  // "flite:kal16"
    const char* engine;
    const char* voice;
    const char* package;
};
const VoiceInfo kVoices[] = {
    {"flite:kal16", "flite", "kal16", "flite"},
    {"flite:awb", "flite", "awb", "flite"},
    {"flite:rms", "flite", "rms", "flite"},
    {"flite:slt", "flite", "slt", "flite"},
    {"festival:kal_diphone", "festival", "kal_diphone", "festvox-kallpc16k"},
    {"festival:ked_diphone", "festival", "ked_diphone", "festvox-kdlpc16k"},
    {"festival:cmu_us_slt_arctic_hts", "festival", "cmu_us_slt_arctic_hts", "festvox-us-slt-hts"},
};

// Returns a pointer into the static table, or null for a name not in it. Plans with a "real:"
// voice get null here, which is how the synthesis steps pass over them.
const VoiceInfo* find_voice(const std::string& name) {
    for (const auto& v : kVoices)
        if (name == v.name) return &v;
    return nullptr;
}

// One utterance to make: its words, voice and perturbation.
struct Plan {
    // Names the files of the utterance under wav/, align/ and the work folder, so it must be
    // unique over all plans and fit in a file name.
    std::string id;
    Sentence words;
    std::string voice;  // a kVoices name, or "real:<name>"
    std::string input;  // real recordings: the raw file
    // Factor handed to sox, which shortens the audio and raises its pitch together: at 1.10 a
    // sentence of 2.2 s lasts 2.0 s.
    double speed = 1.0;
    int pitch_cents = 0;
    bool band_limit = false;
    bool reverb = false;
    double snr_db = 0;  // 0: no added noise
    // Read only when snr_db is above 0.
    std::uint64_t noise_seed = 0;
};

// The outcome of one utterance.
struct Result {
    // Decides whether the utterance enters the corpus. A count in samples is not enough, since
    // audio may exist that the teacher could not align.
    bool ok = false;
    // Set once the WAV file is written; 0 tells align() that there is nothing to work on.
    long samples = 0;
    std::vector<double> boundary_errors;
    bool festival_timings = false;  // the errors are against festival's rather than flite's timings
};

// Label for the last field of utts.txt, listing only what was changed. A flite:slt sentence at
// speed 0.95, 120 cents down, with noise at 20 dB gives "flite:slt:speed0.95:pitch-120:snr20",
// while an untouched real recording gives just its voice.
std::string source_of(const Plan& p) {
    std::ostringstream s;
    s << p.voice;
    if (p.voice.rfind("real:", 0) == 0 && p.speed == 1.0 && p.snr_db == 0) return s.str();
    char speed[16];
    std::snprintf(speed, sizeof speed, "%.2f", p.speed);
    s << ":speed" << speed;
    if (p.pitch_cents != 0) s << ":pitch" << (p.pitch_cents > 0 ? "+" : "") << p.pitch_cents;
    if (p.band_limit) s << ":band";
    if (p.reverb) s << ":reverb";
    if (p.snr_db > 0) s << ":snr" << static_cast<int>(p.snr_db);
    return s.str();
}

// Leaves `bytes` as it was when the file cannot be opened, so callers that ignore the result go on
// with an empty string.
bool read_file(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    bytes = s.str();
    return true;
}

// Flushes before it reports, so that a write error held back in the stream's buffer, such as a
// full disk, still turns into false.
bool write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}

// Quotes text as a Scheme string for festival's scripts. A bare quote or backslash would end or
// alter the string, so a"b becomes "a\"b".
std::string scheme_string(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// Gaussian noise at `snr_db` below the utterance's mean power (Box-Muller on a seeded generator, so
// the samples do not depend on the library's distribution code).
void add_noise(std::vector<std::int16_t>& samples, double snr_db, std::uint64_t seed) {
    // The mean below would divide by zero.
    if (samples.empty()) return;
    double power = 0;
    for (const auto s : samples) power += static_cast<double>(s) * s;
    power /= static_cast<double>(samples.size());
    // Ten decibels are a factor of ten in power: at 20 dB the noise has a hundredth of the speech
    // power, so speech with a root mean square of 1000 gets a sigma of 100.
    const double sigma = std::sqrt(power / std::pow(10.0, snr_db / 10.0));
    std::mt19937_64 random(seed);
    // The added half keeps the number above 0, where the logarithm below would be infinite.
    const auto uniform = [&] { return (static_cast<double>(random() >> 11) + 0.5) / 9007199254740992.0; };
    // Each round makes two independent normal numbers from two draws; with an odd count the second
    // number of the last round goes unused.
    for (std::size_t i = 0; i < samples.size(); i += 2) {
        // The two declarators are evaluated in order, so the radius takes the first draw and the
        // angle the second. Swapping them would change the noise that a seed gives.
        const double r = std::sqrt(-2.0 * std::log(uniform())), a = 2.0 * M_PI * uniform();
        const double n[2] = {r * std::cos(a), r * std::sin(a)};
        for (std::size_t k = 0; k < 2 && i + k < samples.size(); ++k) {
            const double v = std::round(samples[i + k] + sigma * n[k]);
            // Clamping comes before the cast because converting a double outside the range of
            // int16_t is undefined; loud peaks flatten at the limits instead.
            samples[i + k] = static_cast<std::int16_t>(std::clamp(v, -32768.0, 32767.0));
        }
    }
}

// Program paths as find_program resolved them. build_corpus fills them by position, and as all
// four are strings, a changed member order would compile and start the wrong programs.
struct Paths {
    std::string flite, festival, sox, batch;
};

// Makes and aligns the audio of one shard at a time. Several threads call run_shard on the same
// object: the members stay unchanged after construction, and each call brings its own work folder
// and result slots. The folders wav/ and align/ are shared by all shards, and only distinct ids
// keep the files there apart. The options, paths and dictionary are held by reference and must
// outlive the Builder.
class Builder {
public:
    Builder(const CorpusOptions& options, const Paths& paths, const PronouncingDictionary& dictionary,
            std::string root)
        : options_(options), paths_(paths), dictionary_(dictionary), root_(std::move(root)) {}

    // Synthesises (or converts) and aligns `plans` in folder `work`; fills `results` (same order).
    void run_shard(const std::vector<const Plan*>& plans, const std::string& work, std::vector<Result>& results,
                   double& synthesis_seconds, double& alignment_seconds) {
        fs::create_directories(work);
        // Starts from failed results, so that every early return in the later steps leaves the
        // utterance marked as dropped.
        results.assign(plans.size(), Result{});
        const auto t0 = std::chrono::steady_clock::now();
        std::vector<std::string> timings(plans.size());
        // Has to run before the loop over make_wav, which picks up the .synth.wav and .segs files
        // that festival leaves in the work folder.
        synthesise_festival(plans, work);
        for (std::size_t i = 0; i < plans.size(); ++i) make_wav(*plans[i], work, results[i], timings[i]);
        const auto t1 = std::chrono::steady_clock::now();
        align(plans, work, results, timings);
        const auto t2 = std::chrono::steady_clock::now();
        // Wall time of this shard alone; build_corpus adds the shards up, which gives job-seconds
        // rather than elapsed time.
        synthesis_seconds = std::chrono::duration<double>(t1 - t0).count();
        alignment_seconds = std::chrono::duration<double>(t2 - t1).count();
    }

private:
    std::string wav_path(const Plan& p) const { return root_ + "/wav/" + p.id + ".wav"; }

    // One festival process per voice for the shard: loading festival costs more than a sentence.
    void synthesise_festival(const std::vector<const Plan*>& plans, const std::string& work) {
        // Keyed by festival's own voice name, so that all sentences of a voice end up in one
        // script.
        std::map<std::string, std::string> scripts;
        for (const auto* p : plans) {
            const VoiceInfo* v = find_voice(p->voice);
            if (!v || std::string(v->engine) != "festival") continue;
            auto& script = scripts[v->voice];
            // The first sentence of a voice opens its script with the command that selects the
            // voice, which then holds for the rest of that process.
            if (script.empty()) script = std::string("(voice_") + v->voice + ")\n";
            // Each sentence reuses the variable utt, so both saves must come before the next
            // synthesis replaces it.
            script += "(set! utt (utt.synth (Utterance Text " + scheme_string(join_words(p->words)) + ")))\n";
            script += "(utt.save.wave utt " + scheme_string(work + "/" + p->id + ".synth.wav") + " 'riff)\n";
            script += "(utt.save.segs utt " + scheme_string(work + "/" + p->id + ".segs") + ")\n";
        }
        for (const auto& [voice, script] : scripts) {
            const std::string file = work + "/festival_" + voice + ".scm";
            std::string error;
            if (!write_file(file, script)) continue;
            // The exit status is not looked at: make_wav checks for each sentence's file, so
            // sentences saved before a failure still count and the others drop out one by one.
            run_program({paths_.festival, "-b", file}, "", work + "/festival_" + voice + ".log", error);
        }
    }

    // `timings`: flite's "-psdur" output or festival's saved segments, when the voice gives them.
    void make_wav(const Plan& p, const std::string& work, Result& result, std::string& timings) {
        std::string error;
        std::string input = work + "/" + p.id + ".synth.wav";
        std::vector<std::string> in_format;
        // A given recording skips synthesis and is read where it lies; `timings` stays empty, so
        // no boundary errors are computed for it.
        if (!p.input.empty()) {
            input = p.input;
            // A WAV file describes itself; raw samples need their format.
            if (input.size() < 4 || input.compare(input.size() - 4, 4, ".raw") == 0)
                in_format = {"-t", "raw", "-r", "16000", "-e", "signed-integer", "-b", "16", "-c", "1"};
        } else if (const VoiceInfo* v = find_voice(p.voice); v && std::string(v->engine) == "flite") {
            // Flite's printed phone durations are captured in this file and read back as the
            // reference timings.
            const std::string psdur = work + "/" + p.id + ".psdur";
            if (run_program({paths_.flite, "-voice", v->voice, "-psdur", "-t", join_words(p.words), "-o", input},
                            psdur, "", error) != 0)
                return;
            read_file(psdur, timings);
        } else if (v) {
            read_file(work + "/" + p.id + ".segs", timings);
            result.festival_timings = true;
        }
        // Catches sentences for which festival left no audio, as well as missing recordings.
        if (!fs::exists(input)) return;
        const std::string raw = work + "/" + p.id + ".raw";
        // -D turns dithering off and -R keeps sox's random numbers repeatable, so the same input
        // gives the same samples on a later run.
        std::vector<std::string> argv = {paths_.sox, "-D", "-R"};
        argv.insert(argv.end(), in_format.begin(), in_format.end());
        // sox globs an input name and reads "-..." as an option and "|..." as a shell
        // command: the recording's path must stay a file name.
        argv.push_back("--no-glob");
        argv.push_back(input.empty() || input[0] == '/' ? input : "./" + input);
        // Sox applies format options to the file name that follows them. The input's format
        // therefore stands before the input, and these options before the raw output.
        for (const char* a : {"-t", "raw", "-e", "signed-integer", "-b", "16", "-c", "1", "-r", "16000"})
            argv.push_back(a);
        argv.push_back(raw);
        char speed[16];
        // Two decimals match both the rounding done in the plan and the label from source_of, so
        // the label tells the speed that was really applied.
        std::snprintf(speed, sizeof speed, "%.2f", p.speed);
        // Sox runs effects in the order given, so reordering these lines changes the sound. The
        // noise comes later, on the finished samples, and so is not filtered or reverberated
        // itself.
        if (p.speed != 1.0) argv.insert(argv.end(), {"speed", speed});
        if (p.pitch_cents != 0) argv.insert(argv.end(), {"pitch", std::to_string(p.pitch_cents)});
        if (p.band_limit) argv.insert(argv.end(), {"sinc", "200-3600"});
        if (p.reverb) argv.insert(argv.end(), {"reverb", "20", "50", "30"});
        // Brings the audio back to the corpus rate after the speed change, and also converts
        // recordings made at another rate.
        argv.insert(argv.end(), {"rate", "16000"});
        if (run_program(argv, "", "", error) != 0) return;
        std::string bytes;
        // The limit is 8000 bytes, which is 4000 samples of two bytes. Returning here leaves the
        // sample count at 0, so align() drops the utterance.
        if (!read_file(raw, bytes) || bytes.size() < 2 * kSampleRate / 4) return;  // under a quarter second
        std::vector<std::int16_t> samples(bytes.size() / 2);
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
        if (p.snr_db > 0) add_noise(samples, p.snr_db, p.noise_seed);
        if (!write_file(wav_path(p), wav_bytes(samples))) return;
        // Recorded only after the WAV file is in place, because align() takes a count above 0 to
        // mean that the teacher can read it.
        result.samples = static_cast<long>(samples.size());
        fs::remove(raw);
        // Only audio synthesised here is deleted; a recording passed in belongs to the caller.
        if (p.input.empty()) fs::remove(input);
    }

    // Runs the teacher over `ids` with one grammar per utterance; returns the parsed lines by id.
    std::map<std::string, HypUtterance> run_teacher(const std::vector<std::pair<std::string, std::string>>& grammars,
                                                    const std::string& dict, bool fillers, const std::string& stem) {
        // Two parallel lists steer the batch run: line k of the first names the recording, line k
        // of the second its grammar. They must keep the same order and length.
        std::string ctl, fsgctl;
        for (const auto& [id, fsg] : grammars) {
            const std::string file = stem + "_" + id + ".fsg";
            write_file(file, fsg);
            ctl += id + "\n";
            fsgctl += file + "\n";
        }
        std::map<std::string, HypUtterance> out;
        // A shard can be empty, for instance with more jobs than utterances or when no audio was
        // made; the program is then not started.
        if (grammars.empty()) return out;
        write_file(stem + ".ctl", ctl);
        write_file(stem + ".fsgctl", fsgctl);
        std::string error;
        // The header size of 44 bytes must match what wav_bytes writes, or header bytes would be
        // heard as sound. Silence removal is off so that frame numbers keep counting from the
        // start of the recording, which the conversion to times relies on.
        run_program({paths_.batch, "-hmm", options_.model_dir, "-dict", dict, "-fsgusefiller", fillers ? "yes" : "no",
                     "-adcin", "yes", "-adchdr", "44", "-remove_silence", "no", "-cepdir", root_ + "/wav",
                     "-cepext", ".wav", "-ctl", stem + ".ctl", "-fsgctl", stem + ".fsgctl", "-hypseg",
                     stem + ".hypseg"},
                    "", stem + ".log", error);
        // If the run failed and left no file, the text stays empty, the map comes back empty and
        // the callers drop those utterances.
        std::string text;
        read_file(stem + ".hypseg", text);
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            HypUtterance utterance;
            // A line that does not parse leaves its id out of the map, which callers treat as a
            // failed alignment.
            if (parse_hypseg_line(line, utterance, error)) out[utterance.id] = utterance;
        }
        return out;
    }

    // Aligns in two passes. The first, with the full dictionary and fillers allowed, follows the
    // known words and shows which pronunciation of each was spoken. The second follows just those
    // phones and gives their times. An utterance must pass both, and its WAV file is deleted if it
    // does not.
    void align(const std::vector<const Plan*>& plans, const std::string& work, std::vector<Result>& results,
               const std::vector<std::string>& timings) {
        std::vector<std::pair<std::string, std::string>> grammars;
        for (std::size_t i = 0; i < plans.size(); ++i)
            if (results[i].samples > 0) grammars.push_back({plans[i]->id, word_fsg(plans[i]->words)});
        const auto word_pass = run_teacher(grammars, options_.dictionary, true, work + "/words");
        // Indexed like `plans`: for each utterance, the phones of every word as the first pass
        // heard them.
        std::vector<std::vector<std::vector<std::string>>> chosen(plans.size());
        // The list is reused for the second pass and takes only utterances that got through the
        // first.
        grammars.clear();
        for (std::size_t i = 0; i < plans.size(); ++i) {
            const auto it = word_pass.find(plans[i]->id);
            std::string error;
            if (results[i].samples == 0 || it == word_pass.end() ||
                !chosen_pronunciations(it->second, plans[i]->words, dictionary_, chosen[i], error))
                continue;
            grammars.push_back({plans[i]->id, phone_fsg(chosen[i])});
        }
        const std::string phone_dict = work + "/phones.dict";
        write_file(phone_dict, phone_dictionary());
        const auto phone_pass = run_teacher(grammars, phone_dict, false, work + "/phones");
        for (std::size_t i = 0; i < plans.size(); ++i) {
            const Plan& p = *plans[i];
            const auto it = phone_pass.find(p.id);
            std::vector<PhoneSegment> phones;
            std::string error;
            // Tested in this order because chosen[i] is only meaningful once the utterance has a
            // phone result. The sample count is passed on as whole frames, an incomplete last
            // frame being left out.
            if (results[i].samples == 0 || it == phone_pass.end() ||
                !phone_segments(it->second, chosen[i], static_cast<int>(results[i].samples / kSamplesPerFrame),
                                phones, error)) {
                // Keeps wav/ free of audio that has no alignment beside it.
                fs::remove(wav_path(p));
                continue;
            }
            write_file(root_ + "/align/" + p.id + ".phones", phones_text(phones));
            write_file(root_ + "/align/" + p.id + ".words", words_text(word_segments(phones, p.words)));
            results[i].ok = true;
            std::vector<TimedPhone> reference;
            // Flite gives durations and festival gives segments, so each needs its own parser. A
            // failure here costs only the comparison, since the utterance has already been
            // accepted.
            const bool parsed = results[i].festival_timings ? parse_festival_segments(timings[i], reference, error)
                                                            : parse_flite_durations(timings[i], reference, error);
            // The engine timed its speech before sox changed the speed, hence the factor: at speed
            // 1.10 a boundary at 1.10 s now lies at 1.00 s.
            if (!timings[i].empty() && parsed)
                results[i].boundary_errors = boundary_errors_ms(phones, reference, 1.0 / p.speed);
        }
    }

    const CorpusOptions& options_;
    const Paths& paths_;
    const PronouncingDictionary& dictionary_;
    std::string root_;  // the temporary output folder
};

std::vector<std::string> default_text_files() {
    std::vector<std::string> files;
    for (const char* dir : {"/usr/share/common-licenses", "/usr/share/games/fortunes"}) {
        std::error_code ec;
        // With an error code the iterator is simply at its end when the folder is missing, so no
        // exception leaves this function.
        for (const auto& entry : fs::directory_iterator(dir, ec)) {
            const std::string path = entry.path().string();
            const std::string ext = entry.path().extension().string();
            // Fortune indexes and their UTF-8 twins repeat or encode the same text.
            if (entry.is_regular_file() && ext != ".dat" && ext != ".u8") files.push_back(path);
        }
    }
    // Directory order is not specified. The order matters because a sentence found in several
    // texts is counted for the first, and the seeded shuffle starts from this sequence.
    std::sort(files.begin(), files.end());
    return files;
}

// Relative to testdata_dir. Sentences taken from texts or generated from the dictionary are
// discarded when they contain one of these transcripts, which keeps that test material out of the
// synthetic speech.
const char* kHeldoutTranscripts[] = {"librivox/transcription", "cards/cards.transcription"};

// Trainable real recordings with the transcripts the package's grammar and keyword files give.
struct RealRecording {
    // Serves both as the name of the .raw file in testdata_dir and, after "real_", as the
    // utterance id.
    const char* name;
    const char* words;
};
const RealRecording kRealRecordings[] = {
    {"goforward", "go forward ten meters"},
};

// sphinxtrain installs under the architecture's library folder.
std::string timit_sample(const CorpusOptions& options) {
    const std::string tail = "/python/cmusphinx/test/sa1.wav";
    if (!options.sphinxtrain_dir.empty()) return options.sphinxtrain_dir + tail;
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/usr/lib", ec))
        if (fs::is_regular_file(entry.path() / ("sphinxtrain" + tail), ec))
            found.push_back((entry.path() / ("sphinxtrain" + tail)).string());
    std::sort(found.begin(), found.end());
    // When nothing is found, a readable pattern is returned instead of an empty string, so that
    // the message about the missing file shows where it was expected.
    return found.empty() ? "/usr/lib/<arch>/sphinxtrain" + tail : found.front();
}

// The files of `dir` with extension `ext`, sorted by name.
std::vector<fs::path> files_in(const std::string& dir, const std::string& ext) {
    // A missing folder gives an empty list. The extension is compared with its dot and with case,
    // so ".ogg" does not match ".OGG".
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec))
        if (entry.is_regular_file(ec) && entry.path().extension() == ext) out.push_back(entry.path());
    std::sort(out.begin(), out.end());
    return out;
}

// Changes only A to Z and leaves other bytes alone, whatever the locale.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

}  // namespace

// Derives the transcript of each recording from its file name, or from a fixed sentence for the
// TIMIT sample. Folders that do not exist add nothing, and the result is sorted by id, so the
// plans made from it keep one order.
std::vector<PackagedRecording> packaged_speech(const CorpusOptions& options, const PronouncingDictionary& dictionary) {
    std::vector<PackagedRecording> out;
    // `words`: lower-case words separated by '_'; kept only when every word is in the dictionary.
    const auto add = [&](const std::string& source, const char* package, const fs::path& file, std::string words) {
        Sentence sentence;
        std::istringstream in(lower(words));
        // "Front_Left" gives "front" and "left"; empty pieces from doubled underscores are
        // skipped.
        for (std::string w; std::getline(in, w, '_');)
            if (!w.empty()) sentence.push_back(w);
        if (sentence.empty()) return;
        // One unknown word rejects the whole recording, because the teacher needs a pronunciation
        // for every word it aligns.
        for (const auto& w : sentence)
            if (!dictionary.contains(w)) return;
        // The same letter is read in several klettres folders, so two folder names go into the id:
        // en_GB/alpha/A.ogg becomes "klettres_en_gb_alpha_a". For the other sources the file name
        // is enough, as in "ktuberling_ball".
        std::string id = source + "_" + lower(file.parent_path().parent_path().filename().string()) + "_" +
                         lower(file.parent_path().filename().string()) + "_" + lower(file.stem().string());
        if (source != "klettres") id = source + "_" + lower(file.stem().string());
        for (char& c : id)
            if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) c = '_';
        out.push_back({{id, file.string(), sentence}, source, package});
    };
    for (const auto& f : files_in(options.ktuberling_dir, ".ogg")) {
        std::string name = f.stem().string();
        // The scene prefix is not spoken, so it leaves the transcript. The id is still built from
        // the full file name, which keeps the same word from two scenes apart.
        for (const char* scene : {"egypt_", "moon_", "pizzeria_", "tv_"})
            if (name.rfind(scene, 0) == 0) name = name.substr(std::strlen(scene));
        add("ktuberling", "ktuberling-data", f, name);
    }
    for (const char* lang : {"en", "en_GB"})
        for (const char* kind : {"alpha", "syllab"})
            for (const auto& f : files_in(options.klettres_dir + "/" + lang + "/" + kind, ".ogg")) {
                const std::string name = lower(f.stem().string());
                // Single letters pass, vowel or not, since they are read as the letter's name; y
                // counts as a vowel here.
                if (name.find_first_of("aeiouy") == std::string::npos && name.size() > 1) continue;  // "ch", "th"
                add("klettres", "klettres-data", f, name);
            }
    for (const auto& f : files_in(options.alsa_dir, ".wav"))
        if (f.stem() != "Noise") add("alsa", "alsa-utils", f, f.stem().string());
    const std::string sa1 = timit_sample(options);
    if (fs::is_regular_file(sa1))
        add("timit", "sphinxtrain", sa1, "she_had_your_dark_suit_in_greasy_wash_water_all_year");
    std::sort(out.begin(), out.end(),
              [](const PackagedRecording& a, const PackagedRecording& b) { return a.recording.id < b.recording.id; });
    return out;
}

// Writes a 44-byte header and then the samples, byte by byte in little-endian order whatever the
// host uses. One second, 16000 samples, has 32000 data bytes and makes a file of 32044 bytes.
std::string wav_bytes(const std::vector<std::int16_t>& samples) {
    const auto u32 = [](std::string& s, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xff);
    };
    const auto u16 = [](std::string& s, std::uint16_t v) {
        s += static_cast<char>(v & 0xff);
        s += static_cast<char>(v >> 8);
    };
    const auto data = static_cast<std::uint32_t>(samples.size() * 2);
    std::string out = "RIFF";
    // The RIFF size leaves out its own eight leading bytes, so 36 of the 44 header bytes count.
    u32(out, 36 + data);
    out += "WAVEfmt ";
    // The 16-byte format block: PCM, one channel, the sample rate, bytes per second, bytes per
    // sample frame and bits per sample. Going to stereo or another width would change several of
    // these together.
    u32(out, 16);
    u16(out, 1);
    u16(out, 1);
    u32(out, kSampleRate);
    u32(out, kSampleRate * 2);
    u16(out, 2);
    u16(out, 16);
    out += "data";
    u32(out, data);
    for (const auto s : samples) u16(out, static_cast<std::uint16_t>(s));
    return out;
}

// Checks programs, files, recordings and voices before the build writes anything, and stops at the
// first problem with a message that names the package to install where one is known.
bool check_corpus_inputs(const CorpusOptions& options, std::string& error) {
    // Given recordings switch synthesis off altogether, so the speech engines, texts and packaged
    // sounds are not required then.
    const bool align_only = !options.recordings.empty();
    const std::pair<std::string, const char*> programs[] = {
        {options.sox, "sox"}, {options.pocketsphinx_batch, "pocketsphinx"}, {options.flite, "flite"},
        {options.festival, "festival"}};
    for (const auto& [name, package] : programs) {
        if (align_only && (name == options.flite || name == options.festival)) continue;
        if (find_program(name).empty()) {
            error = "missing program " + name + " (install the Debian package " + package + ")";
            return false;
        }
    }
    std::vector<std::pair<std::string, const char*>> files;
    for (const char* f : {"mdef", "means", "variances", "transition_matrices", "sendump", "feat.params", "noisedict"})
        files.push_back({options.model_dir + "/" + f, "pocketsphinx-en-us"});
    files.push_back({options.dictionary, "pocketsphinx-en-us"});
    // Needed in both modes, since build_corpus reads these transcripts even when it only aligns.
    for (const char* t : kHeldoutTranscripts) files.push_back({options.testdata_dir + "/" + t, "pocketsphinx-testdata"});
    for (const auto& r : options.recordings) files.push_back({r.audio, "the recording's package"});
    if (options.real_recordings && !align_only)
        for (const auto& r : kRealRecordings)
            files.push_back({options.testdata_dir + "/" + r.name + ".raw", "pocketsphinx-testdata"});
    if (options.packaged_speech && !align_only) {
        // One known file stands for each package; the other sounds are found later by listing the
        // folders.
        files.push_back({options.ktuberling_dir + "/ball.ogg", "ktuberling-data"});
        files.push_back({options.klettres_dir + "/en/alpha/A.ogg", "klettres-data"});
        files.push_back({options.alsa_dir + "/Front_Left.wav", "alsa-utils"});
        files.push_back({timit_sample(options), "sphinxtrain"});
    }
    if (options.sentences.empty() && !align_only) {
        const auto texts = options.text_files.empty() ? default_text_files() : options.text_files;
        // These two are named outright because the default list comes from whatever is on disk: an
        // absent package would shorten that list without a message.
        if (options.text_files.empty()) {
            files.push_back({"/usr/share/common-licenses/GPL-3", "base-files"});
            files.push_back({"/usr/share/games/fortunes/fortunes", "fortunes-min"});
        }
        for (const auto& t : texts) files.push_back({t, "the text's package"});
    }
    for (const auto& [path, package] : files) {
        std::error_code ec;
        if (!fs::is_regular_file(path, ec)) {
            error = "missing file " + path + " (install the Debian package " + package + ")";
            return false;
        }
    }
    for (const auto& r : options.recordings) {
        // The id becomes part of file names and a field of utts.txt, where "|" separates fields.
        // The test for emptiness is separate because all_of is true for an empty range.
        const bool id_ok = !r.id.empty() && std::all_of(r.id.begin(), r.id.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        });
        if (!id_ok || r.words.empty()) {
            error = "recording \"" + r.id + "\" needs an id of a-z, 0-9 and _ and at least one word";
            return false;
        }
    }
    for (const auto& v : options.voices) {
        if (!find_voice(v)) {
            error = "unknown voice " + v;
            return false;
        }
    }
    return true;
}

namespace {

// The voices that synthesise a short test sentence here, in kVoices order.
std::vector<std::string> working_voices(const CorpusOptions& options, const Paths& paths, const std::string& work,
                                        std::vector<std::string>& failed) {
    // Walks the table rather than options.voices, so the result has the same order however the
    // caller listed them. That matters because build_corpus picks a voice by a random index into
    // it. Voices that fail are collected for the report.
    std::vector<std::string> out;
    for (const auto& v : kVoices) {
        if (!options.voices.empty() &&
            std::find(options.voices.begin(), options.voices.end(), v.name) == options.voices.end())
            continue;
        const std::string wav = work + "/probe_" + v.voice + ".wav";
        std::string error;
        int status = 0;
        if (std::string(v.engine) == "flite") {
            status = run_program({paths.flite, "-voice", v.voice, "-t", "hello", "-o", wav}, "", "", error);
        } else {
            const std::string script = work + "/probe_" + v.voice + ".scm";
            write_file(script, std::string("(voice_") + v.voice + ")\n(set! utt (utt.synth (Utterance Text \"hello\")))\n" +
                                   "(utt.save.wave utt " + scheme_string(wav) + " 'riff)\n");
            status = run_program({paths.festival, "-b", script}, "", "", error);
        }
        std::error_code ec;
        if (status == 0 && fs::file_size(wav, ec) > 1000) out.push_back(v.name);
        else failed.push_back(std::string(v.name) + " (package " + v.package + ")");
    }
    return out;
}

// Synthetic speech is read at about this pace; used to turn seconds into a sentence count.
double expected_seconds(const Sentence& s) { return 0.7 + 0.32 * static_cast<double>(s.size()); }

}  // namespace

// Runs in fixed stages: check the inputs, collect sentences, draw up plans, run the shards, write
// the list and report, swap the folder in. Until the swap an existing corpus is left untouched, so
// a failed build costs only the temporary folder.
bool build_corpus(const CorpusOptions& options, CorpusSummary& summary, std::string& error) {
    const auto start = std::chrono::steady_clock::now();
    summary = CorpusSummary{};
    if (options.out_dir.empty()) {
        error = "no output folder given";
        return false;
    }
    if (options.jobs < 1) {
        error = "the number of jobs must be at least 1";
        return false;
    }
    if (!check_corpus_inputs(options, error)) return false;
    const Paths paths{find_program(options.flite), find_program(options.festival), find_program(options.sox),
                      find_program(options.pocketsphinx_batch)};
    PronouncingDictionary dictionary;
    if (!dictionary.load(options.dictionary, error)) return false;

    // Made absolute because utts.txt stores full paths, which must hold from any working folder.
    const fs::path out = fs::absolute(options.out_dir).lexically_normal();
    // The process id keeps two builds that run at once from sharing a temporary folder.
    const std::string root = out.string() + ".tmp-" + std::to_string(getpid());
    std::error_code ec;
    // Only an earlier corpus (or an empty folder) is replaced, never another folder.
    if (fs::exists(out, ec) &&
        !(fs::is_directory(out, ec) && (fs::is_empty(out, ec) || fs::is_regular_file(out / "utts.txt", ec)))) {
        error = out.string() + " exists and holds no corpus; not replacing it";
        return false;
    }
    // Leftovers must go first: create_directories returns false for a folder that already exists,
    // and the next check would take that for an error.
    fs::remove_all(root, ec);
    if (!fs::create_directories(root + "/wav", ec) || !fs::create_directories(root + "/align", ec) ||
        !fs::create_directories(root + "/work", ec)) {
        error = "cannot create " + root;
        return false;
    }
    // Error returns below this point go through here, so the temporary folder is removed with
    // them.
    const auto fail = [&](const std::string& message) {
        error = message;
        fs::remove_all(root, ec);
        return false;
    };

    const bool align_only = !options.recordings.empty();
    std::vector<std::string> failed_voices;
    const auto voices =
        align_only ? std::vector<std::string>{} : working_voices(options, paths, root + "/work", failed_voices);
    if (voices.empty() && !align_only) return fail("no voice synthesises speech here");

    // Sentences: the given ones, or the texts (unique, held-out transcripts removed) in a seeded
    // order with dictionary word sequences mixed in.
    std::vector<Sentence> heldout;
    for (const char* t : kHeldoutTranscripts) {
        std::string text;
        if (!read_file(options.testdata_dir + "/" + t, text)) return fail("cannot read " + options.testdata_dir + "/" + t);
        const auto more = read_transcription(text);
        heldout.insert(heldout.end(), more.begin(), more.end());
    }
    // Sentences given by the caller are used as they are; the filtering, shuffling and mixing
    // below apply only when there are none.
    std::vector<Sentence> sentences = options.sentences;
    std::map<std::string, long> text_counts;
    if (sentences.empty() && !align_only) {
        std::set<Sentence> seen;
        std::vector<Sentence> from_text;
        for (const auto& file : options.text_files.empty() ? default_text_files() : options.text_files) {
            std::string text;
            if (!read_file(file, text)) return fail("cannot read " + file);
            for (auto& s : sentences_from_text(text, dictionary)) {
                if (contains_any(s, heldout) || !seen.insert(s).second) continue;
                from_text.push_back(std::move(s));
                ++text_counts[file];
            }
        }
        std::mt19937_64 order(options.seed);
        // A shuffle written out by hand, because the standard leaves open how std::shuffle draws
        // its numbers and the order could differ between libraries.
        for (std::size_t i = from_text.size(); i > 1; --i) std::swap(from_text[i - 1], from_text[order() % i]);
        // One generated sentence for every six from the texts, plus a spare: 60 sentences ask for
        // 11, of which the loop below places at most 10, so the filter can remove one without
        // leaving a gap.
        auto generated = dictionary_sentences(dictionary, from_text.size() / 6 + 1, options.seed + 1);
        std::erase_if(generated, [&](const Sentence& s) { return contains_any(s, heldout); });
        text_counts["dictionary word sequences"] = static_cast<long>(generated.size());
        std::vector<Sentence> pool;
        for (std::size_t i = 0, g = 0; i < from_text.size(); ++i) {
            pool.push_back(from_text[i]);
            // Places a generated sentence after the 6th, 12th, 18th text sentence and so on, until
            // they run out.
            if (i % 6 == 5 && g < generated.size()) pool.push_back(generated[g++]);
        }
        // An empty pool would make the modulo below divide by zero.
        if (pool.empty()) return fail("the texts hold no usable sentence");
        // Cycle through the pool (another voice each time round) until the time is filled.
        double expected = 0;
        for (std::size_t i = 0; expected < options.seconds; ++i) {
            sentences.push_back(pool[i % pool.size()]);
            // A five-word sentence counts as 0.7 + 5 * 0.32 = 2.3 s, so an hour takes about 1565
            // of them. The real length of the audio is known only after synthesis.
            expected += expected_seconds(sentences.back());
        }
    }

    std::vector<Plan> plans;
    for (const auto& r : options.recordings) {
        Plan p;
        p.id = r.id;
        p.words = r.words;
        p.voice = "real:" + r.id;
        p.input = r.audio;
        plans.push_back(std::move(p));
    }
    for (std::size_t i = 0; i < sentences.size() && !align_only; ++i) {
        // Every sentence has its own generator, seeded by its index, so asking for more seconds
        // does not change the draws of earlier sentences. The multiplier sets the ranges of
        // neighbouring seeds 1000003 apart.
        std::mt19937_64 random(options.seed * 1000003ULL + i);
        const auto uniform = [&] { return enkit::unit_uniform(random); };
        Plan p;
        char id[32];
        // Zero padding makes sorting by text agree with the numbers, up to s999999.
        std::snprintf(id, sizeof id, "s%06zu", i);
        p.id = id;
        p.words = sentences[i];
        p.voice = voices[random() % voices.size()];
        if (options.perturb) {
            // Between 0.90 and 1.10 in steps of a hundredth: a draw of 0.37 gives 0.974, rounded
            // to 0.97.
            p.speed = std::round((0.9 + 0.2 * uniform()) * 100.0) / 100.0;
            // The second draw happens only when the first passes, so the draws after it depend on
            // the outcome. Adding or moving a draw changes the later settings of every sentence.
            if (uniform() < 0.5) p.pitch_cents = static_cast<int>(std::lround(-200 + 400 * uniform()));
            p.band_limit = uniform() < 0.25;
            p.reverb = uniform() < 0.2;
            // Whole decibels from 15 to 30; about three sentences in ten keep 0 and get no noise.
            if (uniform() < 0.7) p.snr_db = std::round(15 + 15 * uniform());
        }
        p.noise_seed = random();
        plans.push_back(std::move(p));
    }
    std::vector<Plan> real;
    if (options.real_recordings && !align_only) {
        for (const auto& r : kRealRecordings) {
            Plan p;
            // The prefix keeps these ids clear of the numbered synthetic ones.
            p.id = std::string("real_") + r.name;
            std::istringstream words(r.words);
            for (std::string w; words >> w;) p.words.push_back(w);
            p.voice = std::string("real:") + r.name;
            p.input = options.testdata_dir + "/" + r.name + ".raw";
            real.push_back(std::move(p));
        }
    }
    if (options.packaged_speech && !align_only) {
        for (const auto& r : packaged_speech(options, dictionary)) {
            Plan p;
            p.id = "real_" + r.recording.id;
            p.words = r.recording.words;
            p.voice = "real:" + r.source;
            p.input = r.recording.audio;
            real.push_back(std::move(p));
        }
    }
    // Real speech weighs more through perturbed copies: a speed change in 0.9-1.1, noise in
    // half of them.
    for (const Plan& r : real) {
        plans.push_back(r);
        for (int k = 1; options.perturb && k <= options.real_copies; ++k) {
            // Seeded from the recording's id rather than its position, so adding or removing a
            // recording leaves the copies of the others as they were. The copy number goes in as
            // well, so that the copies differ from each other.
            std::mt19937_64 random(options.seed ^ enkit::stable_hash(r.id) ^
                                   (static_cast<uint64_t>(k) * 0x9e3779b97f4a7c15ULL));
            const auto uniform = [&] { return enkit::unit_uniform(random); };
            Plan p = r;
            p.id = r.id + "_c" + std::to_string(k);
            p.speed = std::round((0.9 + 0.2 * uniform()) * 100.0) / 100.0;
            // At exactly 1.00 and without noise the copy would repeat the original, and source_of
            // would give both the same label.
            if (p.speed == 1.0) p.speed = 1.01;
            if (uniform() < 0.5) p.snr_db = std::round(15 + 15 * uniform());
            p.noise_seed = random();
            plans.push_back(std::move(p));
        }
    }

    // Shards by position, so the output does not depend on the number of jobs.
    const auto jobs = static_cast<std::size_t>(options.jobs);
    std::vector<std::vector<const Plan*>> shards(jobs);
    // Deals the plans out in turn: 7 plans on 3 jobs give 3, 2 and 2. The shards hold pointers
    // into `plans`, so nothing may be added to that vector from here on.
    for (std::size_t i = 0; i < plans.size(); ++i) shards[i % jobs].push_back(&plans[i]);
    std::vector<std::vector<Result>> results(jobs);
    std::vector<double> synthesis(jobs, 0), alignment(jobs, 0);
    Builder builder(options, paths, dictionary, root);
    {
        std::vector<std::thread> threads;
        // `j` is captured by value because the loop goes on changing it. Each thread writes only
        // to the slots of its own index, in vectors already sized above, so no lock is used.
        for (std::size_t j = 0; j < jobs; ++j)
            threads.emplace_back([&, j] {
                builder.run_shard(shards[j], root + "/work/job" + std::to_string(j), results[j], synthesis[j],
                                  alignment[j]);
            });
        // The results may be read only after all threads have been joined.
        for (auto& t : threads) t.join();
    }

    // utts.txt and the report.
    std::vector<std::pair<std::string, std::string>> lines;
    std::map<std::string, std::pair<long, double>> per_source;  // voice -> utterances, seconds
    // Flite's and festival's timings are tallied apart. The summary carries the flite figures;
    // festival's appear only in the report.
    BoundaryStats stats, festival_stats;
    for (std::size_t j = 0; j < jobs; ++j) {
        for (std::size_t k = 0; k < shards[j].size(); ++k) {
            // results[j] has the same order as shards[j], which is what ties an outcome to its
            // plan.
            const Plan& p = *shards[j][k];
            const Result& r = results[j][k];
            if (!r.ok) {
                ++summary.dropped;
                continue;
            }
            const double seconds = static_cast<double>(r.samples) / kSampleRate;
            ++summary.utterances;
            summary.audio_seconds += seconds;
            per_source[p.voice].first++;
            per_source[p.voice].second += seconds;
            (r.festival_timings ? festival_stats : stats).add(r.boundary_errors);
            // The path names the final folder, not the temporary one the file is in now, since the
            // rename comes later. The fields are id, audio path, words and source label.
            lines.push_back({p.id, p.id + "|" + out.string() + "/wav/" + p.id + ".wav|" + join_words(p.words) + "|" +
                                       source_of(p) + "\n"});
        }
        summary.synthesis_seconds += synthesis[j];
        summary.alignment_seconds += alignment[j];
    }
    if (summary.utterances == 0) return fail("the teacher aligned no utterance");
    // Sorting by id undoes the dealing out to shards, so the list does not depend on the number of
    // jobs.
    std::sort(lines.begin(), lines.end());
    std::string utts;
    for (const auto& l : lines) utts += l.second;
    // This file also marks the folder as a corpus: a later run looks for it before it replaces a
    // folder that is not empty.
    if (!write_file(root + "/utts.txt", utts)) return fail("cannot write " + root + "/utts.txt");
    summary.boundaries = stats.count;
    summary.mean_error_ms = stats.mean_ms();
    summary.within_20_percent = stats.percent_within_20();
    summary.within_50_percent = stats.percent_within_50();
    // Scripts, grammars and logs go before the swap, so they do not end up in the finished corpus.
    fs::remove_all(root + "/work", ec);
    summary.wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::ostringstream report;
    // snprintf cuts a longer line at 255 characters. File names, which can be of any length, go
    // straight into the stream instead.
    char line[256];
    report << "Training corpus\n\n";
    std::snprintf(line, sizeof line, "utterances: %ld (%.3f hours), dropped (not synthesised or not aligned): %ld\n",
                  summary.utterances, summary.audio_seconds / 3600.0, summary.dropped);
    report << line << "\nper source:\n";
    for (const auto& [source, amount] : per_source) {
        std::snprintf(line, sizeof line, "  %-34s %6ld utterances %8.3f hours\n", source.c_str(), amount.first,
                      amount.second / 3600.0);
        report << line;
    }
    if (!text_counts.empty()) {
        report << "\nsentences per text:\n";
        for (const auto& [file, count] : text_counts) report << "  " << file << ": " << count << "\n";
    }
    for (const auto& v : failed_voices) report << "voice not available: " << v << "\n";
    // Job-seconds add up over the threads, so four jobs of 10 s each show 40 here beside a wall
    // time near 10. The conditions avoid a division by zero when no time was measured.
    std::snprintf(line, sizeof line,
                  "\njobs: %d\nsynthesis and perturbation: %.1f job-seconds (%.1f audio seconds per job-second)\n"
                  "teacher alignment: %.1f job-seconds (%.1f audio seconds per job-second)\nwall time: %.1f s\n",
                  options.jobs, summary.synthesis_seconds,
                  summary.synthesis_seconds > 0 ? summary.audio_seconds / summary.synthesis_seconds : 0,
                  summary.alignment_seconds,
                  summary.alignment_seconds > 0 ? summary.audio_seconds / summary.alignment_seconds : 0,
                  summary.wall_seconds);
    report << line;
    std::snprintf(line, sizeof line,
                  "\nteacher phone boundaries against flite's own timings: %ld boundaries, mean error %.1f ms, "
                  "%.1f %% within 20 ms, %.1f %% within 50 ms\n",
                  stats.count, stats.mean_ms(), stats.percent_within_20(), stats.percent_within_50());
    report << line;
    std::snprintf(line, sizeof line,
                  "teacher phone boundaries against festival's own timings: %ld boundaries, mean error %.1f ms, "
                  "%.1f %% within 20 ms, %.1f %% within 50 ms\n",
                  festival_stats.count, festival_stats.mean_ms(), festival_stats.percent_within_20(),
                  festival_stats.percent_within_50());
    report << line;
    if (!write_file(root + "/report.txt", report.str())) return fail("cannot write " + root + "/report.txt");

    // Swap the finished folder in; the old one goes only once the new one is in place.
    const std::string old = out.string() + ".old-" + std::to_string(getpid());
    const bool had_old = fs::exists(out, ec);
    if (had_old) {
        // A folder that holds files cannot be renamed over, so the previous corpus steps aside
        // first. If that fails it is still in its place, and only the new build is discarded.
        fs::rename(out, old, ec);
        if (ec) return fail("cannot move the previous " + out.string() + " aside: " + ec.message());
    }
    fs::rename(root, out, ec);
    if (ec) {
        // Copied now because the rename back reuses `ec` and would overwrite the reason for the
        // failure.
        const std::string message = ec.message();
        // Puts the previous corpus back under its own name, so a failed swap does not leave the
        // caller without one.
        if (had_old) fs::rename(old, out, ec);
        return fail("cannot rename " + root + " to " + out.string() + ": " + message);
    }
    // An error here is ignored on purpose of the result: the new corpus is already in place, and
    // at worst the old folder stays behind under its temporary name.
    if (had_old) fs::remove_all(old, ec);
    return true;
}

}  // namespace enkit
