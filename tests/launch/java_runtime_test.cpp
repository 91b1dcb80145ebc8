#include "launch/java_runtime.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "launch/launch_steps.hpp"
#include "platform/process.hpp"
#include "step_fixture.hpp"
#include "support/tar_writer.hpp"
#include "support/zip_writer.hpp"

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::Reply;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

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
  EXPECT_EQ(runtime_java_path("/g"), fs::path("/g/runtime/jre21") / platform::kThisSystem.java_in_runtime);
}

// Files as the runtime archive of this system's kind holds them; `mode` counts where the kind
// keeps one.
struct ArchiveFile {
  std::string name;
  std::string data;
  int mode = 0644;
};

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
    runtime.get(archive_path(), Reply::redirect(runtime.url("/files/jre")));
  }

  static std::string archive_path() {
    return runtime_archive_url(Endpoints{}, platform::kThisSystem);  // no host: the path alone
  }

  void serve_archive(std::string bytes) { runtime.get("/files/jre", Reply{200, std::move(bytes)}); }

  // A runtime in one top folder, its launcher being fake_java so that it can run here.
  static std::string runtime_archive() {
    const std::string top = "jdk-21.0.5+11-jre/";
    return archive_of({{top + std::string(platform::kThisSystem.java_in_runtime), test::read_text(KV_FAKE_JAVA), 0755},
                       {top + "lib/modules", "modules"},
                       {top + "release", "JAVA_VERSION=\"21.0.5\""}});
  }

  int archive_requests() const { return runtime.count(archive_path()); }

  RuntimePaths paths;
  fs::path java;
};

TEST_F(JavaRuntimeTest, PresentRuntimeIsKeptWithoutRequestOrProgress) {
  test::write_text(java, "runtime");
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
  EXPECT_EQ(::access(java.c_str(), X_OK), 0);
  auto child = platform::start_process({java, {"-version"}, std::nullopt, false, 0});
  ASSERT_TRUE(child.ok()) << child.message();
  EXPECT_EQ((*child)->wait().value(), 0);

  EXPECT_EQ(progress().front(), "Java 0/1");
  EXPECT_EQ(progress().back(), "Java 1/1");
  EXPECT_THAT(progress(), ::testing::Contains("java 1/1"));
}

TEST_F(JavaRuntimeTest, ArchiveWithSeveralTopEntriesBecomesTheRuntimeAsAWhole) {
  serve_archive(archive_of({{std::string(platform::kThisSystem.java_in_runtime), "x"}, {"lib/modules", "m"}}));
  ASSERT_TRUE(provision_java(job()).ok());
  EXPECT_EQ(test::read_text(java), "x");
  EXPECT_EQ(test::read_text(paths.root / "lib" / "modules"), "m");
  EXPECT_FALSE(fs::exists(paths.unpack));
}

TEST_F(JavaRuntimeTest, LeftoverArchiveIsUsedWithoutDownload) {
  test::write_text(paths.archive, runtime_archive());
  ASSERT_TRUE(provision_java(job()).ok());
  EXPECT_EQ(archive_requests(), 0);
  EXPECT_TRUE(fs::exists(java));
  EXPECT_FALSE(fs::exists(paths.archive));
}

TEST_F(JavaRuntimeTest, ArchiveWithoutJavaStillSucceeds) {
  serve_archive(archive_of({{"jre/readme.txt", "no java here"}}));
  auto result = provision_java(job());
  ASSERT_TRUE(result.ok()) << result.message();
  EXPECT_FALSE(fs::exists(java));
  EXPECT_TRUE(fs::exists(paths.root / "readme.txt"));
}

TEST_F(JavaRuntimeTest, RuntimeFolderThatCannotBeCreatedFailsWithTheSystemText) {
  test::write_text(game / "runtime", "a file where the folder belongs");
  auto result = provision_java(job());
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.message(), std::make_error_code(std::errc::not_a_directory).message());
  EXPECT_EQ(archive_requests(), 0);
}

TEST_F(JavaRuntimeTest, FailedDownloadGivesTheDownloaderText) {
  auto result = provision_java(job());  // the redirect target answers 404
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.message(), "HTTP 404 Not Found for " + runtime.url(archive_path()));
  EXPECT_FALSE(fs::exists(paths.archive));
}

// A broken archive must not block every later launch: it goes, and the next launch fetches anew.
TEST_F(JavaRuntimeTest, ArchiveThatFailsToUnpackIsDeletedAndFetchedAgain) {
  serve_archive("<html>not an archive</html>");
  auto first = provision_java(job());
  ASSERT_FALSE(first.ok());
  EXPECT_FALSE(first.message().empty());
  EXPECT_FALSE(fs::exists(paths.archive));
  EXPECT_FALSE(fs::exists(paths.unpack));

  serve_archive(runtime_archive());
  auto second = provision_java(job());
  ASSERT_TRUE(second.ok()) << second.message();
  EXPECT_EQ(archive_requests(), 2);
  EXPECT_TRUE(fs::exists(java));
}

dev_t device_of(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_dev : 0;
}

// The unpack folder on another file system makes the move fail the way a locked folder would.
TEST_F(JavaRuntimeTest, FailedMoveKeepsArchiveAndUnpackFolderForTheNextLaunch) {
  const fs::path shm = "/dev/shm";
  if (!fs::is_directory(shm) || device_of(shm) == device_of(game)) GTEST_SKIP() << "needs a second file system";
  const fs::path elsewhere = shm / ("kv-unpack-" + std::to_string(::getpid()));
  fs::create_directories(elsewhere);
  fs::create_directories(paths.unpack.parent_path());
  fs::create_directory_symlink(elsewhere, paths.unpack);
  serve_archive(runtime_archive());

  auto result = provision_java(job());
  fs::remove_all(elsewhere);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.message(), std::make_error_code(std::errc::cross_device_link).message());
  EXPECT_TRUE(fs::exists(paths.archive));
  EXPECT_TRUE(fs::is_symlink(paths.unpack));
}

}  // namespace
}  // namespace kv
