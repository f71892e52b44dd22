#pragma once

// The reference network builder behind an opaque handle, for the engine base. Internal
// to the core library (not exported). Every function returns 0 for success and 1 for
// failure, except YK_ASR_DynNet_Reset (always 0) and YK_ASR_DynNet_ErrorCode.
//
// Error code: one per thread, apart from the evaluator's; GetHandle, Build, Build2 and
// Release store 0 on entry. 100000 initialisation failed, 100003 empty word list,
// 100004 missing handle or place for it, 100005 builder not created, 100006 no path.
// Other build failures (a pronunciation check, an out-of-vocabulary word, a word
// missing from the alphabet) leave 0; the caller reports them with codes of its own.
//
// One handle, one thread at a time; different handles may build in parallel. No
// exception leaves these functions.
//
//   void* h = nullptr;
//   if (YK_ASR_DynNet_GetHandle(&h, alphabet_path, lexicon_path) != 0) ...;
//   std::string net, expand;
//   std::vector<std::string> special;
//   if (YK_ASR_DynNet_Build(h, words, net, expand, special) == 0) ...;  // net, expand are the caller's
//   YK_ASR_DynNet_Release(&h);  // h is NULL afterwards

#include <string>
#include <vector>

#include "eval/word_t.h"

extern "C" {

/// *handle receives a builder initialised from the alphabet text file and the lexicon
/// tree binary file (it is set to NULL first). 1 with 100004 for a NULL place, 100000
/// when initialisation fails, 100005 when the builder cannot be created.
int YK_ASR_DynNet_GetHandle(void** handle, const char* alphabet, const char* lexicon);

/// Does nothing; 0 for any handle, NULL included.
int YK_ASR_DynNet_Reset(void* handle);

/// Network of one word list. network is cleared and on success holds the network text;
/// expand receives the expand-word string on success only; special_words is cleared
/// and collects the texts of the words of type 1033 and 102 up to where the build
/// stopped. NULL handle: 1 with 100004.
int YK_ASR_DynNet_Build(void* handle, const std::vector<yk_asr_pronunciation_evaluate::word_t>& words,
                        std::string& network, std::string& expand, std::vector<std::string>& special_words);

/// As YK_ASR_DynNet_Build over several candidate lists, alternative paths of one network.
int YK_ASR_DynNet_Build2(void* handle,
                         const std::vector<std::vector<yk_asr_pronunciation_evaluate::word_t>>& word_lists,
                         std::string& network, std::string& expand, std::vector<std::string>& special_words);

/// Sets *handle to NULL, then destroys the builder. 1 with 100004 when handle or
/// *handle is NULL.
int YK_ASR_DynNet_Release(void** handle);

/// The calling thread's code.
int YK_ASR_DynNet_ErrorCode();

}  // extern "C"
