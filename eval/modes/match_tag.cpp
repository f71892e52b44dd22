/*
 * Maps the aligner's match statuses to word tags and tags to their printed names.
 */
#include "eval/modes/match_tag.h"

namespace yk_asr_pronunciation_evaluate {

const char* match_tag_to_cstr(int tag) {
  switch (tag) {
    case WT_MATCH: return "WT_MATCH";
    case WT_INSERT: return "WT_INSERT";
    case WT_DELETE: return "WT_DELETE";
    case WT_SUBSTITUTE: return "WT_SUBSTITUTE";
    case WT_OOV: return "WT_OOV";
    default: return "WT_UNKNOW";
  }
}

int match_status_to_tag(int status) {
  // The two numberings differ: status 1 becomes tag 3 and status 3 becomes tag 1, so a status must
  // not be used as a tag directly.
  switch (status) {
    case 0: return WT_MATCH;
    case 1: return WT_SUBSTITUTE;
    case 2: return WT_DELETE;
    case 3: return WT_INSERT;
    default: return k_unclassified_match_tag;
  }
}

}  // namespace yk_asr_pronunciation_evaluate
