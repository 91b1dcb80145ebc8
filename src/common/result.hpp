#pragma once
#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace kv {

// An error carried as a value: the text that the caller shows or logs.
struct Error {
  std::string message;
};

inline Error make_error(std::string message) { return Error{std::move(message)}; }

// Either a value or an Error. Small on purpose: has_value / value / error.
template <class T>
class [[nodiscard]] Result {
 public:
  using value_type = T;

  Result(T value) : data_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : data_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return data_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { assert(ok()); return std::get<0>(data_); }
  const T& value() const& { assert(ok()); return std::get<0>(data_); }
  T&& value() && { assert(ok()); return std::get<0>(std::move(data_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const Error& error() const { assert(!ok()); return std::get<1>(data_); }
  const std::string& message() const { return error().message; }

 private:
  std::variant<T, Error> data_;
};

// Success or an Error, for steps that give nothing back.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Error error) : error_(std::move(error)), failed_(true) {}
  static Status success() { return {}; }

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const Error& error() const { assert(failed_); return error_; }
  const std::string& message() const { return error().message; }

 private:
  Error error_;
  bool failed_ = false;
};

}  // namespace kv

// Returns early with the error of a failed Status or Result.
#define KV_TRY(expr)                              \
  do {                                            \
    auto kv_try_result_ = (expr);                 \
    if (!kv_try_result_.ok()) return kv_try_result_.error(); \
  } while (0)
