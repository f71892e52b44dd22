#pragma once

// The grammar builder's view of the recogniser's types: it labels with the same
// alphabet and writes the same version-1 grammar network body that the channel reads.

#include "recognizer/decoding/alphabet.h"
#include "recognizer/decoding/gram_wfst_network.h"

namespace WFST_BUILD {

using Alphabet = DX_SR::Alphabet;
using GramWfstNetwork = DX_SR::GramWfstNetwork;

}  // namespace WFST_BUILD
