#include "recognizer/frame/decoder_maker.h"

#include "recognizer/alt_decoders/ctc_decoder.h"
#include "recognizer/alt_decoders/forward_decoder.h"
#include "recognizer/alt_decoders/lattice_decoder.h"
#include "recognizer/alt_decoders/mix_decoder.h"
#include "recognizer/alt_decoders/wfst_decoder_lite.h"
#include "recognizer/decoding/gram_decoder.h"

#include <stdexcept>
#include <vector>

namespace DX_SR {

std::unique_ptr<IDecoder> make_decoder(const std::string& kind, DecoderConfigFactory::Decoder_config& config,
                                       IDecoderable* decodable, bool speed_first) {
  // Network set 0 is the channel's main set.
  if (kind == "Gram") return std::make_unique<GramDecoder::GramDecoder>(&config, decodable, 0, speed_first);
  if (kind == "Lattice") return std::make_unique<LatticeDecoder::LatticeDecoder>(&config, decodable, 0);
  if (kind == "CTC") return std::make_unique<CTCDecoder::CTCDecoder>(&config, decodable, 0);
  if (kind == "Trellis") return std::make_unique<ForwardDecoder>(&config, decodable, 0);
  if (kind == "Lite") {
    WFSTPairFactory::WFST_pair* set = config.pair(0);
    if (set == nullptr || !set->wfst_network || !set->alphabet) throw std::runtime_error("no network set 0");
    return std::make_unique<Juicer::WFSTDecoderLite>(
        set->wfst_network.get(), set->alphabet.get(), decodable, static_cast<float>(set->phoneStartBeam),
        static_cast<float>(set->mainBeam), static_cast<float>(set->phoneEndBeam), static_cast<float>(set->wordEmitBeam),
        static_cast<int>(set->maxHyps), 60, 60, speed_first, config.need_converse_time);
  }
  if (kind == "Mix") {
    // One grammar decoder per network set, each searching its own set alone (else they
    // would all search the same networks); the mix decoder takes them over.
    std::vector<std::unique_ptr<IDecoder>> subs;
    for (int i = 0; i < config.wfst_pair_num; ++i)
      subs.push_back(std::make_unique<GramDecoder::GramDecoder>(&config, decodable, i, speed_first,
                                                                WfstCollect::SetScope::kOwnSetOnly));
    if (subs.empty()) throw std::runtime_error("no network set for the mix decoder");
    std::vector<IDecoder*> raw;
    for (auto& d : subs) raw.push_back(d.release());
    // From here the mix decoder owns them, even when its construction fails.
    return std::make_unique<MixDecoder::MixDecoder>(raw.data(), static_cast<int>(raw.size()));
  }
  return nullptr;
}

}  // namespace DX_SR
