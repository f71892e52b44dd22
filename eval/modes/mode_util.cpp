/*
 * Small helpers shared by the modes: parsing setting texts, clamping word limits, trimming phone
 * names and reporting a missing reference.
 */
#include "eval/modes/mode_util.h"

#include <cstring>
#include <strings.h>

#include "base/logger.h"
#include "eval/error_code.h"

namespace yk_asr_pronunciation_evaluate {

bool str_to_value(const char* text, bool& value) {
  // Null is tested first because the string comparisons need a real string.
  if (text == nullptr || strcasecmp(text, "true") == 0 || strcmp(text, "1") == 0) {
    value = true;
    return true;
  }
  if (strcasecmp(text, "false") == 0 || strcmp(text, "0") == 0) {
    value = false;
    return true;
  }
  return false;
}

std::size_t word_limit(int configured) { return configured < 0 ? 0 : static_cast<std::size_t>(configured); }

std::string triphone_to_mono(const std::string& name) {
  std::size_t first = name.find_first_of("-+");
  if (first == std::string::npos) return name;
  std::size_t last = name.find_last_of("-+");
  // For "k-ae+t" the marks are at 1 and 4, so two characters from index 2 are kept. In "a-b" both
  // searches find index 1, and 1 < 3 returns the name whole.
  if (last < first + 2) return name;
  return name.substr(first + 1, last - first - 1);
}

int pron_evaluate_mode_no_reference(const char* source, const char* operation) {
  YK_RICH_LOG(3, source, operation, __LINE__, "%s failed, the session has no accepted reference", operation);
  set_error_code(EC_NO_VALID_REFERENCE, true);
  return 0;
}

}  // namespace yk_asr_pronunciation_evaluate
