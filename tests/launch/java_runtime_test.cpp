/*
 * Tests for provisioning the Java runtime: its download address, archive kind and java path per
 * system, then provision_java run through the step fixture against a test runtime host whose
 * archive address redirects to a served file. The runtime folder counts as whole only with its
 * completion mark, checked by runtime_complete. The tests check that a present whole runtime is
 * kept, that leftovers of crashes or interrupted attempts are replaced, that files reach the disk
 * before the mark, and how a broken archive or a failed move into place is handled.
 */
#include "launch/java_runtime.hpp"
#include "launch/completion_mark.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <optional>

#include "launch/launch_steps.hpp"
#include "platform/process.hpp"
#include "step_fixture.hpp"
#include "support/disk_probe.hpp"
#include "support/immutable_file.hpp"
#include "support/tar_writer.hpp"
#include "support/zip_writer.hpp"

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::Reply;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The address carries the system's name and architecture; the Linux address is checked only on
// x86-64 builds, where its architecture is known.
TEST(RuntimeArchive, EachSystemHasItsAddressArchiveAndJava) {
  const Endpoints endpoints{.runtime = "https://api.example"};
  EXPECT_EQ(runtime_archive_url(endpoints, platform::kWindowsFacts),
            "https://api.example/v3/binary/latest/21/ga/windows/x64/jre/hotspot/normal/eclipse");
  EXPECT_EQ(platform::kWindowsFacts.runtime_archive, platform::ArchiveKind::zip);
  EXPECT_EQ(platform::kWindowsFacts.runtime_archive_name, "jre21.zip");
  EXPECT_EQ(platform::kWindowsFacts.java_in_runtime, "bin/java.exe");
  EXPECT_EQ(platform::kLinuxFacts.runtime_archive, platform::ArchiveKind::tar_gz);
  EXPECT_EQ(platform::kLinuxFacts.runtime_archive_name, "jre21.tar.gz");
  EXPECT_EQ(platform::kLinuxFacts.java_in_runtime, "bin/java");
#if defined(__x86_64__)
  EXPECT_EQ(runtime_archive_url(endpoints, platform::kLinuxFacts),
            "https://api.example/v3/binary/latest/21/ga/linux/x64/jre/hotspot/normal/eclipse");
#endif
  // The runtime lives in runtime/jre21 under the game folder.
  EXPECT_EQ(runtime_java_path("/g"), fs::path("/g/runtime/jre21") / platform::kThisSystem.java_in_runtime);
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // Sorted so that folder listings compare in a stable order.
  std::sort(names.begin(), names.end());
  return names;
}

// Files as the runtime archive of this system's kind holds them; `mode` counts where the kind
// keeps one.
struct ArchiveFile {
  std::string name;
  std::string data;
  // Used only for tar archives; the zip writer is given no mode.
  int mode = 0644;
};

// Builds a zip or a tar archive to match the kind this system's runtime download has.
std::string archive_of(const std::vector<ArchiveFile>& files) {
  if (platform::kThisSystem.runtime_archive == platform::ArchiveKind::zip) {
    test::ZipWriter zip;
    for (const auto& file : files) zip.add_file(file.name, file.data, 8);
    return zip.build();
  }
  test::TarWriter tar;
  for (const auto& file : files) tar.add_file(file.name, file.data, file.mode);
  return tar.build();
}

// The runtime host as the real one behaves: the archive address redirects to the file.
class JavaRuntimeTest : public test::StepTest {
 protected:
  JavaRuntimeTest() : paths(runtime_paths(game)), java(runtime_java_path(game)) {
    // Every test gets the redirect; the file behind it is served only after serve_archive, so
    // without that call the download fails with 404.
    runtime.get(archive_path(), Reply::redirect(runtime.url("/files/jre")));
  }

  static std::string archive_path() {
    return runtime_archive_url(Endpoints{}, platform::kThisSystem);  // no host: the path alone
  }

  void serve_archive(std::string bytes) { runtime.get("/files/jre", Reply{200, std::move(bytes)}); }

  // A runtime in one top folder, its launcher being fake_java so that it can run here.
  static std::string runtime_archive() {
    // One top folder, whose contents provisioning moves up into jre21.
    const std::string top = "jdk-21.0.5+11-jre/";
    // Mode 0755 so that the unpacked java can be started.
    return archive_of({{top + std::string(platform::kThisSystem.java_in_runtime), test::read_text(KV_FAKE_JAVA), 0755},
                       {top + "lib/modules", "modules"},
                       {top + "release", "JAVA_VERSION=\"21.0.5\""}});
  }

  // Counts requests to the archive address itself, one per download, not to the redirect target.
  int archive_requests() const { return runtime.count(archive_path()); }

  RuntimePaths paths;
  fs::path java;
};

// With java and the mark present, nothing is fetched and no progress is reported.
TEST_F(JavaRuntimeTest, PresentRuntimeIsKeptWithoutRequestOrProgress) {
  test::write_text(java, "runtime");
  test::write_text(paths.root / kCompleteMark, "");
  auto result = provision_java(job());
  ASSERT_TRUE(result.ok()) << result.message();
  EXPECT_EQ(*result, java);
  EXPECT_EQ(archive_requests(), 0);
  EXPECT_TRUE(progress().empty());
  EXPECT_EQ(t.app().state().progress.copy(), LaunchProgress{});
}

TEST_F(JavaRuntimeTest, ArchiveBehindRedirectIsUnpackedIntoPlaceAndRuns) {
  serve_archive(runtime_archive());
  auto result = provision_java(job());
  ASSERT_TRUE(result.ok()) << result.message();
  EXPECT_EQ(*result, java);

  // The top folder's contents stand directly in jre21; nothing of the way there is left.
  EXPECT_EQ(test::read_text(paths.root / "release"), "JAVA_VERSION=\"21.0.5\"");
  EXPECT_FALSE(fs::exists(paths.archive));
  EXPECT_FALSE(fs::exists(paths.unpack));
  // The executable bit survives unpacking, and the fake launcher answers -version with status 0.
  EXPECT_EQ(::access(java.c_str(), X_OK), 0);
  auto child = platform::start_process({java, {"-version"}, std::nullopt, false, 0});
  ASSERT_TRUE(child.ok()) << child.message();
  EXPECT_EQ((*child)->wait().value(), 0);

  // Progress runs from 0 of 1 to 1 of 1.
  EXPECT_EQ(progress().front(), "Java 0/1");
  EXPECT_EQ(progress().back(), "Java 1/1");
  EXPECT_THAT(progress(), ::testing::Contains("java 1/1"));
  EXPECT_TRUE(runtime_complete(game));
}

// What a crash, an interrupted attempt or an earlier version leaves: none of it is taken as a
// runtime, and the same preparation provisions a whole one.
TEST_F(JavaRuntimeTest, LeftoversAreNeverTakenForARuntime) {
  const std::string top = "jdk-21.0.5+11-jre/";
  const std::string whole = runtime_archive();
  const struct Case {
    const char* what;
    std::function<void()> leave;
  } cases[] = {
      {"a runtime from before the mark", [&] { test::write_text(java, "old runtime"); }},
      {"files emptied by a crash before they reached the disk",
       [&] {
         test::write_text(java, "");
         test::write_text(paths.root / "lib" / "modules", "");
       }},
      {"a stale unpack folder of an interrupted attempt",
       [&] { test::write_text(paths.unpack / "jdk-21.0.4+7-jre" / "lib" / "modules", "stale"); }},
      {"a short archive of an interrupted download",
       [&] { test::write_text(paths.archive, whole.substr(0, whole.size() / 2)); }},
  };
  // Each case starts without any runtime folder, leaves one kind of leftover, and expects exactly
  // one more download than before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(game / "runtime");
    c.leave();
    serve_archive(whole);
    const int requests = archive_requests();

    auto result = provision_java(job());
    ASSERT_TRUE(result.ok()) << result.message();
    EXPECT_EQ(archive_requests(), requests + 1);
    EXPECT_TRUE(test::read_text(java) == test::read_text(KV_FAKE_JAVA)) << "java is not the archive's";
    EXPECT_EQ(test::read_text(paths.root / "lib" / "modules"), "modules");
    // The stale unpack folder's content never ends up in the runtime.
    EXPECT_FALSE(fs::exists(paths.root / "jdk-21.0.4+7-jre"));
    EXPECT_TRUE(runtime_complete(game));
    // Only jre21 remains: the archive and the unpack folder are gone.
    EXPECT_THAT(names_in(game / "runtime"), ElementsAre("jre21"));
  }
}

// The mark says "whole" only when every file of the runtime is on the disk.
TEST_F(JavaRuntimeTest, EveryFileIsOnTheDiskBeforeTheMark) {
  // Skipped where the probe cannot tell whether a file still waits to be written.
  if (!test::disk_probe_works(game)) GTEST_SKIP() << "this file system cannot tell";
  serve_archive(runtime_archive());
  ASSERT_TRUE(provision_java(job()).ok());
  for (const auto& entry : fs::recursive_directory_iterator(paths.root)) {
    if (entry.is_regular_file()) {
      EXPECT_FALSE(test::waits_for_disk(entry.path())) << entry.path();
    }
  }
  EXPECT_TRUE(runtime_complete(game));
}

TEST_F(JavaRuntimeTest, ArchiveWithSeveralTopEntriesBecomesTheRuntimeAsAWhole) {
  // Without a single top folder nothing is stripped, and the entries land directly in jre21.
  serve_archive(archive_of({{std::string(platform::kThisSystem.java_in_runtime), "x"}, {"lib/modules", "m"}}));
  ASSERT_TRUE(provision_java(job()).ok());
  EXPECT_EQ(test::read_text(java), "x");
  EXPECT_EQ(test::read_text(paths.root / "lib" / "modules"), "m");
  EXPECT_FALSE(fs::exists(paths.unpack));
}

TEST_F(JavaRuntimeTest, LeftoverArchiveIsUsedWithoutDownload) {
  // A whole archive left by an earlier download is unpacked and removed with no request; the short
  // archive in the leftover cases is fetched again instead.
  test::write_text(paths.archive, runtime_archive());
  ASSERT_TRUE(provision_java(job()).ok());
  EXPECT_EQ(archive_requests(), 0);
  EXPECT_TRUE(fs::exists(java));
  EXPECT_FALSE(fs::exists(paths.archive));
}

TEST_F(JavaRuntimeTest, ArchiveWithoutJavaStillSucceeds) {
  // Success does not depend on java being in the archive; its files still move into jre21.
  serve_archive(archive_of({{"jre/readme.txt", "no java here"}}));
  auto result = provision_java(job());
  ASSERT_TRUE(result.ok()) << result.message();
  EXPECT_FALSE(fs::exists(java));
  EXPECT_TRUE(fs::exists(paths.root / "readme.txt"));
}

TEST_F(JavaRuntimeTest, RuntimeFolderThatCannotBeCreatedFailsWithTheSystemText) {
  // A file where the runtime folder belongs fails with the system's text before any download.
  test::write_text(game / "runtime", "a file where the folder belongs");
  auto result = provision_java(job());
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.message(), std::make_error_code(std::errc::not_a_directory).message());
  EXPECT_EQ(archive_requests(), 0);
}

TEST_F(JavaRuntimeTest, FailedDownloadGivesTheDownloaderText) {
  auto result = provision_java(job());  // the redirect target answers 404
  ASSERT_FALSE(result.ok());
  // The message names the requested address, not the redirect target that answered.
  EXPECT_EQ(result.message(), "HTTP 404 Not Found for " + runtime.url(archive_path()));
  EXPECT_FALSE(fs::exists(paths.archive));
}

// A broken archive must not block every later launch: it goes, and it is fetched once more in
// the same preparation.
TEST_F(JavaRuntimeTest, ArchiveThatFailsToUnpackIsFetchedOnceMore) {
  // The first download fails to unpack, is removed and fetched again; the second copy is broken
  // too, so 2 requests and a failure with nothing left.
  serve_archive("<html>not an archive</html>");
  auto first = provision_java(job());
  ASSERT_FALSE(first.ok());
  EXPECT_FALSE(first.message().empty());
  EXPECT_EQ(archive_requests(), 2);
  EXPECT_FALSE(fs::exists(paths.archive));
  EXPECT_FALSE(fs::exists(paths.unpack));
  EXPECT_FALSE(runtime_complete(game));

  serve_archive(runtime_archive());
  auto second = provision_java(job());
  ASSERT_TRUE(second.ok()) << second.message();
  // A later preparation downloads again, for 3 requests in all.
  EXPECT_EQ(archive_requests(), 3);
  EXPECT_TRUE(runtime_complete(game));
}

// A file of the old runtime that cannot be removed keeps the new one from moving in, as a
// running game's locked file would.
TEST_F(JavaRuntimeTest, FailedMoveKeepsTheArchiveForTheNextLaunch) {
  test::write_text(paths.root / "in-use", "held");
  // An immutable file in jre21 makes removing the old folder fail with directory_not_empty.
  std::optional<test::ImmutableFile> held(std::in_place, paths.root / "in-use");
  if (!held->set()) GTEST_SKIP() << "cannot make a file immutable here";
  serve_archive(runtime_archive());

  auto result = provision_java(job());
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.message(), std::make_error_code(std::errc::directory_not_empty).message());
  // The downloaded archive is kept, so the next attempt can use it.
  EXPECT_TRUE(fs::exists(paths.archive));
  EXPECT_FALSE(runtime_complete(game));

  held.reset();
  auto again = provision_java(job());
  ASSERT_TRUE(again.ok()) << again.message();
  // Once the file can go, the kept archive is unpacked without a second download.
  EXPECT_EQ(archive_requests(), 1);
  EXPECT_TRUE(runtime_complete(game));
  EXPECT_FALSE(fs::exists(paths.archive));
}

}  // namespace
}  // namespace kv
