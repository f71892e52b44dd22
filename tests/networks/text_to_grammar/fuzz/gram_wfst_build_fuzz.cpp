// libFuzzer target: any bytes as network text for the grammar body builder; a body it
// builds must pass the recogniser's reader.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "networks/text_to_grammar/gram_wfst_build.h"

namespace {

// Labels 0 to 6 with "#phi" at 5, as the builder's alphabets have it.
const char kAlphabet[] =
    "eps 0\nstart 2\nend 3\nshort_pause_symbol -1\nhmm_label_range 1\nmono_label_range 1\nword_label_range 5\n"
    "class_label_range 5\ngrammar_label_range 5\nexpand_label_range 6\nentry_cnt 6\n"
    "<eps> <eps>\nLVCSR_0 LVCSR\n<s> <s>\n</s> </s>\na_0 a\n#phi #phi\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static WFST_BUILD::Alphabet* alphabet = [] {
    auto* a = new WFST_BUILD::Alphabet;
    std::istringstream in(kAlphabet);
    in >> *a;
    return a;
  }();
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string body;
  WFST_BUILD::GramWfstBuild builder;
  if (builder.build(text, body, alphabet, 9.0f, -5.0f) != 0) return 0;
  WFST_BUILD::GramWfstNetwork net;
  if (net.read_from_buff(body) != 0) std::abort();
  return 0;
}
