/*
 * Joins the words of a path into one string, has the tagger mark it up, then walks the marked text
 * and the path side by side. The text position p and the current state advance separately: a
 * matched word moves both, a character that fits no word moves only p, and a boundary that takes
 * no mark moves only the state. The path is edited in place during the walk.
 */
#include "recognizer/alt_decoders/punc_process.h"

#include <cstring>
#include <stdexcept>
#include <vector>

#include "recognizer/alt_decoders/punc_tagger.h"

namespace DX_SR {
namespace {

// Width of the character at p: 2 for a double-byte character, else 1.
int char_width(const char* p) { return PuncProcess::is_gbk_char(p) != 0 ? 2 : 1; }

bool is_boundary(const char* word) {
  return std::strcmp(word, "sil") == 0 || std::strcmp(word, "<s>") == 0 || std::strcmp(word, "</s>") == 0;
}

ILattice::State* next_state(const ILattice::State* s) {
  return s->out_arcs != nullptr ? s->out_arcs->to : nullptr;
}

}  // namespace

PuncProcess::PuncProcess(const DecoderConfigFactory::Decoder_config* config) {
  PuncTaggerModel* model = config != nullptr ? config->punc_model : nullptr;
  if (model != nullptr) {
    tagger_ = model->create_tagger();
    if (tagger_ == nullptr) throw std::runtime_error("error create tagger ");
  }
  // Only one-byte marks: a double-byte mark would have to be told apart from the
  // characters of the words themselves, which the tagger does not promise.
  punc_set_ = {",", "?", "!"};
}

// The second byte is checked so that a lone high byte at the end of the text has width 1 and no
// step can jump over the terminating NUL.
int PuncProcess::is_gbk_char(const char* p) {
  const auto b0 = static_cast<unsigned char>(p[0]);
  return (b0 & 0x80) != 0 && p[1] != '\0' ? 1 : 0;
}

int PuncProcess::same_str_len(const char* a, const char* b) {
  int n = 0;
  while (a[n] != '\0' && b[n] != '\0' && a[n] == b[n]) ++n;
  return n;
}

int PuncProcess::is_puncuation(const char* p, const int& width) const {
  return punc_set_.count(std::string(p, static_cast<std::size_t>(width))) != 0 ? 1 : 0;
}

int PuncProcess::crf_str_pro(char* out, int size, std::string& text) {
  if (size <= 0) return 0;
  std::memset(out, 0, static_cast<std::size_t>(size));
  int len = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (len >= size - 4) break;
    const int w = (i + 1 < text.size() && is_gbk_char(text.c_str() + i) != 0) ? 2 : 1;
    if (len + w + 1 >= size) break;  // keeps the terminating NUL inside the buffer
    std::memcpy(out + len, text.data() + i, static_cast<std::size_t>(w));
    len += w;
    out[len++] = '\n';
    i += static_cast<std::size_t>(w);
  }
  return len;
}

std::string PuncProcess::addpunct(std::string& text) {
  if (text.empty() || tagger_ == nullptr) return std::string();
  // Room for every character and its line feed plus the slack crf_str_pro keeps.
  std::vector<char> buffer(3 * text.size() + 4);
  // A text of n bytes gives at most 2n bytes of output, below the 3n at which crf_str_pro stops,
  // so nothing is cut off here.
  crf_str_pro(buffer.data(), static_cast<int>(buffer.size()), text);
  tagger_->clear();
  const char* tagged = tagger_->parse(buffer.data());
  std::string result = tagged != nullptr ? tagged : "";
  while (!result.empty() && (result.back() == '\r' || result.back() == '\n')) result.pop_back();
  return result;
}

int PuncProcess::process(ILattice* lattice, const bool& unused) {
  if (lattice == nullptr) return -1;
  return process(lattice->start, unused);
}

int PuncProcess::process(ILattice::State* start, const bool& /*unused*/) {
  if (start == nullptr || start->out_arcs == nullptr) return -1;
  std::string sentence;
  for (ILattice::State* s = next_state(start); s != nullptr; s = next_state(s)) {
    if (s->is_special != 0 || s->word[0] == '\0') continue;
    sentence += s->word;
  }
  std::string text = addpunct(sentence);
  if (text.empty()) return -1;
  // A writable copy, since the matching below shifts bytes within it.
  std::vector<char> buf(text.begin(), text.end());
  buf.push_back('\0');
  char* t = buf.data();
  const std::size_t end = std::strlen(t);
  std::size_t p = 0;

  ILattice::State* prev = start;
  ILattice::State* s = next_state(start);
  ILattice::State* stopped = nullptr;
  while (s != nullptr) {
    const bool special = is_boundary(s->word);
    // A short silence is passed over without using up text. With the previous state at frame 40, a
    // "sil" at frame 50 is skipped, while one at 51 may take a mark.
    if (special && std::strcmp(s->word, "sil") == 0 && s->frame - prev->frame < 11) {
      prev = s;
      s = next_state(s);
      continue;
    }
    if (p >= end) {
      stopped = s;
      break;
    }
    const int w = char_width(t + p);
    if (!special) {
      const std::size_t m = static_cast<std::size_t>(same_str_len(t + p, s->word));
      const std::size_t len = std::strlen(s->word);
      // Tested before m == 0, so that an empty word is passed over instead of discarding text.
      if (m == len) {
        p += len;
      } else if (m == 0) {
        p += static_cast<std::size_t>(w);
        continue;
      } else {
        if (t[p + m] == '\0') {  // the text ends inside the word: nothing left to match
          p = end;
          stopped = s;
          break;
        }
        const int w2 = char_width(t + p + m);
        // Closes the gap left by a character inside a word, then tries the same state again. For
        // the text "ab,c" and the word "abc", m is 2: "ab" moves one byte right over the comma, p
        // moves up by 1, and the text at p now reads "abc".
        std::memmove(t + p + w2, t + p, m);
        p += static_cast<std::size_t>(w2);
        continue;
      }
    } else if (is_puncuation(t + p, w) != 0) {
      // The boundary becomes an ordinary word. A boundary facing no mark keeps its own word, and p
      // stays where it is for the next state.
      s->is_special = 0;
      std::memset(s->word, 0, sizeof(s->word));
      std::memcpy(s->word, t + p, static_cast<std::size_t>(w));
      p += static_cast<std::size_t>(w);
    }
    prev = s;
    s = next_state(s);
  }
  if (p < end) return -1;
  if (stopped == nullptr) return 0;
  return std::strcmp(stopped->word, "sil") == 0 ? 0 : -1;
}

}  // namespace DX_SR
