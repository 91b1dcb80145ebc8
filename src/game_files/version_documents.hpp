#pragma once
// Version documents on disk and over the network, and the merge of a version with its parent.
#include <filesystem>
#include <string>

#include "common/result.hpp"
#include "game_files/http.hpp"
#include "game_files/version_json.hpp"

namespace kv {

// A GET with the launcher's User-Agent and a 30 s limit for the whole request.
http::RequestOptions document_fetch_options();

// Reads a stored document: the system's text when the file cannot be read, the reader's text
// when it is not a version document.
Result<VersionJson> read_stored_version(const std::filesystem::path& path);

// Fetches a document and stores it at `target` exactly as received, but only when the reply is
// a 2xx one and reads as a version document; its folder is made then, and the file is replaced
// whole, never half-written.
// Errors: the HTTP client's text, "HTTP <status> for <url>", the reader's text, the system's text.
Result<VersionJson> fetch_version_document(const std::string& url, const std::filesystem::path& target,
                                           const http::RequestOptions& options = document_fetch_options());

// Joins `parent` under `version`: the parent's libraries first, a later library with an artifact
// path already seen dropped; the client, `assets` and `assetIndex` taken from the parent where
// the version has none.
void merge_parent(VersionJson& version, VersionJson parent);

}  // namespace kv
