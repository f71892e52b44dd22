/*
 * Runs enkit::build_corpus on small inputs and checks the folder it leaves: the list utts.txt, a
 * wave per utterance, and phone and word alignments counted in frames of 160 samples. The
 * CorpusBuilder fixture builds one corpus up front and its tests read that folder and summary,
 * while the other tests build into folders of their own, which they clear first because an
 * unrelated folder is refused. Failure cases check the message and that the files already there
 * are untouched. The recordings and the synthesiser's, teacher's and sox's programs come from
 * Debian packages, so these must be installed.
 */
#include "corpus_builder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

#include "../../../support/debian_data.h"
#include "../../../support/files.h"
#include "corpus_texts.h"
#include "pronouncing_dictionary.h"
#include "utterance_alignment.h"

namespace fs = std::filesystem;

namespace {

// A folder of this process's own: ctest runs each test in its own process, in parallel.
std::string temp_path(const std::string& name) {
    // The path is only named, not created, and the same name gives the same path again within a
    // process. Tests therefore remove what may lie there before they build.
    return testing::TempDir() + "/" + name + "_" + std::to_string(getpid());
}

// An ending separator adds no empty item, so "a\nb\n" split at the newline gives two items and the
// size of the result is the number of lines. Separators side by side do give an empty item, and
// empty text gives none.
std::vector<std::string> split(const std::string& text, char by) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string item; std::getline(in, item, by);) out.push_back(item);
    return out;
}

// Three fixed sentences in one voice with no speed change, so each synthetic utterance is known
// beforehand: its id, its words and its source "flite:kal16:speed1.00". Real recordings stay at
// their default, which adds goforward as a fourth utterance. Tests change single options on the
// returned copy.
enkit::CorpusOptions small_options(const std::string& out) {
    enkit::CorpusOptions options;
    options.out_dir = out;
    options.jobs = 2;
    options.voices = {"flite:kal16"};
    options.perturb = false;
    options.packaged_speech = false;
    options.sentences = {split("the quick brown fox jumps over the lazy dog", ' '),
                         split("she sells sea shells by the sea shore", ' '),
                         split("a visit to a strange place will bring fresh work", ' ')};
    return options;
}

// Every file below `dir` but the report (which holds times) by relative path.
std::map<std::string, std::string> corpus_files(const fs::path& dir) {
    // The map sorts by path, so two folders compare equal whatever order the directory iterator
    // visits them in.
    std::map<std::string, std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (entry.is_regular_file() && entry.path().filename() != "report.txt")
            out[fs::relative(entry.path(), dir).string()] = yk_test::read_file(entry.path());
    return out;
}

// Holds one built corpus for all tests of the suite, since synthesis and alignment are too much
// work to repeat per test. The members are static because the suite set-up runs without a test
// object. A test starts by asserting ok_, as the folder and summary mean nothing after a failed
// build.
class CorpusBuilder : public testing::Test {
protected:
    // A failed build is only recorded in ok_ and error_ here. Each test then reports it with the
    // builder's own message.
    static void SetUpTestSuite() {
        dir_ = new std::string(temp_path("enkit_corpus_small"));
        fs::remove_all(*dir_);
        summary_ = new enkit::CorpusSummary;
        error_ = new std::string;
        ok_ = enkit::build_corpus(small_options(*dir_), *summary_, *error_);
    }
    // The folder goes first, as its path is read through dir_, which is deleted next.
    static void TearDownTestSuite() {
        fs::remove_all(*dir_);
        delete dir_;
        delete summary_;
        delete error_;
    }
    static std::string* dir_;
    static enkit::CorpusSummary* summary_;
    static std::string* error_;
    static bool ok_;
};
std::string* CorpusBuilder::dir_ = nullptr;
enkit::CorpusSummary* CorpusBuilder::summary_ = nullptr;
std::string* CorpusBuilder::error_ = nullptr;
bool CorpusBuilder::ok_ = false;

// Follows each line of the list to its wave and its two alignment files and checks that they agree
// with one another. The word file is not compared with stored numbers but rebuilt from the phone
// file, so the test holds whatever exact times the aligner finds.
TEST_F(CorpusBuilder, WritesTheListWavesAndAlignments) {
    ASSERT_TRUE(ok_) << *error_;
    const auto lines = split(yk_test::read_file(*dir_ + "/utts.txt"), '\n');
    // One real recording and the three sentences, with the recording listed first.
    ASSERT_EQ(lines.size(), 4u);
    const std::vector<std::string> ids = {"real_goforward", "s000000", "s000001", "s000002"};
    const std::vector<std::string> words = {"go forward ten meters", "the quick brown fox jumps over the lazy dog",
                                            "she sells sea shells by the sea shore",
                                            "a visit to a strange place will bring fresh work"};
    // The list holds absolute paths without doubled slashes, so the expected paths are brought
    // into the same form before they are compared as text.
    const fs::path dir = fs::absolute(*dir_).lexically_normal();
    for (std::size_t u = 0; u < lines.size(); ++u) {
        const auto fields = split(lines[u], '|');
        ASSERT_EQ(fields.size(), 4u) << lines[u];
        EXPECT_EQ(fields[0], ids[u]);
        EXPECT_EQ(fields[1], (dir / "wav" / (ids[u] + ".wav")).string());
        EXPECT_EQ(fields[2], words[u]);
        EXPECT_EQ(fields[3], u == 0 ? "real:goforward" : "flite:kal16:speed1.00");

        // RIFF, PCM, mono, 16 kHz, 16 bits, data size matching the file.
        const std::string wav = yk_test::read_file(fields[1]);
        // The header takes 44 bytes: 12 for RIFF and WAVE, 24 for the format chunk and 8 for the
        // head of the data chunk. Asserting more than that keeps the substr calls below within the
        // string and shows that samples follow.
        ASSERT_GT(wav.size(), 44u);
        EXPECT_EQ(wav.substr(0, 4), "RIFF");
        EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
        // The length is given because the literal holds zero bytes, at which a plain conversion
        // would stop. Read as little-endian 16-bit numbers these are format 1 (PCM) and 1 channel.
        EXPECT_EQ(wav.substr(20, 4), std::string("\x01\x00\x01\x00", 4));
        // The low byte comes first: 0x3e80 is 16000 samples a second.
        EXPECT_EQ(wav.substr(24, 4), std::string("\x80\x3e\x00\x00", 4));
        EXPECT_EQ(wav.substr(34, 2), std::string("\x10\x00", 2));
        EXPECT_EQ(wav.substr(36, 4), "data");
        // Each mono sample takes two bytes, so what follows the header is halved.
        const std::size_t samples = (wav.size() - 44) / 2;
        if (u == 0) {
            EXPECT_EQ(samples, 44580u);  // goforward.raw's 89160 bytes
        }

        // Phones: contiguous from 0 to the last whole frame, words in order, sil untagged.
        const auto phone_lines = split(yk_test::read_file(*dir_ + "/align/" + ids[u] + ".phones"), '\n');
        ASSERT_FALSE(phone_lines.empty());
        // Each phone must start where the one before ended, beginning at 0, which rules out both
        // gaps and overlaps. Starting last_word at -1 lets the first spoken phone belong to word
        // 0.
        int expected_start = 0, last_word = -1;
        const auto word_list = split(words[u], ' ');
        // A start of -1 marks a word not seen yet. Its first phone sets the start and each of its
        // phones moves the end, so a word runs from its first phone to its last.
        std::vector<std::pair<int, int>> word_spans(word_list.size(), {-1, -1});
        for (const auto& line : phone_lines) {
            std::istringstream f(line);
            int start = 0, end = 0, word = 0;
            std::string phone;
            ASSERT_TRUE(f >> start >> end >> phone >> word) << line;
            EXPECT_EQ(start, expected_start) << line;
            EXPECT_LT(start, end) << line;
            expected_start = end;
            // Silence belongs to no word and leaves last_word alone, so a pause between words does
            // not disturb the order check. It still counts for the contiguous times checked above.
            if (phone == "sil") {
                EXPECT_EQ(word, -1) << line;
                continue;
            }
            const auto& phones = enkit::teacher_phones();
            EXPECT_NE(std::find(phones.begin(), phones.end(), phone), phones.end()) << line;
            // The word number may stay or go up by one. A skipped word or a step back fails here.
            EXPECT_TRUE(word == last_word || word == last_word + 1) << line;
            last_word = word;
            // Asserted before the number is used as an index. A spoken phone tagged -1 also stops
            // here, because the cast turns it into a huge value.
            ASSERT_LT(static_cast<std::size_t>(word), word_spans.size());
            if (word_spans[word].first < 0) word_spans[word].first = start;
            word_spans[word].second = end;
        }
        // The division drops an unfinished frame at the end: goforward's 44580 samples give 278
        // frames, with 100 samples left over.
        EXPECT_EQ(expected_start, static_cast<int>(samples / 160));
        // With steps of at most one from word 0, reaching the last number means that every word
        // has phones.
        EXPECT_EQ(last_word + 1, static_cast<int>(word_list.size()));
        EXPECT_EQ(split(phone_lines.front(), ' ')[2], "sil");  // leading silence of synthetic speech

        std::string expected_words;
        for (std::size_t w = 0; w < word_list.size(); ++w)
            expected_words += std::to_string(word_spans[w].first) + " " + std::to_string(word_spans[w].second) + " " +
                              word_list[w] + "\n";
        EXPECT_EQ(yk_test::read_file(*dir_ + "/align/" + ids[u] + ".words"), expected_words);
    }
    EXPECT_EQ(summary_->utterances, 4);
    EXPECT_EQ(summary_->dropped, 0);
    const std::string report = yk_test::read_file(*dir_ + "/report.txt");
    EXPECT_NE(report.find("within 50 ms"), std::string::npos);
    // The process number matches because build_corpus runs inside this process. No folder of this
    // name may remain beside the finished corpus.
    EXPECT_FALSE(fs::exists(*dir_ + ".tmp-" + std::to_string(getpid())));
}

// goforward.raw is "go forward ten meters"; the teacher's word pass alone over the same recording
// (tests/fixtures/enkit/goforward.words.hypseg) puts the speech at frames 46 to 212.
TEST_F(CorpusBuilder, RealRecordingWordsLieInTheSpeech) {
    // Fields of a word line are start frame, end frame and word, so the first line's field 0 is
    // where speech begins and the fourth line's field 1 is where it ends. A frame is 10 ms, which
    // makes the tolerance of 10 frames 100 ms either way.
    ASSERT_TRUE(ok_) << *error_;
    const auto lines = split(yk_test::read_file(*dir_ + "/align/real_goforward.words"), '\n');
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NEAR(std::stoi(split(lines[0], ' ')[0]), 46, 10);
    EXPECT_NEAR(std::stoi(split(lines[3], ' ')[1]), 212, 10);
}

// The teacher against flite's own phone timings on these sentences.
TEST_F(CorpusBuilder, TeacherBoundariesAgreeWithTheSynthesiser) {
    ASSERT_TRUE(ok_) << *error_;
    // The lower limit on boundaries keeps the two figures below from resting on a handful of
    // comparisons.
    EXPECT_GE(summary_->boundaries, 60);
    EXPECT_GE(summary_->within_50_percent, 85.0);
    EXPECT_LE(summary_->mean_error_ms, 30.0);
}

// Rebuilds into the same folder, since utts.txt holds absolute paths and another folder would
// change its bytes. The first corpus must therefore be read into memory before the second build
// replaces it.
TEST_F(CorpusBuilder, SameInputsGiveTheSameBytes) {
    ASSERT_TRUE(ok_) << *error_;
    const auto first = corpus_files(*dir_);
    auto options = small_options(*dir_);
    options.jobs = 1;  // the split into jobs must not matter either
    // A summary of its own leaves the one shared by the suite as the set-up filled it.
    enkit::CorpusSummary summary;
    std::string error;
    ASSERT_TRUE(enkit::build_corpus(options, summary, error)) << error;
    const auto second = corpus_files(*dir_);
    EXPECT_EQ(first.size(), 13u);  // utts.txt, 4 waves, 8 alignments
    // Comparing inside EXPECT_TRUE keeps the bytes of the waves out of the failure message.
    EXPECT_TRUE(first == second);
}

// Given recordings (raw samples or a WAV file) are only aligned: no synthesis, no other
// utterance. The word pass alone over goforward.raw (fixture above) puts its speech at frames
// 46 to 212; a word spans its phones, so no word starts at the recording's first frame.
TEST(CorpusBuilderAlignOnly, AlignsTheGivenRecordingsOnly) {
    // The options start from the defaults rather than small_options, so the recordings are the
    // only input named. Two utterances in the summary and exactly two lines in the list show that
    // nothing else was added.
    const std::string dir = temp_path("enkit_corpus_align");
    fs::remove_all(dir);
    enkit::CorpusOptions options;
    options.out_dir = dir;
    options.jobs = 2;
    options.recordings = {{"cards001", yk_test::pocketsphinx_testdata("cards/001.wav"), {"ten", "of", "clubs"}},
                          {"go", yk_test::pocketsphinx_testdata("goforward.raw"), {"go", "forward", "ten", "meters"}}};
    enkit::CorpusSummary summary;
    std::string error;
    ASSERT_TRUE(enkit::build_corpus(options, summary, error)) << error;
    EXPECT_EQ(summary.utterances, 2);
    const std::string wav = fs::path(dir).lexically_normal().string() + "/wav/";
    EXPECT_EQ(yk_test::read_file(dir + "/utts.txt"), "cards001|" + wav + "cards001.wav|ten of clubs|real:cards001\n"
                                                     "go|" + wav + "go.wav|go forward ten meters|real:go\n");
    const auto go = split(yk_test::read_file(dir + "/align/go.words"), '\n');
    ASSERT_EQ(go.size(), 4u);
    EXPECT_NEAR(std::stoi(split(go[0], ' ')[0]), 46, 10);
    EXPECT_NEAR(std::stoi(split(go[3], ' ')[1]), 212, 10);
    const auto card = split(yk_test::read_file(dir + "/align/cards001.words"), '\n');
    ASSERT_EQ(card.size(), 3u);
    EXPECT_GT(std::stoi(split(card[0], ' ')[0]), 0) << card[0];
    EXPECT_EQ(split(card[2], ' ')[2], "clubs");

    // The capital letter alone breaks the id rule; the audio and words are those that have just
    // been aligned. The message quotes the id as it was given.
    options.recordings[1].id = "Go";
    EXPECT_FALSE(enkit::build_corpus(options, summary, error));
    EXPECT_EQ(error, "recording \"Go\" needs an id of a-z, 0-9 and _ and at least one word");
    fs::remove_all(dir);
}

// The words of the other packages' recordings come from their file names (as listed by
// dpkg -L ktuberling-data klettres-data alsa-utils sphinxtrain); sounds, noise and names
// outside the dictionary stay out.
TEST(CorpusBuilderPackagedSpeech, WordsFromTheFileNames) {
    // The default options carry the folders where the packages install their files, and these
    // paths are probed first so that a package not installed is reported by file name.
    enkit::CorpusOptions options;
    for (const std::string& f : {options.ktuberling_dir + "/ball.ogg", options.klettres_dir + "/en/alpha/A.ogg",
                                options.alsa_dir + "/Front_Left.wav", options.dictionary})
        ASSERT_TRUE(yk_test::debian_data_present(f)) << f;
    enkit::PronouncingDictionary dictionary;
    std::string error;
    ASSERT_TRUE(dictionary.load(options.dictionary, error)) << error;
    const auto all = enkit::packaged_speech(options, dictionary);
    std::map<std::string, std::pair<std::string, std::string>> by_id;  // id -> words, package
    for (const auto& r : all) {
        std::string words;
        for (const auto& w : r.recording.words) words += (words.empty() ? "" : " ") + w;
        // Keyed by id for the lookups below. Should an id occur twice, the later recording would
        // take the place of the earlier one here, while all still counts both.
        by_id[r.recording.id] = {words, r.package};
        EXPECT_TRUE(fs::is_regular_file(r.recording.audio)) << r.recording.audio;
    }
    const std::map<std::string, std::pair<std::string, std::string>> expected = {
        {"alsa_front_left", {"front left", "alsa-utils"}},
        {"alsa_rear_center", {"rear center", "alsa-utils"}},
        {"alsa_side_right", {"side right", "alsa-utils"}},
        {"ktuberling_ball", {"ball", "ktuberling-data"}},
        {"ktuberling_egypt_camel", {"camel", "ktuberling-data"}},
        {"ktuberling_moon_astronaut", {"astronaut", "ktuberling-data"}},
        {"ktuberling_pizzeria_mushroom", {"mushroom", "ktuberling-data"}},
        {"klettres_en_alpha_a", {"a", "klettres-data"}},
        {"klettres_en_gb_alpha_z", {"z", "klettres-data"}},
        {"klettres_en_syllab_dog", {"dog", "klettres-data"}},
        {"klettres_en_gb_syllab_the", {"the", "klettres-data"}},
        {"timit_sa1", {"she had your dark suit in greasy wash water all year", "sphinxtrain"}},
    };
    for (const auto& [id, value] : expected) {
        const auto it = by_id.find(id);
        // Asserted, as the next line reads through the iterator.
        ASSERT_NE(it, by_id.end()) << id;
        EXPECT_EQ(it->second, value) << id;
    }
    for (const char* absent : {"alsa_noise", "klettres_en_syllab_ch", "klettres_en_syllab_th", "ktuberling_moon_fallingstar"})
        EXPECT_EQ(by_id.count(absent), 0u) << absent;
    int alsa = 0;
    // The comparison adds 1 for a recording of this package and 0 for another.
    for (const auto& [id, value] : by_id) alsa += value.second == "alsa-utils";
    EXPECT_EQ(alsa, 8);  // nine files, Noise.wav left out
    EXPECT_GT(all.size(), 150u);
    // Checks the order of the returned list itself, since by_id would be sorted in any case.
    // Neighbours with equal ids would pass.
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end(), [](const auto& a, const auto& b) {
        return a.recording.id < b.recording.id;
    }));
}

// Real recordings weigh more through speed-perturbed copies: goforward.raw's speech (frames
// 46 to 212 in the word pass, fixture above) ends near 212 / speed in each copy.
TEST(CorpusBuilderRealCopies, CopiesAreSpeedPerturbed) {
    const std::string dir = temp_path("enkit_corpus_copies");
    fs::remove_all(dir);
    auto options = small_options(dir);
    // One sentence, the recording and its two copies make the four utterances expected below.
    options.sentences.resize(1);
    options.perturb = true;
    options.real_copies = 2;
    enkit::CorpusSummary summary;
    std::string error;
    ASSERT_TRUE(enkit::build_corpus(options, summary, error)) << error;
    std::map<std::string, std::string> source;
    for (const auto& line : split(yk_test::read_file(dir + "/utts.txt"), '\n')) {
        const auto f = split(line, '|');
        ASSERT_EQ(f.size(), 4u) << line;
        source[f[0]] = f[3];
    }
    // The map is keyed by id, so four entries also mean four different ids.
    ASSERT_EQ(source.size(), 4u);
    EXPECT_EQ(source["real_goforward"], "real:goforward");
    for (const char* id : {"real_goforward_c1", "real_goforward_c2"}) {
        ASSERT_EQ(source.count(id), 1u) << id;
        const std::string& s = source[id];
        ASSERT_EQ(s.rfind("real:goforward:speed", 0), 0u) << s;
        // The prefix "real:goforward:speed" is 20 characters long and the factor after it is
        // written with two decimals, so four characters hold it, as in "0.95". The assertion on
        // the prefix comes first because stod throws on text that is no number.
        const double speed = std::stod(s.substr(20, 4));
        EXPECT_GE(speed, 0.9);
        EXPECT_LE(speed, 1.1);
        // An exact comparison works here, as the text "1.00" converts to exactly 1.0.
        EXPECT_NE(speed, 1.0);
        const auto words = split(yk_test::read_file(dir + "/align/" + id + ".words"), '\n');
        ASSERT_EQ(words.size(), 4u);
        // Faster speech ends earlier: at speed 1.10 the end is expected near frame 193, at 0.90
        // near 236. Both lie more than 10 frames from 212, so a copy left at its original speed
        // but labelled with either of these would fail.
        EXPECT_NEAR(std::stoi(split(words[3], ' ')[1]), 212 / speed, 10) << s;
    }
    // The two source texts can differ only in their speed, so this asks for two different factors.
    EXPECT_NE(source["real_goforward_c1"], source["real_goforward_c2"]);
    fs::remove_all(dir);
}

// A recording's path reaches sox as a file name only: not a glob pattern (a decoy file
// "gox.raw" that "go[x].raw" matches holds 50 samples, too short to align), not an option
// ("-..."), not a command ("|..."). Each case must align goforward.raw's four words.
TEST(CorpusBuilderAlignOnly, RecordingPathsAreFileNamesToSox) {
    const std::string dir = temp_path("enkit_corpus_paths");
    // The path must be relative for "-" or "|" to be its first character; a path below the
    // temporary folder would start with that folder's name instead.
    const std::string local = "enkit_corpus_paths_" + std::to_string(getpid());  // below the working folder
    fs::remove_all(dir);
    fs::create_directories(dir + "/in");
    const std::string speech = yk_test::read_file(yk_test::pocketsphinx_testdata("goforward.raw"));
    // A check that the recording was read nearly whole, because the files written from it below
    // must hold all four words.
    ASSERT_GT(speech.size(), 80000u);
    yk_test::write_file(dir + "/in/go[x].raw", speech);
    yk_test::write_file(dir + "/in/gox.raw", speech.substr(0, 100));
    for (const std::string& d : {"-" + local, "|" + local}) {
        fs::create_directories(d);
        yk_test::write_file(d + "/go.raw", speech);
    }
    for (const std::string& audio : {dir + "/in/go[x].raw", "-" + local + "/go.raw", "|" + local + "/go.raw"}) {
        SCOPED_TRACE(audio);
        enkit::CorpusOptions options;
        // The cases share one output folder, so each successful build replaces the corpus of the
        // case before.
        options.out_dir = dir + "/out";
        options.recordings = {{"go", audio, {"go", "forward", "ten", "meters"}}};
        enkit::CorpusSummary summary;
        std::string error;
        // Every case runs, and the folders below the working folder go, whatever fails.
        if (!enkit::build_corpus(options, summary, error)) {
            // An ASSERT would return from the test at once and skip the removal at its end; this
            // records the failure and goes on to the next path.
            ADD_FAILURE() << error;
            continue;
        }
        EXPECT_EQ(summary.utterances, 1);
        EXPECT_EQ(summary.dropped, 0);
        const auto words = split(yk_test::read_file(dir + "/out/align/go.words"), '\n');
        EXPECT_EQ(words.size(), 4u);
        // Guards the index below without leaving the test, for the same reason.
        if (words.size() == 4u) {
            EXPECT_NEAR(std::stoi(split(words[3], ' ')[1]), 212, 10);
        }
    }
    // These two lie outside dir, so removing dir would not take them along.
    for (const std::string& d : {"-" + local, "|" + local}) fs::remove_all(d);
    fs::remove_all(dir);
}

// The output folder is replaced only when it holds an earlier corpus or nothing: a folder
// (or file) of something else given by mistake is left alone and named.
TEST(CorpusBuilderInputs, OutputOfAnotherKindIsNotReplaced) {
    const std::string dir = temp_path("enkit_corpus_other");
    fs::remove_all(dir);
    // Two kinds of wrong target: a folder with a foreign file in it and a plain file where the
    // folder should be.
    fs::create_directories(dir + "/folder");
    yk_test::write_file(dir + "/folder/notes.txt", "not a corpus");
    yk_test::write_file(dir + "/file", "not a folder");
    for (const std::string& out : {dir + "/folder", dir + "/file"}) {
        SCOPED_TRACE(out);
        enkit::CorpusOptions options;
        options.out_dir = out;
        options.recordings = {{"go", yk_test::pocketsphinx_testdata("goforward.raw"), {"go", "forward", "ten", "meters"}}};
        enkit::CorpusSummary summary;
        std::string error;
        EXPECT_FALSE(enkit::build_corpus(options, summary, error));
        // The message holds the path in normal form, so doubled slashes are taken out of the
        // expected text too.
        EXPECT_EQ(error, fs::path(out).lexically_normal().string() + " exists and holds no corpus; not replacing it");
    }
    EXPECT_EQ(yk_test::read_file(dir + "/folder/notes.txt"), "not a corpus");
    EXPECT_EQ(yk_test::read_file(dir + "/file"), "not a folder");
    // An earlier corpus is replaced.
    enkit::CorpusOptions options;
    options.out_dir = dir + "/folder";
    options.recordings = {{"go", yk_test::pocketsphinx_testdata("goforward.raw"), {"go", "forward", "ten", "meters"}}};
    // An utts.txt, even an empty one, is what marks the folder as an earlier corpus. The folder
    // refused above is accepted once this file is there.
    yk_test::write_file(dir + "/folder/utts.txt", "");
    enkit::CorpusSummary summary;
    std::string error;
    ASSERT_TRUE(enkit::build_corpus(options, summary, error)) << error;
    // The folder is replaced as a whole and not merged into: the foreign file goes together with
    // the old list.
    EXPECT_FALSE(fs::exists(dir + "/folder/notes.txt"));
    EXPECT_TRUE(fs::exists(dir + "/folder/align/go.words"));
    fs::remove_all(dir);
}

// Each case spoils one option of a set that otherwise works and expects the build to name what is
// missing and, where a package supplies it, that package. The output folder has a file but no
// utts.txt, so the missing input must be named even when the folder itself could not be replaced.
TEST(CorpusBuilderInputs, MissingProgramOrFileIsNamed) {
    const std::string dir = temp_path("enkit_corpus_missing");
    fs::remove_all(dir);
    fs::create_directories(dir);
    yk_test::write_file(dir + "/keep.txt", "previous corpus");
    const struct {
        // A plain function pointer is enough, as none of the lambdas below captures anything.
        void (*change)(enkit::CorpusOptions&);
        const char* message;
    } cases[] = {
        {[](enkit::CorpusOptions& o) { o.flite = "enkit_no_flite"; },
         "missing program enkit_no_flite (install the Debian package flite)"},
        {[](enkit::CorpusOptions& o) { o.festival = "enkit_no_festival"; },
         "missing program enkit_no_festival (install the Debian package festival)"},
        {[](enkit::CorpusOptions& o) { o.pocketsphinx_batch = "enkit_no_batch"; },
         "missing program enkit_no_batch (install the Debian package pocketsphinx)"},
        {[](enkit::CorpusOptions& o) { o.sox = "enkit_no_sox"; },
         "missing program enkit_no_sox (install the Debian package sox)"},
        {[](enkit::CorpusOptions& o) { o.model_dir = "/nonexistent/en-us"; },
         "missing file /nonexistent/en-us/mdef (install the Debian package pocketsphinx-en-us)"},
        {[](enkit::CorpusOptions& o) { o.dictionary = "/nonexistent/cmudict.dict"; },
         "missing file /nonexistent/cmudict.dict (install the Debian package pocketsphinx-en-us)"},
        {[](enkit::CorpusOptions& o) { o.testdata_dir = "/nonexistent/data"; },
         "missing file /nonexistent/data/librivox/transcription (install the Debian package pocketsphinx-testdata)"},
        {[](enkit::CorpusOptions& o) {
             // Without given sentences the text file becomes their source, so its absence matters.
             o.sentences.clear();
             o.text_files = {"/nonexistent/text.txt"};
         },
         "missing file /nonexistent/text.txt"},
        {[](enkit::CorpusOptions& o) { o.voices = {"flite:nobody"}; }, "unknown voice flite:nobody"},
        {[](enkit::CorpusOptions& o) {
             // small_options leaves packaged speech out, so the cases for its folders have to
             // switch it on again.
             o.packaged_speech = true;
             o.ktuberling_dir = "/nonexistent/en";
         },
         "missing file /nonexistent/en/ball.ogg (install the Debian package ktuberling-data)"},
        {[](enkit::CorpusOptions& o) {
             o.packaged_speech = true;
             o.klettres_dir = "/nonexistent/klettres";
         },
         "missing file /nonexistent/klettres/en/alpha/A.ogg (install the Debian package klettres-data)"},
        {[](enkit::CorpusOptions& o) {
             o.packaged_speech = true;
             o.alsa_dir = "/nonexistent/alsa";
         },
         "missing file /nonexistent/alsa/Front_Left.wav (install the Debian package alsa-utils)"},
        {[](enkit::CorpusOptions& o) {
             o.packaged_speech = true;
             o.sphinxtrain_dir = "/nonexistent/sphinxtrain";
         },
         "missing file /nonexistent/sphinxtrain/python/cmusphinx/test/sa1.wav (install the Debian package sphinxtrain)"},
    };
    for (const auto& c : cases) {
        // Fresh options for each case, so that no change carries over into the next.
        auto options = small_options(dir);
        c.change(options);
        enkit::CorpusSummary summary;
        std::string error;
        EXPECT_FALSE(enkit::build_corpus(options, summary, error));
        // Looks for the message anywhere in the error, so other text may stand around it.
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_EQ(yk_test::read_file(dir + "/keep.txt"), "previous corpus");
    }
    fs::remove_all(dir);
}

// Sentences come from the given texts, never hold a held-out transcript and fill about the time asked.
TEST(CorpusBuilderTexts, TextsWithoutHeldOutSentences) {
    ASSERT_TRUE(yk_test::debian_data_present("/usr/share/pocketsphinx/test/data/cards/cards.transcription"));
    const std::string dir = temp_path("enkit_corpus_texts");
    // The first sentence of the text contains the held-out transcript "ten of clubs" and has to go
    // as a whole. The other two have only free words and may be spoken.
    const std::string text_file = (yk_test::scratch_dir("enkit_corpus_text_file") / "texts.txt").string();
    yk_test::write_file(text_file,
                        "He said ten of clubs to me twice. The old man walked along the quiet river bank.\n"
                        "Nobody knows where the little road goes after dark.\n");
    auto options = small_options(dir);
    options.sentences.clear();
    options.text_files = {text_file};
    // With no real recordings, and packaged speech already off, no recording's transcript is among
    // the lines checked below.
    options.real_recordings = false;
    options.seconds = 12;
    enkit::CorpusSummary summary;
    std::string error;
    ASSERT_TRUE(enkit::build_corpus(options, summary, error)) << error;
    const auto lines = split(yk_test::read_file(dir + "/utts.txt"), '\n');
    ASSERT_GE(lines.size(), 2u);
    const auto heldout = enkit::read_transcription(
        yk_test::read_file("/usr/share/pocketsphinx/test/data/cards/cards.transcription"));
    for (const auto& line : lines) {
        const auto words = split(split(line, '|')[2], ' ');
        // Finds a held-out transcript anywhere inside the utterance, not only one that equals it.
        EXPECT_FALSE(enkit::contains_any(words, heldout)) << line;
        EXPECT_GE(words.size(), 4u);
    }
    EXPECT_NE(yk_test::read_file(dir + "/utts.txt").find("the old man walked along the quiet river bank"),
              std::string::npos);
    // Twelve seconds were asked for and half of that is enough, because whole sentences cannot
    // fill a given time exactly.
    EXPECT_GE(summary.audio_seconds, 6.0);
    fs::remove_all(dir);
}

}  // namespace
