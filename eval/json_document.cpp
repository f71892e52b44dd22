/*
 * Converts values between the engine's form and JSON. On the way out, text is turned into UTF-8
 * with a logged warning for replaced bytes, and non-finite floats become null. On the way back,
 * the keyed readers look a member up through one shared helper, check its type and range, and
 * assign the caller's output only once the value is accepted. A caller can therefore keep a
 * default in the output and ignore a refused field.
 */
#include "eval/json_document.h"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "base/logger.h"
#include "base/text_encoding.h"

using nlohmann::json;

namespace yk_asr_pronunciation_evaluate {

std::string dump_json_document(const json& doc) {
  return doc.dump(-1, ' ', false, json::error_handler_t::replace);
}

namespace json_field {
namespace {

const json* member(const json& obj, const char* key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

// On success `out` points into `obj` itself, so it is usable only while that document lives and
// the string stays in place.
bool string_value(const json& obj, const char* key, const std::string*& out) {
  const json* v = member(obj, key);
  if (v == nullptr || !v->is_string()) return false;
  out = v->get_ptr<const std::string*>();
  return true;
}

bool float_value(const json& v, float& out) {
  if (v.is_null()) {
    out = std::numeric_limits<float>::quiet_NaN();
    return true;
  }
  // Integers count as numbers here, so 3 reads as 3.0f, while booleans and strings are refused.
  if (!v.is_number()) return false;
  const double d = v.get<double>();
  // Beyond the float range the number does not fit (and the conversion is undefined).
  if (std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max())) return false;
  out = static_cast<float>(d);
  return true;
}

void warn_replaced(const char* what, std::size_t replaced, const std::string& text) {
  if (replaced == 0) return;
  YK_LOG(2, "json text of %s: %zu byte(s) that are not GBK replaced: %s", what, replaced,
         text.c_str());
}

}  // namespace

json from_gbk(const std::string& gbk, const char* what) {
  std::string utf8;
  // `utf8` is bound by reference, so the warning sees the converted text whatever order the
  // arguments are evaluated in.
  warn_replaced(what, base_tools::gbk_to_utf8(gbk, utf8), utf8);
  return json(std::move(utf8));
}

json from_utf8_or_gbk(const std::string& text, const char* what) {
  // The UTF-8 test comes first because IPA symbols would be garbled by a GBK conversion. GBK bytes
  // that also form valid UTF-8 are kept as they are.
  if (base_tools::is_valid_utf8(text)) return json(text);
  return from_gbk(text, what);
}

json from_float(float value) {
  // JSON has no NaN or infinity. Null reads back as NaN, so an infinity does not survive a round
  // trip.
  if (!std::isfinite(value)) return json(nullptr);
  return json(static_cast<double>(value));
}

json from_floats(const std::vector<float>& values) {
  json arr = json::array();
  for (float v : values) arr.push_back(from_float(v));
  return arr;
}

bool get(const json& obj, const char* key, std::int32_t& out) {
  const json* v = member(obj, key);
  if (v == nullptr || !v->is_number_integer()) return false;
  // Unsigned values are checked in their own type: 18446744073709551615 read as signed would
  // become -1 and pass the range test below.
  if (v->is_number_unsigned()) {
    auto u = v->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return false;
    out = static_cast<std::int32_t>(u);
    return true;
  }
  auto i = v->get<std::int64_t>();
  if (i < std::numeric_limits<std::int32_t>::min() || i > std::numeric_limits<std::int32_t>::max())
    return false;
  out = static_cast<std::int32_t>(i);
  return true;
}

bool get(const json& obj, const char* key, bool& out) {
  const json* v = member(obj, key);
  if (v == nullptr || !v->is_boolean()) return false;
  out = v->get<bool>();
  return true;
}

bool get(const json& obj, const char* key, float& out) {
  const json* v = member(obj, key);
  return v != nullptr && float_value(*v, out);
}

bool get(const json& obj, const char* key, std::vector<float>& out) {
  const json* v = member(obj, key);
  if (v == nullptr || !v->is_array()) return false;
  // Filled aside and moved at the end, so [1, "a"] fails at its second element without touching
  // `out`.
  std::vector<float> values;
  values.reserve(v->size());
  for (const json& e : *v) {
    float f;
    if (!float_value(e, f)) return false;
    values.push_back(f);
  }
  out = std::move(values);
  return true;
}

bool get_gbk(const json& obj, const char* key, std::string& out) {
  const std::string* s = nullptr;
  if (!string_value(obj, key, s)) return false;
  base_tools::utf8_to_gbk(*s, out);
  return true;
}

bool get_utf8(const json& obj, const char* key, std::string& out) {
  const std::string* s = nullptr;
  if (!string_value(obj, key, s)) return false;
  out = *s;
  return true;
}

bool get_list(const json& obj, const char* key, const json*& list) {
  const json* v = member(obj, key);
  if (v == nullptr || !(v->is_array() || v->is_null())) return false;
  list = v;
  return true;
}

}  // namespace json_field
}  // namespace yk_asr_pronunciation_evaluate

void vec_string_to_json(const std::vector<std::string>& strings, json& j) {
  // Set before the loop so that an empty list gives [] and not whatever `j` held.
  j = json::array();
  for (const std::string& s : strings)
    j.push_back(yk_asr_pronunciation_evaluate::json_field::from_gbk(s, "reference word"));
}

bool vec_string_from_json(const json& j, std::vector<std::string>& strings) {
  if (!j.is_array()) return false;
  std::vector<std::string> values;
  values.reserve(j.size());
  for (const json& e : j) {
    if (!e.is_string()) return false;
    std::string gbk;
    base_tools::utf8_to_gbk(e.get_ref<const std::string&>(), gbk);
    values.push_back(std::move(gbk));
  }
  strings = std::move(values);
  return true;
}
