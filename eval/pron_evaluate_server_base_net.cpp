// Reference networks, the network cache and language-model adaptation of the engine base.
#include <cstdint>

#include "base/logger.h"
#include "eval/error_code.h"
#include "eval/pron_evaluate_dynet_cache.h"
#include "eval/pron_evaluate_server_base.h"

namespace yk_asr_pronunciation_evaluate {

namespace {
// Puts a session's reference network and adaptation grammar on a recognition channel and takes
// them off again. A reference goes from texts through pronunciations to a network, which comes
// from the shared cache or the handle's builder and is then attached to the channel. Adaptation
// text becomes a grammar mixed into the channel, and m_adapt_mixed records per slot whether one is
// in. The reset between sessions undoes both on the open channels and sets two decoder switches;
// it needs those records to tell a failed removal from a refusal that does not matter.
constexpr const char* kSource = "src/yk_asr_pron_eval_server_base";
constexpr int kBigLmParam = 20;
constexpr int kNetRestartParam = 22;

void store_code(int code) { yk_asr_pronunciation_evaluate_error_code_201708271822 = code; }
}  // namespace

// A macro, so that __FUNCTION__ and __LINE__ name the calling method and its line.
#define BASE_LOG(level, ...) YK_RICH_LOG(level, kSource, __FUNCTION__, __LINE__, __VA_ARGS__)

int pron_evaluate_server_base::set_reference_net(void* channel, const std::vector<word_t>& words) {
  // A single list travels as one group; `false` selects build instead of build2.
  return install_reference_net(channel, {words}, false);
}

int pron_evaluate_server_base::set_reference_net(void* channel, const std::vector<std::vector<word_t>>& groups) {
  return install_reference_net(channel, groups, true);
}

int pron_evaluate_server_base::set_reference_net(void* channel, const std::vector<std::string>& texts) {
  // Only the texts are filled in here. A word that process_w2p leaves without a pronunciation is
  // refused by install_reference_net.
  std::vector<word_t> words(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) words[i].word = texts[i];
  if (process_w2p(words) == 0) {
    BASE_LOG(3, "%s failed , process_w2p failed", "set_reference_net");
    return 0;
  }
  return set_reference_net(channel, words);
}

// Checks the words, makes the cache key, takes or builds the network, attaches it and sets the
// beam; the first failing step returns 0. With as_groups false only groups[0] is built, so the
// caller must then pass exactly one group.
int pron_evaluate_server_base::install_reference_net(void* channel, const std::vector<std::vector<word_t>>& groups,
                                                     bool as_groups) {
  static const char* const kName = "set_reference_net";
  for (const auto& group : groups) {
    for (const word_t& word : group) {
      // Must come before the cap below: a word with no pronunciations would make the product 0,
      // which passes any limit.
      if (word.prons.empty()) {
        BASE_LOG(3, "%s failed,input word: %s pron num: %zu == 0", kName, word.word.c_str(), word.prons.size());
        return 0;
      }
      for (const pron_t& pron : word.prons) {
        if (pron.phones.empty()) {
          BASE_LOG(3, "%s failed,input word has zero mono pron: %s", kName, word.to_string().c_str());
          return 0;
        }
      }
    }
  }
  // The key joins the to_string() forms of the words, with "/" between groups, so to_string()
  // decides which references share a network. The plain text beside it serves the log alone.
  std::string key;
  std::string text;
  for (const auto& group : groups) {
    if (!key.empty()) {
      key += "/";
      text += "/";
    }
    for (const word_t& word : group) {
      key += word.to_string() + " ";
      text += word.word + " ";
    }
  }
  BASE_LOG(0, "BuildNet ReferenceTxt: %s ", text.c_str());
  // Counts hits and misses alike, but not references refused above; 8 hits out of 10 requests read
  // as 8 and 10 in the log below.
  ++m_dynet_process_count;

  pron_evaluate_dynet_cache* cache =
      m_services.dynet_cache != nullptr ? m_services.dynet_cache : pron_evaluate_dynet_cache::instance();
  std::string network;
  std::string expand;
  if (cache->ping_net(key, network, expand) == 1) {
    ++m_dynet_cache_hit_count;
    BASE_LOG(0, "dynet cache ok");
  } else {
    BASE_LOG(0, "dynet not cache");
    // Every pronunciation of every word is a path of the network; the product is capped
    // per reference, and checked after each factor so it cannot overflow.
    const std::uint64_t limit =
        m_param.dyn_net_max_dyn_net_pron_num < 0 ? 0 : static_cast<std::uint64_t>(m_param.dyn_net_max_dyn_net_pron_num);
    for (const auto& group : groups) {
      // Starts afresh for each group: with a limit of 100, two groups of 60 paths each pass, while
      // one group with 11 and 10 pronunciations gives 110 and is refused. A negative setting
      // becomes a limit of 0, which refuses every build.
      std::uint64_t product = 1;
      for (const word_t& word : group) {
        product *= word.prons.size();
        if (product > limit) {
          BASE_LOG(3, "%s failed reference words pron num: %llu  too more than thresh: %d", kName,
                   static_cast<unsigned long long>(product), m_param.dyn_net_max_dyn_net_pron_num);
          store_code(EC_TOO_MANY_PRONS);
          return 0;
        }
      }
    }
    // The builder handle is reused from one reference to the next, so it is reset before each
    // build.
    if (m_services.dyn_net->reset(m_dyn_net_handle) != 0) {
      store_code(EC_NETWORK_BUILDER_RESET);
      BASE_LOG(3, "YK_VOICE_DWB_Reset call failed");
      return 0;
    }
    std::vector<std::string> failed_words;
    const int built = as_groups ? m_services.dyn_net->build2(m_dyn_net_handle, groups, network, expand, failed_words)
                                : m_services.dyn_net->build(m_dyn_net_handle, groups[0], network, expand, failed_words);
    if (built != 0) {
      // The stored code tells a build that named the words it failed on from one that named none.
      store_code(failed_words.empty() ? EC_NETWORK_BUILD : EC_NETWORK_BUILD_WORDS);
      BASE_LOG(3, "YK_VOICE_DWB_BuildNameNet call failed");
      return 0;
    }
    BASE_LOG(0, "BuildNameNet Ok wfst: size: %zu handle: %p", network.size(), m_dyn_net_handle);
    // Reached only after a successful build, so a failed one leaves no entry behind.
    cache->add_net(key, network, expand);
  }
  BASE_LOG(0, "dynet wfst size: %zu  expstr size: %zu", network.size(), expand.size());
  BASE_LOG(1, "dynet cache hit count: %llu total process count: %llu",
           static_cast<unsigned long long>(m_dynet_cache_hit_count),
           static_cast<unsigned long long>(m_dynet_process_count));
  // Hits and misses meet here: the cache saves the build, not the attaching.
  if (m_services.channels->add_child_net(channel, network, "", expand) != 0) {
    store_code(EC_NETWORK_ATTACH);
    BASE_LOG(3, "TSAddChildNet failed");
    return 0;
  }
  // Set only once the network is attached; clear_reference_net replaces this beam with -1.
  m_services.channels->set_main_beam(channel, m_param.decoder_rescore_beam);
  return 1;
}

// Attaches an empty network in place of the reference. A null channel counts as cleared, and the
// beam is already changed when the attach fails.
int pron_evaluate_server_base::clear_reference_net(void* channel) {
  if (channel == nullptr) return 1;
  m_services.channels->set_main_beam(channel, -1);
  if (m_services.channels->add_child_net(channel, "", "", "") != 0) {
    store_code(EC_NETWORK_ATTACH);
    BASE_LOG(3, "TSAddChildNet failed");
    return 0;
  }
  return 1;
}

int pron_evaluate_server_base::slot_of(const void* channel) const {
  for (int slot = 0; slot < ASR_SLOTS; ++slot) {
    if (channel != nullptr && m_asr_handles[slot] == channel) return slot;
  }
  return -1;
}

// Removal is the mixing call with an empty network. The record is dropped only when the channel
// accepts, so after a refusal it still tells whether a grammar was mixed in.
int pron_evaluate_server_base::remove_adaptation(void* channel, float factor) {
  BASE_LOG(0, "clear dynlm...");
  const int status = m_services.channels->add_mixed_net(channel, std::string(), factor, m_param.dynlm_adapt_alphabet);
  const int slot = slot_of(channel);
  if (status == 0 && slot >= 0) m_adapt_mixed[slot] = false;
  return status;
}

// Empty text asks for removal, other text for a new grammar. A refused removal is only logged and
// still returns 1; a grammar that cannot be built or mixed in stores EC_ADAPT_GRAMMAR and returns
// 0.
int pron_evaluate_server_base::dyn_lm_adapt_process(void* channel, const std::string& text, float factor,
                                                    bool segmented) {
  static const char* const kName = "dyn_lm_adapt_process";
  if (text.empty()) {
    if (remove_adaptation(channel, factor) != 0) BASE_LOG(3, "%s faied call TSAddMixedNetByBuffer failed", kName);
    return 1;
  }
  std::string network;
  if (m_hotwords_builder == nullptr || m_hotwords_builder->process_text(text, network, segmented) == -1) {
    BASE_LOG(3, "%s failed,call process_text failed", kName);
    store_code(EC_ADAPT_GRAMMAR);
    return 0;
  }
  BASE_LOG(0, "%s : dynlm wfst size: %zu, factor: %.3f", kName, network.size(), static_cast<double>(factor));
  if (m_services.channels->add_mixed_net(channel, network, factor, m_param.dynlm_adapt_alphabet) != 0) {
    store_code(EC_ADAPT_GRAMMAR);
    BASE_LOG(3, "%s failed,call TSAddMixedNetByBuffer failed", kName);
    return 0;
  }
  const int slot = slot_of(channel);
  // Recorded only after the channel took the grammar, because reset_asr_resource treats a refused
  // removal as a failure when this is set. A channel outside the slots has no record.
  if (slot >= 0) m_adapt_mixed[slot] = true;
  BASE_LOG(0, "%s ok", kName);
  return 1;
}

int pron_evaluate_server_base::dyn_lm_adapt_process(void* channel, const std::string& text) {
  return dyn_lm_adapt_process(channel, text, m_param.dynlm_adapt_factor, false);
}

// Works in four passes over the open channels: networks, adaptation, big language model, restart
// switch. The first failure ends the reset, so later channels and passes keep their old state and
// the caller must not ignore a 0.
int pron_evaluate_server_base::reset_asr_resource() {
  static const char* const kName = "reset_asr_resource";
  static const int kOrder[] = {ASR_DNN, ASR_BASE, ASR_MONO, ASR_PINYIN};
  static const int kAdaptOrder[] = {ASR_DNN, ASR_MONO, ASR_PINYIN, ASR_BASE};
  for (int slot : kOrder) {
    if (m_asr_handles[slot] != nullptr && clear_reference_net(m_asr_handles[slot]) == 0) {
      BASE_LOG(3, "%s failed call clear_reference_net failed", kName);
      return 0;
    }
  }
  // A grammar the channel will not drop would stay mixed into the next session.
  for (int slot : kAdaptOrder) {
    if (m_asr_handles[slot] == nullptr ||
        remove_adaptation(m_asr_handles[slot], m_param.dynlm_adapt_factor) == 0) {
      continue;
    }
    // Still set after the refused removal above. With true the old grammar is in the channel and
    // the reset fails; with false nothing was mixed in, and the loop goes on to the next slot.
    if (m_adapt_mixed[slot]) {
      store_code(EC_ADAPT_GRAMMAR);
      BASE_LOG(3, "%s failed call dyn_lm_adapt_process failed", kName);
      return 0;
    }
    BASE_LOG(0, "%s : channel %d refused to clear an adaptation it does not hold", kName, slot);
  }
  for (int slot : kOrder) {
    if (m_asr_handles[slot] != nullptr && set_asr_decode_using_biglm(m_asr_handles[slot], true) == 0) {
      BASE_LOG(3, "%s failed call set_asr_decode_using_biglm failed", kName);
      return 0;
    }
  }
  for (int slot : kOrder) {
    if (m_asr_handles[slot] != nullptr && set_decoder_wfst_restart(m_asr_handles[slot], false) == 0) {
      BASE_LOG(3, "%s failed call set_asr_decode_using_biglm failed", kName);
      return 0;
    }
  }
  return 1;
}

// Shared by both switches. A null channel is a success, so callers may pass a slot the language
// does not open. The caller's name is passed in because __FUNCTION__ would give this helper's.
static int set_switch(asr_channel_api& channels, void* channel, int param, bool on, const char* name) {
  if (channel == nullptr) {
    YK_RICH_LOG(0, kSource, name, __LINE__, "%s input param asr_handle == 0", name);
    return 1;
  }
  const int length = 0;
  if (channels.set_param(channel, param, on ? "true" : "false", length) != 0) {
    YK_RICH_LOG(3, kSource, name, __LINE__, "%s failed", name);
    return 0;
  }
  YK_RICH_LOG(0, kSource, name, __LINE__, "%s : handle:%p  val: %d", name, channel, on ? 1 : 0);
  return 1;
}

int pron_evaluate_server_base::set_asr_decode_using_biglm(void* channel, bool on) {
  return set_switch(*m_services.channels, channel, kBigLmParam, on, "set_asr_decode_using_biglm");
}

int pron_evaluate_server_base::set_decoder_wfst_restart(void* channel, bool on) {
  return set_switch(*m_services.channels, channel, kNetRestartParam, on, "set_decoder_wfst_restart");
}

}  // namespace yk_asr_pronunciation_evaluate
