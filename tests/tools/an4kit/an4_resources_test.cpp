// The an4 resource folder, written by the kit and read back with the recogniser's own
// readers; expected contents come from the CMU dictionary and the model definition.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "an4_features.h"
#include "an4_resources.h"
#include "frontend/pipeline_builder.h"
#include "recognizer/acoustic/gmm_model_set.h"
#include "recognizer/decoding/alphabet.h"
#include "recognizer/decoding/lexicon_tree.h"
#include "recognizer/decoding/wfst_network_build.h"
#include "recognizer/frame/file_config.h"
#include "tests/support/debian_data.h"
#include "tests/support/files.h"

namespace {

// The suite writes the folder once and keeps its name and outcome in static members; gtest then
// builds a new fixture for each test, so alphabet_ and tree_ are read afresh from the files and a
// test cannot pass a changed object on to the next one.
class An4Resources : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // One folder per process: ctest runs the tests of this suite side by side.
        dir_ = std::string(YK_TEST_BINARY_DIR) + "/an4_resources_test_" + std::to_string(::getpid());
        // A folder left by an earlier process with the same id would mix old files with new ones.
        std::filesystem::remove_all(dir_);
        // Only stores the outcome; SetUp asserts it after checking for the input data, so absent
        // data is reported as such and not as a failed write.
        made_ = an4kit::write_resources(dir_, error_);
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(dir_); }
    void SetUp() override {
        ASSERT_TRUE(yk_test::debian_data_present(yk_test::pocketsphinx_testdata("an4_ci_cont/mdef")));
        ASSERT_TRUE(yk_test::debian_data_present(yk_test::pocketsphinx_en_us("cmudict-en-us.dict")));
        ASSERT_EQ(made_, 0) << error_;
        std::ifstream in(dir_ + "/an4.alphabet", std::ios::binary);
        in >> alphabet_;
        ASSERT_TRUE(in || in.eof());
        ASSERT_EQ(alphabet_.verify(), 0);
        std::ifstream tree(dir_ + "/an4.lextree", std::ios::binary);
        // The tree is read against the alphabet, which therefore has to be loaded first.
        ASSERT_EQ(tree_.read_bin(tree, &alphabet_), 0);
    }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    static std::string dir_, error_;
    static int made_;
    DX_SR::Alphabet alphabet_;
    DX_SR::LexiconTree tree_;
};
std::string An4Resources::dir_, An4Resources::error_;
int An4Resources::made_ = -1;

// The 34 phones of the model definition, in its order, silence renamed.
const char* const kPhones[] = {"AA", "AE", "AH", "AO", "AW", "AY", "B",  "CH", "D",  "EH", "ER", "EY",
                               "F",  "G",  "HH", "IH", "IY", "JH", "K",  "L",  "M",  "N",  "OW", "P",
                               "R",  "S",  "sil", "T", "TH", "UW", "V",  "W",  "Y",  "Z"};

// Alphabet labels count HMMs from 1 while the model set indexes them from 0, so label h + 1 must
// name hmms()[h]: "sil" is entry 26 of kPhones and label 27. If the two orders drifted apart, a
// label would lead to another phone's model.
TEST_F(An4Resources, ModelAndAlphabetAgreeOnHmmNumbers) {
    DX_SR::GmmModelSet set;
    ASSERT_EQ(set.read_binary(path("an4.jmbi")), 0) << set.last_error();
    EXPECT_EQ(set.vecSize(), 39);
    ASSERT_EQ(set.hmms().size(), 35u);
    for (size_t h = 0; h < std::size(kPhones); ++h) {
        EXPECT_EQ(alphabet_.hmm_index(kPhones[h]), static_cast<int>(h) + 1) << kPhones[h];
        // nStates includes the entry and exit states, which do not emit: 5 means three emitting
        // states, at gmmInds[1] to gmmInds[3].
        EXPECT_EQ(set.hmms()[h].nStates, 5) << kPhones[h];
    }
    // Short pause: one emitting state shared with the middle of silence, skippable.
    const auto& sp = set.hmms()[34];
    EXPECT_EQ(alphabet_.hmm_index("sp"), 35);
    EXPECT_EQ(alphabet_.short_pause_symbol(), 35);
    ASSERT_EQ(sp.nStates, 3);
    // Index 1 is the only emitting state of "sp"; index 2 is the middle one of the three in "sil".
    EXPECT_EQ(sp.gmmInds[1], set.hmms()[26].gmmInds[2]);
    // The log probability of passing through without taking a frame, log(0.3) or about -1.204.
    EXPECT_NEAR(sp.teeLogProb, std::log(0.3f), 1e-5);
    // Monophones, then the words, the main network's grammar symbol and "#phi".
    EXPECT_EQ(alphabet_.mono_label_range().second - alphabet_.mono_label_range().first, 34);
    EXPECT_EQ(alphabet_.mono_index("sil"), alphabet_.mono_label_range().first + 26);
    EXPECT_EQ(alphabet_.word_index("LVCSR_0"), alphabet_.grammar_label_range().first);
    EXPECT_EQ(alphabet_.expand_index("#phi"), alphabet_.expand_label_range().first);
    EXPECT_GE(alphabet_.start_symbol(), 0);
    EXPECT_GE(alphabet_.end_symbol(), 0);
}

// Looks up each pronunciation by its name in the alphabet, fetches the word from the tree and
// spells its phones back as text. The loops at the end run through all 34 x 34 x 34 = 39304 phone
// triples, where the expected label is c + 1 because monophone positions count from 0 and HMM
// labels from 1.
TEST_F(An4Resources, LexiconTreeSpellsDictionaryPronunciationsWithCentrePhoneModels) {
    const int mono0 = alphabet_.mono_label_range().first;
    // From cmudict-en-us.dict; "one" keeps both variants, both within the model's phones.
    const struct {
        const char* pron;
        const char* phones;
    } known[] = {{"go_0", "G OW"},          {"forward_0", "F AO R W ER D"}, {"ten_0", "T EH N"},
                 {"meters_0", "M IY T ER Z"}, {"clubs_0", "K L AH B Z"},   {"queen_0", "K W IY N"},
                 {"one_0", "W AH N"},         {"one_1", "HH W AH N"},      {"of_0", "AH V"}};
    for (const auto& k : known) {
        SCOPED_TRACE(k.pron);
        const auto* w = tree_.get_word(alphabet_.word_index(k.pron));
        ASSERT_NE(w, nullptr);
        std::string spelled;
        // The tree stores phones as positions within the monophone range, so mono0 turns them back
        // into alphabet labels.
        for (const auto& p : w->prons) spelled += (spelled.empty() ? "" : " ") + alphabet_.pron_of_index(mono0 + p.mono);
        EXPECT_EQ(spelled, k.phones);
    }
    // Context independent: every triphone is its centre phone's model.
    for (int l = 0; l < 34; ++l)
        for (int c = 0; c < 34; ++c)
            for (int r = 0; r < 34; ++r)
                ASSERT_EQ(tree_.hmm_label(l, c, r), c + 1) << l << " " << c << " " << r;
    EXPECT_EQ(tree_.silence_phone(), 26);
}

TEST(An4Triphones, NamesCoverInsideAndAcrossWordsAndSilence) {
    // Worked by hand: first phones {G, AH, sil}, last phones {OW, V, sil}.
    const std::vector<std::string> expected = {
        "AH-V+AH", "AH-V+G", "AH-V+sil", "G-OW+AH", "G-OW+G", "G-OW+sil",
        "OW-AH+V", "OW-G+OW", "V-AH+V",  "V-G+OW",  "sil-AH+V", "sil-G+OW"};
    // Both words have two phones, so each phone touches a word edge. G takes any of the three last
    // phones on its left and OW on its right, OW takes G on its left and any of the three first
    // phones on its right; AH and V do the same, which makes 4 x 3 = 12 names. Silence appears
    // only as context, never as centre.
    EXPECT_EQ(an4kit::triphone_names({"go_0 go G OW", "of_0 of AH V"}), expected);
    EXPECT_EQ(an4kit::triphone_names({"x_0 x"}), std::vector<std::string>{});
}

// The context-dependent set: the plain model's 35 HMMs first, then one HMM per
// triphone on its centre phone's states; the tree names them for the triphones.
TEST_F(An4Resources, ContextDependentSetNamesTriphoneModels) {
    DX_SR::GmmModelSet plain, cd;
    ASSERT_EQ(plain.read_binary(path("an4.jmbi")), 0) << plain.last_error();
    ASSERT_EQ(cd.read_binary(path("an4_cd.jmbi")), 0) << cd.last_error();
    DX_SR::Alphabet alphabet;
    std::ifstream in(path("an4_cd.alphabet"), std::ios::binary);
    in >> alphabet;
    ASSERT_EQ(alphabet.verify(), 0);
    DX_SR::LexiconTree tree;
    std::ifstream t(path("an4_cd.lextree"), std::ios::binary);
    ASSERT_EQ(tree.read_bin(t, &alphabet), 0);
    std::vector<std::string> lexicon;
    std::istringstream lex(yk_test::read_file(path("an4.lexicon")));
    for (std::string line; std::getline(lex, line);) lexicon.push_back(line);
    const auto triphones = an4kit::triphone_names(lexicon);
    ASSERT_EQ(cd.hmms().size(), 35u + triphones.size());
    // The first 35 models keep name, position and mixtures, so labels 1 to 35 mean the same in
    // both sets.
    for (size_t h = 0; h < 35; ++h) {
        EXPECT_EQ(cd.hmms()[h].name, plain.hmms()[h].name);
        EXPECT_EQ(cd.hmms()[h].gmmInds, plain.hmms()[h].gmmInds);
    }
    EXPECT_EQ(alphabet.hmm_index("sil"), 27);
    EXPECT_EQ(alphabet.hmm_index("sp"), 35);
    EXPECT_EQ(alphabet.mono_label_range().second - alphabet.mono_label_range().first, 34);
    const int mono0 = alphabet.mono_label_range().first;
    // "forward" F AO R W ER D, then "ten": F-AO+R inside, ER-D+T across, D+sil at the end.
    for (const char* name : {"F-AO+R", "ER-D+T", "ER-D+sil", "sil-G+OW"}) {
        SCOPED_TRACE(name);
        std::string l, c, r;
        ASSERT_EQ(DX_SR::parse_triphone(name, l, c, r), 3);
        const int label = alphabet.hmm_index(name);
        ASSERT_GT(label, 35);
        // hmm_label() takes positions within the monophone range, not labels, hence the
        // subtraction of mono0.
        EXPECT_EQ(tree.hmm_label(alphabet.mono_index(l) - mono0, alphabet.mono_index(c) - mono0,
                                 alphabet.mono_index(r) - mono0),
                  label);
        const auto& model = cd.hmms()[static_cast<size_t>(label - 1)];
        EXPECT_EQ(DX_SR::GmmModelSet::name_text(model.name), name);
        // getHMM() returns an index from 0, unlike hmm_index(), so nothing is subtracted here.
        // Equal gmmInds show that the triphone shares the states of its centre phone rather than
        // having copies.
        EXPECT_EQ(model.gmmInds, plain.hmms()[static_cast<size_t>(plain.getHMM(c))].gmmInds);
    }
    qbl::CFileConfig conf;
    ASSERT_NO_THROW(conf.Init(path("sr.conf")));
    EXPECT_EQ(conf["DX_SR\\Models\\an4_cd\\hmm_file"], "an4_cd.jmbi");
    EXPECT_EQ(conf["DX_SR\\WfstNetwork\\an4_cd\\dict_file"], "an4_cd.alphabet");
    EXPECT_EQ(conf["DX_SR\\WfstNetwork\\an4_cd\\lexicon_tree"], "an4_cd.lextree");
    // The doubled backslash makes this a backslash and the digit 0; a single one would end the
    // string there.
    EXPECT_EQ(conf["DX_SR\\WfstDecoder\\an4_cd\\wfst_config\\0"], "an4_cd");
    EXPECT_TRUE(std::filesystem::exists(path("an4_cd_main.wfst")));
}

// Word sequences of a network text, found by walking it; "sp" and "sil" loops and
// alternatives collapse to the same sequence.
std::set<std::string> word_sequences(const std::string& text, const DX_SR::Alphabet& a) {
    // A line of four numbers is an arc: from, to, input label, output label; a line with one
    // number names the final state, and the last such line counts. Other lines are ignored.
    std::map<int, std::vector<std::pair<int, int>>> arcs;
    int final_state = -1;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::istringstream f(line);
        std::vector<int> v;
        for (int x; f >> x;) v.push_back(x);
        if (v.size() == 1) final_state = v[0];
        if (v.size() == 4) arcs[v[0]].push_back({v[1], v[2]});
    }
    std::set<std::string> out;
    std::function<void(int, std::string, int)> walk = [&](int s, std::string seq, int depth) {
        // Bounds the recursion should the network hold a loop over several states; a path of more
        // than 200 arcs is left out of the result.
        if (depth > 200) return;
        if (s == final_state) out.insert(seq);
        // arcs[s] may insert an empty list for a state without arcs; in a std::map that leaves the
        // lists the outer calls are iterating over in place.
        for (const auto& [to, in_label] : arcs[s]) {
            if (to == s) continue;  // short-pause self-loop
            // Words stand on the input side among the phone labels; phones, silence and empty
            // labels leave the sequence as it is.
            const std::string w = a.is_word_label(in_label) ? a.word_of_pron_index(in_label) : "";
            walk(to, w.empty() ? seq : seq + (seq.empty() ? "" : " ") + w, depth + 1);
        }
    };
    walk(0, "", 0);
    return out;
}

TEST_F(An4Resources, ReferenceNetworksBuildAndSpellTheTranscripts) {
    for (const auto& u : an4kit::utterances()) {
        SCOPED_TRACE(u.name);
        const std::string ref = yk_test::read_file(path("ref_" + u.name + ".txt"));
        const std::string sub = yk_test::read_file(path("sub_" + u.name + ".txt"));
        std::string words, subst;
        for (const auto& w : u.words) words += (words.empty() ? "" : " ") + w;
        for (const auto& w : u.substituted) subst += (subst.empty() ? "" : " ") + w;
        // Comparing whole sets means that every path must spell the transcript: one path with a
        // word missing or added would put a second sequence in the set.
        EXPECT_EQ(word_sequences(ref, alphabet_), std::set<std::string>{words});
        EXPECT_EQ(word_sequences(sub, alphabet_), std::set<std::string>{subst});
        // Otherwise the substituted network could be a copy of the reference and still pass.
        EXPECT_NE(words, subst);
        // The first arc enters through the main network's grammar symbol.
        std::istringstream first(ref.substr(0, ref.find('\n')));
        int from = -1, to = -1, in = -1, out = -1;
        first >> from >> to >> in >> out;
        EXPECT_EQ(from, 0);
        EXPECT_EQ(in, alphabet_.word_index("LVCSR_0"));
        DX_SR::WFSTNetworkBuild builder;
        for (const std::string* text : {&ref, &sub}) {
            std::unique_ptr<Juicer::WFSTNetwork> net(builder.build_from_str(*text, &alphabet_, 9.0f, -5.0f));
            ASSERT_NE(net, nullptr);
            EXPECT_EQ(net->verify(&alphabet_), 0);
        }
        std::ifstream bin(path("ref_" + u.name + ".wfst"), std::ios::binary);
        Juicer::WFSTNetwork net;
        ASSERT_EQ(net.readBinary(bin, &alphabet_), 0);
        EXPECT_EQ(net.verify(&alphabet_), 0);
    }
    // "five five": sil? F AY five V (sp* | sil)? F AY five V sil?, by labels.
    std::set<std::vector<int>> arcs;
    std::istringstream lines(yk_test::read_file(path("ref_cards004.txt")));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream f(line);
        std::vector<int> v;
        for (int x; f >> x;) v.push_back(x);
        arcs.insert(v);
    }
    const int F = alphabet_.hmm_index("F"), AY = alphabet_.hmm_index("AY"), V = alphabet_.hmm_index("V");
    const int five = alphabet_.word_index("five_0"), sp = alphabet_.hmm_index("sp"), sil = alphabet_.hmm_index("sil");
    // States 1 and 2 are joined by two arcs, one with label 0 that skips the silence and one that
    // takes it. The word label comes between AY and V, on an arc of its own.
    for (const std::vector<int>& arc : std::vector<std::vector<int>>{
             {1, 2, 0, 0}, {1, 2, sil, 0}, {2, 3, F, 0}, {3, 4, AY, 0}, {4, 5, five, 0}, {5, 6, V, 0}})
        EXPECT_EQ(arcs.count(arc), 1u) << arc[0] << " " << arc[1] << " " << arc[2];
    int loops = 0, sil_arcs = 0;
    for (const auto& arc : arcs) {
        // The length is checked first, because the line of the final state has a single number and
        // arc[2] would lie past its end.
        loops += arc.size() == 4 && arc[0] == arc[1] && arc[2] == sp;
        sil_arcs += arc.size() == 4 && arc[2] == sil;
    }
    EXPECT_EQ(loops, 1) << "short pauses between the words";
    EXPECT_EQ(sil_arcs, 3) << "silence at both ends and between the words";
}

TEST_F(An4Resources, ConfigurationNamesTheWrittenFilesAndItsProjectionWorks) {
    qbl::CFileConfig conf;
    ASSERT_NO_THROW(conf.Init(path("sr.conf")));
    for (const char* key : {"DX_SR\\Extractor\\an4\\hlda_path", "DX_SR\\Extractor\\an4\\cms_path",
                            "DX_SR\\Models\\an4\\hmm_file", "DX_SR\\WfstNetwork\\an4\\bin_file",
                            "DX_SR\\WfstNetwork\\an4\\dict_file", "DX_SR\\WfstNetwork\\an4\\lexicon_tree"})
        EXPECT_TRUE(std::filesystem::exists(path(conf[key]))) << key;
    EXPECT_EQ(conf["DX_SR\\Models\\an4\\type"], "gmm");
    EXPECT_EQ(conf["DX_SR\\WfstDecoder\\an4\\wfst_config\\0"], "an4");
    EXPECT_EQ(conf["DX_SR\\Extractor\\an4\\num_plp_dim"], "123");
    EXPECT_EQ(conf["DX_SR\\Extractor\\an4\\num_hlda_dim"], "39");
    EXPECT_EQ(conf["DX_SR\\Extractor\\an4\\is_off_line"], "1");

    // File layouts: HLDA int32 123, int32 39, 39 x 123 doubles; CMS uint16 123, uint16 0,
    // 2 x 123 floats.
    const std::string hlda = yk_test::read_file(path("an4.hlda"));
    ASSERT_EQ(hlda.size(), 8u + 123u * 39u * 8u);
    int32_t dims[2];
    std::memcpy(dims, hlda.data(), 8);
    EXPECT_EQ(dims[0], 123);
    EXPECT_EQ(dims[1], 39);
    const std::string cms = yk_test::read_file(path("an4.cms"));
    ASSERT_EQ(cms.size(), 4u + 2u * 123u * 4u);
    uint16_t head[2];
    std::memcpy(head, cms.data(), 4);
    EXPECT_EQ(head[0], 123);
    EXPECT_EQ(head[1], 0);

    // The matrix from the file, in the pipeline: c0 and c1 follow the model's front end.
    DX_SR::ExtractorConfig config = an4kit::extractor_config();
    config.hlda_data.resize(123 * 39);
    // Skips the 8 bytes of the two dimensions. The vector must already have its 4797 elements,
    // since memcpy does not grow it.
    std::memcpy(config.hlda_data.data(), hlda.data() + 8, config.hlda_data.size() * 8);
    std::string error;
    auto pipe = DX_SR::FeatExtractors::build_feature_pipeline(config, "an4", &error);
    ASSERT_NE(pipe, nullptr) << error;
    std::vector<int16_t> pcm;
    ASSERT_EQ(an4kit::read_pcm16(yk_test::pocketsphinx_testdata("goforward.raw"), pcm, error), 0) << error;
    std::string a, b;
    ASSERT_EQ(pipe->extract(std::string(reinterpret_cast<const char*>(pcm.data()), pcm.size() * 2), a), 0);
    ASSERT_EQ(pipe->extract("", b), 0);
    a += b;
    const an4kit::Frames ref = an4kit::sphinx_features(an4kit::sphinx_cepstra(pcm));
    const size_t n = std::min(ref.size(), a.size() / (39 * 4));
    ASSERT_GT(n, 200u);
    for (int d = 0; d < 2; ++d) {
        // Means are not subtracted, unlike in a Pearson correlation, so a constant offset between
        // the two sides counts too.
        double sxy = 0, sxx = 0, syy = 0;
        for (size_t t = 0; t < n; ++t) {
            float y;
            // Value d of frame t lies at float t * 39 + d: for t = 2, d = 1 that is 79, byte 316.
            std::memcpy(&y, a.data() + (t * 39 + static_cast<size_t>(d)) * 4, 4);
            sxy += y * ref[t][static_cast<size_t>(d)];
            sxx += static_cast<double>(y) * y;
            syy += static_cast<double>(ref[t][static_cast<size_t>(d)]) * ref[t][static_cast<size_t>(d)];
        }
        EXPECT_GT(sxy / std::sqrt(sxx * syy), 0.97) << "dimension " << d;
    }
}

// Builds a small WAV in memory, two-channel at first, then changes only its channel count and
// reads it again, so the refusal is tied to the channels and not to another part of the header.
TEST(An4Kit, AudioReaderRefusesWhatIsNotMonoPcm) {
    const std::string dir = std::string(YK_TEST_BINARY_DIR) + "/an4_kit_audio";
    std::filesystem::create_directories(dir);
    std::string riff = "RIFF0000WAVEfmt ";
    const unsigned char fmt[] = {16, 0, 0, 0, 1, 0, 2, 0, 0x80, 0x3e, 0, 0, 0, 0, 0, 0, 4, 0, 16, 0};
    riff.append(reinterpret_cast<const char*>(fmt), sizeof fmt);
    // The length is given because the text holds zero bytes, at which a plain literal would stop:
    // 4 bytes of name, 4 of size and 4 of samples.
    riff += std::string("data\x04\0\0\0\1\0\2\0", 12);
    yk_test::write_file(dir + "/stereo.wav", riff);
    yk_test::write_file(dir + "/short.wav", "RIFF");
    std::vector<int16_t> pcm;
    std::string error;
    EXPECT_EQ(an4kit::read_pcm16(dir + "/stereo.wav", pcm, error), -1);
    EXPECT_NE(error.find("not 16-bit mono 16 kHz PCM"), std::string::npos) << error;
    EXPECT_EQ(an4kit::read_pcm16(dir + "/short.wav", pcm, error), -1);
    EXPECT_NE(error.find("not a RIFF WAVE file"), std::string::npos) << error;
    // Byte 22 follows the 16 characters of text and 6 bytes of fmt.
    riff[22] = 1;  // mono
    yk_test::write_file(dir + "/mono.wav", riff);
    ASSERT_EQ(an4kit::read_pcm16(dir + "/mono.wav", pcm, error), 0) << error;
    EXPECT_EQ(pcm, (std::vector<int16_t>{1, 2}));
}

}  // namespace
