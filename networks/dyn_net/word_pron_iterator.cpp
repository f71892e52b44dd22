/*
 * Turns a word's pronunciations into monophone labels once, then hands the variants out one at a
 * time.
 */
#include "networks/dyn_net/word_pron_iterator.h"

#include "base/logger.h"

namespace yk_asr_wfst_dyn_net {

bool word_pron_iterator_t::init(const Alphabet& alphabet, const word_t& word, int label) {
  return fill_pron_mono_id(alphabet, word, label);
}

bool word_pron_iterator_t::fill_pron_mono_id(const Alphabet& alphabet, const word_t& word, int label) {
  variants_.clear();
  cursor_ = rewind_;
  for (const auto& pron : word.prons) {
    dynet_word_pron_t variant;
    variant.word_label = label;
    for (const auto& phone : pron.phones) {
      const int mono = alphabet.mono_index(phone.name);
      if (mono == -1) {
        YK_RICH_LOG(3, __FILE__, __func__, __LINE__, "%s failed, get alphabet id of mono: %s failed",
                    "fill_pron_mono_id", phone.name.c_str());
        // One bad phone discards the variants made so far, so a failed iterator yields nothing.
        variants_.clear();
        return false;
      }
      variant.monos.push_back(mono);
    }
    // addMainArc splits off the last phone of each variant, so an empty one must not get through.
    if (variant.monos.empty()) {
      YK_RICH_LOG(3, __FILE__, __func__, __LINE__, "%s failed, get pron ids for word: %s failed",
                  "fill_pron_mono_id", word.word.c_str());
      variants_.clear();
      return false;
    }
    variants_.push_back(std::move(variant));
  }
  return true;
}

const dynet_word_pron_t* word_pron_iterator_t::next() {
  if (cursor_ >= static_cast<int>(variants_.size())) {
    // The call after null starts another pass, which addMainArc needs whenever an earlier word
    // changes variant.
    cursor_ = rewind_;
    return nullptr;
  }
  return &variants_[static_cast<std::size_t>(cursor_++)];
}

}  // namespace yk_asr_wfst_dyn_net
