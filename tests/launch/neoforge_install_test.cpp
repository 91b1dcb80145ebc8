#include "launch/neoforge_install.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "common/utf8.hpp"
#include "game_files/library_jobs.hpp"
#include "game_files/sha1.hpp"
#include "launch/completion_mark.hpp"
#include "support/disk_probe.hpp"
#include "launch/launch_steps.hpp"
#include "step_fixture.hpp"

namespace kv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::Reply;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kInstallerPath = "/releases/net/neoforged/neoforge/21.1.251/neoforge-21.1.251-installer.jar";
constexpr const char* kDocumentPath = "/launcher/neoforge-21.1.251.json";
// Made by the installer, listed in its document without a download address.
constexpr const char* kLibrary = "net/neoforged/neoforge/21.1.251/neoforge-21.1.251-client.jar";
// What the stand-in installer writes there: an empty ZIP.
const std::string kLibraryBytes = std::string("PK\x05\x06") + std::string(18, '\0');

std::string real_document() { return test::read_text(fs::path(KV_REAL_FIXTURES_DIR) / "neoforge-21.1.203.json"); }

// The real document with the library that only the installer makes, as the installer lists it.
std::string installed_document() {
  json::Value document = json::Value::parse(real_document());
  document["libraries"].push_back(
      {{"name", "net.neoforged:neoforge:21.1.251:client"},
       {"downloads",
        {{"artifact", {{"sha1", sha1_hex(kLibraryBytes)}, {"size", kLibraryBytes.size()}, {"url", ""}, {"path", kLibrary}}}}}});
  return document.dump(2);
}

// A JSON object of exactly `size` bytes that reads as a version document.
std::string document_of_size(std::size_t size) {
  const std::string head = R"({"id":"neoforge-21.1.251","pad":")";
  const std::string tail = R"("})";
  return head + std::string(size - head.size() - tail.size(), 'a') + tail;
}

// The private runtime is fake_java; the Maven host serves its script as the installer.
class NeoForgeInstallTest : public test::StepTest {
 protected:
  NeoForgeInstallTest() : paths(loader_paths(game, kLaunchVersionId)) {
    const fs::path java = runtime_java_path(game);
    fs::create_directories(java.parent_path());
    fs::copy_file(KV_FAKE_JAVA, java);
    test::write_text(t.root() / "document.json", installed_document());
  }

  // An installer that prints `out` and `err`, may write the loader under `folder`, and exits with `code`.
  void serve_installer(int code, const std::string& folder = "neoforge-21.1.251", const std::string& out = "",
                       const std::string& err = "") {
    json::Value script = {{"record", (t.root() / "installer-run.json").string()}, {"exit", code}};
    script["steps"] = json::Value::array({{{"stdout", out}, {"stderr", err}}});
    if (!folder.empty()) {
      script["steps"].push_back(
          {{"install_client", {{"document", (t.root() / "document.json").string()}, {"folder", folder}, {"library", kLibrary}}}});
    }
    serve_script(script);
  }

  void serve_script(const json::Value& script) { maven.get(kInstallerPath, Reply{200, script.dump()}); }

  bool installer_ran() const { return fs::exists(t.root() / "installer-run.json"); }

  Status install(LoaderInstallSettings settings = {}) { return install_loader(job(), settings); }

  LoaderPaths paths;
};

TEST_F(NeoForgeInstallTest, CompleteLoaderNeedsNothing) {
  test::write_text(paths.version_document, installed_document());
  test::write_text(game / "libraries" / kLibrary, kLibraryBytes);
  test::write_text(paths.version_dir / kCompleteMark, "");
  ASSERT_TRUE(install().ok());
  EXPECT_EQ(maven.count(kInstallerPath), 0);
  EXPECT_EQ(cdn.count(kDocumentPath), 0);
  EXPECT_THAT(progress(), ::testing::ElementsAre("NeoForge 1/1"));
  EXPECT_FALSE(fs::exists(paths.profiles));
}

TEST_F(NeoForgeInstallTest, InstallerRunsOnThePrivateRuntimeAndLeavesTheLoader) {
  serve_installer(0, "neoforge-21.1.251", "Installing client\n", "warn\n");
  auto status = install();
  ASSERT_TRUE(status.ok()) << status.message();

  EXPECT_EQ(test::read_text(paths.profiles), R"({"profiles":{},"settings":{"version":3}})");
  EXPECT_EQ(test::read_text(paths.version_document), installed_document());
  EXPECT_TRUE(fs::exists(game / "libraries" / kLibrary));
  EXPECT_FALSE(fs::exists(paths.installer));
  EXPECT_EQ(cdn.count(kDocumentPath), 0);
  EXPECT_TRUE(loader_complete(paths));

  const json::Value run = json::Value::parse(test::read_text(t.root() / "installer-run.json"));
  EXPECT_EQ(run["args"], json::Value({"-Xmx2G", "-jar", paths.installer.string(), "--installClient", game.string()}));
  EXPECT_EQ(fs::path(run["cwd"].get<std::string>()), game);
  EXPECT_EQ(maven.requests().front().header("User-Agent"), "KelvaronLauncher/1.0");

  EXPECT_EQ(log(), "1700000000 installer exit=Some(0)\n--- installer stdout (tail): Installing client\n\n"
                   "--- installer stderr (tail): warn\n\n");
  EXPECT_THAT(progress(), ::testing::ElementsAre("NeoForge 0/1", "NeoForge 1/1"));
}

// A document without the mark: left by an installer that did not finish, or by a launcher from
// before the mark. The installer runs again and the loader is then marked.
TEST_F(NeoForgeInstallTest, DocumentWithoutTheMarkIsInstalledAgain) {
  test::write_text(paths.version_document, installed_document());
  serve_installer(0);
  auto status = install();
  ASSERT_TRUE(status.ok()) << status.message();
  EXPECT_TRUE(installer_ran());
  EXPECT_TRUE(fs::exists(game / "libraries" / kLibrary));
  EXPECT_TRUE(loader_complete(paths));
  EXPECT_THAT(progress(), ::testing::ElementsAre("NeoForge 0/1", "NeoForge 1/1"));
}

// What the installer made may go after the mark (a clean-up tool, an antivirus); no download
// brings it back, so the installer runs again.
TEST_F(NeoForgeInstallTest, ALoaderWhoseInstalledLibraryIsGoneOrDamagedIsInstalledAgain) {
  const fs::path library = game / "libraries" / kLibrary;
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"removed", [&] { fs::remove(library); }},
      {"damaged", [&] { test::write_text(library, "not the installer's jar"); }},
      // Only its digest tells this one apart.
      {"damaged, its size kept", [&] { test::write_text(library, std::string(kLibraryBytes.size(), 'x')); }},
  };
  for (const auto& [name, spoil] : cases) {
    SCOPED_TRACE(name);
    serve_installer(0);
    ASSERT_TRUE(install().ok());
    ASSERT_TRUE(loader_complete(paths));
    spoil();
    EXPECT_FALSE(loader_complete(paths));

    fs::remove(t.root() / "installer-run.json");
    auto status = install();
    ASSERT_TRUE(status.ok()) << status.message();
    EXPECT_TRUE(installer_ran());
    EXPECT_EQ(test::read_text(library), kLibraryBytes);
    EXPECT_TRUE(loader_complete(paths));
  }
}

// An installer that ends well but leaves out a library that only it makes: the step fails naming
// the library, and the loader is not marked, so the next launch tries the installer again.
TEST_F(NeoForgeInstallTest, ALibraryTheInstallerLeftOutIsNamed) {
  serve_script({{"steps", json::Value::array({{{"install_client",
                                                {{"document", (t.root() / "document.json").string()},
                                                 {"folder", "neoforge-21.1.251"}}}}})}});
  auto status = install();
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.message(), kMissingLocalLibrary + (game / "libraries" / kLibrary).string());
  EXPECT_FALSE(loader_complete(paths));
  EXPECT_FALSE(fs::exists(paths.version_dir / kCompleteMark));

  serve_installer(0);
  auto again = install();
  ASSERT_TRUE(again.ok()) << again.message();
  EXPECT_TRUE(loader_complete(paths));
}

// The installer writes the document first and its libraries after; what cuts it short leaves the
// document behind. Such a loader is not complete: the next launch runs the installer again.
TEST_F(NeoForgeInstallTest, AnInstallerCutShortAfterTheDocumentIsRunAgain) {
  const std::string document = (t.root() / "document.json").string();
  const std::string never = (t.root() / "never").string();
  const json::Value writes_document = {
      {"install_client", {{"document", document}, {"folder", "neoforge-21.1.251"}}}};
  struct Case {
    const char* name;
    json::Value last_step;  // after the document
    int exit_code;
    bool launcher_ends;
    bool marked_before;  // complete once, then its document was lost
    std::string error;
  };
  const Case cases[] = {
      {"fails", {{"stderr", "missing library"}}, 1, false, false, "NeoForge installer failed. stderr: missing library"},
      {"stopped at its limit", {{"wait_for_file", never}}, 0, false, false,
       "NeoForge installer did not finish within 5 s and was stopped"},
      {"stopped by the launcher's end", {{"wait_for_file", never}}, 0, true, false,
       "NeoForge installer failed. stderr: "},
      {"fails after a complete install", {{"stderr", "missing library"}}, 1, false, true,
       "NeoForge installer failed. stderr: missing library"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TestApp app(endpoints());
    app.ready();
    LaunchJob cut = job();
    cut.app = &app.app();
    fs::remove_all(game / "versions");
    fs::remove_all(game / "libraries");
    if (c.marked_before) test::write_text(paths.version_dir / kCompleteMark, "");
    json::Value script = {{"exit", c.exit_code}};
    script["steps"] = json::Value::array({writes_document, c.last_step});
    serve_script(script);
    std::thread closer;
    if (c.launcher_ends) {
      closer = std::thread([&] {
        while (!fs::exists(paths.version_document)) std::this_thread::sleep_for(10ms);
        app.app().helper_runs().end_all(10s);
      });
    }
    // Only the hanging installer meets its limit; far above a start on a busy machine, so that the
    // document is written before it.
    const bool hangs = c.last_step.contains("wait_for_file") && !c.launcher_ends;
    auto status = install_loader(cut, {.installer_limit = hangs ? 5000ms : 60000ms});
    if (closer.joinable()) closer.join();
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.message(), c.error);
    EXPECT_TRUE(fs::exists(paths.version_document));
    EXPECT_FALSE(loader_complete(paths));

    // The next launch: the installer runs again, finishes, and the loader is complete.
    fs::remove(t.root() / "installer-run.json");
    serve_installer(0);
    auto again = install();
    ASSERT_TRUE(again.ok()) << again.message();
    EXPECT_TRUE(installer_ran());
    EXPECT_TRUE(fs::exists(game / "libraries" / kLibrary));
    EXPECT_TRUE(loader_complete(paths));
  }
}

// The mark says "whole" only when the installer's files are on the disk.
TEST_F(NeoForgeInstallTest, TheInstallersFilesAreOnTheDiskBeforeTheMark) {
  if (!test::disk_probe_works(game)) GTEST_SKIP() << "this file system cannot tell";
  serve_installer(0);
  ASSERT_TRUE(install().ok());
  EXPECT_FALSE(test::waits_for_disk(game / "libraries" / kLibrary));
  EXPECT_FALSE(test::waits_for_disk(paths.version_document));
  EXPECT_TRUE(loader_complete(paths));
}

TEST_F(NeoForgeInstallTest, ExistingProfilesFileIsLeftAsItIs) {
  const std::string own = R"({"profiles":{"mine":{"name":"x"}},"selectedProfile":"mine"})";
  test::write_text(paths.profiles, own);
  serve_installer(0);
  ASSERT_TRUE(install().ok());
  EXPECT_EQ(test::read_text(paths.profiles), own);
}

TEST_F(NeoForgeInstallTest, InstallerIsRunOnlyFromASuccessfulDownload) {
  maven.get(kInstallerPath, Reply::text(R"({"exit":0})", 404));  // an error page that would even run
  auto status = install();
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.message(), "HTTP 404 Not Found for " + maven.url(kInstallerPath));
  EXPECT_FALSE(fs::exists(paths.installer));
  EXPECT_EQ(log(), "");
}

TEST_F(NeoForgeInstallTest, UnreachableRepositoryIsNamed) {
  maven.get(kInstallerPath, Reply::redirect("http://127.0.0.1:1/installer.jar"));
  auto status = install();
  ASSERT_FALSE(status.ok());
  EXPECT_THAT(status.message(), ::testing::StartsWith("NeoForge installer: "));
  EXPECT_FALSE(installer_ran());
}

TEST_F(NeoForgeInstallTest, MissingRuntimeIsAStartError) {
  fs::remove(runtime_java_path(game));
  serve_installer(0);
  auto status = install();
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.message(),
            "NeoForge installer error: " + std::make_error_code(std::errc::no_such_file_or_directory).message());
}

TEST_F(NeoForgeInstallTest, FailedInstallerKeepsItsJarAndShowsTheHeadOfItsErrors) {
  // 299 ASCII bytes, then two-byte letters: the 300-byte cut falls inside the first of them.
  const std::string err = std::string(299, 'e') + "яяя";
  serve_installer(3, "", "", err);
  auto status = install();
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.message(), "NeoForge installer failed. stderr: " + std::string(299, 'e'));
  EXPECT_TRUE(fs::exists(paths.installer));
  EXPECT_THAT(log(), HasSubstr(" installer exit=Some(3)\n"));
  EXPECT_FALSE(fs::exists(paths.version_document));
  EXPECT_FALSE(loader_complete(paths));
}

// The log keeps the last 500 bytes of standard output and 300 of standard error, whole characters only.
TEST_F(NeoForgeInstallTest, LoggedTailsAreCutOnCharacterBoundaries) {
  std::string out;
  for (int i = 0; i < 260; ++i) out += "я";
  out += "a";  // 521 bytes: the 500-byte cut falls inside a letter
  const std::string err = "ё" + std::string(299, 'r');  // 301 bytes: the cut falls inside "ё"
  serve_installer(0, "neoforge-21.1.251", out, err);
  ASSERT_TRUE(install().ok());

  const std::string text = log();
  ASSERT_TRUE(is_valid_utf8(text));
  EXPECT_THAT(text, HasSubstr("--- installer stdout (tail): " + out.substr(out.size() - 499) + "\n"));
  EXPECT_THAT(text, HasSubstr("--- installer stderr (tail): " + std::string(299, 'r') + "\n"));
}

TEST_F(NeoForgeInstallTest, InstallerThatHangsIsStoppedAtItsLimit) {
  json::Value script = {{"steps", json::Value::array({{{"stdout", "working"}}, {{"wait_for_file", (t.root() / "never").string()}}})}};
  serve_script(script);
  auto status = install({.installer_limit = 5000ms});  // far above what its first step needs
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.message(), "NeoForge installer did not finish within 5 s and was stopped");
  EXPECT_THAT(log(), HasSubstr(" installer exit=None\n--- installer stdout (tail): working\n"));
}

TEST_F(NeoForgeInstallTest, OtherNeoForgeFolderIsAdoptedAndTheDocumentFetchedIntoIt) {
  serve_installer(0, "neoforge-21.1.251-beta");
  cdn.get(kDocumentPath, Reply::json(real_document()));
  auto status = install();
  ASSERT_TRUE(status.ok()) << status.message();
  EXPECT_FALSE(fs::exists(game / "versions" / "neoforge-21.1.251-beta"));
  EXPECT_TRUE(fs::exists(paths.version_dir / "neoforge-21.1.251-beta.json"));
  EXPECT_EQ(test::read_text(paths.version_document), real_document());
  EXPECT_THAT(log(), HasSubstr(" neoforge json скачан с CDN\n"));
  EXPECT_TRUE(loader_complete(paths));
}

struct FallbackCase {
  const char* name;
  Reply reply;
  bool stored;
};

void PrintTo(const FallbackCase& c, std::ostream* os) { *os << c.name; }

class LoaderDocumentFallback : public NeoForgeInstallTest, public ::testing::WithParamInterface<FallbackCase> {};

// Only a document that reads as a version document takes the place of the missing one.
TEST_P(LoaderDocumentFallback, StoresOnlyAVersionDocument) {
  serve_installer(0, "");  // ends well but writes nothing
  cdn.get(kDocumentPath, GetParam().reply);
  auto status = install();
  if (GetParam().stored) {
    ASSERT_TRUE(status.ok()) << status.message();
    EXPECT_EQ(test::read_text(paths.version_document), GetParam().reply.body);
    EXPECT_TRUE(loader_complete(paths));
  } else {
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.message(), "NeoForge не создал версию");
    EXPECT_FALSE(fs::exists(paths.version_document));
    EXPECT_THAT(log(), Not(HasSubstr("CDN")));
    EXPECT_FALSE(loader_complete(paths));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, LoaderDocumentFallback,
    ::testing::Values(FallbackCase{"TooShort", Reply::json(document_of_size(1000)), false},
                      FallbackCase{"JustLongEnough", Reply::json(document_of_size(1001)), true},
                      FallbackCase{"Array", Reply::json("[" + document_of_size(1100) + "]"), false},
                      FallbackCase{"HtmlPage", Reply::text("<html>" + std::string(2000, ' ') + "</html>"), false},
                      FallbackCase{"BlanksBefore", Reply::json(" \r\n\t" + real_document()), true},
                      FallbackCase{"ObjectButNotAVersion", Reply::json("{\"libraries\":7," + document_of_size(1100).substr(1)), false},
                      FallbackCase{"BrokenJson", Reply::json(document_of_size(1100).substr(0, 1050)), false},
                      FallbackCase{"ErrorStatus", Reply::json(real_document(), 500), false},
                      FallbackCase{"Missing", Reply::text("not found", 404), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InstallerOutputText, BytesThatAreNotUtf8BecomeReplacementCharacters) {
  EXPECT_EQ(utf8_lossy("a\xC3" "b\xFF\xE2\x82\xAC"), "a\uFFFD" "b\uFFFD\u20AC");
}

}  // namespace
}  // namespace kv
