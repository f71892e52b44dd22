/*
 * Serves one recognition session by passing requests to a decoder and to the decodable that
 * supplies its frames. The normal sequence is start, then append_voice and decode, then end, then
 * get_result or get_lattice; status_ judges whether a step is legal, and a step out of turn is
 * recorded as REJECT and answered with an error code. A single mutex serializes the calls, except
 * for partial results, which are read without it. The number of frames the decodable has removed
 * is carried into results and lattices to correct their times.
 */
#include "recognizer/frame/lite_channel.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "recognizer/decoding/alphabet.h"
#include "recognizer/frame/i_lattice.h"
#include "recognizer/frame/sr_report.h"
#include "recognizer/frame/sr_util.h"

namespace DX_SR {

namespace {

constexpr const char* kSource = "src/LiteChannel";

std::string boolean_text(const char* value) {
  // Only null, empty, "false" and "FALSE" count as false; "False" and "0" give "true". The text is
  // read up to its NUL, since no length is passed.
  if (value == nullptr || value[0] == '\0' || std::strcmp(value, "false") == 0 || std::strcmp(value, "FALSE") == 0)
    return "false";
  return "true";
}

// The value's bytes; false for a negative length or a missing buffer.
bool value_bytes(const char* value, int length, std::string& out) {
  // A null value with length 0 is accepted as empty. The explicit length keeps NUL bytes inside
  // the data.
  if (length < 0 || (length > 0 && value == nullptr)) return false;
  out.assign(value == nullptr ? "" : value, static_cast<std::size_t>(length));
  return true;
}

}  // namespace

LiteChannel::LiteChannel(std::unique_ptr<IDecoderable> decodable, std::unique_ptr<IDecoder> decoder)
    : decodable_(std::move(decodable)), decoder_(std::move(decoder)) {
  pthread_mutex_init(&mutex_, nullptr);
  status_.reset();
}

LiteChannel::~LiteChannel() {
  decodable_.reset();
  decoder_.reset();
  // Destroying a locked mutex is undefined, so no other thread may still be inside a call when the
  // channel goes away.
  pthread_mutex_destroy(&mutex_);
}

// Takes no lock; the caller already holds it. Any failure of the decoder becomes 10.
int32_t LiteChannel::command(IDecoder::DecoderCmd cmd, std::string value) {
  return decoder_->update_param(cmd, value) == 0 ? 0 : 10;
}

// Publishes the count for the lock-free branch of get_result, which does not ask decodable_
// itself.
void LiteChannel::note_removed_frames() { removed_frames_.store(decodable_->get_nframes_removed()); }

int32_t LiteChannel::set_param(PARAM_TYPE code, const char* value, const int& length) {
  MutexLocker lock(mutex_);
  std::string bytes;
  switch (code) {
    case 1:
      if (!value_bytes(value, length, bytes)) return 10;
      return command(IDecoder::CMD_SET_AVAILABLE, bytes);
    case 2:
      return command(IDecoder::CMD_ALL_AVAILABLE, "");
    case 3:
      // Needs at least four bytes and passes on exactly the first four, unconverted; anything
      // longer is cut.
      if (length < 4 || value == nullptr) return 10;
      return command(IDecoder::CMD_NBEST, std::string(value, 4));
    case 4:
    case 5: {
      IModels* model = decodable_->get_model();
      if (model == nullptr) return 10;
      model->set_conf_type(code == 4 ? IModels::CONF_POSTERIOR : IModels::CONF_NONE);
      return 0;
    }
    case 6:
      return command(IDecoder::CMD_PUNCTUATION_ON, "");
    case 7:
      return command(IDecoder::CMD_PUNCTUATION_OFF, "");
    case 8:
      partial_ = true;
      return command(IDecoder::CMD_PARTIAL_ON, "");
    case 9:
      partial_ = false;
      return command(IDecoder::CMD_PARTIAL_OFF, "");
    case 10:
      return command(IDecoder::CMD_PHONE_OUTPUT_ON, "");
    case 11:
      return command(IDecoder::CMD_PHONE_OUTPUT_OFF, "");
    case 12:
      // Nine bytes is the shortest accepted value.
      if (length <= 8 || !value_bytes(value, length, bytes)) return 10;
      return command(IDecoder::CMD_REPLACE_MAIN_NET, bytes);
    case 13:
      if (!value_bytes(value, length, bytes)) return 10;
      return command(IDecoder::CMD_LATTICE_BYTES, bytes);
    case 17:
      if (!value_bytes(value, length, bytes)) return 10;
      return command(IDecoder::CMD_ADD_CHILD_SET, bytes);
    case 18:
      // Codes 18 and 19 go to the decodable instead of the decoder and report success
      // unconditionally.
      decodable_->SetInputType(IDecoderable::INPUT_AUDIO);
      return 0;
    case 19:
      decodable_->SetInputType(IDecoderable::INPUT_FEATURES);
      return 0;
    case 20:
      return command(IDecoder::CMD_BIG_LM, boolean_text(value));
    case 22:
      return command(IDecoder::CMD_RESTART, boolean_text(value));
    default:
      return 10;
  }
}

int32_t LiteChannel::get_param(PARAM_TYPE code, char* value, int& length) {
  MutexLocker lock(mutex_);
  if (code == 0) {
    // value must point to a live GrammarWords object, not raw storage, because its word list is
    // appended to through the cast; length carries the object's size.
    if (value == nullptr || length < static_cast<int>(sizeof(GrammarWords))) return 10;
    std::string bytes;
    if (decoder_->query_param(IDecoder::CMD_GET_ALPHABET, bytes) != 0 || bytes.size() < sizeof(Alphabet*)) return 10;
    Alphabet* alphabet = nullptr;
    // The decoder returns the pointer itself as bytes. memcpy avoids assuming that the string's
    // buffer is aligned for a pointer.
    std::memcpy(&alphabet, bytes.data(), sizeof alphabet);
    if (alphabet == nullptr) return 10;
    auto* out = reinterpret_cast<GrammarWords*>(value);
    const Alphabet::Range range = alphabet->grammar_label_range();
    out->first_label = range.first;
    out->end_label = range.second;
    // The range is half open: 5 to 8 yields the words of labels 5, 6 and 7.
    for (int label = range.first; label < range.second; ++label)
      out->words.push_back(alphabet->word_of_pron_index(label));
    return 0;
  }
  if (code == 23) {
    if (value == nullptr || length < static_cast<int>(sizeof(NetworkWords))) return 10;
    std::string text;
    if (decoder_->query_param(IDecoder::CMD_NETWORK_WORDS, text) != 0) return 10;
    auto* out = reinterpret_cast<NetworkWords*>(value);
    out->words.clear();
    // Splits at newlines and drops empty lines, so "ab\n\ncd" gives "ab" and "cd"; the last line
    // needs no newline.
    std::size_t from = 0;
    while (from < text.size()) {
      std::size_t to = text.find('\n', from);
      if (to == std::string::npos) to = text.size();
      if (to > from) out->words.push_back(text.substr(from, to - from));
      from = to + 1;
    }
    return 0;
  }
  if (code == 21) {
    // The id is fetched and logged before the buffer is checked, so even a refused call leaves a
    // trace.
    const int32_t id = decodable_->get_device_id();
    std::fprintf(stderr, "[DEBUG] %s:%d get device id: %d\n", kSource, 50, id);
    if (value == nullptr || length < static_cast<int>(sizeof(int32_t))) return 10;
    std::memcpy(value, &id, sizeof id);
    return 0;
  }
  return 10;
}

// This and the network and beam setters below share one pattern: take the lock, forward the call,
// and turn any non-zero answer into 10.
int32_t LiteChannel::set_alphabet(Alphabet* alphabet) {
  MutexLocker lock(mutex_);
  return decoder_->set_alphabet(alphabet) == 0 ? 0 : 10;
}

int32_t LiteChannel::build_name(const std::vector<std::string>& names, const std::string& pattern) {
  MutexLocker lock(mutex_);
  return decoder_->update_child_network(names, pattern) == 0 ? 0 : 10;
}

int32_t LiteChannel::add_child_network(const std::string& network_text, const std::string& second_text,
                                       const std::string& expand_words) {
  MutexLocker lock(mutex_);
  return decoder_->add_child_network(network_text, second_text, expand_words) == 0 ? 0 : 10;
}

int32_t LiteChannel::remove_child_network(const std::string& name) {
  MutexLocker lock(mutex_);
  return decoder_->remove_child_network(name) == 0 ? 0 : 10;
}

int32_t LiteChannel::AddChildNetFile(std::string network_file, std::string pattern_names, std::string alphabet_file) {
  MutexLocker lock(mutex_);
  return decoder_->add_child_net_file(network_file, pattern_names, alphabet_file) == 0 ? 0 : 10;
}

int32_t LiteChannel::add_mixed_net_path(const std::string& path, const float& weight) {
  MutexLocker lock(mutex_);
  return decoder_->add_mixed_net_path(path, weight) == 0 ? 0 : 10;
}

int32_t LiteChannel::add_mixed_net_buffer(const std::string& buffer, const float& weight, const std::string& path) {
  MutexLocker lock(mutex_);
  return decoder_->add_mixed_net_buffer(buffer, weight, path) == 0 ? 0 : 10;
}

int32_t LiteChannel::set_main_beam(int beam) {
  MutexLocker lock(mutex_);
  return decoder_->set_main_beam(beam) == 0 ? 0 : 10;
}

int32_t LiteChannel::start(bool full_reset) {
  MutexLocker lock(mutex_);
  // Legality is not tested here, unlike in the other steps, so a new session can be requested from
  // any state.
  status_.move(StatusController::START);
  int32_t status = 0;
  if (full_reset) {
    // A full reset clears the decodable, while the other branch rewinds to frame 0 to go over
    // stored frames again.
    if (decodable_->reset() != 0) status = 10;
  } else {
    // -1 only says no frames are stored to go over again: new audio is taken as usual.
    decodable_->reset_frame(0);
  }
  // Runs even if the decodable failed to reset; either failure makes the result 10.
  if (decoder_->reset() != 0) status = 10;
  note_removed_frames();
  return status;
}

// Split from append_voice because end needs it with the lock already held; mutex_ has default
// attributes, so one thread must not lock it twice.
int32_t LiteChannel::append_voice_locked(char* data, int count) {
  if (!status_.is_legal(StatusController::FEED)) {
    status_.move(StatusController::REJECT);
    return 9;
  }
  status_.move(StatusController::FEED);
  const int32_t rc = decodable_->add_voice(reinterpret_cast<unsigned char*>(data), count);
  // Done even when add_voice fails, so the published count follows the decodable.
  note_removed_frames();
  return rc == 0 ? 0 : 9;
}

int32_t LiteChannel::append_voice(char* data, int count) {
  MutexLocker lock(mutex_);
  return append_voice_locked(data, count);
}

int32_t LiteChannel::decode(int frames) {
  MutexLocker lock(mutex_);
  // Decoding is legal exactly when feeding is, but it does not move the status itself.
  if (!status_.is_legal(StatusController::FEED)) {
    status_.move(StatusController::REJECT);
    return 10;
  }
  const int rc = decoder_->decode(decodable_.get(), frames);
  if (rc == 0) return 0;
  // The decoder's answer 1 has a code of its own, 12, so callers can tell it from a failure, 10.
  return rc == 1 ? 12 : 10;
}

int32_t LiteChannel::end() {
  MutexLocker lock(mutex_);
  // Sends an empty block first. If that fails, the move to END is still attempted and the 9 is
  // returned afterwards; an illegal END overrides it with 5.
  const int32_t appended = append_voice_locked(nullptr, 0);
  if (!status_.is_legal(StatusController::END)) {
    status_.move(StatusController::REJECT);
    return 5;
  }
  status_.move(StatusController::END);
  return appended;
}

int32_t LiteChannel::get_result(std::vector<SR_RESULT>& results, RESULT_TYPE kind) {
  // Takes no lock, so a partial result can be fetched while decode holds the mutex. The decoder
  // must therefore allow get_tmp_result alongside decoding, and the frame count comes from
  // removed_frames_ instead of decodable_.
  if (kind == 0) {
    SR_RESULT partial;
    const int rc = decoder_->get_tmp_result(partial);
    results.clear();
    // An empty text gives an empty list, which can still come with code 0.
    if (!partial.text.empty()) results.push_back(std::move(partial));
    fix_word_tm(removed_frames_.load(), results);
    return rc == 0 ? 0 : 12;
  }
  MutexLocker lock(mutex_);
  if (!begin_read_locked()) return 9;
  const int rc = decoder_->get_nbest(results);
  fix_word_tm(decodable_->get_nframes_removed(), results);
  return rc == 0 ? 0 : 6;
}

bool LiteChannel::begin_read_locked() {
  // Lets the decoder work through the frames still waiting before a final read. Its answer is
  // ignored, and this happens before the legality test, so a refused read also decodes.
  decoder_->decode(decodable_.get(), INT_MAX);
  if (!status_.is_legal(StatusController::READ)) {
    status_.move(StatusController::REJECT);
    return false;
  }
  status_.move(StatusController::READ);
  return true;
}

int32_t LiteChannel::get_lattice(ILattice* lattice) {
  MutexLocker lock(mutex_);
  if (!begin_read_locked()) return 9;
  // Checked only after begin_read_locked, so a null lattice still finishes decoding and moves the
  // status to READ.
  if (lattice == nullptr) {
    SR_REPORT_AT(kSource, 392, "null lattice");
    return 6;
  }
  if (decoder_->get_lattice(lattice) != 0) return 6;
  const int32_t removed = decodable_->get_nframes_removed();
  if (removed > 0) {
    // A decoder may leave a cut arc (no target) on its newest state: the chain ends there.
    std::unordered_set<const ILattice::State*> seen;
    // Follows the first out-arc of each state, which covers the linked chain but not the array
    // form. seen ends the walk at a loop, so no state is shifted twice; with 300 frames removed,
    // frame 50 becomes 350.
    for (ILattice::State* s = lattice->start; s != nullptr && seen.insert(s).second;
         s = s->out_arcs == nullptr ? nullptr : s->out_arcs->to)
      s->frame += removed;
  }
  return 0;
}

}  // namespace DX_SR
