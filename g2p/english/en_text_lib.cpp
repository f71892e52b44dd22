/*
 * Reads the data file whole, decodes its ten header words and lets each component loader fill its
 * part of one library record from the same bytes. The rule index comes after the rules because it
 * stores their positions. Handles only point at the library, so it must outlive them, and freeing
 * a handle leaves it alone. Upper-case words are also spelled by letter name here.
 */
#include "g2p/english/en_text_lib.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "g2p/g2p_message.h"
#include "g2p/text_tools.h"
#include "base/regular_file.h"

namespace {

// Indexed by letter minus 'A'. Each entry closes with one stress digit, which ends the syllable
// when the string is parsed.
const char* const kLetterNames[26] = {
    "ey 0",  "b iy 1", "s iy 1", "d iy 1", "iy 1",  "eh f 1",       "jh iy 1", "ey ch 1", "ay 1",
    "jh ey 1", "k ey 1", "eh l 1", "eh m 1", "eh n 1", "ow 1",       "p iy 1",  "k y uw 1", "ah r 1",
    "eh s 1", "t iy 1", "y uw 1", "v iy 1", "d aa b y uw 1", "eh k s 1", "w ay 1", "z iy 1"};

EnTextLib* fail(EnTextLib* lib) {
    delete lib;
    g2p_print("EnText.dat read fail!");
    return nullptr;
}

}  // namespace

EnTextLib* TextLibInitialENGFromBytes(const std::vector<uint8_t>& bytes) {
    auto* lib = new EnTextLib;
    if (bytes.size() < 4u * kEnTextHeaderWords) return fail(lib);
    for (int i = 0; i < kEnTextHeaderWords; ++i) lib->header[i] = TextTools::GetReverseDWord(bytes.data() + 4 * i);
    if (!EnLexInitial(bytes.data(), bytes.size(), lib->header[0], lib->lexicon)) return fail(lib);
    // LTSPInit reads the byte size from this copy and overwrites it with the number of rules, so
    // rule_count can be set only after the call.
    uint32_t size = lib->header[9];
    if (!LTSPInit(bytes.data(), bytes.size(), lib->header[8], size, lib->rules)) return fail(lib);
    lib->rule_count = size;
    LTSPIndex(lib->rules, lib->rule_index);
    if (!MePosTagInitial(bytes.data(), bytes.size(), lib->header, lib->tagger)) return fail(lib);
    if (!MePhraseInitial(bytes.data(), bytes.size(), lib->header, lib->phraser)) return fail(lib);
    return lib;
}

EnTextLib* TextLibInitialENG(const char* directory) {
    if (directory == nullptr) return fail(nullptr);
    std::ifstream in = base_tools::ifstream_regular(std::string(directory) + "/EnText.dat", std::ios::binary);
    if (!in) return fail(nullptr);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return fail(nullptr);
    return TextLibInitialENGFromBytes(bytes);
}

void TextLibFreeENG(EnTextLib* lib) {
    if (lib == nullptr) return;
    EnLexFree(lib->lexicon);
    LTSPFree(lib->rules);
    MePhraseFree(lib->phraser);
    MePosTagFree(lib->tagger);
    delete lib;
}

EnTextHandle* TextInitialENG(EnTextLib* lib) {
    if (lib == nullptr) return nullptr;
    auto* handle = new EnTextHandle;
    handle->lib = lib;
    return handle;
}

int TextFreeENG(EnTextHandle* handle) {
    if (handle == nullptr) return 0;
    delete handle;
    return 1;
}

int ClearTextInfoENG(EnTextHandle* handle) {
    if (handle == nullptr) return 0;
    handle->word_tags.clear();
    handle->word_count = 0;
    return 1;
}

int WordTransToPron(const char* word, std::string& out) {
    if (word == nullptr) return 0;
    for (const char* p = word; *p != 0; ++p)
        if (*p < 'A' || *p > 'Z') return 0;
    std::string spelled;
    // Starts only once the whole word has passed the letter check, so a refused word leaves out
    // untouched. "AB" gives "ey 0,b iy 1".
    for (const char* p = word; *p != 0; ++p) {
        if (p != word) spelled += ',';
        spelled += kLetterNames[*p - 'A'];
    }
    out = spelled;
    return 1;
}
