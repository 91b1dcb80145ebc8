#include "game_files/library_jobs.hpp"

#include "common/safe_path.hpp"
#include "game_files/rules.hpp"
#include "platform/system_facts.hpp"

namespace kv {

namespace fs = std::filesystem;

namespace {

DownloadJob job_for(const LibArtifact& artifact, fs::path target) {
  return DownloadJob{*artifact.url, std::move(target), artifact.sha1, artifact.size};
}

// The artifact's path as a relative path, when it has a URL and a safe path.
std::optional<fs::path> fetchable_path(const LibArtifact& artifact) {
  if (!artifact.url || !artifact.path) return std::nullopt;
  return safe_relative_path(*artifact.path);
}

const LibArtifact* system_natives(const Downloads& downloads) {
  if (!downloads.classifiers) return nullptr;
  auto found = downloads.classifiers->find(std::string(platform::kThisSystem.natives_classifier));
  return found == downloads.classifiers->end() ? nullptr : &found->second;
}

}  // namespace

LibraryJobs library_jobs(const VersionJson& version, const fs::path& libraries_dir, const fs::path& natives_dir,
                         const fs::path& client_jar) {
  LibraryJobs out;
  for (const LibEntry& entry : version.libraries) {
    if (!rules_allow(entry.rules) || !entry.downloads) continue;
    const Downloads& downloads = *entry.downloads;
    if (downloads.artifact) {
      if (auto path = fetchable_path(*downloads.artifact)) out.jobs.push_back(job_for(*downloads.artifact, libraries_dir / *path));
    }
    if (const LibArtifact* natives = system_natives(downloads)) {
      if (auto path = fetchable_path(*natives)) {
        out.jobs.push_back(job_for(*natives, natives_dir / path->filename()));
        out.natives.push_back(out.jobs.back());
      }
    }
  }
  if (version.downloads && version.downloads->client.url && !version.downloads->client.url->empty()) {
    out.jobs.push_back(job_for(version.downloads->client, client_jar));
  }
  return out;
}

}  // namespace kv
