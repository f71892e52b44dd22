// libFuzzer target: any bytes as the head of word_data.dat (zeros follow, room for the
// GBK/3 and GBK/4 tables), loaded and, when it loads, searched by prefix, word and
// GBK/3-4 code. The words searched for are cut from the input's last bytes.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "g2p/word_data_dic.h"
#include "word_data_writer.h"

namespace {

// A folder of its own, removed at exit.
struct temp_folder {
    temp_folder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "yk_fuzz_word_data_XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();  // the harness cannot run at all
        path = pattern;
    }
    ~temp_folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

const std::string& folder() {
    static const temp_folder dir;
    return dir.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string file = bytes + std::string((kGbk3Cells + kGbk4Cells) * 2, '\0');
    {
        FILE* out = std::fopen((folder() + "/word_data.dat").c_str(), "wb");
        if (out == nullptr) std::abort();
        std::fwrite(file.data(), 1, file.size(), out);
        std::fclose(out);
    }
    auto& dic = DOZUvodure::eMornaWordDataDic::sharedInstance();
    dic.unInitRes();
    if (dic.initRes(folder()) != 1) return 0;

    const std::string tail = bytes.substr(bytes.size() > 16 ? bytes.size() - 16 : 0);
    const uint32_t prefixes = dic.header().prefix_count;
    for (uint32_t p = 0; p < prefixes && p < 16 && p < kWordDataPrefixes; ++p) {
        const std::string first = word_data::prefix_character(static_cast<int>(p));
        auto item = dic.searchByPrefix(first.c_str());
        if (!item) continue;
        for (size_t chars = 1; chars <= 9; ++chars) {
            std::string word = first + tail.substr(0, 2 * (chars - 1));
            (void)item->searchWordInfo(word.c_str());
        }
    }
    EMORNA_GBK34_INFO info;
    for (const char* c : {"\x81\x40", "\xA0\xFE", "\xAA\x40", "\xFE\xA0"}) (void)dic.findGBK34Pinyin(c, info);
    for (int i = -1; i < 4; ++i) (void)dic.getPosIndex(dic.getPosByIndex(i));
    return 0;
}
