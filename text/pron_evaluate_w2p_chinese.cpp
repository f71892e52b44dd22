// Chinese and pinyin pronunciations: segmenting a Chinese reference into dictionary
// words and cutting each word's phones into one piece per character.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/str_util.h"
#include "networks/text_to_grammar/text_to_wfst.h"
#include "text/pron_evaluate_w2p.h"
#include "text/pron_evaluate_w2p_log.h"

namespace yk_asr_pronunciation_evaluate {

namespace su = base_tools::str_util;

namespace {

// Tones are the digits 1 to 4 only. find_diao and count_diao both use this test, and the offsets
// between S and its toneless copy hold only while no other digit occurs in S.
bool is_tone(char c) { return c >= '1' && c <= '4'; }
bool is_lead_byte(char c) { return (static_cast<unsigned char>(c) & 0x80) != 0; }

// The centre of a context model "l-c+r"; a plain phone name as it stands.
std::string centre_phone(const std::string& name) {
  // A name without '+' is returned whole, even if it contains '-'. With both, "b-a1+n" splits into
  // "b" and "a1+n", and the cut at '+' leaves "a1".
  if (name.find('+') == std::string::npos) return name;
  std::vector<std::string> pieces;
  su::split(name, pieces, '-');
  // Without a left context ("c+r") the only piece is the centre.
  std::string centre = pieces.size() >= 2 ? pieces[1] : (pieces.empty() ? std::string() : pieces[0]);
  return centre.substr(0, centre.find('+'));
}

// Both ends are inclusive, and last must be a valid index. Callers with an exclusive end pass i -
// 1, so they must first make sure that i is not 0.
std::string join_range(const std::vector<std::string>& phones, std::size_t first, std::size_t last) {
  std::string out;
  for (std::size_t k = first; k <= last; ++k) {
    if (k > first) out += ' ';
    out += phones[k];
  }
  return out;
}

}  // namespace

// Two passes: each word is first looked up by itself, and a single unknown one ends the call
// before segmentation. Only then is the whole text segmented and every known phrase cut into
// characters. The list is replaced in the last step, but the first pass works on the caller's own
// entries, so they may have changed when an error code comes back.
int pron_evaluate_w2p::process_chinese(std::vector<word_t>& words) {
  static const char* const kOp = "process_chinese";
  for (const word_t& w : words) {
    if (!w.prons.empty()) {
      W2P_LOG(3, kOp, "chinese cannot support user pron input!");
      return kInvalidUserPron;
    }
  }
  bool oov = false;
  for (word_t& w : words) {
    // Empty words and words starting with an ASCII byte skip the look-up, so they cannot cause
    // 200508.
    if (w.word.empty() || !is_lead_byte(w.word[0])) continue;
    if (find_in_expand_dict(w) || find_in_base_dict(w)) continue;
    w.type = 1033;
    W2P_LOG(3, kOp, "%s, oov chinese word: %s", kOp, w.word.c_str());
    oov = true;
  }
  if (oov) {
    W2P_LOG(3, kOp, "%s, find oov chinese word", kOp);
    return kOutOfVocabulary;
  }

  // Joining without separators lets the segmenter form phrases across the caller's word
  // boundaries, so a character is pronounced as its phrase demands and not as it is alone.
  std::string joined;
  for (const word_t& w : words) joined += w.word;
  std::string segmented;
  if (m_seg == nullptr || m_seg->seg(joined, segmented) != 0 || segmented.empty()) {
    W2P_LOG(3, kOp, "Seg chinese word failed!");
    return kChineseSegFailed;
  }
  W2P_LOG(0, kOp, "string %s segment process to : %s", joined.c_str(), segmented.c_str());

  std::vector<std::string> pieces;
  su::split(segmented, pieces, " \t\r\n");
  std::vector<word_t> result;
  for (const std::string& piece : pieces) {
    word_t phrase;
    phrase.word = piece;
    // A piece in neither dictionary is dropped without ending the call. The result can then be
    // shorter than the input, which is logged below while the return value stays 0.
    if (!find_in_expand_dict(phrase) && !find_in_base_dict(phrase)) {
      W2P_LOG(0, kOp, "%s failed ,word: %s create pron failed ,skip this word", kOp, piece.c_str());
      continue;
    }
    std::vector<word_t> chars;
    if (!chinese_split(phrase, chars, true)) {
      W2P_LOG(3, kOp, "%s failed,split chinese word: %s  failed!", kOp, piece.c_str());
      return kChineseSplitFailed;
    }
    for (word_t& c : chars) result.push_back(std::move(c));
  }
  if (result.size() != words.size())
    W2P_LOG(2, kOp, "%s warn, input word size: %u != output pron word size: %u ", kOp,
            static_cast<unsigned>(words.size()), static_cast<unsigned>(result.size()));

  // Phrase pronunciations that differ in one character give the others identical pieces: "zh ang3
  // d a4" and "ch ang2 d a4" both leave "d a4" for the second character. The first of equal pieces
  // is kept, in the original order.
  for (word_t& w : result) {
    std::vector<pron_t> unique;
    for (pron_t& p : w.prons) {
      bool seen = false;
      for (const pron_t& kept : unique)
        if (is_pron_same(kept, p)) {
          seen = true;
          break;
        }
      if (!seen) unique.push_back(std::move(p));
    }
    w.prons = std::move(unique);
  }
  words = std::move(result);
  return 0;
}

// Each pronunciation of the phrase is flattened to a blank-joined string S, cut by
// split_phones_sequence, and piece k is appended to character k. All characters therefore end with
// as many pronunciations as the phrase has, in the same order.
bool pron_evaluate_w2p::chinese_split(const word_t& phrase, std::vector<word_t>& chars, bool strict) {
  static const char* const kOp = "chinese_split";
  chars.clear();
  if (phrase.prons.empty()) {
    W2P_LOG(3, kOp, "%s failed, split chinese phrase must has 1 pron, input pron num: %u", kOp, 0u);
    return false;
  }
  std::vector<std::string> texts;
  word2char(phrase.word, texts);
  for (const std::string& t : texts) {
    word_t c;
    c.word = t;
    c.type = phrase.type;
    chars.push_back(std::move(c));
  }
  for (const pron_t& p : phrase.prons) {
    std::string S;
    for (const phone_t& phone : p.phones) {
      const std::string name = centre_phone(phone.name);
      // Silence and short pause belong to no character, and left in S they would upset the cut.
      if (name.empty() || name == "sil" || name == "sp") continue;
      S += name;
      S += ' ';
    }
    // The trailing blank must go: the length check in split_phones_sequence counts exactly one
    // blank between pieces and none at the end.
    su::strip(S, "\t \r\n");
    std::vector<std::string> out;
    bool ok = split_phones_sequence(texts, S, out);
    if (!ok) {
      W2P_LOG(3, kOp, "%s failed split phones sequence failed", kOp);
    } else if (out.size() != texts.size()) {
      W2P_LOG(3, kOp, "%s failed, out_vec: %u  != word_vec: %u", kOp, static_cast<unsigned>(out.size()),
              static_cast<unsigned>(texts.size()));
      ok = false;
    }
    if (!ok) {
      if (strict) return false;
      chars.clear();
      return true;
    }
    std::vector<std::string> phones, found;
    for (std::size_t k = 0; k < chars.size(); ++k) {
      su::split(out[k], phones, ' ');
      pron_t piece;
      piece.type = p.type;
      for (const std::string& name : phones) {
        phone_t phone;
        phone.name = name;
        piece.phones.push_back(std::move(phone));
      }
      chars[k].prons.push_back(std::move(piece));
      found.clear();
      // Type 100 claims the base lexicon as source, so a character which that lexicon lacks on its
      // own is changed to 101. Fallback is off because a hit in the expanded strings would hide
      // this.
      if (chars[k].type == 100 && !find_in_base_str(chars[k].word, found, false)) chars[k].type = 101;
    }
  }
  return true;
}

// Walks the characters with a cursor c in the toneless text T, matches each one's dictionary
// pronunciation there and copies the same stretch, tones included, from S. Whatever does not fit
// hands the whole string to hard_split, which starts over. For "n i3 h ao3", T is "n i h ao"; "n
// i" at 0 yields "n i3", c becomes 4, and "h ao" yields "h ao3".
bool pron_evaluate_w2p::split_phones_sequence(const std::vector<std::string>& chars, const std::string& S,
                                              std::vector<std::string>& out) {
  static const char* const kOp = "split_phones_sequence";
  // A lone character owns every phone, so no look-up is needed. This branch appends, so out must
  // come in empty.
  if (chars.size() == 1) {
    out.push_back(S);
    return true;
  }
  out.clear();
  std::string T = S;
  su::remove_digit(T);
  std::vector<int> D;
  find_diao(S, D);
  // Position in S of position k of T; npos when the offsets do not reach it.
  auto in_s = [&](std::uint64_t k) -> std::size_t {
    if (k >= D.size()) return std::string::npos;
    const std::int64_t pos = static_cast<std::int64_t>(k) + D[k];
    return pos >= 0 && static_cast<std::uint64_t>(pos) <= S.size() ? static_cast<std::size_t>(pos)
                                                                    : std::string::npos;
  };
  bool ascii_pending = false;
  std::uint64_t c = 0;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const std::string& ch = chars[i];
    const unsigned char first = ch.empty() ? 0 : static_cast<unsigned char>(ch[0]);
    // An ASCII entry has no pronunciation to match here. As the last entry it takes the rest of S;
    // otherwise it waits until the next Chinese character is located and then gets what lies
    // before it.
    if (first >= 1 && first <= 127) {
      if (i + 1 == chars.size() && c < T.size()) {
        const std::size_t from = in_s(c);
        if (from == std::string::npos) return hard_split(chars, S, out);
        out.push_back(S.substr(from));
      }
      ascii_pending = true;
      continue;
    }
    std::vector<std::string> prons;
    if (!find_in_base_str(ch, prons, true) || prons.empty()) return hard_split(chars, S, out);
    std::string best;
    const std::uint64_t p = find_monos(T, ch, best, c);
    if (p == kNoPosition || best.empty()) return hard_split(chars, S, out);
    // Unless an ASCII entry is waiting, the match has to start right at the cursor, or the skipped
    // phones would belong to no character.
    if (!ascii_pending && p != c) return hard_split(chars, S, out);

    const std::size_t start = in_s(p);
    const std::size_t end_k = p + best.size() - 1;
    if (start == std::string::npos || end_k >= D.size()) return hard_split(chars, S, out);
    // The offset grows by one for each tone digit, so the difference between both ends is the
    // number of digits to add. For "h ao" at 4 in the example, 4 + 2 - 1 = 5 bytes, "h ao3".
    const std::int64_t length = static_cast<std::int64_t>(best.size()) + D[end_k] - D[p];
    if (length <= 0 || start + static_cast<std::size_t>(length) > S.size()) return hard_split(chars, S, out);
    const std::string piece = S.substr(start, static_cast<std::size_t>(length));
    if (out.size() < i) {
      // The text between the cursor and this piece belongs to the pending ASCII entry.
      const std::size_t from = in_s(c);
      if (from == std::string::npos) return hard_split(chars, S, out);
      const std::size_t q = S.find(piece, from);
      if (q == std::string::npos || q < from + 1) return hard_split(chars, S, out);
      // The gap stops one byte early to leave out the separating blank. In "ey h ao3" with "h ao3"
      // found at 3, it is bytes 0 and 1, "ey".
      const std::string gap = S.substr(from, q - from - 1);
      out.push_back(gap);
      // The gap was measured in S but c counts in T, so its tone digits are subtracted; the 1
      // steps over the blank.
      c = c + gap.size() - static_cast<std::uint64_t>(count_diao(gap)) + 1;
      ascii_pending = false;
    }
    out.push_back(piece);
    c = c + best.size() + 1;
  }
  std::size_t total = 0;
  for (const std::string& s : out) total += s.size();
  // n pieces joined by single blanks have n - 1 blanks, so S must be n - 1 longer than their
  // total: 10 + 1 == 2 + 9 for "n i3 h ao3". Phones left over at the end break this equality.
  if (S.size() + 1 == chars.size() + total) {
    if (out.size() == chars.size()) return true;
    return hard_split(chars, S, out);
  }
  W2P_LOG(0, kOp, "%s split phones mismatch, original size: %u after split size: %u", kOp,
          static_cast<unsigned>(S.size()), static_cast<unsigned>(total));
  return hard_split(chars, S, out);
}

// Needs no dictionary, only m_initials and the two nasals, and discards whatever out held. The
// pieces are in out even when the count is wrong, so callers must check the result.
bool pron_evaluate_w2p::hard_split(const std::vector<std::string>& chars, const std::string& S,
                                   std::vector<std::string>& out) {
  out.clear();
  std::vector<std::string> phones;
  su::split(S, phones, ' ');
  std::size_t start = 0;
  for (std::size_t i = 0; i < phones.size(); ++i) {
    const std::string& phone = phones[i];
    const bool nasal = phone == "ng" || phone == "nn";
    if (nasal || m_initials.count(phone) != 0) {
      // Moving i past the nasal makes the exclusive end include it. In "a ng e", i goes from 1 to
      // 2, "a ng" is pushed and the next syllable starts at 2.
      if (nasal) ++i;  // the nasal closes its syllable
      // The guard prevents an empty piece when the first phone is an initial, and keeps i - 1 from
      // wrapping below 0.
      if (start < i) out.push_back(join_range(phones, start, i - 1));
      start = i;
    }
    // Tests the i already moved by a nasal: a single phone after it is still pushed, while a nasal
    // at the very end leaves i past the last phone and pushes nothing twice.
    if (i + 1 == phones.size()) out.push_back(join_range(phones, start, i));
  }
  return out.size() == chars.size();
}

std::uint64_t pron_evaluate_w2p::find_monos(const std::string& T, const std::string& ch, std::string& best,
                                            std::uint64_t from) {
  std::vector<std::string> prons;
  find_in_base_str(ch, prons, true);
  std::uint64_t found = kNoPosition;
  std::size_t found_len = 0;
  // Copied on purpose, as the tone digits are removed in place.
  for (std::string s : prons) {
    su::remove_digit(s);
    if (s.empty() || from > T.size()) continue;
    const std::size_t pos = T.find(s, static_cast<std::size_t>(from));
    if (pos == std::string::npos) continue;
    const std::size_t after = pos + s.size();
    if (after < T.size() && T[after] != ' ') continue;
    // Length decides, not position: with "x i" and "x i a" both matching, the longer one wins, so
    // a syllable is not cut short. Of equal lengths the earlier entry stays.
    if (found == kNoPosition || s.size() > found_len) {
      found = pos;
      found_len = s.size();
      best = s;
    }
  }
  return found;
}

bool pron_evaluate_w2p::word2char(const std::string& text, std::vector<std::string>& out) {
  std::string ascii;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!is_lead_byte(text[i])) {
      ascii += text[i];
      continue;
    }
    if (!ascii.empty()) {
      out.push_back(ascii);
      ascii.clear();
    }
    if (i + 1 == text.size()) return false;
    // Both bytes are taken together because the second byte of a GBK character can lie in the
    // ASCII range and must not be tested by itself.
    out.push_back(text.substr(i, 2));
    ++i;
  }
  if (!ascii.empty()) out.push_back(ascii);
  return true;
}

// Gives one entry per non-tone byte: the tone digits before it, plus one if a tone follows
// directly. "n i3 h ao3" gives 0 0 1 1 1 1 1 2. Counting the following digit makes a piece that
// ends there include its tone.
bool pron_evaluate_w2p::find_diao(const std::string& S, std::vector<int>& out) {
  out.clear();
  int tones = 0;
  for (std::size_t j = 0; j < S.size(); ++j) {
    if (is_tone(S[j])) {
      ++tones;
      continue;
    }
    out.push_back(tones + (j + 1 < S.size() && is_tone(S[j + 1]) ? 1 : 0));
  }
  return true;
}

int pron_evaluate_w2p::count_diao(const std::string& s) {
  int n = 0;
  for (char c : s)
    if (is_tone(c)) ++n;
  return n;
}

// Builds the result aside and swaps it in only when no word was lost. Outside Chinese mode it
// merely logs and carries on.
int pron_evaluate_w2p::process_pinyin(std::vector<word_t>& words) {
  static const char* const kOp = "process_pinyin";
  if (m_lang_type != 1) W2P_LOG(3, kOp, "Only process pinyin in chinese mode!");
  for (const word_t& w : words) W2P_LOG(0, kOp, "word2pron input: %s", w.to_string().c_str());
  for (const word_t& w : words) {
    if (!w.prons.empty()) {
      W2P_LOG(3, kOp, "chinese cannot support user pron input!");
      return kInvalidUserPron;
    }
  }
  std::vector<word_t> result;
  std::size_t k = 0;
  std::vector<std::string> syllables;
  for (const word_t& in : words) {
    word_t w;
    w.word = in.word;
    // k advances only with a kept word, so it is the index of the current word until the first
    // loss; after a loss the result is not handed back.
    w.key = words[k].key;
    // Alternatives pool their pronunciations in one word. An unknown one is only logged, and the
    // word is kept even if none is found, so it never counts as lost.
    if (in.word.find('|') != std::string::npos) {
      su::split(in.word, syllables, '|');
      for (const std::string& syllable : syllables) {
        word_t one;
        one.word = syllable;
        if (find_in_pinyin_dict(one)) {
          for (pron_t& p : one.prons) w.prons.push_back(std::move(p));
        } else {
          W2P_LOG(0, kOp, "%s failed ,word: %s create pron failed ,skip this word", kOp, syllable.c_str());
        }
      }
      w.type = 101;
      result.push_back(std::move(w));
      ++k;
    } else if (find_in_pinyin_dict(w)) {
      result.push_back(std::move(w));
      ++k;
    } else {
      W2P_LOG(0, kOp, "%s failed ,word: %s create pron failed ,skip this word", kOp, in.word.c_str());
    }
  }
  if (result.size() == words.size()) {
    words = std::move(result);
    return 0;
  }
  W2P_LOG(2, kOp, "%s warn, input word size: %u != output pron word size: %u ", kOp,
          static_cast<unsigned>(words.size()), static_cast<unsigned>(result.size()));
  return kPinyinLostWords;
}

}  // namespace yk_asr_pronunciation_evaluate
