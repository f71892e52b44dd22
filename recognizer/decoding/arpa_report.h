#pragma once

#include "recognizer/frame/sr_report.h"

// Diagnostics of the language-model readers, tagged with the reader's name.
#define ARPA_REPORT(...) SR_REPORT("src/arpa", __VA_ARGS__)
