#pragma once
// One page call as a handler sees it, with the bridge's argument rules and texts.
#include <string>
#include <string_view>

#include "common/argument_errors.hpp"
#include "common/command_reply.hpp"
#include "common/json_reader.hpp"
#include "core/app.hpp"
#include "platform/services.hpp"

namespace kv {

class CommandCall {
 public:
  CommandCall(App& app, std::string name, json::Value args, platform::WindowControl& window)
      : app_(app), name_(std::move(name)), args_(std::move(args)), window_(window) {}

  App& app() { return app_; }
  const std::string& name() const { return name_; }
  platform::WindowControl& window() { return window_; }

  // The named argument as a JSON value, unchanged.
  Result<json::Value> value_arg(std::string_view key) const;
  Result<std::string> text_arg(std::string_view key) const;
  // An argument read by a record reader; its message becomes the reason.
  template <class T, class ReadFn>
  Result<T> record_arg(std::string_view key, ReadFn read) const {
    auto value = value_arg(key);
    if (!value) return value.error();
    auto record = read(*value);
    if (!record) return argument_error(key, record.message());
    return std::move(*record);
  }

  Error argument_error(std::string_view key, std::string_view reason) const;

 private:
  App& app_;
  std::string name_;
  json::Value args_;
  platform::WindowControl& window_;
};

}  // namespace kv
