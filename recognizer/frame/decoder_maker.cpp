#include "recognizer/frame/decoder_maker.h"

#include "recognizer/alt_decoders/ctc_decoder.h"
#include "recognizer/alt_decoders/lattice_decoder.h"
#include "recognizer/decoding/gram_decoder.h"

namespace DX_SR {

std::unique_ptr<IDecoder> make_decoder(const std::string& kind, DecoderConfigFactory::Decoder_config& config,
                                       IDecoderable* decodable, bool speed_first) {
  // Network set 0 is the channel's main set.
  if (kind == "Gram") return std::make_unique<GramDecoder::GramDecoder>(&config, decodable, 0, speed_first);
  if (kind == "Lattice") return std::make_unique<LatticeDecoder::LatticeDecoder>(&config, decodable, 0);
  if (kind == "CTC") return std::make_unique<CTCDecoder::CTCDecoder>(&config, decodable, 0);
  return nullptr;
}

}  // namespace DX_SR
