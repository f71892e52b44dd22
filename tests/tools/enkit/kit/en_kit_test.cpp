// The kit assembler's inputs: which dictionary words it keeps, the main vocabulary's
// ranking, the held-out recordings, and its refusals of incomplete inputs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "en_kit.h"
#include "tests/support/debian_data.h"

namespace {

// ctest runs every test in a process of its own, several at once: the process id keeps
// their files apart.
std::string temp_path(const std::string& name) {
    // The name depends on the process id and `name` alone, so a second call in the same test gives
    // the same path; the refusal tests rely on this to check that their output folder was not
    // created. Nothing is created here.
    return (std::filesystem::temp_directory_path() /
            ("en_kit_" + std::to_string(::getpid()) + "_" + name))
        .string();
}

// The table fixes where an apostrophe may stand: inside a word ("don't", "90's") or at its end
// ("don'"), but not first ("'bout") and not twice ("rock'n'roll"). Full stops, hyphens, capitals
// and the empty string are refused too.
TEST(EnKit, KeepsWordsTheReferenceProcessingKeepsWhole) {
    const struct {
        const char* word;
        bool kept;
    } cases[] = {
        {"hello", true},      {"don't", true},        {"90's", true},        {"don'", true},
        {"'bout", false},     {"a.m.", false},        {"able-bodied", false}, {"rock'n'roll", false},
        {"Hello", false},     {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(enkit::lexicon_word(c.word), c.kept) << c.word;
}

// Written ordinals, decades and the at sign with their spoken forms, worked by hand;
// wrong suffixes (2st, 12nd) are not entries, whatever the scanner accepts.
TEST(EnKit, SpokenWordMapSpellsOrdinalsDecadesAndTheAtSign) {
    std::map<std::string, std::string> map;
    std::istringstream in(enkit::spoken_word_map());
    size_t lines = 0;
    // `lines` grows after each line has been checked. The final newline adds no empty line, so the
    // count below is the number of entries.
    for (std::string line; std::getline(in, line); ++lines) {
        std::istringstream fields(line);
        std::string written, spoken, extra;
        // The assertion ends the test at a line with fewer than two fields, so the lookups below
        // don't run on a half-read map.
        ASSERT_TRUE(fields >> written >> spoken) << line;
        // A third field would mean a spoken form written with spaces. Forms of several words have
        // to be joined with hyphens, as in "twenty-first", to stay one field.
        EXPECT_FALSE(fields >> extra) << line;
        // `emplace` keeps the first entry and reports false for a repeated written form, so a
        // duplicate is caught here instead of vanishing into the map.
        EXPECT_TRUE(map.emplace(written, spoken).second) << "twice: " << written;
    }
    // 99 ordinals, 100th and 1000th, the at sign, 9 short decades and 100 decades of years,
    // each decade also with an apostrophe.
    EXPECT_EQ(lines, 99u + 2 + 1 + 2 * (9 + 100));
    // An empty spoken form means that the written form must be absent. The years run from 1100s to
    // 2090s, (2090 - 1100) / 10 + 1 = 100 decades, so 2100s is out, and so is 1815s, which starts
    // no decade. Among ordinals above 99th, 111th is out while 100th and 1000th are in.
    const std::pair<const char*, const char*> cases[] = {
        {"1st", "first"},          {"2nd", "second"},
        {"3rd", "third"},          {"4th", "fourth"},
        {"11th", "eleventh"},      {"12th", "twelfth"},
        {"13th", "thirteenth"},    {"20th", "twentieth"},
        {"21st", "twenty-first"},  {"22nd", "twenty-second"},
        {"23rd", "twenty-third"},  {"40th", "fortieth"},
        {"99th", "ninety-ninth"},  {"100th", "hundredth"},
        {"1000th", "thousandth"},  {"10s", "tens"},
        {"60s", "sixties"},        {"1100s", "eleven-hundreds"},
        {"1900s", "nineteen-hundreds"}, {"1990s", "nineteen-nineties"},
        {"1815s", ""},             {"2000s", "two-thousands"},
        {"2010s", "twenty-tens"},  {"2090s", "twenty-nineties"},
        {"2st", ""},               {"12nd", ""},
        {"13rd", ""},              {"111th", ""},
        {"2100s", ""},             {"0th", ""},
        {"90's", "nineties"},      {"10's", "tens"},
        {"1990's", "nineteen-nineties"}, {"2000's", "two-thousands"},
        {"1100's", "eleven-hundreds"}, {"1815's", ""},
        {"21st's", ""},            {"90'", ""},
        {"@", "at"},
    };
    for (const auto& [written, spoken] : cases) {
        const auto it = map.find(written);
        // An absent key is compared as "". It can't be confused with an entry whose spoken form is
        // empty, because such a line would already have failed the two-field assertion above.
        EXPECT_EQ(it == map.end() ? "" : it->second, spoken) << written;
    }
}

using Pron = std::vector<std::string>;

// The map's forms the lexicon lacks, in byte order, each once, with every combination of
// their parts' pronunciations (the first part's varying slowest); a join that comes out
// twice is kept once.
TEST(EnKit, JoinsTheSpokenFormsTheLexiconLacksFromTheirParts) {
    enkit::CmuDictionary dict;
    // The numbers of pronunciations set the expected joins: "twenty-second" gets 2 x 1 = 2,
    // "eleven-hundreds" 2 x 3 = 6, and "ab-cd" 2 x 2 = 4, less one that repeats another.
    dict.prons = {{"twenty", {{"t", "w", "eh", "n", "t", "iy"}, {"t", "w", "eh", "n", "iy"}}},
                  {"second", {{"s", "eh", "k", "ah", "n", "d"}}},
                  {"eleven", {{"ih", "l"}, {"iy", "l"}}},
                  {"hundreds", {{"hh", "ah"}, {"hh", "er"}, {"z"}}},
                  {"ab", {{"x"}, {"x", "y"}}},
                  {"cd", {{"y", "z"}, {"z"}}}};
    // "eleven-hundreds" is the spoken form of two entries and must come out once. "second" and
    // "at" are in the lexicon below, so they give no output.
    const std::string map =
        "2nd second\n22nd twenty-second\n1100s eleven-hundreds\n1100's eleven-hundreds\n"
        "ab-cd ab-cd\n@ at\n";
    // "at" has no entry in `dict`, yet the call must succeed: a form the lexicon already holds
    // needs no pronunciation from the dictionary.
    const std::vector<std::string> lexicon = {"at", "second", "twenty"};
    std::vector<enkit::JoinedWord> out;
    std::string error;
    ASSERT_EQ(enkit::joined_spoken_words(map, lexicon, dict, out, error), 0) << error;
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].word, "ab-cd");
    EXPECT_EQ(out[0].parts, (std::vector<std::string>{"ab", "cd"}));
    // x+y z, the last combination, is x y+z, the first.
    EXPECT_EQ(out[0].prons, (std::vector<std::vector<Pron>>{
                                {{"x"}, {"y", "z"}}, {{"x"}, {"z"}}, {{"x", "y"}, {"y", "z"}}}));
    EXPECT_EQ(out[1].word, "eleven-hundreds");
    // With the first part varying slowest, all three endings of "hundreds" follow "ih l" before
    // "iy l" begins.
    EXPECT_EQ(out[1].prons, (std::vector<std::vector<Pron>>{{{"ih", "l"}, {"hh", "ah"}},
                                                            {{"ih", "l"}, {"hh", "er"}},
                                                            {{"ih", "l"}, {"z"}},
                                                            {{"iy", "l"}, {"hh", "ah"}},
                                                            {{"iy", "l"}, {"hh", "er"}},
                                                            {{"iy", "l"}, {"z"}}}));
    EXPECT_EQ(out[2].word, "twenty-second");
    EXPECT_EQ(out[2].parts, (std::vector<std::string>{"twenty", "second"}));
    EXPECT_EQ(out[2].prons,
              (std::vector<std::vector<Pron>>{
                  {{"t", "w", "eh", "n", "t", "iy"}, {"s", "eh", "k", "ah", "n", "d"}},
                  {{"t", "w", "eh", "n", "iy"}, {"s", "eh", "k", "ah", "n", "d"}}}));

    // A part without a pronunciation, and a one-part form neither lexicon nor dictionary has.
    const struct {
        // Each refusal names the whole form and the first part that can't be pronounced. "twenty-"
        // splits into "twenty", which is known, and an empty part, which is reported as "" and not
        // dropped.
        const char* map;
        const char* error;
    } refused[] = {
        {"33rd thirty-third\n", "spoken form \"thirty-third\": no pronunciation of \"thirty\""},
        {"22nd twenty-\n", "spoken form \"twenty-\": no pronunciation of \"\""},
        {"100th hundredth\n", "spoken form \"hundredth\": no pronunciation of \"hundredth\""},
    };
    for (const auto& r : refused) {
        EXPECT_EQ(enkit::joined_spoken_words(r.map, lexicon, dict, out, error), -1) << r.map;
        EXPECT_EQ(error, r.error);
    }
}

// A hyphenated word's stress lines are replaced by the joins of its parts' lines, put at the
// end; other lines (comments, other words) stay as they were.
TEST(EnKit, JoinsTheStressLinesOfHyphenatedWordsFromTheirParts) {
    // Each line holds a word, its phones and its stressed phones. The "twenty-second" line given
    // here has no stress marks, so it can be told apart from the joined lines that must replace
    // it.
    const std::string stress =
        ";; comment\n"
        "twenty t-w-eh-n-t-iy t-w-'E-n-t-i\n"
        "twenty-second t-w-eh-n-t-iy-s-eh-k-ah-n-d t-w-E-n-t-i-s-E-k-@-n-d\n"
        "second s-eh-k-ah-n-d s-'E-k-@-n-d\n"
        "twenty t-w-eh-n-iy t-w-'E-n-i\n"
        "zebra z-iy-b-r-ah z-'i-b-r-@\n";
    std::string out, error;
    // "twenty-second" is asked for twice but must be joined once. "second" has no hyphen, so its
    // own line stays in place.
    ASSERT_EQ(
        enkit::join_stress_lines(stress, {"second", "twenty-second", "twenty-second"}, out, error),
        0)
        << error;
    // The two lines of "twenty" and the one of "second" give 2 x 1 = 2 joined lines, in the order
    // of the "twenty" lines. Phones and stressed phones are each joined with a hyphen, and the
    // marks of both parts are kept.
    EXPECT_EQ(out,
              ";; comment\n"
              "twenty t-w-eh-n-t-iy t-w-'E-n-t-i\n"
              "second s-eh-k-ah-n-d s-'E-k-@-n-d\n"
              "twenty t-w-eh-n-iy t-w-'E-n-i\n"
              "zebra z-iy-b-r-ah z-'i-b-r-@\n"
              "twenty-second t-w-eh-n-t-iy-s-eh-k-ah-n-d t-w-'E-n-t-i-s-'E-k-@-n-d\n"
              "twenty-second t-w-eh-n-iy-s-eh-k-ah-n-d t-w-'E-n-i-s-'E-k-@-n-d\n");
    // With no hyphenated word in the list the text comes back byte for byte, including the old
    // "twenty-second" line: a line is replaced when its word is asked for, not because it has a
    // hyphen.
    EXPECT_EQ(enkit::join_stress_lines(stress, {"second", "zebra"}, out, error), 0) << error;
    EXPECT_EQ(out, stress);
    EXPECT_EQ(enkit::join_stress_lines(stress, {"thirty-second"}, out, error), -1);
    EXPECT_EQ(error, "stress of \"thirty-second\": no line of \"thirty\"");
}

// Ranked by the best log probability under any tag; words outside the keep list are
// passed over.
TEST(EnKit, MainVocabularyTakesTheMostProbableKeptWords) {
    const std::string path = temp_path("poslex");
    // The temporary stream closes at the end of this statement, so the whole file is on disk
    // before `frequent_words` opens it.
    std::ofstream(path) << "MNCL\n"
                           "(\"a\" ((dt -1.5) ) () )\n"
                           "(\"cat\" ((nn -8.0) (vb -12.0) ) () )\n"
                           "(\"the\" ((dt -0.7) ) () )\n"
                           "(\"xyzzy\" ((nn -1.0) ) () )\n"
                           "(\"zebra\" ((vb -13.5) (nn -11.2) ) () )\n";
    std::vector<std::string> out;
    std::string error;
    // The best scores are the -0.7, a -1.5, cat -8.0 and zebra -11.2. Ranking by the last tag
    // would put zebra ahead of cat at -12.0. "xyzzy" at -1.0 would come second, but it is not in
    // the keep list.
    ASSERT_EQ(enkit::frequent_words(path, 3, {"a", "cat", "the", "zebra"}, out, error), 0) << error;
    EXPECT_EQ(out, (std::vector<std::string>{"the", "a", "cat"}));
    // The count is an upper limit: asking for 10 when four words qualify succeeds with four.
    // Finding none, as with "dog" below, is an error.
    ASSERT_EQ(enkit::frequent_words(path, 10, {"a", "cat", "the", "zebra"}, out, error), 0) << error;
    EXPECT_EQ(out, (std::vector<std::string>{"the", "a", "cat", "zebra"}));
    EXPECT_EQ(enkit::frequent_words(path, 3, {"dog"}, out, error), -1);
    EXPECT_EQ(error, path + " holds no dictionary word");
    EXPECT_EQ(enkit::frequent_words("/nonexistent/poslex", 3, {"a"}, out, error), -1);
    EXPECT_EQ(error, "cannot open /nonexistent/poslex (install festlex-poslex)");
    std::filesystem::remove(path);
}

// The language model's sentences come from the training transcripts: each once, none
// holding a held-out transcript, none with a word outside the lexicon.
TEST(EnKit, LanguageModelSentencesLeaveOutTheHeldOutTranscripts) {
    const std::vector<enkit::HeldOut> held = {{"cards001", "", {"ten", "of", "clubs"}},
                                              {"cards004", "", {"five", "five"}}};
    // "hand", "held" and "five" are listed so that s000002 and s000004 can be dropped just for the
    // held-out words they contain, and not for an unknown word.
    const std::vector<std::string> lexicon = {"a", "clubs", "five", "hand", "held", "of", "six", "ten", "the"};
    // The sentence is the third field between bars. s000006 has all the words of "ten of clubs",
    // but "the" breaks the run, so it stays; s000007 has too few fields and is passed over.
    const std::string utts =
        "s000001|/c/wav/s000001.wav|the six of clubs|flite:kal16:speed1.00\n"
        "s000002|/c/wav/s000002.wav|a hand held ten of clubs|festival:kal_diphone:speed0.95\n"  // holds a test
        "s000003|/c/wav/s000003.wav|the six of clubs|flite:slt:speed1.05\n"                     // repeated
        "s000004|/c/wav/s000004.wav|five five of clubs|flite:kal16:speed0.90\n"                 // holds a test
        "s000005|/c/wav/s000005.wav|the zebra of clubs|flite:kal16:speed1.00\n"                 // unknown word
        "s000006|/c/wav/s000006.wav|ten of the clubs|flite:kal16:speed1.00\n"
        "s000007|no fields\n"
        "real_goforward|/c/wav/real_goforward.wav|five hand held|real:goforward\n";
    // Sentences keep the order of the input, one per line. s000003 differs from s000001 in voice
    // and speed alone, so its text counts as a repeat.
    EXPECT_EQ(enkit::lm_sentences(utts, held, lexicon), "the six of clubs\nten of the clubs\nfive hand held\n");
    EXPECT_EQ(enkit::lm_sentences("", held, lexicon), "");
}

TEST(EnKit, HeldOutRecordingsAreTheCardAndLibriVoxSets) {
    // The recordings come from an installed data package, so their presence is checked first;
    // otherwise the failure would look like a fault in the reader.
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::pocketsphinx_testdata("librivox/transcription")));
    std::vector<enkit::HeldOut> held;
    std::string error;
    ASSERT_EQ(enkit::held_out_utterances(yk_test::kPocketsphinxTestData, held, error), 0) << error;
    ASSERT_EQ(held.size(), 10u);
    EXPECT_EQ(held[0].name, "cards001");
    EXPECT_EQ(held[0].audio, yk_test::pocketsphinx_testdata("cards/001.wav"));
    EXPECT_EQ(held[0].words, (std::vector<std::string>{"ten", "of", "clubs"}));
    // The card recordings open the list and a LibriVox one is found at index 6, so the order of
    // the sets is part of what is checked.
    EXPECT_EQ(held[6].name, "librivox0880");
    EXPECT_EQ(held[6].words,
              (std::vector<std::string>{"he", "was", "not", "an", "ill", "disposed", "young", "man"}));
    EXPECT_EQ(enkit::held_out_utterances("/nonexistent", held, error), -1);
    EXPECT_EQ(error, "cannot open /nonexistent/cards/cards.transcription (install pocketsphinx-testdata)");
}

TEST(EnKit, ReadsExtractorValuesInBothSettingForms) {
    // The result is the values alone, in file order, with the second "1" kept. Comment lines, the
    // section tag, a key without a value and blank lines add nothing, and a trailing comment is
    // cut off.
    EXPECT_EQ(enkit::extractor_values("cms_path = en.cms\n"
                                      "hlda_path en.hlda\n"
                                      "\tis_off_line=1  \n"
                                      "# hlda_path other.hlda\n"
                                      "use_hlda 1 # on\n"
                                      "<en>\n"
                                      "only_key\n"
                                      "\n"),
              (std::vector<std::string>{"en.cms", "en.hlda", "1", "1"}));
}

TEST(EnKit, RefusesAModelFolderWithoutItsFiles) {
    const std::string model = temp_path("model");
    std::filesystem::create_directories(model);
    // One model file is present, so the refusal has to name the first file that is lacking, not
    // just report an empty folder.
    std::ofstream(model + "/en.jmbi") << "x";
    enkit::KitSources sources;
    sources.model_dir = model;
    sources.stress_dir = model;
    std::string error;
    EXPECT_EQ(enkit::write_en_kit(temp_path("kit"), sources, error), -1);
    EXPECT_EQ(error, "model directory lacks extractor.conf: " + model);
    EXPECT_FALSE(std::filesystem::exists(temp_path("kit")));
    std::filesystem::remove_all(model);
}

// A text front end folder missing any of its five files is refused before anything is
// written (the model files are only looked for, so empty stand-ins do).
TEST(EnKit, RefusesATextFrontEndFolderWithoutItsFiles) {
    const std::string model = temp_path("g2p_model"), g2p = temp_path("g2p_data");
    std::filesystem::create_directories(model);
    std::filesystem::create_directories(g2p);
    // Every model and stress file is put in place, so that the check gets past the model folder
    // and the refusal can come from the text front end folder.
    for (const char* f : {"en.jmbi", "extractor.conf", "en_align.hmm", "align_feature.txt", "stress_dict.txt",
                          "stress_consonants.txt"})
        std::ofstream(model + "/" + f) << "x";
    const std::vector<std::string> files = {"Conv1.dat", "Conv2.dat", "word_data.dat", "EnText.dat",
                                            "polyphoneRules.txt"};
    for (const std::string& missing : files) {
        for (const std::string& f : files) {
            // Removing first clears what the previous pass wrote, so exactly four of the five
            // files exist at each call. Removing a file that isn't there, as in the first pass, is
            // no error.
            std::filesystem::remove(g2p + "/" + f);
            if (f != missing) std::ofstream(g2p + "/" + f) << "x";
        }
        enkit::KitSources sources;
        sources.model_dir = model;
        sources.stress_dir = model;
        sources.g2p_dir = g2p;
        std::string error;
        EXPECT_EQ(enkit::write_en_kit(temp_path("g2p_kit"), sources, error), -1) << missing;
        EXPECT_EQ(error, "text front end folder lacks " + missing + ": " + g2p);
        // The output path is the same in all five passes, so a folder left by any refusal would
        // show up here.
        EXPECT_FALSE(std::filesystem::exists(temp_path("g2p_kit")));
    }
    std::filesystem::remove_all(model);
    std::filesystem::remove_all(g2p);
}

}  // namespace
