#pragma once

// A word dictionary written with the word_data writer into a folder of its own, for
// the tests of the segmenter and the steps above it. The folder is removed and the
// process-wide dictionary unloaded when the rig goes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "g2p/word_data_dic.h"
#include "tests/support/files.h"
#include "word_data_writer.h"

namespace yk_test {

class word_data_rig {
public:
    word_data_rig() {
        std::string pattern = (std::filesystem::temp_directory_path() / "yk_word_rig_XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) m_dir = pattern;
        DOZUvodure::eMornaWordDataDic::sharedInstance().unInitRes();
    }
    ~word_data_rig() {
        DOZUvodure::eMornaWordDataDic::sharedInstance().unInitRes();
        std::error_code ignored;
        if (!m_dir.empty()) std::filesystem::remove_all(m_dir, ignored);
    }
    word_data_rig(const word_data_rig&) = delete;
    word_data_rig& operator=(const word_data_rig&) = delete;

    /// Writes `dict` as word_data.dat (replacing an earlier one) and returns the folder.
    std::string write(const word_data::dictionary& dict) {
        write_file(m_dir / "word_data.dat", word_data::write_word_data(dict));
        return m_dir.string();
    }
    /// Writes `dict` and loads it as the process-wide dictionary; true when it loaded.
    bool load(const word_data::dictionary& dict) {
        auto& dic = DOZUvodure::eMornaWordDataDic::sharedInstance();
        dic.unInitRes();
        return dic.initRes(write(dict)) == 1;
    }
    const std::filesystem::path& dir() const { return m_dir; }

private:
    std::filesystem::path m_dir;
};

}  // namespace yk_test
