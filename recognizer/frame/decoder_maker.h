#pragma once

#include <memory>
#include <string>

#include "recognizer/decoding/decoder_config.h"
#include "recognizer/frame/i_decoder.h"

namespace DX_SR {

class IDecoderable;

/// The decoder of a channel by kind ("Lite", "Lattice", "Trellis", "Gram", "Mix",
/// "CTC"; compared exactly) over shared settings and the channel's decodable (not
/// owned; a "Mix" decoder needs one whose store allows parallel readers).
/// `speed_first` is the channel's own choice; the settings are never written.
/// Null for a kind this build cannot make. May throw when the decoder refuses the
/// settings; the caller turns that into a failed channel.
std::unique_ptr<IDecoder> make_decoder(const std::string& kind, DecoderConfigFactory::Decoder_config& config,
                                       IDecoderable* decodable, bool speed_first);

}  // namespace DX_SR
