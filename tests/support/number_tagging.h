#pragma once

// Runs of the Chinese number tagging on UTF-8 text (tests only): the text goes in as
// GBK and the tagged result comes back as UTF-8, so expected rows read as written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "g2p/chinese/numbers/digit_process.h"
#include "g2p/chinese/numbers/digit_rules.h"
#include "tests/support/iconv_text.h"

namespace yk_test {

inline std::string utf8(const std::string& gbk_text) { return iconv_text(gbk_text, "GBK", "UTF-8"); }

/// The whole pass over `text`; fails the test when it does not report success.
inline std::string tag_text(const std::string& text) {
    const std::string source_gbk = gbk(text);
    std::vector<char> source(source_gbk.begin(), source_gbk.end());
    source.push_back('\0');
    std::vector<char> target(kDigitTargetSize);
    TTEXTHANDLECHS* handle = TextInitialCHS(nullptr, 0);
    const int ok = TextDigitalProcess(handle, source.data(), target.data(), target.size());
    TextFreeCHS(handle);
    EXPECT_EQ(ok, 1) << text;
    EXPECT_EQ(source[0], '\0') << text;
    return utf8(target.data());
}

/// What one rule makes of the text at `offset` bytes (of GBK) into `text`, with
/// `written` already in the target: the target afterwards and the source left over, or
/// "not taken" when the rule returns 0 (then nothing may have moved).
using rule_fn = int (*)(const char*, const char**, DigitWriter*);
struct rule_result {
    std::string target;
    std::string rest;
};
inline rule_result run_rule(rule_fn rule, const std::string& context, const std::string& text,
                            const std::string& written = "") {
    const std::string whole = gbk(context + text);
    const size_t offset = gbk(context).size();
    std::vector<char> buffer(kDigitTargetSize);
    DigitWriter out(buffer.data(), buffer.size());
    out.put(gbk(written));
    const char* p = whole.c_str() + offset;
    const int taken = rule(whole.c_str(), &p, &out);
    if (taken == 0) {
        EXPECT_EQ(p, whole.c_str() + offset) << "a rule that does not take the text must not move";
        EXPECT_EQ(std::string(out.written()), gbk(written));
        return {"not taken", ""};
    }
    return {utf8(std::string(out.written())), utf8(p)};
}

/// One row of a rule's table: the rule on `input` after `context`, with `written`
/// already in the target; `target` is "not taken" when the rule must leave the text.
struct written_rule_row {
    std::string context, input, written, target, rest;
    const char* what;
};
/// The same with nothing written before the text.
struct rule_row {
    std::string context, input, target, rest;
    const char* what;
};

inline void check_written_rule_rows(rule_fn rule, const std::vector<written_rule_row>& rows) {
    for (const auto& r : rows) {
        const auto got = run_rule(rule, r.context, r.input, r.written);
        EXPECT_EQ(got.target, r.target) << r.what;
        if (r.target != "not taken") {
            EXPECT_EQ(got.rest, r.rest) << r.what;
        }
    }
}

inline void check_rule_rows(rule_fn rule, const std::vector<rule_row>& rows) {
    std::vector<written_rule_row> written;
    for (const auto& r : rows) written.push_back({r.context, r.input, "", r.target, r.rest, r.what});
    check_written_rule_rows(rule, written);
}

}  // namespace yk_test
