/*
 * Tests how version documents become the game's command line. fill_placeholders and
 * expand_arguments are checked on small tables and single argument elements, and
 * is_quick_play_argument on single elements. The BuildCommand fixture then writes a child version
 * that inherits from a parent into a test game folder and calls build_command with fixed settings
 * and identity. The build tests check the order of the whole argument list, the merged class path,
 * the working folder, the launch log line, and the natives copied into the private temporary
 * folder. Document texts say THIS_OS where a rule must match the system the tests run on.
 */
#include "launch/game_command.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>

#include "platform/system_facts.hpp"
#include "support/test_app.hpp"

namespace kv {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Class path entries and the loader's module path are joined with this, so expected paths are
// built with it instead of a fixed character.
const std::string kSeparator(platform::kThisSystem.path_separator);

using test::inode_of;

// A document text whose rules name the system this build is for where it says THIS_OS.
std::string on_this_system(std::string text) {
  // Each search starts again from the beginning, so every THIS_OS is replaced; 7 is the length of
  // THIS_OS.
  for (auto at = text.find("THIS_OS"); at != std::string::npos; at = text.find("THIS_OS"))
    text.replace(at, 7, platform::kThisSystem.os_name);
  return text;
}

TEST(FillPlaceholders, OnePassFromLeftToRight) {
  // The player name's value is itself a placeholder, to show that inserted values are not scanned
  // again. By the cases, a name not in the table keeps its text and the scan goes on inside it, so
  // in "${a${auth_uuid}}" the inner placeholder still becomes u-1. An empty value removes its
  // placeholder, and an unclosed "${" at the end stays as text.
  const PlaceholderTable table = {{"auth_player_name", "${auth_uuid}"}, {"auth_uuid", "u-1"}, {"empty", ""}};
  const struct {
    const char* text;
    const char* filled;
  } cases[] = {
      {"--name=${auth_player_name}", "--name=${auth_uuid}"},  // a server's value is never expanded again
      {"${auth_uuid}${auth_uuid}", "u-1u-1"},
      {"${unknown} ${auth_uuid}", "${unknown} u-1"},
      {"${a${auth_uuid}}", "${au-1}"},
      {"${empty}|${", "|${"},
      {"no placeholders", "no placeholders"},
  };
  for (const auto& c : cases) EXPECT_EQ(fill_placeholders(c.text, table), c.filled) << c.text;
}

TEST(ExpandArguments, TextsObjectsAndRules) {
  // Each element is one entry of an arguments list. By the cases, texts are filled, and an
  // object's value may be a text or a list whose non-text items are dropped. An os rule naming
  // another system, or a features rule, yields nothing. Rules that are not a list count as no
  // rules, and a rule without an action still allows. An object with no text value, a bare number,
  // or a list at the top level yields nothing.
  const PlaceholderTable table = {{"w", "800"}};
  const struct {
    const char* element;
    std::vector<std::string> yields;
  } cases[] = {
      {R"("--width=${w}")", {"--width=800"}},
      {R"({"value":["--w","${w}",5]})", {"--w", "800"}},
      {R"({"rules":[{"action":"allow","os":{"name":"THIS_OS"}}],"value":"-Dwin"})", {"-Dwin"}},
      {R"({"rules":[{"action":"allow","os":{"name":"osx"}}],"value":"-Dmac"})", {}},
      {R"({"rules":[{"action":"allow","features":{"is_demo_user":true}}],"value":"--demo"})", {}},
      {R"({"rules":"broken","value":"-Dmalformed-rules-mean-none"})", {"-Dmalformed-rules-mean-none"}},
      {R"({"rules":[{"os":{"name":"osx"}}],"value":"-Dno-action"})", {"-Dno-action"}},
      {R"({"rules":[]})", {}},
      {R"({"value":5})", {}},
      {"12", {}},
      {R"(["--top-level-list"])", {}},
  };
  for (const auto& c : cases) {
    // Seeded with one entry to show that expand_arguments appends to what is already there; the
    // seed is erased before comparing.
    std::vector<std::string> out = {"first"};
    expand_arguments(*json::parse_value(on_this_system(c.element)), table, out);
    out.erase(out.begin());
    EXPECT_EQ(out, c.yields) << c.element;
  }
}

// By the cases, a text or an object's text value is recognised by its wording even under a deny
// rule; a list value is never looked into, and "--quick" alone does not count.
TEST(QuickPlay, OnlyTextsAndTextValuesAreRecognised) {
  const struct {
    const char* element;
    bool quick_play;
  } cases[] = {
      {R"("--quickPlayPath")", true},
      {R"("${quickPlaySingleplayer}")", true},
      {R"({"rules":[{"action":"deny"}],"value":"--quickPlayMultiplayer"})", true},
      {R"({"value":["--quickPlayPath","${quickPlayPath}"]})", false},
      {R"("--quick")", false},
      {"7", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_quick_play_argument(*json::parse_value(c.element)), c.quick_play) << c.element;
}

// A parent and a child version in a game folder, built the way the launch worker builds them.
class BuildCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    t.ready();
    game = t.data_dir() / "game";
    // A 768 MB heap, user JVM options padded with spaces and a tab that split into -Da=1 and
    // -Db=2, and an 800 by 600 window.
    settings.memoryMb = 768;
    settings.jvmArgs = "  -Da=1 \t  -Db=2 ";
    settings.resolutionW = 800;
    settings.resolutionH = 600;
    // The parent has an unconditional library, one under an allow rule, and an osx-only one that
    // the expected class path leaves out; its quick-play game arguments are dropped from the built
    // line.
    write_version("base-1", R"({
      "id": "base-1", "type": "release", "mainClass": "parent.Main", "assets": "5",
      "libraries": [
        {"downloads": {"artifact": {"path": "a/a.jar"}}},
        {"downloads": {"artifact": {"path": "shared/s.jar"}}, "rules": [{"action": "allow"}]},
        {"downloads": {"artifact": {"path": "osx/o.jar"}}, "rules": [{"action": "allow", "os": {"name": "osx"}}]}
      ],
      "arguments": {
        "jvm": ["-Dp=${version_name}", {"rules": [{"action": "allow", "os": {"name": "THIS_OS"}}], "value": "-Dwin"}],
        "game": ["--username", "${auth_player_name}", "--quickPlayPath", "${quickPlayPath}",
                 {"value": "--quickPlayMultiplayer"}, "--assetIndex", "${assets_index_name}"]
      }})");
    // The child disallows the parent's shared jar, which still stays on the class path; the path
    // leading out of the libraries folder and the library with no downloads are left out. Its bad
    // rules count as none, so "--x 800" is kept, the number 5 is dropped, and the quick-play name
    // inside a list value survives.
    write_version("kid-1", R"({
      "id": "kid-1", "type": "custom", "mainClass": "child.Main", "inheritsFrom": "base-1",
      "libraries": [
        {"downloads": {"artifact": {"path": "shared/s.jar"}}, "rules": [{"action": "disallow"}]},
        {"downloads": {"artifact": {"path": "k/k.jar"}}},
        {"downloads": {"artifact": {"path": "../outside.jar"}}},
        {"name": "no-downloads"}
      ],
      "arguments": {
        "jvm": ["-Dk=${auth_uuid}"],
        "game": ["--uuid", "${auth_uuid}", {"rules": "bad", "value": ["--x", "${resolution_width}"]},
                 {"rules": [{"action": "allow"}], "value": ["--quickPlaySingleplayer", "${quickPlayPath}"]}, 5]
      }})");
  }

  void write_version(const std::string& id, const std::string& text) {
    test::write_text(game / "versions" / id / (id + ".json"), on_this_system(text));
  }
  // Paths of the version's prepared files, among them the client jar and the extracted natives
  // folder.
  PreparedVersion prepared(const std::string& id = "kid-1") { return prepared_paths(game, id); }
  Result<GameCommand> build(const std::string& id = "kid-1") {
    // Every build uses the same Java path, settings and identity; tests change the settings or
    // identity before calling.
    return build_command(t.app(), prepared(id), "/rt/bin/java.exe", settings, identity);
  }
  std::string lib(const std::string& path) { return (game / "libraries" / path).string(); }
  // Where build_command copies the natives: one folder per version id under the test root's
  // private temporary folder.
  fs::path natives(const std::string& id = "kid-1") { return t.root() / "private-tmp" / ("kelvaron-natives-" + id); }
  std::string log() { return test::read_text(game / "launch.log"); }

  test::TestApp t;
  fs::path game;
  Settings settings;
  // Token, player name and uuid, in the order the expected arguments show; the name is placeholder
  // text, to prove it is inserted as is.
  AuthState identity{"tok-1", "${auth_uuid}", "uuid-9"};
};

TEST_F(BuildCommand, MergesTheParentAndBuildsTheWholeLineInOrder) {
  auto command = build();
  ASSERT_TRUE(command) << command.message();
  // Parent libraries come before the child's and the client jar is last; shared/s.jar appears once
  // although both documents list it.
  const std::string classpath = lib("a/a.jar") + kSeparator + lib("shared/s.jar") + kSeparator + lib("k/k.jar") +
                                kSeparator + prepared().client_jar.string();
  // Fixed options first (heap, encodings, natives path, launcher name and version, token), then
  // the user's options, the parent's then the child's JVM arguments, the class path and the
  // child's main class, the parent's then the child's game arguments, and the window size from the
  // settings last.
  EXPECT_THAT(command->args,
              ElementsAre("/rt/bin/java.exe", "-Xmx768M", "-Xms768M", "-Dfile.encoding=UTF-8", "-Dstdout.encoding=UTF-8",
                          "-Dstderr.encoding=UTF-8", "-Djava.library.path=" + natives().string(),
                          "-Dminecraft.launcher.brand=KelvaronLauncher", "-Dminecraft.launcher.version=1.0.0",
                          "-Dkelvaron.auth.token=tok-1", "-Da=1", "-Db=2", "-Dp=kid-1", "-Dwin", "-Dk=uuid-9", "-cp",
                          classpath, "child.Main", "--username", "${auth_uuid}", "--assetIndex", "5", "--uuid",
                          "uuid-9", "--x", "800", "--quickPlaySingleplayer", "${quickPlayPath}", "--width", "800",
                          "--height", "600"));
  // The working folder is instances/<id>, and the build creates it.
  EXPECT_EQ(command->working_dir, game / "instances" / "kid-1");
  EXPECT_TRUE(fs::is_directory(command->working_dir));
  // The log counts class path entries with the client jar included: three libraries plus the jar
  // make 4.
  EXPECT_EQ(log(), "1700000000 build_command: libs_in_cp=4 inherits=Some(\"base-1\")\n");
}

TEST_F(BuildCommand, WindowAndMemoryOptionsFollowTheSettings) {
  settings.memoryMb = 4096;
  settings.fullscreen = true;
  settings.jvmArgs = " \xE3\x80\x80 ";
  auto command = build();
  ASSERT_TRUE(command) << command.message();
  EXPECT_EQ(command->args[1], "-Xmx4096M");
  // With 4096 MB the start heap is 1024 while the limit follows the setting; with 768 both were
  // 768, so the start size is the memory setting capped at 1024.
  EXPECT_EQ(command->args[2], "-Xms1024M");
  EXPECT_EQ(command->args[10], "-Dp=kid-1");  // a blank jvmArgs adds nothing after the token option
  // Fullscreen replaces the width and height pair with a single --fullscreen at the end.
  EXPECT_EQ(command->args.back(), "--fullscreen");
  EXPECT_EQ(std::count(command->args.begin(), command->args.end(), "--width"), 0);
}

TEST_F(BuildCommand, VersionThatCarriesTheClasspathGetsNoSecondOne) {
  // This version passes the class path itself through ${classpath}, and has no libraries and no
  // assets name.
  write_version("solo", R"({"id": "solo", "mainClass": "M", "arguments": {"jvm": ["-cp", "${classpath}"],
                             "game": ["--assetIndex", "${assets_index_name}"]}})");
  auto command = build("solo");
  ASSERT_TRUE(command) << command.message();
  EXPECT_EQ(std::count(command->args.begin(), command->args.end(), "-cp"), 1);
  auto cp = std::find(command->args.begin(), command->args.end(), "-cp");
  // cp[1] is the class path of the client jar alone, cp[2] the main class, cp[3] --assetIndex and
  // cp[4] its value.
  EXPECT_EQ(cp[1], prepared("solo").client_jar.string());
  EXPECT_EQ(cp[2], "M");
  EXPECT_EQ(cp[4], "legacy");  // no "assets": the legacy index
  // One class path entry: the client jar.
  EXPECT_THAT(log(), HasSubstr("libs_in_cp=1 inherits=None\n"));
}

TEST_F(BuildCommand, MissingOrBrokenParentMeansTheChildAlone) {
  // Absent, a link to nothing (no document either), and a document that does not parse.
  for (const char* parent : {"", "->", "{ not json"}) {
    // Each round starts with no parent folder; in the "->" round the parent document is a link to
    // a file that does not exist.
    fs::remove_all(game / "versions" / "base-1");
    if (std::string_view(parent) == "->") {
      fs::create_directories(game / "versions" / "base-1");
      fs::create_symlink(game / "nowhere.json", game / "versions" / "base-1" / "base-1.json");
    } else if (*parent != '\0') {
      write_version("base-1", parent);
    }
    auto command = build();
    ASSERT_TRUE(command) << command.message();
    auto cp = std::find(command->args.begin(), command->args.end(), "-cp");
    ASSERT_NE(cp, command->args.end());
    // Only the child's library and the client jar, and no parent JVM argument: the child is built
    // alone.
    EXPECT_EQ(cp[1], lib("k/k.jar") + kSeparator + prepared().client_jar.string()) << parent;
    EXPECT_EQ(std::count(command->args.begin(), command->args.end(), "-Dp=kid-1"), 0) << parent;
  }
}

// The loader names its module path with the separator placeholder, the way the class path is joined.
TEST_F(BuildCommand, ModulePathAndClassPathUseThisSystemsSeparator) {
  // ${library_directory} and ${classpath_separator} in a JVM argument are filled like the class
  // path, giving the libraries folder and this system's separator.
  write_version("mod-1", R"({"id": "mod-1", "type": "release", "mainClass": "m.Main",
    "libraries": [{"downloads": {"artifact": {"path": "a/a.jar"}}}],
    "arguments": {"jvm": ["-p", "${library_directory}/b.jar${classpath_separator}${library_directory}/c.jar",
                          "-cp", "${classpath}"]}})");
  auto command = build("mod-1");
  ASSERT_TRUE(command) << command.message();
  auto p = std::find(command->args.begin(), command->args.end(), "-p");
  ASSERT_NE(p, command->args.end());
  EXPECT_EQ(p[1], lib("b.jar") + kSeparator + lib("c.jar"));
  auto cp = std::find(command->args.begin(), command->args.end(), "-cp");
  ASSERT_NE(cp, command->args.end());
  EXPECT_EQ(cp[1], lib("a/a.jar") + kSeparator + prepared("mod-1").client_jar.string());
  EXPECT_EQ(kSeparator, &platform::kThisSystem == &platform::kWindowsFacts ? ";" : ":");
}

TEST_F(BuildCommand, UnreadableDocumentsAreErrors) {
  // A document that parses but holds a value of the wrong type fails, and so does a version that
  // is absent.
  write_version("broken", R"({"id": 5})");
  auto broken = build("broken");
  ASSERT_FALSE(broken);
  EXPECT_THAT(broken.message(), HasSubstr("invalid type"));
  EXPECT_FALSE(build("absent"));
  // Unlike a parent that is missing or does not parse, a parent that is not UTF-8 fails the
  // child's build with the reader's message.
  write_version("base-1", "{\"id\": \"\xFF\"}");  // exists but is not UTF-8 text
  auto parent = build();
  ASSERT_FALSE(parent);
  EXPECT_EQ(parent.message(), "stream did not contain valid UTF-8");
}

TEST_F(BuildCommand, CopiesTheExtractedNativesButNotTheArchives) {
  // Only plain files other than .jar and .zip archives are copied; the subfolder is skipped, and
  // files already in the target folder are kept.
  test::write_text(prepared().natives_dir / "lwjgl.dll", "dll");
  test::write_text(prepared().natives_dir / "natives-windows.jar", "jar");
  test::write_text(prepared().natives_dir / "other.zip", "zip");
  fs::create_directories(prepared().natives_dir / "sub");
  test::write_text(natives() / "stale.dll", "old");
  ASSERT_TRUE(build());
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(natives())) names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"lwjgl.dll", "stale.dll"}));
  EXPECT_EQ(test::read_text(natives() / "lwjgl.dll"), "dll");
  // The private temporary folder is readable, writable and searchable by its owner only.
  EXPECT_EQ(fs::status(t.root() / "private-tmp").permissions() & fs::perms::all, fs::perms::owner_all);
}

// A game still running has the old library mapped: the new one takes its name as another file,
// and the old file stays whole for whoever holds it.
TEST_F(BuildCommand, ANativeLibraryIsReplacedNotRewritten) {
  test::write_text(prepared().natives_dir / "lwjgl.dll", "new library");
  test::write_text(natives() / "lwjgl.dll", "old library");
  const ino_t old_inode = inode_of(natives() / "lwjgl.dll");
  // The stream opens the old file before the build; afterwards the name points to a new inode
  // while the stream still reads the old content.
  std::ifstream held(natives() / "lwjgl.dll", std::ios::binary);
  ASSERT_TRUE(build());

  EXPECT_NE(inode_of(natives() / "lwjgl.dll"), old_inode);
  EXPECT_EQ(test::read_text(natives() / "lwjgl.dll"), "new library");
  const std::string kept((std::istreambuf_iterator<char>(held)), std::istreambuf_iterator<char>());
  EXPECT_EQ(kept, "old library");
  EXPECT_EQ(std::distance(fs::directory_iterator(natives()), fs::directory_iterator()), 1);  // nothing left beside it
}

TEST_F(BuildCommand, RealNeoForgeOverTheRealGameVersion) {
  // Real fixtures of a game version and of a loader version that inherits from it.
  const fs::path real = KV_REAL_FIXTURES_DIR;
  write_version("1.21.1", test::read_text(real / "1.21.1.json"));
  write_version("neoforge-21.1.203", test::read_text(real / "neoforge-21.1.203.json"));
  settings.memoryMb = 4096;
  settings.jvmArgs = "";
  settings.resolutionW = 1920;
  settings.resolutionH = 1080;
  // A non-ASCII player name checks that such text passes through unchanged.
  identity = {"tok-1", "Стив", "0123"};
  auto command = build("neoforge-21.1.203");
  ASSERT_TRUE(command) << command.message();
  const auto& args = command->args;

  auto main_class = std::find(args.begin(), args.end(), "cpw.mods.bootstraplauncher.BootstrapLauncher");
  ASSERT_NE(main_class, args.end());
  EXPECT_EQ(std::count(args.begin(), args.end(), "-cp"), 1);
  auto cp = std::find(args.begin(), args.end(), "-cp");
  ASSERT_LT(cp, main_class);
  std::vector<std::string> entries;
  // Splits the class path at each separator; the bound start <= size also takes the last entry
  // after the final separator.
  for (std::size_t start = 0, end; start <= cp[1].size(); start = end + 1) {
    end = std::min(cp[1].find(kSeparator, start), cp[1].size());
    entries.push_back(cp[1].substr(start, end - start));
  }
  EXPECT_EQ(std::set<std::string>(entries.begin(), entries.end()).size(), entries.size());
  EXPECT_EQ(entries.back(), prepared("neoforge-21.1.203").client_jar.string());
  // The logged count matches the entries split out here.
  EXPECT_THAT(log(), HasSubstr(" build_command: libs_in_cp=" + std::to_string(entries.size()) +
                               " inherits=Some(\"1.21.1\")\n"));

  // The game's own JVM options come before the loader's module path. The heap-dump option is
  // Windows-only; the stack option is for 32-bit x86, which only a system comparing
  // architectures leaves out.
  const bool windows = &platform::kThisSystem == &platform::kWindowsFacts;
  auto heap_dump = std::find_if(args.begin(), args.end(), [](const std::string& a) { return a.starts_with("-XX:HeapDumpPath="); });
  auto module_path = std::find(args.begin(), args.end(), "-p");
  EXPECT_EQ(heap_dump < cp, windows);
  EXPECT_EQ(heap_dump == args.end(), !windows);
  EXPECT_LT(cp, module_path);
  EXPECT_LT(module_path, main_class);
  EXPECT_EQ(std::count(module_path[1].begin(), module_path[1].end(), kSeparator[0]), 7);  // eight modules
  EXPECT_EQ(std::find(args.begin(), args.end(), "-Xss1M") != args.end(), platform::kThisSystem.os_arch.empty());
  for (const std::string& entry : entries) {
    // Natives for other systems stay off the class path.
    EXPECT_EQ(entry.find(windows ? "natives-linux" : "natives-windows"), std::string::npos) << entry;
    EXPECT_EQ(entry.find("natives-macos"), std::string::npos) << entry;
  }
  // Options for another system and the demo mode flag stay out.
  EXPECT_EQ(std::find(args.begin(), args.end(), "-XstartOnFirstThread"), args.end());
  EXPECT_EQ(std::find(args.begin(), args.end(), "--demo"), args.end());
  // The game arguments begin right after the main class, and the non-ASCII name is kept as given.
  EXPECT_EQ(main_class[1], "--username");
  EXPECT_EQ(main_class[2], "Стив");
  EXPECT_NE(std::find(main_class, args.end(), "--fml.neoForgeVersion"), args.end());
  // No placeholder is left unfilled anywhere in the line.
  for (const std::string& arg : args) EXPECT_EQ(arg.find("${"), std::string::npos) << arg;
  // The window size from the settings comes last.
  EXPECT_THAT(std::vector<std::string>(args.end() - 4, args.end()), ElementsAre("--width", "1920", "--height", "1080"));
}

}  // namespace
}  // namespace kv
