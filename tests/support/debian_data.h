#pragma once

// Real data from Debian packages that scripts/setup installs. A test that needs it
// checks with ASSERT_TRUE(yk_test::debian_data_present(path)): a missing file fails
// the test with the package to install, never skips it, since a skip would only hide a
// machine that was not set up.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace yk_test {

inline const std::string kPocketsphinxTestData = "/usr/share/pocketsphinx/test/data";
inline const std::string kPocketsphinxEnUs = "/usr/share/pocketsphinx/model/en-us";
/// Licence texts of base-files: plain English prose that no one here wrote.
inline const std::string kCommonLicenses = "/usr/share/common-licenses";
/// Festival's CMU lexicon (festlex-cmu), with syllable stress.
inline const std::string kFestlexCmu = "/usr/share/festival/dicts/cmu/cmudict-0.4.out";
/// The SQLite phrase database of pinyin-database (Chinese phrases with frequencies).
inline const std::string kPinyinDatabase = "/usr/share/pinyin-database/main.db";
/// apt's Simplified Chinese message catalogue (real Chinese sentences).
inline const std::string kAptZhCnCatalog = "/usr/share/locale/zh_CN/LC_MESSAGES/apt.mo";
/// Unihan readings (kMandarin and others) of unicode-data, bzip2-compressed; read with bz2_text.h.
inline const std::string kUnihanReadings = "/usr/share/unicode/Unihan_Readings.txt.bz2";
/// Unihan variants (kSimplifiedVariant, kTraditionalVariant), bzip2-compressed.
inline const std::string kUnihanVariants = "/usr/share/unicode/Unihan_Variants.txt.bz2";
/// Rime's Terra Pinyin dictionary (rime-data-terra-pinyin): word readings with tones.
inline const std::string kTerraPinyin = "/usr/share/rime-data/terra_pinyin.dict.yaml";

/// A file of the pocketsphinx-testdata package.
inline std::string pocketsphinx_testdata(const std::string& relative) {
    return kPocketsphinxTestData + "/" + relative;
}

/// A file of the pocketsphinx-en-us package.
inline std::string pocketsphinx_en_us(const std::string& relative) {
    return kPocketsphinxEnUs + "/" + relative;
}

/// The Debian package that ships `path`, by its directory.
inline std::string debian_package_of(const std::string& path) {
    if (path.rfind(kPocketsphinxTestData, 0) == 0) return "pocketsphinx-testdata";
    if (path.rfind(kPocketsphinxEnUs, 0) == 0) return "pocketsphinx-en-us";
    if (path == kFestlexCmu) return "festlex-cmu";
    if (path.rfind(kCommonLicenses, 0) == 0) return "base-files";
    if (path == kPinyinDatabase) return "pinyin-database";
    if (path == kTerraPinyin) return "rime-data-terra-pinyin";
    if (path == kAptZhCnCatalog) return "apt";
    if (path == "/usr/bin/flite") return "flite";
    if (path == "/usr/bin/espeak-ng") return "espeak-ng";
    return "that ships " + path;
}

/// Success when `path` exists; otherwise a failure that names the
/// missing file and the package to install.
inline ::testing::AssertionResult debian_data_present(const std::string& path) {
    std::error_code error;
    if (std::filesystem::exists(path, error)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "test data " << path << " is missing: install the Debian package "
           << debian_package_of(path) << " (scripts/setup installs it)";
}

}  // namespace yk_test
