/*
 * Pins the printed names of the word match tags and the mapping from aligner status to tag,
 * including values outside both ranges.
 */
#include "eval/modes/match_tag.h"

#include <gtest/gtest.h>

namespace ype = yk_asr_pronunciation_evaluate;

namespace {

TEST(MatchTagTest, Names) {
  const std::pair<int, const char*> cases[] = {
      {0, "WT_MATCH"}, {1, "WT_INSERT"}, {2, "WT_DELETE"}, {3, "WT_SUBSTITUTE"},
      {4, "WT_OOV"},   {5, "WT_UNKNOW"}, {-1, "WT_UNKNOW"}, {1000, "WT_UNKNOW"},
  };
  for (const auto& [tag, name] : cases) EXPECT_STREQ(ype::match_tag_to_cstr(tag), name) << tag;
}

// The two numberings differ: substitution is status 1 but tag 3, insertion the reverse.
TEST(MatchTagTest, AlignerStatusToTag) {
  // aligner status: 0 match, 1 substitution, 2 deletion, 3 insertion, -1 failure
  const std::pair<int, int> cases[] = {{0, 0}, {1, 3}, {2, 2}, {3, 1}, {-1, 5}, {4, 5}};
  for (const auto& [status, tag] : cases) EXPECT_EQ(ype::match_status_to_tag(status), tag) << status;
}

}  // namespace
