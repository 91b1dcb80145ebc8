/*
 * Turns a version's library list into download jobs and into checks for libraries that must
 * already be present. library_jobs keeps entries the rules allow, queues each fetchable artifact
 * under the libraries folder, this system's natives both as a job and in a separate natives list,
 * and the client jar last. libraries_without_address collects allowed artifacts with a path but no
 * address, for check_local_libraries to verify on disk.
 */
#include "game_files/library_jobs.hpp"

#include "common/safe_path.hpp"
#include "common/utf8.hpp"
#include "game_files/file_check.hpp"
#include "game_files/rules.hpp"
#include "platform/system_facts.hpp"

namespace kv {

namespace fs = std::filesystem;

namespace {

DownloadJob job_for(const LibArtifact& artifact, fs::path target) {
  // Dereferences the address unchecked; every caller passes only artifacts has_address accepted.
  return DownloadJob{*artifact.url, std::move(target), artifact.sha1, artifact.size};
}

// An empty address is no address: a request to it could only fail.
bool has_address(const LibArtifact& artifact) { return artifact.url && !artifact.url->empty(); }

// The artifact's path as a relative path, when it has an address and a safe path.
std::optional<fs::path> fetchable_path(const LibArtifact& artifact) {
  // A path safe_relative_path rejects also yields no job.
  if (!has_address(artifact) || !artifact.path) return std::nullopt;
  return safe_relative_path(*artifact.path);
}

const LibArtifact* system_natives(const Downloads& downloads) {
  if (!downloads.classifiers) return nullptr;
  // Looks up this system's natives classifier; an entry without it gets no natives job.
  auto found = downloads.classifiers->find(std::string(platform::kThisSystem.natives_classifier));
  return found == downloads.classifiers->end() ? nullptr : &found->second;
}

// The artifact of an entry that the rules allow, if it has one.
const LibArtifact* allowed_artifact(const LibEntry& entry) {
  if (!rules_allow(entry.rules) || !entry.downloads || !entry.downloads->artifact) return nullptr;
  return &*entry.downloads->artifact;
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
        // Natives land flat in the natives folder under their file name alone, and go into
        // `natives` as well.
        out.jobs.push_back(job_for(*natives, natives_dir / path->filename()));
        out.natives.push_back(out.jobs.back());
      }
    }
  }
  if (version.downloads && has_address(version.downloads->client)) {
    out.jobs.push_back(job_for(version.downloads->client, client_jar));
  }
  return out;
}

std::vector<LocalLibrary> libraries_without_address(const VersionJson& version, const fs::path& libraries_dir) {
  std::vector<LocalLibrary> out;
  for (const LibEntry& entry : version.libraries) {
    const LibArtifact* artifact = allowed_artifact(entry);
    // An artifact with an address is downloaded instead, and one without a path has nothing to
    // check, so both are skipped.
    if (!artifact || has_address(*artifact) || !artifact->path) continue;
    if (auto path = safe_relative_path(*artifact->path)) out.push_back({libraries_dir / *path, artifact->sha1, artifact->size});
  }
  return out;
}

Status check_local_libraries(const std::vector<LocalLibrary>& libraries) {
  for (const LocalLibrary& library : libraries) {
    // Stops at the first missing or mismatched library, naming its path in lossy UTF-8.
    if (!file_ok(library.path, library.sha1, library.size)) return make_error(kMissingLocalLibrary + utf8_lossy(library.path.string()));
  }
  return {};
}

}  // namespace kv
