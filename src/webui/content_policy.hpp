#pragma once
// The page's content-security policy as the shell sends it with a document.
#include <string>
#include <string_view>
#include <vector>

namespace kv::webui {

// The configured policy with a script directive added: "'self'" and the given hash sources.
std::string policy_with_scripts(std::string_view policy, const std::vector<std::string>& script_hashes);

// The document with the policy as a meta element placed first in its head, so that it
// governs everything the page loads after it.
std::string insert_policy_meta(std::string_view html, std::string_view policy);

}  // namespace kv::webui
