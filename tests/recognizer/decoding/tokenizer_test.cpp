/*
 * Checks that tokens come out as the text between runs of delimiter characters, with no empty
 * tokens, and that a tokenizer answers false before any text is attached.
 */
#include "recognizer/decoding/tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> all(DX_SR::tokenizer& tok) {
  std::vector<std::string> out;
  // Starts non-empty, so the check after the loop sees next() clear it even when there are no
  // tokens.
  std::string t = "stale";
  while (tok.next(t)) out.push_back(t);
  EXPECT_EQ(t, "") << "cleared after the last token";
  return out;
}

TEST(Tokenizer, SplitsOnRunsOfDelimiters) {
  using V = std::vector<std::string>;
  // The explicit length 3 keeps the NUL in the string; it separates "a" from "b" although only a
  // comma is asked for.
  const std::string nul_inside("a\0b", 3);
  const struct {
    std::string text;
    const char* delimiters;
    V tokens;
  } cases[] = {
      {"a\r\n\r\nb", "\r\n", {"a", "b"}},
      {"", "\r\n", {}},
      {"\r\n\r\n", "\r\n", {}},
      {"0 1 2 3\r\n4", "\r\n", {"0 1 2 3", "4"}},
      {"  x \t y\n", " \t\r\n", {"x", "y"}},
      {nul_inside, ",", {"a", "b"}},
  };
  for (const auto& c : cases) {
    DX_SR::tokenizer tok(c.text.data(), c.text.size(), c.delimiters);
    EXPECT_EQ(all(tok), c.tokens) << c.text;
  }
}

TEST(Tokenizer, DefaultAndEmptyStringAttach) {
  DX_SR::tokenizer none;
  std::string t;
  EXPECT_FALSE(none.next(t));
  const std::string text = "p q";
  DX_SR::tokenizer tok;
  tok.set_strs(text, " ");
  tok.set_strs(std::string(), "x");  // an empty string changes nothing
  EXPECT_EQ(all(tok), (std::vector<std::string>{"p", "q"}));
}

}  // namespace
