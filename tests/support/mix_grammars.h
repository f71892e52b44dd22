#pragma once

// A small grammar trio for mixing an adaptation grammar into a full grammar: an
// alphabet text, a full grammar, its reverse and an adaptation grammar (version-1
// images laid out by gram_image, lm scale 1, no insertion penalty), with the
// interpolated weights worked out outside the library. Header only.
#include <cstdint>
#include <string>

#include "tests/support/gram_image.h"

namespace yk_test::mix_grammars {

// Labels: <eps> 0, <s> 5, </s> 6, go 7, run 8, ran 9, hi 10, LVCSR_0 11, #phi 15.
inline const char kAlphabet[] =
    "eps 0\nstart 5\nend 6\nshort_pause_symbol 2\nhmm_label_range 3\nmono_label_range 5\n"
    "word_label_range 11\nclass_label_range 11\ngrammar_label_range 14\nexpand_label_range 16\nentry_cnt 16\n"
    "<eps> <eps>\nh1 h1\nsp sp\na a\nb b\n<s> <s>\n</s> </s>\ngo_0 go\nrun_0 run\nran_0 ran\nhi_0 hi\n"
    "LVCSR_0 LVCSR_0\n$name $name\n$place $place\nhello hello\n#phi #phi\n";
constexpr std::uint32_t kGo = 7, kRun = 8, kRan = 9, kHi = 10, kPhi = 15;

// Reverse grammar: 0 -go-> 1, 0 -run-> 2; 1 backs off to 0, 1 -ran-> 2; 2 backs off.
inline std::string reverse_image() {
    return gram_image({{{1, -1.0f, kGo}, {2, -2.0f, kRun}},
                       {{0, -0.5f, 0}, {2, -0.7f, kRan}},
                       {{0, -0.25f, 0}}},
                      {{2, 0.0f}});
}

// Full grammar: state 1 reaches "run" only through two back-off arcs (1 -> 4 -> 0).
inline std::string full_image() {
    return gram_image({{{1, -0.8f, kGo}, {2, -1.6f, kRun}, {3, -3.0f, kHi}},
                       {{4, -0.4f, 0}, {2, -0.6f, kRan}},
                       {{0, -0.3f, 0}},
                       {{0, -0.1f, 0}},
                       {{0, -0.2f, 0}, {3, -2.5f, kHi}}},
                      {{2, 0.0f}});
}

// Adaptation grammar: 0 -go-> 1 -{run, ran}-> 2; 0 -hi-> 2; 2 has no arcs.
inline std::string mixed_image() {
    return gram_image({{{1, -0.3f, kGo}, {2, -1.0f, kHi}},
                       {{2, -0.9f, kRun}, {2, -0.2f, kRan}},
                       {}},
                      {{2, 0.0f}});
}

// ln(0.5 e^a + 0.5 e^b), worked out in double precision outside the library.
constexpr float kHiMix = -1.5662191695f;   // a -3.0, b -1.0
constexpr float kGoMix = -0.5190701964f;   // a -0.8, b -0.3
constexpr float kRanMix = -0.3801319282f;  // a -0.6, b -0.2
constexpr float kRunMix = -1.3521387267f;  // a -2.2 (two back-offs + -1.6), b -0.9

}  // namespace yk_test::mix_grammars
