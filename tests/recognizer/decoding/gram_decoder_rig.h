#pragma once

// Settings, scripted model and grammar decoder of one decoder test.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "recognizer/decoding/gram_decoder.h"
#include "recognizer/frame/sr_result.h"
#include "tests/support/decoder_kit.h"

namespace yk_test {

struct GramRig {
  explicit GramRig(const std::string& main_text, const std::string& child_text = "",
                   const ToyTexts& texts = ToyTexts(), bool four_state_sp = false)
      : set(main_text, child_text, texts),
        model(four_state_sp ? ScriptedDecodable::toy_four_state_sp() : ScriptedDecodable::toy()) {
    EXPECT_TRUE(set.ok);
  }
  DX_SR::GramDecoder::GramDecoder& make() {
    decoder = std::make_unique<DX_SR::GramDecoder::GramDecoder>(&set.config, model.get(), 0);
    return *decoder;
  }
  // Starts an utterance over the script and decodes every frame.
  void run(const std::string& scores) {
    ASSERT_EQ(model->set_scores(scores), 0);
    model->reset();
    ASSERT_EQ(decoder->reset(), 0);
    ASSERT_EQ(decoder->decode(model.get(), 1000), 0);
  }
  // Text of the first n-best result, "?" when there is none.
  std::string text() {
    std::vector<SR_RESULT> results;
    EXPECT_EQ(decoder->get_nbest(results), 0);
    return results.empty() ? "?" : results[0].text;
  }

  ToySettings set;
  std::unique_ptr<ScriptedDecodable> model;
  std::unique_ptr<DX_SR::GramDecoder::GramDecoder> decoder;
};

}  // namespace yk_test
