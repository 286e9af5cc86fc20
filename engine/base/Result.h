// The outcome of a fallible load or look-up: a value, or an error that says what went wrong
// and, where the data came from a file, which file and which field.
#pragma once

#include <cassert>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace kerb {

struct Error {
  // The whole message as the player or designer reads it ("scenes/A.json: object 'B',
  // component 'C', field 'd': expected a number").
  std::string text;
  // The file the fault is in, and the object/component/field path inside it, where known.
  std::string file;
  std::string field;
  // What kind of failure, for a caller that must tell kinds apart (the owner of the failing
  // function names the values); 0 when no kind is given.
  int kind = 0;
};

// Builds the failure of any Result: `return Fail("no such thing");`.
inline Error Fail(std::string text, std::string file = {}, std::string field = {}) {
  return Error{std::move(text), std::move(file), std::move(field)};
}

// A failure of a given kind: `return FailOfKind(Fault::Locked, "held by another process");`.
template <class Kind>
Error FailOfKind(Kind kind, std::string text) {
  return Error{std::move(text), {}, {}, static_cast<int>(kind)};
}

template <class T>
class Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT: a value converts implicitly
  Result(Error error) : error_(std::move(error)) {}  // NOLINT: so does a failure
  template <class U, class = std::enable_if_t<std::is_convertible_v<U&&, T> &&
                                              !std::is_same_v<std::decay_t<U>, Error> &&
                                              !std::is_same_v<std::decay_t<U>, Result>>>
  Result(U&& value) : value_(T(std::forward<U>(value))) {}  // NOLINT

  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }

  // The value; asking a failed result for it is a programmer error.
  T& value() & {
    assert(ok() && "Result::value() on a failure");
    return *value_;
  }
  const T& value() const& {
    assert(ok() && "Result::value() on a failure");
    return *value_;
  }
  T&& value() && {
    assert(ok() && "Result::value() on a failure");
    return std::move(*value_);
  }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T ValueOr(T fallback) const& { return ok() ? *value_ : std::move(fallback); }

  // The message ("" on success) and the whole failure.
  const std::string& error() const { return error_.text; }
  const Error& failure() const { return error_; }

  // The same failure with `prefix` in front of its text (a caller adds where it was asked).
  Error Prefixed(const std::string& prefix) const {
    return {prefix + error_.text, error_.file, error_.field, error_.kind};
  }

 private:
  std::optional<T> value_;
  Error error_;
};

template <>
class Result<void> {
 public:
  Result() = default;
  Result(Error error) : failed_(true), error_(std::move(error)) {}  // NOLINT

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return error_.text; }
  const Error& failure() const { return error_; }
  Error Prefixed(const std::string& prefix) const {
    return {prefix + error_.text, error_.file, error_.field, error_.kind};
  }

 private:
  bool failed_ = false;
  Error error_;
};

// For results whose success carries nothing.
inline Result<void> Ok() { return {}; }

}  // namespace kerb
