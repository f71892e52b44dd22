#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

/// One phone of a result word. Times are milliseconds in the recording.
struct YK_ASR_PronEval_Phone {
  std::string phone;             // as recognised, in the output phone set (may be IPA, UTF-8)
  std::string rphone;            // the reference phone
  std::string rletter;           // letters of the reference word this phone spells
  std::int32_t mbtm = 0;         // begin, ms
  std::int32_t metm = 0;         // end, ms
  float pron_accuracy = -1.0f;   // phone accuracy
  bool stress = false;           // the reference expects lexical stress here
  bool stress_detected = false;  // stress was heard here
  std::int32_t tag = 0;          // match tag, values of YK_ASR_PronEval_WordTag

  friend bool operator==(const YK_ASR_PronEval_Phone&, const YK_ASR_PronEval_Phone&) = default;
};

/// Fills `j` with the phone object: "mbtm", "metm", "phone", "pron_accuracy", "rletter",
/// "rphone", "stress", "stress_detected", "tag". The three texts are written as they are
/// when they are valid UTF-8 (phone names, IPA symbols) and converted from GBK otherwise.
void YK_ASR_PronEval_Phone_to_json(const YK_ASR_PronEval_Phone& phone, nlohmann::json& j);

/// Reads a phone object into `phone`. Every key must be present with the written type
/// (a null accuracy reads as NaN); on false `phone` is unchanged. Texts stay UTF-8.
bool YK_ASR_PronEval_Phone_from_json(const nlohmann::json& j, YK_ASR_PronEval_Phone& phone);
