// libFuzzer target: any bytes as ARPA text for the converter over a small alphabet; what
// converts is built into a grammar body, and a body that builds must pass the
// recogniser's reader with the alphabet.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>

#include "networks/text_to_grammar/gram_wfst_build.h"
#include "networks/text_to_grammar/ngram_gen.h"

namespace {

const char kAlphabet[] =
    "eps 0\nstart 2\nend 3\nshort_pause_symbol -1\nhmm_label_range 1\nmono_label_range 1\nword_label_range 7\n"
    "class_label_range 7\ngrammar_label_range 7\nexpand_label_range 8\nentry_cnt 8\n"
    "<eps> <eps>\nLVCSR_0 LVCSR\n<s> <s>\n</s> </s>\na_0 a\nb_0 b\nc_0 c\n#phi #phi\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static WFST_BUILD::Alphabet* alphabet = [] {
    auto* a = new WFST_BUILD::Alphabet;
    std::istringstream in(kAlphabet);
    in >> *a;
    return a;
  }();
  const std::string arpa(reinterpret_cast<const char*>(data), size);
  DX_SR::NgramGen gen;
  gen.start(alphabet);
  try {
    if (gen.ngram_2_wfst(arpa, "LVCSR", 0.0f) != 0) return 0;
  } catch (const std::runtime_error&) {
    return 0;
  }
  std::string text, body;
  gen.finish(text);
  WFST_BUILD::GramWfstBuild builder;
  if (builder.build(text, body, alphabet, 9.0f, -5.0f) != 0) return 0;
  WFST_BUILD::GramWfstNetwork net;
  if (net.read_from_buff(body, alphabet) != 0) std::abort();
  return 0;
}
