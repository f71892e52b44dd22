/*
 * Gathers a decoder's network sets as entries that borrow every resource from the settings and own
 * only their rescoring composition. The settings' resources must therefore outlive the collection.
 * The constructor builds the entries in settings order, and reset() later walks the same entries
 * to clear the compositions between utterances.
 */
#include "recognizer/decoding/net_collect.h"

#include <cstdio>
#include <stdexcept>

#include "recognizer/frame/sr_constants.h"

namespace DX_SR {

NetCollect::NetCollect(const DecoderConfigFactory::Decoder_config& config, bool require_gram)
    : netNum(config.wfst_pair_num), requireGram(require_gram) {
  if (netNum <= 0 || netNum > DecoderConfigFactory::kMaxWfstPairs) throw std::runtime_error("error, 0 wfst pairs ");
  for (int i = 0; i < netNum; ++i) {
    // All slots are checked before the first allocation, so a throw here has nothing to release.
    if (config.wfst_pairs[i] == nullptr || config.wfst_pairs[i]->alphabet == nullptr)
      throw std::runtime_error("error, 0 wfst pairs ");
  }
  try {
    for (int i = 0; i < netNum; ++i) {
      WFSTPairFactory::WFST_pair& pair = *config.wfst_pairs[i];
      Net* net = new Net();
      nets.push_back(net);
      net->lexiconTree = pair.lexicon_tree.get();
      net->network = pair.wfst_network.get();
      net->childNetwork = pair.child_wfst_network.get();
      net->alphabet = pair.alphabet.get();
      net->bigLm = pair.big_lm.get();
      if (pair.gram_wfst != nullptr && pair.reverse_gram_wfst != nullptr) {
        net->demandWfst = std::make_unique<OnDemandWfst>(
            pair.reverse_gram_wfst.get(), pair.gram_wfst.get(), pair.mixed_gram_wfst.get(), &pair.id_map,
            net->alphabet->word_index(BACK_OFF_WORD), net->alphabet, pair.lmScaleFactor, pair.insPenalty);
      } else {
        std::fprintf(stderr, "%s:%d:%s\n", "src/WfstCollector", 305, "Warning: gramDecoder is not set ");
        // When grammars are not required, the set stays usable with a null demandWfst, which is
        // why reset() tests for null.
        if (requireGram) throw std::runtime_error("error, gramDecoder need gram wfst and the reverse gram wfst ");
      }
    }
  } catch (...) {
    // The destructor does not run when a constructor throws, so the entries built so far are
    // deleted here.
    for (Net* net : nets) delete net;
    throw;
  }
}

NetCollect::~NetCollect() {
  for (Net* net : nets) delete net;
}

void NetCollect::reset() {
  for (Net* net : nets) {
    if (net->demandWfst != nullptr) net->demandWfst->reset();
  }
}

}  // namespace DX_SR
