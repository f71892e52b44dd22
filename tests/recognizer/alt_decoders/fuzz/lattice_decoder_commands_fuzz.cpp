// libFuzzer target: arbitrary payloads for the lattice decoder's commands. The first
// byte picks the command (by value modulo 4: 1 network availability, 3 main network
// set, 4 alphabet handle, 17 child network set); the rest is the payload. After each
// command the decoder runs a short utterance so an installed network is searched.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "recognizer/alt_decoders/lattice_decoder.h"
#include "tests/support/decoder_kit.h"

namespace {

struct Rig {
  Rig() : set("0 1 15 0\n1 2 3 0\n2 3 4 0\n3 4 12 0\n4\n", "0 1 18 0\n1 2 5 0\n2\n"), model(yk_test::ScriptedDecodable::toy()) {
    model->set_scores("0 2 1 -1\n1 3 1 -1\n2 4 1 -1\n");
  }
  yk_test::ToySettings set;
  std::unique_ptr<yk_test::ScriptedDecodable> model;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Rig rig;
  if (size == 0) return 0;
  static const DX_SR::IDecoder::DecoderCmd commands[4] = {
      DX_SR::IDecoder::CMD_SET_AVAILABLE, DX_SR::IDecoder::CMD_REPLACE_MAIN_NET, DX_SR::IDecoder::CMD_LATTICE_BYTES,
      DX_SR::IDecoder::CMD_ADD_CHILD_SET};
  DX_SR::LatticeDecoder::LatticeDecoder decoder(&rig.set.config, rig.model.get(), 0);
  std::string payload(reinterpret_cast<const char*>(data) + 1, size - 1);
  (void)decoder.update_param(commands[data[0] % 4], payload);
  rig.model->reset();
  decoder.reset();
  decoder.decode(rig.model.get(), 10);
  std::vector<SR_RESULT> results;
  (void)decoder.get_nbest(results);
  return 0;
}
