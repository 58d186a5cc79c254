// What a core error carries besides its text, for the tests that check that
// each error names its kind and numbers.
#pragma once

#include "base/error.h"

#include <gtest/gtest.h>

#include <exception>
#include <initializer_list>
#include <optional>
#include <vector>

namespace velmora {

// Runs f, which is to throw a core error, and gives what the error carries;
// nothing when f throws something else or does not throw.
template <class F>
std::optional<ErrorDetails> ThrownDetails(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    if (const ErrorDetails* details = DetailsOf(e)) return *details;
    ADD_FAILURE() << "not a core error: " << e.what();
    return std::nullopt;
  }
  ADD_FAILURE() << "nothing was thrown";
  return std::nullopt;
}

inline std::vector<long long> Values(const ErrorDetails& d, std::size_t count) {
  std::vector<long long> v;
  for (std::size_t i = 0; i < count; ++i) v.push_back(d.Value(i));
  return v;
}

}  // namespace velmora
