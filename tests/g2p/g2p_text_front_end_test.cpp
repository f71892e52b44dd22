#include "g2p/g2p_text_front_end.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/tts_data_kit.h"

namespace {

using yk_asr_pronunciation_evaluate::open_text_front_end;
using yk_asr_pronunciation_evaluate::set_text_front_end_factory;
using yk_asr_pronunciation_evaluate::text_front_end;

TEST(g2p_text_front_end, the_service_opens_it_by_default_and_gets_phones) {
    yk_test::tts_data_kit kit;
    yk_asr_pronunciation_evaluate::install_g2p_text_front_end();
    std::unique_ptr<text_front_end> fe = open_text_front_end(kit.dir());
    ASSERT_NE(fe, nullptr);
    std::string phones;
    ASSERT_TRUE(fe->prepare("cat", phones));
    EXPECT_EQ(phones, "k ae t ");
    EXPECT_FALSE(fe->prepare("", phones));
    // A factory installed by a caller wins over the default.
    set_text_front_end_factory([](const std::string&) { return std::unique_ptr<text_front_end>(); });
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(open_text_front_end(kit.dir()), nullptr);
    ::testing::internal::GetCapturedStdout();
    set_text_front_end_factory(nullptr);
}

// The front end cuts one reference word into several where it holds a hyphen or an
// apostrophe or runs over 24 letters; the word's pronunciation is all of theirs, in order.
// Expected phones: the tiny lexicon's entries and, for the 24 letters of "dog" repeated
// (not in the lexicon), its default letter rules d, o -> aa, g.
TEST(g2p_text_front_end, a_word_cut_into_several_gets_the_phones_of_all_in_order) {
    yk_test::tts_data_kit kit;
    yk_asr_pronunciation_evaluate::install_g2p_text_front_end();
    std::unique_ptr<text_front_end> fe = open_text_front_end(kit.dir());
    ASSERT_NE(fe, nullptr);
    std::string dogs;
    for (int i = 0; i < 8; ++i) dogs += "d aa g ";
    const struct {
        const char* word;
        std::string phones;
    } cases[] = {
        {"cat", "k ae t "},
        {"hello-world", "hh ah l ow w er l d "},
        // The analysis reads a final 's as "is": after the stem it is s, z or ih z.
        {"cat's", "k ae t s "},
        {"dog's", "d ao g z "},
        {"hello-world's", "hh ah l ow w er l d z "},
        // It reads a final n't as "not" (spelled here, as the tiny lexicon lacks it); the
        // contraction adds only t to the stem.
        {"daren't", "d ae r eh n t "},
        {"shan't", "eh s ey ch ah eh n t "},
        // It reads 'd, 've and 'm as letters, 'll and 're as "will" and "are"; as
        // contractions they add a consonant, with a schwa where the stem's last sound
        // would swallow it.
        {"hello'd", "hh ah l ow d "},
        {"cat'd", "k ae t ah d "},
        {"hello've", "hh ah l ow v "},
        {"dog've", "d ao g ah v "},
        {"i'm", "ay m "},
        {"hello'll", "hh ah l ow l "},
        {"dog'll", "d ao g ah l "},
        {"two're", "t uw r "},
        {"cat're", "k ae t er "},
        {"dogdogdogdogdogdogdogdogcat", dogs + "k ae t "},
        {"dog cat", "d ao g k ae t "},
    };
    for (const auto& c : cases) {
        std::string phones = "left over";
        ASSERT_TRUE(fe->prepare(c.word, phones)) << c.word;
        EXPECT_EQ(phones, c.phones) << c.word;
    }
    // A piece read as Chinese has no English phones: the word is not sounded out whole.
    std::string phones = "left over";
    EXPECT_FALSE(fe->prepare("cat" + yk_test::gbk("中"), phones));
    EXPECT_EQ(phones, "left over");
}

// Every word the service asks about is English: a number with few letters around it is
// read as English, not as Chinese (which the front end would guess for a text that is
// mostly digits). A number with a plural s is said with the plural ending after its last
// word (s, z or ih z as after any noun), not with the letter s spelled. Expected phones:
// the tiny lexicon's one (w ah n), two (t uw) and hundred (hh ah n d r ih d).
TEST(g2p_text_front_end, numbers_are_read_in_english) {
    yk_test::tts_data_kit kit;
    yk_asr_pronunciation_evaluate::install_g2p_text_front_end();
    std::unique_ptr<text_front_end> fe = open_text_front_end(kit.dir());
    ASSERT_NE(fe, nullptr);
    const struct {
        const char* word;
        std::string phones;
    } cases[] = {
        {"2", "t uw "},
        {"100", "w ah n hh ah n d r ih d "},
        {"200", "t uw hh ah n d r ih d "},
        {"2s", "t uw z "},
        {"100s", "w ah n hh ah n d r ih d z "},
        {"100S", "w ah n hh ah n d r ih d z "},
        {"100's", "w ah n hh ah n d r ih d z "},
    };
    for (const auto& c : cases) {
        std::string phones = "left over";
        ASSERT_TRUE(fe->prepare(c.word, phones)) << c.word;
        EXPECT_EQ(phones, c.phones) << c.word;
    }
    // Double-byte characters have no English reading: such a word is not sounded out.
    for (const std::string& word : {yk_test::gbk("中"), "100" + yk_test::gbk("中"), yk_test::gbk("２")}) {
        std::string phones = "left over";
        EXPECT_FALSE(fe->prepare(word, phones)) << word;
        EXPECT_EQ(phones, "left over");
    }
}

TEST(g2p_text_front_end, a_directory_without_data_gives_none) {
    yk_asr_pronunciation_evaluate::install_g2p_text_front_end();
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(open_text_front_end("/nonexistent/g2p_data"), nullptr);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("Error! Initialization of text library is failed!\n"), std::string::npos) << printed;
}

}  // namespace
