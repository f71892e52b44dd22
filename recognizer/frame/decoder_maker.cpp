#include "recognizer/frame/decoder_maker.h"

namespace DX_SR {

namespace {

std::unique_ptr<IDecoder> make_gram_decoder(DecoderConfigFactory::Decoder_config& config, IDecoderable* decodable,
                                            int slot, bool speed_first) {
  (void)config;
  (void)decodable;
  (void)slot;
  (void)speed_first;
  return nullptr;
}

}  // namespace

std::unique_ptr<IDecoder> make_decoder(const std::string& kind, DecoderConfigFactory::Decoder_config& config,
                                       IDecoderable* decodable, bool speed_first) {
  if (kind == "Gram") return make_gram_decoder(config, decodable, 0, speed_first);
  return nullptr;
}

}  // namespace DX_SR
