#pragma once

#include <exception>
#include <optional>
#include <utility>

namespace qp::state {

// The value of an asynchronous holder: loading, loaded or failed. While it loads again, or after
// a failed reload, `value` still holds what it had before (the "current value").
template <class T>
struct AsyncValue {
  enum class Kind { Loading, Data, Error };

  Kind kind = Kind::Loading;
  std::optional<T> value;
  std::exception_ptr error;  // set only for Error

  static AsyncValue loading(std::optional<T> previous = std::nullopt) {
    return {Kind::Loading, std::move(previous), nullptr};
  }
  static AsyncValue data(T v) { return {Kind::Data, std::move(v), nullptr}; }
  static AsyncValue failure(std::exception_ptr e, std::optional<T> previous = std::nullopt) {
    return {Kind::Error, std::move(previous), e};
  }

  bool isLoading() const { return kind == Kind::Loading; }
  bool hasData() const { return kind == Kind::Data; }
  bool hasError() const { return kind == Kind::Error; }
  bool hasValue() const { return value.has_value(); }
  // The loaded value, or the one held before while reloading or after a failed reload.
  const T* current() const { return value ? &*value : nullptr; }
};

}  // namespace qp::state
