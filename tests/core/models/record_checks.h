#pragma once

// Checks shared by the record tests: reading what a writer wrote, and reader failures.

#include "core/models/json.h"

#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qp::testing {

inline Json parse(std::string_view text) {
  return Json::parse(text);
}

// Writing then reading gives an equal record, and writing that again gives the same JSON.
template <class T>
void expectRoundTrip(const T& record) {
  const Json written = record.toJson();
  const T read = T::fromJson(written);
  EXPECT_EQ(read, record) << written.dump();
  EXPECT_EQ(read.toJson().dump(), written.dump());
}

// `j` with `key` set to `value`, and without `key`.
inline Json changed(Json j, std::string_view key, Json value) {
  j[std::string(key)] = std::move(value);
  return j;
}
inline Json erased(Json j, std::string_view key) {
  j.erase(std::string(key));
  return j;
}

// The keys of a JSON object in the order written.
inline std::vector<std::string> keysOf(const Json& j) {
  std::vector<std::string> keys;
  for (const auto& item : j.items()) keys.push_back(item.key());
  return keys;
}

// `read` fails as a whole with a JsonReadError for `key`, and nothing else escapes.
inline void expectReadError(const std::function<void()>& read, const std::string& key,
                            JsonReadError::Problem problem) {
  try {
    read();
    ADD_FAILURE() << "read succeeded; expected a failure at " << key;
  } catch (const JsonReadError& e) {
    EXPECT_EQ(e.key(), key) << e.what();
    EXPECT_EQ(e.problem(), problem) << e.what();
  }
}

}  // namespace qp::testing
