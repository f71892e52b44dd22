/*
 * Pins the name given for each word type code in a table that includes gaps: 103 and 106, next to
 * valid codes, must give the same fallback text as 5 and -1.
 */
#include "eval/modes/word_type.h"

#include <gtest/gtest.h>

namespace ype = yk_asr_pronunciation_evaluate;

namespace {

TEST(WordTypeTest, Names) {
  const std::pair<int, const char*> cases[] = {
      {100, "BASE WORD"},
      {101, "EXPEND WORD"},
      {102, "OOV G2P WORD"},
      {104, "USER DEFINE PRON WORD"},
      {105, "NULL WORD"},
      {1033, "OOV WORD"},
      {103, "invalid word type tag"},
      {106, "invalid word type tag"},
      {5, "invalid word type tag"},
      {-1, "invalid word type tag"},
  };
  for (const auto& [type, name] : cases) EXPECT_STREQ(ype::word_type_to_cstr(type), name) << type;
}

}  // namespace
