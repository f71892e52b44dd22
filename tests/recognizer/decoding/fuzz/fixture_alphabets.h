#pragma once

// The fixture alphabets the decoding fuzz targets read against, loaded once.
#include <fstream>
#include <string>

#include "recognizer/decoding/alphabet.h"

namespace yk_fuzz {

/// tiny.hmm, tiny.mono and tiny.words (the lexicon tree's and the n-gram's alphabet).
inline const DX_SR::Alphabet& list_alphabet() {
    static const DX_SR::Alphabet alphabet = [] {
        DX_SR::Alphabet a;
        const std::string dir = std::string(YK_TEST_FIXTURES) + "/recognizer/";
        const std::string hmm = dir + "tiny.hmm", mono = dir + "tiny.mono", words = dir + "tiny.words";
        a.parse_resource(1, hmm.c_str(), mono.c_str(), words.c_str(), nullptr, nullptr, nullptr, false);
        return a;
    }();
    return alphabet;
}

/// tiny.alphabet (the networks' alphabet, with "#phi").
inline const DX_SR::Alphabet& file_alphabet() {
    static const DX_SR::Alphabet alphabet = [] {
        DX_SR::Alphabet a;
        std::ifstream in(std::string(YK_TEST_FIXTURES) + "/recognizer/tiny.alphabet");
        in >> a;
        return a;
    }();
    return alphabet;
}

}  // namespace yk_fuzz
