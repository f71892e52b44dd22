// libFuzzer target: any bytes as a text through the whole Chinese pipeline over a tiny
// word dictionary and rule file (written once into a temporary folder): sentence by
// sentence through TextAnalysisCHS, and the raw bytes straight into TextToUtterance as a
// tokenised sentence with its inline tags. The first byte picks the variety and the
// sentence settings. Every returned position must move on inside the text.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "g2p/chinese/emorna_segment_api.h"
#include "g2p/chinese/polyphone_rules.h"
#include "g2p/chinese/text_analysis_chs.h"
#include "g2p/chinese/tone_sandhi.h"
#include "g2p/pinyin.h"
#include "tests/support/iconv_text.h"
#include "word_data_writer.h"

namespace {

uint16_t code(const char* pinyin) { return static_cast<uint16_t>(GetiCodeMandarin(pinyin)); }

std::string g(const char* utf8) { return yk_test::gbk(utf8); }

// The tiny data: a few words with the polyphones the rules name, and rules of every kind.
std::string make_data() {
    std::string dir = (std::filesystem::temp_directory_path() / "yk_chs_fuzz_XXXXXX").string();
    if (mkdtemp(dir.data()) == nullptr) std::abort();
    word_data::dictionary d;
    d.pos_names = {"n", "v", "m"};
    d.default_weight = -20.0;
    d.words = {
        {g("你"), {code("ni3")}, {}, 0, 50},        {g("好"), {code("hao3")}, {}, 1, 50},
        {g("你好"), {code("ni3"), code("hao3")}, {}, 1, 80},
        {g("一"), {code("yi1")}, {}, 2, 90},        {g("个"), {code("ge4")}, {}, 2, 60},
        {g("不"), {code("bu4")}, {}, 1, 90},        {g("是"), {code("shi4")}, {}, 1, 90},
        {g("银行"), {code("yin2"), code("hang2")}, {}, 0, 40},
        {g("行"), {code("xing2")}, {}, 1, 40},      {g("长"), {code("chang2")}, {}, 1, 40},
        {g("大"), {code("da4")}, {}, 1, 40},        {g("地"), {code("di4")}, {}, 0, 40},
        {g("二"), {code("er4")}, {}, 2, 40},        {g("零"), {code("ling2")}, {}, 2, 40},
        {g("爱"), {code("ai4")}, {}, 1, 40},        {g("幺"), {code("yao1")}, {}, 2, 40},
    };
    word_data::save_word_data(d, dir + "/word_data.dat");
    std::ofstream rules(dir + "/polyphoneRules.txt", std::ios::binary);
    rules << g("行 hang2 bc1:银/商\n长 zhang3 ac1:大 aw0:长大\n好 hao4 bp1:v ap0:n bw2:你 zz1:x\n乐 yue0 ac1:器\n");
    return dir;
}

struct data_folder {
    std::string dir = make_data();
    data_folder() {
        if (emorna_segment_init_res(dir.c_str()) != 1 || InitPolyphoneRules(dir.c_str()) != 1) std::abort();
    }
    ~data_folder() {
        emorna_segment_uninit_res();
        clearPolyphoneRules();
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static data_folder folder;
    if (size == 0) return 0;
    const uint8_t flags = data[0];
    std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    text = text.substr(0, text.find('\0'));
    TTEXTHANDLECHS* handle = TextInitialCHS(nullptr, (flags & 1) != 0 ? 1 : 0);
    if (handle == nullptr) return 0;
    SetReturnIsEndCHS(handle, (flags >> 1) & 1);
    SetReadPuncCHS(handle, (flags >> 2) & 1);
    handle->text_kind = 2;
    const char* p = text.c_str();
    const char* end = p + text.size();
    while (*p != '\0') {
        TUTTERANCE* utt = AllocUtterance(nullptr);
        const char* next = (flags & 8) != 0 ? TextAnalysis_SylCountCHS(handle, p, utt) : TextAnalysisCHS(handle, p, utt);
        std::string a, b, c;
        putout0(utt, &a, &b);
        UtteranceToText(utt, &a, &b, &c);
        FreeUtterance(utt);
        ClearTextInfoCHS(handle);
        if (next == nullptr) break;
        if (next < p || next > end) std::abort();
        if (next == p) break;
        p = next;
    }
    TUTTERANCE* utt = AllocUtterance(nullptr);
    TextToUtterance(text.c_str(), utt, handle, text.c_str());
    if (utt->syllable_count > 0 && handle->char_count < utt->syllable_count) std::abort();
    PolyphoneProcess(handle, utt);
    ToneSandhi(handle, utt);
    PyCorrect(handle, utt);
    FreeUtterance(utt);
    TextFreeCHS(handle);
    return 0;
}
