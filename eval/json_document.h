#pragma once

// The JSON side of the result, check and reference-text documents: the string array
// of SetReferenceText, the compact dump, and the field helpers the record converters
// share.
//
// Encoding: engine texts are GBK and documents are UTF-8. Writers convert GBK to UTF-8
// (bytes that are not GBK become U+FFFD and a warning is logged), so a document always
// dumps. Readers, which serve the client library, convert back to GBK, so a record
// read from a document holds the bytes the engine held (U+FFFD and characters GBK
// lacks come back as '?'). Phone texts are the exception: they are ASCII phone names or
// UTF-8 IPA symbols, written as they are when valid UTF-8 and read back unchanged.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

/// `j` becomes an array of the strings in order ([] for an empty list); GBK is
/// converted to UTF-8.
void vec_string_to_json(const std::vector<std::string>& strings, nlohmann::json& j);

/// Replaces `strings` with the array's strings, converted back to GBK. False (and
/// `strings` unchanged) when `j` is not an array of strings.
bool vec_string_from_json(const nlohmann::json& j, std::vector<std::string>& strings);

namespace yk_asr_pronunciation_evaluate {

/// Compact dump: no indentation or spaces, keys in byte order, no ASCII escaping.
/// Never throws on text: any invalid UTF-8 that slipped through becomes U+FFFD.
std::string dump_json_document(const nlohmann::json& doc);

namespace json_field {

/// GBK text as a UTF-8 JSON string; `what` names the field in the warning.
nlohmann::json from_gbk(const std::string& gbk, const char* what);
/// Text kept as it is when valid UTF-8, else converted from GBK.
nlohmann::json from_utf8_or_gbk(const std::string& text, const char* what);
/// A float widened to double; null when not finite.
nlohmann::json from_float(float value);
/// An array of widened floats ([] when empty).
nlohmann::json from_floats(const std::vector<float>& values);

// Typed reads of member `key` of object `obj`. Each returns false, leaving `out`
// unchanged, when `obj` is not an object, the key is missing or the value has another
// type or does not fit.
bool get(const nlohmann::json& obj, const char* key, std::int32_t& out);
bool get(const nlohmann::json& obj, const char* key, bool& out);
/// A number, or null for a value that was not finite (read as NaN).
bool get(const nlohmann::json& obj, const char* key, float& out);
bool get(const nlohmann::json& obj, const char* key, std::vector<float>& out);
/// A string converted back to GBK.
bool get_gbk(const nlohmann::json& obj, const char* key, std::string& out);
/// A string kept as UTF-8.
bool get_utf8(const nlohmann::json& obj, const char* key, std::string& out);
/// A record list: an array, or null for an empty list. Sets `list` to the array or
/// to null; false for any other type or a missing key.
bool get_list(const nlohmann::json& obj, const char* key, const nlohmann::json*& list);
/// Appends every record of a list found by get_list (null: none) as `reader` reads
/// it; false at the first record the reader refuses. (Json is nlohmann::json; a
/// parameter here so that this header needs only the forward declarations.)
template <class Json, class Record>
bool read_records(const Json* list, bool (*reader)(const Json&, Record&), std::vector<Record>& out) {
  if (!list->is_array()) return true;
  out.reserve(out.size() + list->size());
  for (const Json& element : *list) {
    Record record;
    if (!reader(element, record)) return false;
    out.push_back(std::move(record));
  }
  return true;
}

}  // namespace json_field
}  // namespace yk_asr_pronunciation_evaluate
