/*
 * Passes every call on to one implementation object, which holds the tables and the lock, so users
 * of the header do not depend on either. The public network pointers are copies of what the
 * implementation received at construction; assigning to them later does not change which grammars
 * are searched.
 */
#include "recognizer/decoding/on_demand_wfst.h"

#include "recognizer/decoding/on_demand_wfst_imp.h"

namespace DX_SR {

OnDemandWfst::OnDemandWfst(GramWfstNetwork* reverse_gram, GramWfstNetwork* gram_net, GramWfstNetwork* offline_mixed,
                           const std::unordered_map<std::int32_t, std::int32_t>* offline_map, int phi_label,
                           const Alphabet* alphabet, float lm_scale, float ins_penalty)
    : reverseGram(reverse_gram),
      gram(gram_net),
      offlineMixed(offline_mixed),
      imp_(std::make_unique<OnDemandWfstImp>(reverse_gram, gram_net, offline_mixed, offline_map, phi_label, alphabet,
                                             lm_scale, ins_penalty)) {}

// Defined here because destroying the unique_ptr needs the complete implementation type, which the
// header only declares.
OnDemandWfst::~OnDemandWfst() = default;

std::uint32_t OnDemandWfst::start() { return imp_->start(); }

int OnDemandWfst::get_trans(std::uint32_t state, std::uint32_t label, Transition* t) {
  return imp_->get_trans(state, label, t);
}

void OnDemandWfst::reset() { imp_->reset(); }

int OnDemandWfst::add_mixed_net_buffer(const std::string& blob, float lambda, const std::string& alphabet_path) {
  return imp_->add_mixed_net_buffer(blob, lambda, alphabet_path);
}

int OnDemandWfst::add_mixed_net_path(const std::string& path, float lambda) {
  return imp_->add_mixed_net_path(path, lambda);
}

OnDemandWfst::Stats OnDemandWfst::stats() const { return imp_->stats(); }

}  // namespace DX_SR
