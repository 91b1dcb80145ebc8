// The strict JSON reader over the store record and a version document. Beside the sanitizers'
// checks: a store that reads writes a file that reads back as the same store, and writing that
// again gives the same text (the pretty file form and the compact reply form alike).
#include <string>

#include "core/store_shape.hpp"
#include "fuzz_check.hpp"
#include "game_files/version_json.hpp"

namespace {

void check_store_round_trip(std::string_view text) {
  auto store = kv::read_store(text);
  if (!store) return;
  const std::string pretty = kv::json::dump_pretty(kv::store_to_value(*store, store->auth));
  auto again = kv::read_store(pretty);
  kv::fuzz::check(again.ok(), "the written store does not read back");
  kv::fuzz::check(*again == *store, "the written store reads back different");
  kv::fuzz::check(kv::json::dump_pretty(kv::store_to_value(*again, again->auth)) == pretty,
                  "writing the store again gives another text");

  // The page's form holds the account without its token; the rest reads back the same.
  const auto page_form = kv::json::Value::parse(kv::write_store_compact(*store));
  kv::fuzz::check(!page_form["auth"].is_object() || !page_form["auth"].contains("token"), "the page receives the token");
  kv::StoreShape without_account = *store;
  without_account.auth.reset();
  auto from_compact = kv::read_store(kv::write_store_compact(without_account));
  kv::fuzz::check(from_compact.ok() && *from_compact == without_account, "the compact store does not read back the same");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = kv::fuzz::as_text(data, size);
  check_store_round_trip(text);
  (void)kv::read_version_json(text);
  return 0;
}
