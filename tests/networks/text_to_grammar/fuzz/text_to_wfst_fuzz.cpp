// libFuzzer target: any bytes as text for the Chinese and English builders (process_text
// and seg); every non-empty blob must carry its header and a body that the recogniser's
// reader accepts and verifies over the alphabet.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "networks/text_to_grammar/text_to_wfst.h"
#include "recognizer/decoding/gram_wfst_network.h"

namespace {

// a, b, hello and the GBK words 我们 (CED2 C3C7) and 中国 (D6D0 B9FA).
const char kAlphabet[] =
    "eps 0\nstart 2\nend 3\nshort_pause_symbol -1\nhmm_label_range 1\nmono_label_range 1\nword_label_range 9\n"
    "class_label_range 9\ngrammar_label_range 9\nexpand_label_range 10\nentry_cnt 10\n"
    "<eps> <eps>\nLVCSR_0 LVCSR\n<s> <s>\n</s> </s>\na_0 a\nb_0 b\nhello_0 hello\n"
    "\xCE\xD2\xC3\xC7_0 \xCE\xD2\xC3\xC7\n\xD6\xD0\xB9\xFA_0 \xD6\xD0\xB9\xFA\n#phi #phi\n";
const char kWords[] = "a\nb\nhello\n\xCE\xD2\xC3\xC7\n\xD6\xD0\xB9\xFA\n";

struct Builders {
  TextToWfst eng, ch;
  DX_SR::Alphabet alphabet;
  std::uint32_t checksum = 0;
  bool ok = false;
};

Builders* make_builders() {
  char dir[] = "/tmp/yk_t2w_fuzz_XXXXXX";
  if (mkdtemp(dir) == nullptr) std::abort();
  setenv("TMPDIR", dir, 1);  // the segmenter's cache stays in the fuzzer's own folder
  static std::string folder = dir;
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  });
  const std::string words = std::string(dir) + "/words.txt", alphabet = std::string(dir) + "/adapt.alphabet";
  std::ofstream(words, std::ios::binary) << kWords;
  std::ofstream(alphabet, std::ios::binary) << kAlphabet;
  auto* b = new Builders;
  std::istringstream in(kAlphabet);
  in >> b->alphabet;
  b->checksum = DX_SR::GramWfstNetwork::alphabet_checksum(kAlphabet);
  b->ok = b->eng.init(words, "null", alphabet, "ENG") == 0 && b->ch.init(words, "null", alphabet, "CH") == 0;
  return b;
}

void check_blob(const std::string& blob, const Builders& b) {
  if (blob.empty()) return;
  std::string body;
  if (DX_SR::GramWfstNetwork::blob_body(blob, b.checksum, &body) != DX_SR::GramWfstNetwork::kBlobOk) std::abort();
  DX_SR::GramWfstNetwork net;
  if (net.read_from_buff(body, &b.alphabet) != 0 || net.verify(&b.alphabet) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Builders* builders = make_builders();
  if (!builders->ok) std::abort();
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (TextToWfst* t : {&builders->eng, &builders->ch}) {
    for (bool segmented : {false, true}) {
      std::string blob;
      if (t->process_text(text, blob, segmented) == 0) check_blob(blob, *builders);
    }
  }
  std::string out;
  builders->ch.seg(text, out);
  return 0;
}
