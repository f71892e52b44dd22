#pragma once

// GBK test strings made from UTF-8 source text by the engine's landed converter.
#include <gtest/gtest.h>

#include <string>

#include "base/text_encoding.h"

namespace gbk_kit {

/// The GBK bytes of a UTF-8 literal; fails the test when GBK cannot hold it.
inline std::string gbk(const std::string& utf8) {
  std::string out;
  EXPECT_EQ(base_tools::utf8_to_gbk(utf8, out), 0u) << utf8;
  return out;
}

/// UTF-8 rendering of GBK bytes, for readable failure messages.
inline std::string utf8(const std::string& gbk_bytes) {
  std::string out;
  base_tools::gbk_to_utf8(gbk_bytes, out);
  return out;
}

}  // namespace gbk_kit
