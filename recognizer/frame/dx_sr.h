#pragma once

// The recogniser's entry functions.
//
//   TSInit(dir, "sr.conf", 0);                        // once per process
//   void* h = TSGetHandle("fe", "am", "dec", "Gram", -1, false);
//   TSSetParam(h, 20, "false", 5);
//   TSAddChildNet(h, network_text, "", expand_words);
//   TSStart(h, true);
//   TSAddData(h, audio, bytes); TSDecode(h, frames);  // per chunk
//   TSEnd(h);
//   TSGetLattice(h, lattice);
//
// Threads: one handle is used by one thread at a time or serialised by the channel's
// own lock; different handles may be used in parallel. TSInit and TSInitFeatExtra
// replace the engine (the earlier one is released; its channels stay usable) and wait
// for entry calls that use the engine to finish.
// Ownership: a channel handle is a DX_SR::Channel* and a feature handle a
// DX_SR::IExtractor*, both new and owned by the caller: TSReleaseHandle closes a
// channel; a feature handle is deleted through its type.
// Failures: no exception leaves these functions. Status codes: 0 success, 5 end in a
// wrong state, 6 no result or lattice, 9 audio or a read in a wrong state or audio
// refused, 10 parameter/command/decoder failure or a null handle, 11 engine start
// failed, 12 the decode step returned 1, 13 raw model data unavailable. A function
// whose table has no 10 reports an unexpected error or a null handle with its own
// failure code (TSAddData 9, TSEnd 9, TSGetResult 6, TSGetLattice 6).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "recognizer/frame/channel.h"
#include "recognizer/frame/sr_result.h"

namespace DX_SR {
class Alphabet;
class ILattice;
}  // namespace DX_SR

/// Starts the engine from "<dir>/<conf_file>"; names in it are relative to dir. 0, or
/// 11 after "TSInit error:<reason>" on standard error (the earlier engine stays).
/// While no channel is open the engine holds exactly the sections the file names; with
/// channels open, a section already loaded under the same name stays (they use it).
int32_t TSInit(const char* dir, const char* conf_file, uint64_t key);
/// Reads ahead, into the process-wide caches that TSInit(dir, conf_file, 0) reads from,
/// its longest loads: the GMM model sets and each network set's dictionary and lexicon
/// tree. What is read stays loaded while the result is held; a host starts this early
/// on a thread of its own and drops the result once TSInit has returned. A file that
/// is missing, or a model set that cannot be read, is left unreported to TSInit, which
/// reads it again and reports as usual (a damaged dictionary or tree is reported by
/// both). Null when the configuration cannot be read.
std::shared_ptr<const void> TSPreload(const char* dir, const char* conf_file);
/// Starts feature extraction alone. 0 or 11.
int32_t TSInitFeatExtra(const char* dir, const char* conf_file);
/// A new feature pipeline and its input and output unit sizes; null (sizes untouched)
/// without a feature engine or a pipeline of that name.
void* TSGetFeatHandle(const char* extractor, int& input_size, int& output_size);
/// A new channel; null without an engine or when the channel cannot be built.
void* TSGetHandle(const char* extractor, const char* model, const char* decoder_config, const char* kind,
                  int device, bool speed_first);
/// Closes a channel from TSGetHandle (its decoder, models binding and frames) and nulls
/// the caller's pointer. 0; 10 for a null handle. The channel must not be in use.
int32_t TSReleaseHandle(void*& handle);
int32_t TSGetParam(void* handle, PARAM_TYPE code, char* value, int& length);
int32_t TSSetParam(void* handle, PARAM_TYPE code, const char* value, const int& length);
int32_t TSSetAlphabet(void* handle, DX_SR::Alphabet* alphabet);
int32_t TSBuildName(void* handle, const std::vector<std::string>& names, const std::string& pattern);
int32_t TSAddChildNetFile(void* handle, std::string network_file, std::string pattern_names,
                          std::string alphabet_file);
int32_t TSAddChildNet(void* handle, const std::string& network_text, const std::string& second_text,
                      const std::string& expand_words);
int32_t TSRemoveChildNet(void* handle, const std::string& name);
int32_t TSAddMixedNetByPath(void* handle, const std::string& path, const float& weight);
/// Passes exactly `length` bytes of the buffer on, zero bytes included (10 for a
/// negative length or a null buffer with a positive length).
int32_t TSAddMixedNetByBuffer(void* handle, const char* buffer, const int& length, const float& weight,
                              const std::string& path);
int32_t TSAddMixedNetByBuffer(void* handle, const std::string& buffer, const float& weight, const std::string& path);
int32_t TSSetMainBeam(void* handle, int beam);
/// 0, or 10 when the decodable or decoder could not be reset.
int32_t TSStart(void* handle, bool full_reset);
int32_t TSAddData(void* handle, char* data, int count);
int32_t TSDecode(void* handle, const int& frames);
int32_t TSEnd(void* handle);
int32_t TSGetResult(void* handle, std::vector<SR_RESULT>& results, RESULT_TYPE kind);
/// Fills *lattice (the pointer itself is not changed); 6 for a null lattice.
int32_t TSGetLattice(void* handle, DX_SR::ILattice*& lattice);
/// Resets the pipeline: 0, or 10 when the reset failed or the handle is null.
int32_t TSStartFeatExtra(void* feature_handle);
/// Runs the input through the pipeline: 0, 9 when the pipeline failed, 10 for a null handle.
int32_t TSGetFeature(void* feature_handle, std::string input, std::string& output);
/// 13 without an engine, for an unknown model or when the model has no data; else 0.
int32_t TSGetMagData(std::string& out, const char* model);
int32_t TSUpdateMagData(const std::string& data, const char* model);
/// Does nothing: engine, channels and pipelines stay as they are.
void TSUnInit();
