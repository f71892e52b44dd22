#pragma once

// Digit labels and the keyword window searches of the Chinese number tagging.
//
// A window is measured in counted bytes: blanks, "#", "&" and "|" are passed without
// being counted, and so are whole tags ("<" to the next ">") and digit labels ("\" to
// the next "\"); every other byte counts one, a GBK character two.
#include "g2p/chinese/text_handle_chs.h"

/// Labels written in front of digits, read by the digit pronunciation.
inline constexpr const char* kDigLabelDigital = "\\dig=digital\\";    // a number
inline constexpr const char* kDigLabelTelegram = "\\dig=telegram\\";  // digit by digit, telephone style
inline constexpr const char* kDigLabelTelYear = "\\dig=telyear\\";    // digit by digit, year style
inline constexpr const char* kDigLabelDigStr = "\\dig=digstr\\";      // digits of a string, the rest dropped

/// Index of the first keyword of `table` (in table order) that begins at a character
/// inside the window reaching back from `position` over its length + `margin` counted
/// bytes, the byte at `position` counting first; the walk stops at `head`. A keyword
/// longer than the text from `head` to `position` is skipped. -1 when none is found or
/// an argument is null.
int FindWordBackWard(const char* position, const char* head, const char* const* table, int count, int margin);
/// Index of the first keyword of `table` that begins inside the window reaching forward
/// from `position` over its length + `margin` counted bytes and ends at most one byte
/// beyond it. A keyword longer than the rest of the text is skipped. -1 when none.
int FindWordForward(const char* position, const char* const* table, int count, int margin);

/// Where FindWordForward found the ends of tags and labels in one text; kept by a caller
/// that searches forward from many positions of a long text, so that an unclosed "<" or
/// "\\" does not send every search to the end of the text.
struct ForwardScan {
    NextOccurrence greater{">"};
    NextOccurrence backslash{"\\"};
};
/// FindWordForward for many positions of one text; `scan` belongs to that text.
int FindWordForward(const char* position, const char* const* table, int count, int margin, ForwardScan& scan);
