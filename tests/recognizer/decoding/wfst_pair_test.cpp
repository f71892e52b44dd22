/*
 * Checks how WFSTPairFactory turns the network sections of a config file into loaded sets:
 * settings, network, dictionary, grammars and lexicon tree. The fixture builds a section from
 * defaults plus overrides, writes it under a per-test directory and hands the parsed config to
 * load_resource; the tests then look the set up by name with get_pair. A damaged input shows as an
 * exception whose text is compared, while other messages are read from captured standard error.
 * Cut, scrambled and hand-built inputs are first written into that same directory. The last test
 * goes round the factory and reads a network from a stream straight into a set.
 */
#include "recognizer/decoding/wfst_pair.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>

#include "base/logger.h"
#include "recognizer/acoustic/vxor_streambuf.h"
#include "recognizer/decoding/histogram.h"
#include "recognizer/decoding/shared_tables.h"
#include "recognizer/decoding/wfst_network_build.h"
#include "recognizer/frame/file_config.h"
#include "tests/support/files.h"
#include "tests/support/log_capture.h"
#include "tests/support/mix_grammars.h"

namespace {

using DX_SR::WFSTPairFactory;

const std::string kDir = std::string(YK_TEST_FIXTURES) + "/recognizer/";

class WfstPairTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep the directories apart, so tests running at the
        // same time in several processes don't overwrite or remove each other's files.
        dir = std::filesystem::temp_directory_path() /
              ("wfst_pair_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // A network set section over the tiny fixtures; extra lines replace or add keys.
    std::string section(const std::string& name, const std::string& extra) const {
        // These defaults load as they stand. The keys left empty (lexicon_tree, big_lm,
        // child_bin_file) give null pointers in the set, so a test that needs one of them has to
        // name a file.
        std::string keys = "mainBeam = 200\nphoneEndBeam = 150\nphoneStartBeam = 160\nwordEmitBeam = 170\n"
                           "maxHyps = 3000\nbin_file = " + kDir + "networks/tiny.wfst\ndict_file = " + kDir +
                           "tiny.alphabet\nlmScaleFactor = 9\ninsPenalty = -5\nlexicon_tree = \nbig_lm = \n"
                           "gram_wfst = " + kDir + "networks/backoff.gram\nreverse_gram_wfst = " + kDir +
                           "networks/backoff.gram\nchild_bin_file = \n";
        std::istringstream lines(extra);
        std::string line;
        while (std::getline(lines, line)) {
            const std::string key = line.substr(0, line.find(' '));
            // The newline in front stops gram_wfst from matching inside reverse_gram_wfst, and the
            // space behind stops a match on a longer key. mainBeam is the first key and has no
            // newline before it, so its default line stays and the override follows further down;
            // the mainBeam tests count on the later value.
            const std::size_t at = keys.find("\n" + key + " ");
            // Removes the old line with its ending newline but keeps the newline before it. For
            // phoneEndBeam, at is 14 and the line ends at 33, so 19 characters go from position
            // 15: 18 of text and one newline.
            if (at != std::string::npos) keys.erase(at + 1, keys.find('\n', at + 1) - at);
            // Appending to the same string lets a later extra line replace an earlier extra line
            // of the same key, which the cut lexicon tree case below relies on.
            keys += line + "\n";
        }
        return "<" + name + ">\n" + keys + "</" + name + ">\n";
    }
    qbl::CFileConfig config(const std::string& sections) const {
        // Each call overwrites the same sr.conf, so within one test the file holds only the latest
        // sections.
        const std::string path = (dir / "sr.conf").string();
        yk_test::write_file(path, "<DX_SR>\n<WfstNetwork>\n" + sections + "</WfstNetwork>\n</DX_SR>\n");
        qbl::CFileConfig c;
        c.Init(path);
        return c;
    }

    // Set A with `line` replacing its key, loaded with its messages dropped; null when the
    // load fails (a test failure too).
    const WFSTPairFactory::WFST_pair* load_a(WFSTPairFactory& factory, const std::string& line) const {
        qbl::CFileConfig conf = config(section("A", line + "\n"));
        testing::internal::CaptureStderr();
        const int rc = factory.load_resource(conf, 0);
        testing::internal::GetCapturedStderr();
        // An ASSERT macro returns without a value and can't be used in a function that returns a
        // pointer, so the failure is recorded here and callers stop on the null result.
        EXPECT_EQ(rc, 0) << line;
        // The factory comes from the caller and outlives this call, so the returned pointer can be
        // used for as long as the caller keeps that factory.
        return rc == 0 ? factory.get_pair("A") : nullptr;
    }

    std::filesystem::path dir;
};

TEST_F(WfstPairTest, ReadsEveryField) {
    const std::string mixed = "mixed_gram_wfst = " + kDir + "networks/backoff.gram\nmixed_lambda = 0.5\n";
    // The second section A has neither mixed key. The checks on mixed_lambda 0.5 and on the mixed
    // grammar below therefore show that a repeated name does not undo what the first one set.
    qbl::CFileConfig c = config(section("A", mixed) + section("B", "mainBeam = 999\n") + section("A", ""));
    WFSTPairFactory factory;
    testing::internal::CaptureStderr();
    ASSERT_EQ(factory.load_resource(c, 0), 0);
    testing::internal::GetCapturedStderr();
    WFSTPairFactory::WFST_pair* a = factory.get_pair("A");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->mainBeam, 200u);
    EXPECT_EQ(a->phoneEndBeam, 150u);
    EXPECT_EQ(a->phoneStartBeam, 160u);
    EXPECT_EQ(a->wordEmitBeam, 170u);
    EXPECT_EQ(a->maxHyps, 3000u);
    EXPECT_FLOAT_EQ(a->lmScaleFactor, 9.0f);
    EXPECT_FLOAT_EQ(a->insPenalty, -5.0f);
    EXPECT_FLOAT_EQ(a->mixed_lambda, 0.5f);
    ASSERT_NE(a->wfst_network, nullptr);
    EXPECT_EQ(a->wfst_network->nTransitions, 3u);
    ASSERT_NE(a->alphabet, nullptr);
    EXPECT_EQ(a->alphabet->entry_count(), 17);
    // tiny.alphabet: #phi 16, <eps> 0, no LVCSR_0, <s> 7, </s> 8.
    EXPECT_EQ(a->backoff_label, 16);
    EXPECT_EQ(a->eps_label, 0);
    // A symbol the dictionary doesn't have gives -1, which can't be mistaken for a real label
    // because 0 is taken by <eps>.
    EXPECT_EQ(a->lvcsr_label, -1);
    EXPECT_EQ(a->start_label, 7);
    EXPECT_EQ(a->end_label, 8);
    EXPECT_NE(a->gram_wfst, nullptr);
    EXPECT_NE(a->reverse_gram_wfst, nullptr);
    EXPECT_NE(a->mixed_gram_wfst, nullptr);
    EXPECT_EQ(a->lexicon_tree, nullptr);
    EXPECT_EQ(a->big_lm, nullptr);
    EXPECT_EQ(a->child_wfst_network, nullptr);
    EXPECT_EQ(factory.get_pair("B")->mainBeam, 999u);
    // An unknown name gives null instead of an exception, and the other tests use this to see that
    // a refused set was not entered.
    EXPECT_EQ(factory.get_pair("C"), nullptr);
}

// The decoders count hypotheses in a signed 32-bit int: a limit above its range must
// stay a large limit, not wrap to a negative one that prunes to the minimum share.
TEST_F(WfstPairTest, HypothesisLimitAboveIntRangeIsCappedNotWrapped) {
    // 2147483647 is the largest signed 32-bit value and passes unchanged. One more, 2147483648,
    // would read as -2147483648 in an int, and 4294967295 as -1; both must load as 2147483647.
    // Zero stays zero.
    const struct {
        const char* text;
        std::uint32_t expected;
    } cases[] = {
        {"0", 0u},
        {"20000", 20000u},
        {"2147483647", 2147483647u},
        {"2147483648", 2147483647u},
        {"3000000000", 2147483647u},
        {"4294967295", 2147483647u},
    };
    for (const auto& c : cases) {
        WFSTPairFactory factory;
        const WFSTPairFactory::WFST_pair* p = load_a(factory, std::string("maxHyps = ") + c.text);
        ASSERT_NE(p, nullptr) << c.text;
        EXPECT_EQ(p->maxHyps, c.expected) << c.text;
        EXPECT_GE(static_cast<int>(p->maxHyps), 0) << c.text;
    }
}

// The decoders size a score histogram from the main beam; one wider than a histogram
// can hold left the set without hypothesis limit (and printed an error per channel).
TEST_F(WfstPairTest, MainBeamIsCappedToWhatTheHistogramHolds) {
    // The values sit on both sides of the limit: 1000000 is kept and 1000001 comes down to
    // 1000000. 4294967295 shows that the largest unsigned value is capped as well and does not
    // wrap.
    const struct {
        const char* text;
        std::uint32_t expected;
    } cases[] = {
        {"0", 0u},
        {"400", 400u},
        {"1000000", 1000000u},
        {"1000001", 1000000u},
        {"2000000", 1000000u},
        {"4294967295", 1000000u},
    };
    for (const auto& c : cases) {
        WFSTPairFactory factory;
        const WFSTPairFactory::WFST_pair* p = load_a(factory, std::string("mainBeam = ") + c.text);
        ASSERT_NE(p, nullptr) << c.text;
        EXPECT_EQ(p->mainBeam, c.expected) << c.text;
        // The histogram every decoder builds for a positive beam.
        if (p->mainBeam > 0) {
            // The capture ends before the check, so whatever the constructor printed on standard
            // output can be added to the failure text.
            testing::internal::CaptureStdout();
            // At the cap the lower bound is -800 - 1000000 = -1000800. A float holds whole numbers
            // of this size exactly, so rounding does not move the bound.
            Juicer::Histogram h(1, -800.0f - static_cast<float>(p->mainBeam), 200.0f, 20000);
            const std::string out = testing::internal::GetCapturedStdout();
            EXPECT_TRUE(h.valid()) << c.text << out;
        }
    }
}

TEST_F(WfstPairTest, LambdaLimits) {
    const std::string grams = "mixed_gram_wfst = " + kDir + "networks/backoff.gram\n";
    // A weight at its limit is kept (0.75 mixed, 0.9 keyword), while one above it becomes 0 and is
    // not cut down to the limit. The two weights are judged apart: keyword 0.95 is dropped while
    // mixed 0.5 stays. That input has two rows because a row can look for just one expected text.
    const struct {
        const char* lines;
        float mixed, keyword;
        const char* said;       // expected on standard error
        const char* not_said;   // must not be on standard error
        bool warned;
    } cases[] = {
        {"mixed_lambda = 0.75\n", 0.75f, 0.0f, "Mixed lambda is 0.75", "Mixed gram is not set", false},
        {"mixed_lambda = 0.8\n", 0.0f, 0.0f, "Mixed lambda 0.8 is more than the maximum value 0.75",
         "Gram context is not set", true},
        {"mixed_lambda = 0.5\nkeyword_lambda = 0.9\n", 0.5f, 0.9f, "Keyword lambda is 0.9", "more than", false},
        {"mixed_lambda = 0.5\nkeyword_lambda = 0.95\n", 0.5f, 0.0f,
         "Keyword lambda 0.95 is more than the maximum value 0.9", "Mixed gram is not set", true},
        {"mixed_lambda = 0.5\nkeyword_lambda = 0.95\n", 0.5f, 0.0f, "Gram context is not set", nullptr, true},
        {"", 0.0f, 0.0f, "Mixed gram is not set", "lambda is", false},
    };
    for (const auto& c : cases) {
        qbl::CFileConfig conf = config(section("A", grams + c.lines));
        WFSTPairFactory factory;
        // Has to exist before the load, since the warnings checked at the end of the loop are
        // written while load_resource runs.
        log_capture log;
        testing::internal::CaptureStderr();
        ASSERT_EQ(factory.load_resource(conf, 0), 0) << c.lines;
        const std::string err = testing::internal::GetCapturedStderr();
        const WFSTPairFactory::WFST_pair* p = factory.get_pair("A");
        EXPECT_FLOAT_EQ(p->mixed_lambda, c.mixed) << c.lines;
        EXPECT_FLOAT_EQ(p->keyword_lambda, c.keyword) << c.lines;
        EXPECT_NE(err.find(c.said), std::string::npos) << c.lines << err;
        if (c.not_said != nullptr) {
            EXPECT_EQ(err.find(c.not_said), std::string::npos) << c.lines << err;
        }
        EXPECT_EQ(!log.at(yk_corvath_logger::LOG_LEVEL_WARN).empty(), c.warned) << c.lines << log.all();
    }
    // 0.8 switches the mixing off even with all three grammars present.
    qbl::CFileConfig conf = config(section("A", grams + "mixed_lambda = 0.8\n"));
    WFSTPairFactory factory;
    testing::internal::CaptureStderr();
    factory.load_resource(conf, 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Mixed gram is not set"), std::string::npos);
}

TEST_F(WfstPairTest, DamagedSetsFailTheLoad) {
    std::string bad_labels = yk_test::read_file(kDir + "networks/tiny.wfst");
    yk_test::put_u32(bad_labels, 84, 40);  // first arc's input label beyond the 17 entries
    yk_test::write_file(dir / "bad_labels.wfst", bad_labels);
    // Keeps only the first 60 bytes of the grammar image, so the file opens and the fault shows
    // while its content is read.
    yk_test::write_file(dir / "short.gram", yk_test::read_file(kDir + "networks/backoff.gram").substr(0, 60));
    std::string short_alphabet = yk_test::read_file(kDir + "tiny.alphabet");
    // The new text has the same 12 characters, so nothing else in the file moves; the stated count
    // is now one less than the 17 entries present.
    short_alphabet.replace(short_alphabet.find("entry_cnt 17"), 12, "entry_cnt 16");
    yk_test::write_file(dir / "short.alphabet", short_alphabet);
    const std::string missing = (dir / "missing").string();
    // Each row damages one key of an otherwise good section, so the error can only come from that
    // key. An empty bin_file is refused, whereas an empty lexicon_tree, big_lm or child_bin_file
    // in the defaults just leaves a null pointer.
    const struct {
        std::string lines;
        std::string error;
    } cases[] = {
        {"bin_file = " + missing, "error, can not open" + missing},
        {"bin_file = ", "error, can not open"},
        {"dict_file = " + missing, "unable to open dict: " + missing},
        {"gram_wfst = " + missing, "error opening:" + missing},
        {"child_bin_file = " + missing, "error opening:" + missing},
        {"lexicon_tree = " + missing, "error opening:" + missing},
        {"big_lm = " + missing, "damaged language model:" + missing},
        {"bin_file = " + (dir / "bad_labels.wfst").string(), "network labels outside the dictionary"},
        {"reverse_gram_wfst = " + (dir / "short.gram").string(), "damaged grammar network"},
        {"dict_file = " + (dir / "short.alphabet").string(), "damaged dictionary"},
    };
    for (const auto& c : cases) {
        qbl::CFileConfig conf = config(section("Good", "") + section("Bad", c.lines + "\n"));
        WFSTPairFactory factory;
        testing::internal::CaptureStderr();
        try {
            factory.load_resource(conf, 0);
            ADD_FAILURE() << c.lines << ": loaded";
        } catch (const std::runtime_error& e) {
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test: 0 when the message begins with the expected text, npos otherwise. Anything
            // after the prefix is left open.
            EXPECT_EQ(std::string(e.what()).rfind(c.error, 0), 0u) << c.lines << ": " << e.what();
        }
        testing::internal::GetCapturedStderr();
        // The exception for Bad must not cost the other set: Good can still be looked up after the
        // load has thrown, and Bad is not there even half filled.
        EXPECT_NE(factory.get_pair("Good"), nullptr);
        EXPECT_EQ(factory.get_pair("Bad"), nullptr) << c.lines;
    }
    // A missing mandatory key.
    WFSTPairFactory factory;
    std::string no_hyps = section("A", "");
    // The length is taken from the exact default line, 15 characters with its newline. If the
    // maxHyps default in section() changes, this text has to change with it, or the wrong number
    // of characters is cut.
    no_hyps.erase(no_hyps.find("maxHyps"), std::string("maxHyps = 3000\n").size());
    testing::internal::CaptureStderr();
    // An absent key raises a different exception type than a damaged file, so it is checked apart
    // from the table above.
    EXPECT_THROW(factory.load_resource(config(no_hyps), 0), qbl::conf_not_find);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(factory.get_pair("A"), nullptr);
}

// A dictionary stored scrambled: 16 header bytes, then the plain file's bytes XORed
// with the key stream from position 0 (the writer side of the model-stream reader).
TEST_F(WfstPairTest, ScrambledDictionaryIsReadWithItsKey) {
    const std::uint64_t key = 0x1234abcd5678ef01ULL;
    std::string body = yk_test::read_file(kDir + "tiny.alphabet");
    ASSERT_FALSE(body.empty());
    // Works in place on the file's bytes. XOR with the same key stream is its own inverse, so this
    // one operation both scrambles the text and would restore it.
    DX_SR::crypt_stream::vxor_streambuf::apply(key, 0, body.data(), body.size());
    const std::string scrambled = (dir / "scrambled.alphabet").string();
    // The header is not part of the key stream: position 0 belongs to the first byte after it.
    // Scrambling header and body together would shift the stream by 16 bytes and the text would
    // not come back.
    yk_test::write_file(scrambled, std::string(16, 'h') + body);
    const std::string with_scrambled = section("A", "dict_file = " + scrambled);

    // The plain factory gives the reference reading. It stays in scope for the whole test because
    // want refers to the alphabet held by its set.
    WFSTPairFactory plain, keyed;
    testing::internal::CaptureStderr();
    ASSERT_EQ(plain.load_resource(config(section("A", "")), 0), 0);
    // The key is an argument of the load and not a line of the config; passing 0, as the other
    // tests do, reads the dictionary as plain text.
    ASSERT_EQ(keyed.load_resource(config(with_scrambled), key), 0);
    testing::internal::GetCapturedStderr();
    const DX_SR::Alphabet& want = *plain.get_pair("A")->alphabet;
    const WFSTPairFactory::WFST_pair* got = keyed.get_pair("A");
    ASSERT_NE(got, nullptr);
    ASSERT_NE(got->alphabet, nullptr);
    // tiny.alphabet: 17 entries, #phi 16, <s> 7, </s> 8; every entry as in the plain read.
    ASSERT_EQ(got->alphabet->entry_count(), 17);
    for (int label = 0; label < 17; ++label)
        EXPECT_EQ(got->alphabet->word_of_pron_index(label), want.word_of_pron_index(label)) << label;
    EXPECT_EQ(got->backoff_label, 16);
    EXPECT_EQ(got->start_label, 7);
    EXPECT_EQ(got->end_label, 8);
    EXPECT_EQ(got->wfst_network->nTransitions, 3u);  // the network is read plain

    // The scrambled file without its key, the plain file or the scrambled one under
    // another key: a damaged dictionary.
    const struct {
        std::string sections;
        std::uint64_t key;
    } refused[] = {{with_scrambled, 0}, {section("A", ""), key}, {with_scrambled, key + 1}};
    // A wrong key has no error of its own. It yields bytes that don't parse as a dictionary, so
    // all three rows must end in the same message and leave no set behind.
    for (const auto& r : refused) {
        WFSTPairFactory factory;
        testing::internal::CaptureStderr();
        try {
            factory.load_resource(config(r.sections), r.key);
            ADD_FAILURE() << r.key << ": loaded";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()).rfind("damaged dictionary:", 0), 0u) << r.key << ": " << e.what();
        }
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(factory.get_pair("A"), nullptr);
    }
}

// Sets that name one lexicon tree file over one dictionary hold one tree, the one every
// other reader of that pair of files gets; nothing writes to it after reading.
TEST_F(WfstPairTest, SetsOverOneTreeFileShareOneTree) {
    // An alphabet and lexicon tree of the tiny lists (words from label 14, 8 records).
    DX_SR::Alphabet alphabet;
    const std::string hmm = kDir + "tiny.hmm", mono = kDir + "tiny.mono", words = kDir + "tiny.words";
    ASSERT_EQ(alphabet.parse_resource(1, hmm.c_str(), mono.c_str(), words.c_str(), nullptr, nullptr, nullptr, false),
              0);
    DX_SR::LexiconTree built;
    ASSERT_EQ(built.parse_resource(&alphabet, (kDir + "tiny.lexicon").c_str(), (kDir + "tiny.tiedlist").c_str()), 0);
    std::ostringstream alphabet_text, tree_bytes;
    alphabet_text << alphabet;
    ASSERT_EQ(built.write_bin(tree_bytes), 0);
    const std::string alphabet_file = (dir / "tiny_lists.alphabet").string();
    const std::string tree_file = (dir / "tiny.lextree").string();
    yk_test::write_file(alphabet_file, alphabet_text.str());
    yk_test::write_file(tree_file, tree_bytes.str());
    // The grammars are emptied so that these sets load without the backoff fixture; only the
    // dictionary and the tree matter here, and both are the files written above.
    const std::string keys = "dict_file = " + alphabet_file + "\nlexicon_tree = " + tree_file +
                             "\ngram_wfst = \nreverse_gram_wfst = \n";

    WFSTPairFactory factory;
    testing::internal::CaptureStderr();
    // B differs from A in its main beam, so these are two separate sets, and an equal tree pointer
    // below can't come from both names leading to one set.
    ASSERT_EQ(factory.load_resource(config(section("A", keys) + section("B", keys + "mainBeam = 999\n")), 0), 0);
    testing::internal::GetCapturedStderr();
    const WFSTPairFactory::WFST_pair* a = factory.get_pair("A");
    const WFSTPairFactory::WFST_pair* b = factory.get_pair("B");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(a->lexicon_tree, nullptr);
    EXPECT_EQ(a->lexicon_tree, b->lexicon_tree);
    // Compares addresses, not contents: asking the shared table directly for the same two file
    // names must give the very object the sets hold.
    EXPECT_EQ(a->lexicon_tree, DX_SR::shared_lexicon_tree(tree_file, alphabet_file));
    EXPECT_EQ(a->lexicon_tree->first_word_label(), 14);
    EXPECT_EQ(a->lexicon_tree->word_count(), 8);
    int n = 0;
    // Words start at label 14, so 17 is the fourth word of the list; n receives the length of its
    // pronunciation.
    ASSERT_NE(a->lexicon_tree->get_word_Prons(17, &n), nullptr);  // abc: a b c
    EXPECT_EQ(n, 3);

    // A cut tree is refused by every set that names it, with the reading error.
    const std::string cut_file = (dir / "cut.lextree").string();
    // The cut copy needs a name of its own. Trees are shared by file name, so reusing tree_file
    // could hand out the intact tree read before.
    yk_test::write_file(cut_file, tree_bytes.str().substr(0, tree_bytes.str().size() - 5));
    WFSTPairFactory refused;
    testing::internal::CaptureStderr();
    try {
        refused.load_resource(config(section("A", keys + "lexicon_tree = " + cut_file + "\n")), 0);
        ADD_FAILURE() << "a cut tree loaded";
    } catch (const std::runtime_error& e) {
        // Compares the whole message, not just its start, so the text must end with the file name.
        EXPECT_EQ(std::string(e.what()), "damaged lexicon tree:" + cut_file);
    }
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(refused.get_pair("A"), nullptr);
}

// The set's grammar is interpolated with the adaptation grammar while it loads, and only
// when all three grammars are there and the weight is above 0.00001: weights worked out
// by hand (mix_grammars.h) for the full grammar, and the adaptation grammar's state of
// each full-grammar state reached by backing off.
TEST_F(WfstPairTest, MixedGrammarIsInterpolatedAtLoad) {
    namespace mg = yk_test::mix_grammars;
    const std::string alphabet_file = (dir / "mix.alphabet").string();
    yk_test::write_file(alphabet_file, mg::kAlphabet);
    DX_SR::Alphabet alphabet;
    std::istringstream alphabet_text(mg::kAlphabet);
    alphabet_text >> alphabet;
    ASSERT_EQ(alphabet.verify(), 0);
    DX_SR::WFSTNetworkBuild build;
    // A very small network is enough, one arc and one final state, because this test looks only at
    // the grammars. It is built with the same alphabet that the set loads as its dictionary.
    std::unique_ptr<Juicer::WFSTNetwork> main(build.build_from_str("0 1 1 0\n1\n", &alphabet, 1.0f, 0.0f));
    ASSERT_NE(main, nullptr);
    std::ostringstream main_bytes;
    ASSERT_EQ(main->writeBinary(main_bytes), 0);
    const std::string p = dir.string() + "/";
    yk_test::write_file(p + "main.wfst", main_bytes.str());
    yk_test::write_file(p + "full.gram", mg::full_image());
    yk_test::write_file(p + "reverse.gram", mg::reverse_image());
    yk_test::write_file(p + "mixed.gram", mg::mixed_image());
    // With a scale of 1 and a penalty of 0, neither setting can shift the weights that are
    // compared below with values worked out by hand.
    const std::string keys = "bin_file = " + p + "main.wfst\ndict_file = " + alphabet_file +
                             "\nlmScaleFactor = 1\ninsPenalty = 0\ngram_wfst = " + p + "full.gram\nmixed_gram_wfst = " +
                             p + "mixed.gram\n";
    using IdMap = std::unordered_map<std::int32_t, std::int32_t>;
    // One condition changes per row: everything present, no reverse grammar, a weight exactly on
    // the 0.00001 threshold, which does not count as above it, and no weight at all. Rows that
    // need the reverse grammar name it themselves, since the section default points to another
    // file.
    const struct {
        std::string lines;
        bool mixed;
    } cases[] = {
        {"reverse_gram_wfst = " + p + "reverse.gram\nmixed_lambda = 0.5", true},
        {"reverse_gram_wfst = \nmixed_lambda = 0.5", false},
        {"reverse_gram_wfst = " + p + "reverse.gram\nmixed_lambda = 0.00001", false},
        {"reverse_gram_wfst = " + p + "reverse.gram", false},
    };
    for (const auto& c : cases) {
        WFSTPairFactory factory;
        testing::internal::CaptureStderr();
        ASSERT_EQ(factory.load_resource(config(section("A", keys + c.lines + "\n")), 0), 0) << c.lines;
        const std::string err = testing::internal::GetCapturedStderr();
        const WFSTPairFactory::WFST_pair* a = factory.get_pair("A");
        ASSERT_NE(a, nullptr);
        ASSERT_NE(a->gram_wfst, nullptr);
        // The adaptation grammar is loaded in every row, even where it is not mixed in, so a
        // non-null pointer doesn't tell whether mixing took place. The message and id_map do.
        ASSERT_NE(a->mixed_gram_wfst, nullptr);
        const DX_SR::GramWfstTrans* full = a->gram_wfst->transitions;
        const DX_SR::GramWfstTrans* adapt = a->mixed_gram_wfst->transitions;
        EXPECT_EQ(err.find("Mixed gram is not set") == std::string::npos, c.mixed) << c.lines << err;
        if (c.mixed) {
            // State 1 of the full grammar leads to state 1 of the adaptation grammar, and no other
            // state has an entry.
            EXPECT_EQ(a->id_map, (IdMap{{1, 1}})) << c.lines;
            EXPECT_NEAR(full[0].weight, mg::kGoMix, 1e-5) << c.lines;
            EXPECT_NEAR(full[2].weight, mg::kHiMix, 1e-5) << c.lines;
            EXPECT_NEAR(full[4].weight, mg::kRanMix, 1e-5) << c.lines;
            // Mixing writes to both grammars: this arc belongs to the adaptation grammar and also
            // changes, from -0.9 to the mixed weight.
            EXPECT_NEAR(adapt[2].weight, mg::kRunMix, 1e-5) << c.lines;
            // No keyword weight: the grammar context is left alone.
            EXPECT_NE(err.find("Gram context is not set"), std::string::npos) << c.lines << err;
        } else {
            // Without mixing the map stays empty and the arcs keep the weights stored in the
            // files, hence the tighter float comparison here.
            EXPECT_TRUE(a->id_map.empty()) << c.lines;
            EXPECT_FLOAT_EQ(full[0].weight, -0.8f) << c.lines;
            EXPECT_FLOAT_EQ(full[2].weight, -3.0f) << c.lines;
            EXPECT_FLOAT_EQ(adapt[2].weight, -0.9f) << c.lines;
        }
        EXPECT_FLOAT_EQ(full[1].weight, -1.6f) << c.lines;
        EXPECT_FLOAT_EQ(full[3].weight, -0.4f) << c.lines << ": back-off arcs are left alone";
    }
}

TEST_F(WfstPairTest, ReadStream) {
    // read_stream passes over 8 bytes before the network begins. Filling them with 'x' shows that
    // the load does not depend on what they hold.
    std::string bytes(8, 'x');
    bytes += yk_test::read_file(kDir + "networks/tiny_v2.wfst");
    WFSTPairFactory::WFST_pair pair;
    std::istringstream in(bytes);
    ASSERT_EQ(pair.read_stream(in), 0);
    ASSERT_NE(pair.wfst_network, nullptr);
    EXPECT_EQ(pair.wfst_network->nTransitions, 3u);
    // A stream carries the network alone, so a set read this way has no dictionary.
    EXPECT_EQ(pair.alphabet, nullptr);
    WFSTPairFactory::WFST_pair short_pair;
    // Four bytes end before the 8 leading ones are complete: the result is -1 and the network
    // pointer stays null.
    std::istringstream tiny("1234");
    EXPECT_EQ(short_pair.read_stream(tiny), -1);
    EXPECT_EQ(short_pair.wfst_network, nullptr);
}

}  // namespace
