#pragma once

// Symbols and limits shared by every part of the recogniser.

#include <cfloat>

#define EPS_WORD "<eps>"
#define START_WORD "<s>"
#define END_WORD "</s>"
#define SHORT_PAUSE_WORD "sp"
#define SILENCE_WORD "sil"
#define BACK_OFF_WORD "#phi"
#define LVCSR_WORD "LVCSR_0"
#define CE_SILENCE_WORD "silence"

constexpr int INVALID_INDEX = -1;
constexpr int MAX_WORD_LEN = 128;
constexpr int BUF_LEN = 1024;
constexpr int frame_block_size = 12;
constexpr int STEP_SIZE = 5;
/// Highest n-gram order a language model may have.
constexpr int MAX_ORDER = 10;
