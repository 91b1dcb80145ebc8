/*
 * Covers the theme file format and its two commands. read_kvstyle parses text into a style or an
 * error message, and theme_from_kvstyle and kvstyle_file_text convert between that style and a
 * UserTheme. theme_export and theme_import move a theme through faked save and open dialogs.
 * Export embeds the selected background as a data URL. Import writes that picture as theme-<clock
 * ms>.png among the own backgrounds and selects it; the failing imports tested here leave the
 * store unchanged.
 */
#include "personalisation/theme_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <thread>

#include "common/base64.hpp"
#include "core/store_file.hpp"
#include "personalisation/background_sync.hpp"
#include "fixture.hpp"

namespace kv {
namespace {

using test::fake_jpeg;
using test::read_text;
using test::reply_text;
using test::reply_value;
using test::write_text;

// Fields in declaration order: name, author, bgId, then the colours, the last one empty. The name
// holds a slash and blanks, and the author a quote, for the export tests.
UserTheme sample_theme() {
  return UserTheme{"Night / Blue", "Автор \"A\"", std::string("b:city.jpg"), "#0a0c0f", "p", "p2", "l", "l2", "l3",
                   "c", "ch", "a", "ah", "rgba(47, 111, 237, 0.14)", ""};
}

// Returns the parse error text, or the theme's JSON followed by " bg=" and the background when the
// file carries one, so one string can be compared for both outcomes.
std::string read_result(const std::string& text) {
  auto style = read_kvstyle(text);
  if (!style) return style.message();
  UserTheme theme = theme_from_kvstyle(*style);
  std::string out;
  write_user_theme_json(out, theme);
  return out + (style->background ? " bg=" + *style->background : "");
}

// Expected JSON of a theme that sets only name, author, accent and bg, with every other field at
// its default.
std::string theme_with(const std::string& name, const std::string& author, const std::string& accent = "",
                       const std::string& bg = "") {
  UserTheme theme;
  theme.name = name;
  theme.author = author;
  theme.accent = accent;
  theme.bg = bg;
  std::string out;
  write_user_theme_json(out, theme);
  return out;
}

TEST(KvStyleReader, ReadsBothColourFormsAndRefusesBadFiles) {
  // Missing or empty-string names and a null author fall back to the Cyrillic defaults, and
  // unknown keys are ignored. Colour keys match case-sensitively, so "ACCENT" is dropped. A
  // repeated colour key keeps the last value, whereas a repeated top-level field is an error. The
  // array form must have exactly four elements.
  const std::pair<std::string, std::string> cases[] = {
      {"{}", theme_with("Моя тема", "неизвестный")},
      {R"({"name":"","author":null,"format":1,"extra":[1,{"x":2}]})", theme_with("", "неизвестный")},
      {R"({"colors":{"accent":"#fff","nope":"x","ACCENT":"y"}})", theme_with("Моя тема", "неизвестный", "#fff")},
      {R"({"colors":{"accent":"1","accent":"2"}})", theme_with("Моя тема", "неизвестный", "2")},
      {R"({"colors":[["accent","#fff"],["bg","#000"],["nope","x"]]})",
       theme_with("Моя тема", "неизвестный", "#fff", "#000")},
      {R"(["N","A",{"bg":"#1"},null])", theme_with("N", "A", "", "#1")},
      {R"({"background":"data:x,Zg=="})", theme_with("Моя тема", "неизвестный") + " bg=data:x,Zg=="},
      {R"(["N","A",null])", "invalid length 3, expected struct KvStyle with 4 elements at line 1 column 14"},
      {R"({"name":"a","name":"a"})", "duplicate field `name` at line 1 column 18"},
      {R"({"colors":{"bg":1}})", "invalid type: integer `1`, expected a string at line 1 column 17"},
      {R"({"colors":"bg"})", "invalid type: string \"bg\", expected a map at line 1 column 14"},
      {R"({"colors":[["bg"]]})", "invalid length 1, expected a [key, colour] pair at line 1 column 17"},
      {R"({"colors":[{"bg":"x"}]})", "invalid type: map, expected a [key, colour] pair at line 1 column 11"},
      {R"({"name":5})", "invalid type: integer `5`, expected a string at line 1 column 9"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"", "EOF while parsing a value at line 1 column 0"},
  };
  // Each error message carries the line and column where parsing stopped.
  for (const auto& [text, expected] : cases) EXPECT_EQ(read_result(text), expected) << text;
}

TEST(KvStyleFile, ExportedTextImportsAsTheSameTheme) {
  UserTheme theme = sample_theme();
  // Four PNG signature bytes encode to "iVBORw==".
  const std::string text = kvstyle_file_text(theme, std::string("\x89PNG", 4));
  // The output is indented by two spaces and lists colours as [key, value] pairs starting with bg.
  EXPECT_TRUE(text.starts_with("{\n  \"format\": 1,\n  \"name\": \"Night / Blue\",\n  \"author\": \"Автор \\\"A\\\"\",\n"
                               "  \"colors\": [\n    [\n      \"bg\",\n      \"#0a0c0f\"\n    ],\n"))
      << text;
  EXPECT_TRUE(text.ends_with("    [\n      \"cyan\",\n      \"\"\n    ]\n  ],\n"
                             "  \"background\": \"data:image/png;base64,iVBORw==\"\n}"))
      << text;
  // bgId is never written, so a file does not point at a background of its author's own machine.
  EXPECT_EQ(text.find("bgId"), std::string::npos);

  auto style = read_kvstyle(text);
  ASSERT_TRUE(style.ok()) << style.message();
  // The file does not carry bgId, so the round trip matches only once it is cleared.
  theme.bgId.reset();  // the file does not carry it
  EXPECT_EQ(theme_from_kvstyle(*style), theme);
  EXPECT_EQ(style->background, "data:image/png;base64,iVBORw==");
  // Without picture bytes the background key is still written, with null.
  EXPECT_NE(kvstyle_file_text(theme, std::nullopt).find("\"background\": null"), std::string::npos);
}

// Only blanks and slashes give way; the player sees the rest in the dialog and may change it.
TEST(KvStyleFile, SuggestedNameReplacesOnlyBlanksAndSlashes) {
  // Only spaces and slashes become "_". Backslashes, tabs and other characters stay, and an empty
  // name gives just the extension.
  const std::pair<const char*, const char*> cases[] = {
      {"Night / Blue", "Night___Blue.kvstyle"},
      {"", ".kvstyle"},
      {"Тёмная", "Тёмная.kvstyle"},
      {" a//b ", "_a__b_.kvstyle"},
      {"..\\..\\evil", "..\\..\\evil.kvstyle"},
      {"a:b*c?d\"e<f>g|h\ti", "a:b*c?d\"e<f>g|h\ti.kvstyle"},
  };
  for (const auto& [name, suggested] : cases) EXPECT_EQ(suggested_export_name(name), suggested) << name;
}

class ThemeFileCommands : public test::PersonalisationTest {
 protected:
  // The store is seeded through a lock held until SetUp returns. A user theme is set and city.jpg
  // is selected, so every export has a theme and a background picture.
  void SetUp() override {
    ship_builtins();
    App& app = t.ready();
    auto store = app.state().store.lock();
    store->settings.userTheme = sample_theme();
    store->settings.backgroundId = "b:city.jpg";
  }
  // The out folder is not created here; each test that needs it creates it first.
  fs::path export_target() const { return t.root() / "out" / "theme.kvstyle"; }
};

TEST_F(ThemeFileCommands, ExportWritesTheFileChosenInTheSaveDialog) {
  fs::create_directories(export_target().parent_path());
  t.dialogs.answer_path(export_target());
  // The reply is the path the file was written to.
  EXPECT_EQ(reply_text(t.call("theme_export")), "ok \"" + export_target().string() + "\"");

  ASSERT_EQ(t.dialogs.asked.size(), 1u);
  EXPECT_EQ(t.dialogs.asked[0].kind, "save");
  // The dialog's default name is suggested_export_name of the theme's name.
  EXPECT_EQ(t.dialogs.asked[0].default_name, "Night___Blue.kvstyle");
  ASSERT_EQ(t.dialogs.asked[0].filters.size(), 1u);
  EXPECT_EQ(t.dialogs.asked[0].filters[0].name, "Kelvaron Style");
  EXPECT_EQ(t.dialogs.asked[0].filters[0].extensions, std::vector<std::string>{"kvstyle"});

  // The selected built-in JPEG travels as a "PNG" data URL.
  const std::string written = read_text(export_target());
  // The file matches kvstyle_file_text of the theme plus the raw bytes of the selected city.jpg.
  EXPECT_EQ(written, kvstyle_file_text(sample_theme(), fake_jpeg()));
}

TEST_F(ThemeFileCommands, ExportWithoutAListedBackgroundWritesNull) {
  // An id that names no listed background makes the export write null for the picture, not fail.
  t.app().state().store.lock()->settings.backgroundId = "u:gone.png";
  fs::create_directories(export_target().parent_path());
  t.dialogs.answer_path(export_target());
  ASSERT_TRUE(t.call("theme_export")->ok);
  EXPECT_NE(read_text(export_target()).find("\"background\": null"), std::string::npos);
}

TEST_F(ThemeFileCommands, ExportFailuresCarryTheirTexts) {
  t.dialogs.answer_cancel();
  EXPECT_EQ(reply_text(t.call("theme_export")), R"(rejected "Сохранение отменено")");
  t.dialogs.answer_not_local();
  EXPECT_EQ(reply_text(t.call("theme_export")), R"(rejected "Некорректный путь")");
  // The folder of the chosen file does not exist, so the write fails with the operating system's
  // message.
  t.dialogs.answer_path(t.root() / "missing-folder" / "x.kvstyle");
  // The error names the chosen file, not a temporary one beside it.
  EXPECT_EQ(reply_text(t.call("theme_export")),
            "rejected \"" + (t.root() / "missing-folder" / "x.kvstyle").string() + ": No such file or directory\"");
  // The export does not create missing folders.
  EXPECT_FALSE(fs::exists(t.root() / "missing-folder"));

  // With no user theme the command is rejected before any dialog is shown.
  t.app().state().store.lock()->settings.userTheme.reset();
  t.dialogs.asked.clear();
  EXPECT_EQ(reply_text(t.call("theme_export")),
            R"(rejected "Пользовательская тема не задана — создайте её в Workshop")");
  EXPECT_TRUE(t.dialogs.asked.empty());
}

// A name of 250 bytes is a valid file name; the temporary name beside it must fit as well.
TEST_F(ThemeFileCommands, ExportTakesLongNamesAndWritesThroughAChosenLink) {
  fs::create_directories(export_target().parent_path());
  // 242 letters plus ".kvstyle" is 250 bytes, so the temporary name used beside the target must
  // stay within the file-name limit.
  const fs::path long_name = export_target().parent_path() / (std::string(242, 'n') + ".kvstyle");
  t.dialogs.answer_path(long_name);
  EXPECT_EQ(reply_text(t.call("theme_export")), "ok \"" + long_name.string() + "\"");
  EXPECT_EQ(read_text(long_name), kvstyle_file_text(sample_theme(), fake_jpeg()));

  const fs::path link = export_target().parent_path() / "link.kvstyle";
  // The link's target is relative, "theme.kvstyle", so it resolves inside the out folder.
  fs::create_symlink(export_target().filename(), link);
  t.dialogs.answer_path(link);
  ASSERT_TRUE(t.call("theme_export")->ok);
  // Writing through a chosen link replaces the file behind it and keeps the link itself.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(read_text(export_target()), kvstyle_file_text(sample_theme(), fake_jpeg()));
}

// Prints a mode in octal, such as 640, so a failed comparison reads as a mode.
std::string octal(fs::perms mode) {
  std::ostringstream out;
  out << std::oct << static_cast<unsigned>(mode);
  return out.str();
}

// The file is replaced whole, yet stays as private (or as shared) as the player made it; a new
// file gets the usual mode.
TEST_F(ThemeFileCommands, ExportKeepsTheModeOfTheFileItReplaces) {
  fs::create_directories(export_target().parent_path());
  const fs::path link = export_target().parent_path() / "link.kvstyle";
  fs::create_symlink(export_target().filename(), link);
  struct Case {
    fs::path chosen;
    fs::perms before, after;
  };
  // Each case writes an old file with a mode, exports over it, and expects the new file to carry
  // the old permission bits. 04755 becomes 0755 because the set-user-id bit is not kept.
  const Case cases[] = {
      {export_target(), fs::perms(0600), fs::perms(0600)},
      {export_target(), fs::perms(0640), fs::perms(0640)},
      {export_target(), fs::perms(0666), fs::perms(0666)},  // wider than the umask lets a new file be
      {export_target(), fs::perms(04755), fs::perms(0755)},  // permissions only, no set-user-id
      {link, fs::perms(0604), fs::perms(0604)},              // the file behind a chosen link
  };
  for (const Case& c : cases) {
    write_text(export_target(), "old");
    fs::permissions(export_target(), c.before);
    t.dialogs.answer_path(c.chosen);
    ASSERT_TRUE(t.call("theme_export")->ok) << c.chosen;
    EXPECT_EQ(read_text(export_target()), kvstyle_file_text(sample_theme(), fake_jpeg()));
    EXPECT_EQ(octal(fs::status(export_target()).permissions()), octal(c.after)) << octal(c.before);
  }

  // Fixes the umask for the new-file case and restores it afterwards, since it is shared by the
  // whole process.
  const mode_t umask_now = ::umask(022);
  const fs::path fresh = export_target().parent_path() / "fresh.kvstyle";
  t.dialogs.answer_path(fresh);
  ASSERT_TRUE(t.call("theme_export")->ok);
  ::umask(umask_now);
  // A new file gets 0666 masked by 022, that is 644.
  EXPECT_EQ(octal(fs::status(fresh).permissions()), "644");
}

TEST_F(ThemeFileCommands, ExportedFileImportsAgainWithItsPicture) {
  fs::create_directories(export_target().parent_path());
  t.dialogs.answer_path(export_target());
  ASSERT_TRUE(t.call("theme_export")->ok);
  // The theme is cleared so the import's effect can be seen in the store.
  t.app().state().store.lock()->settings.userTheme.reset();

  // Five milliseconds on, the imported picture is named theme-1700000000128.png.
  advance_clock(5);
  t.dialogs.answer_path(export_target());
  const json::Value reply = reply_value(t.call("theme_import"));
  const std::string picture = "theme-1700000000128.png";
  EXPECT_EQ(reply["backgroundId"], "u:" + picture);
  // The bytes stored are the built-in JPEG that export embedded, whatever the data URL's header
  // says.
  EXPECT_EQ(read_text(own_backgrounds() / picture), fake_jpeg());

  UserTheme expected = sample_theme();
  // Import cannot restore bgId, since the file never carried it.
  expected.bgId.reset();
  const StoreShape store = t.app().state().store.copy();
  EXPECT_EQ(store.settings.userTheme, expected);
  EXPECT_EQ(store.settings.backgroundId, "u:" + picture);
  EXPECT_EQ(reply["theme"], user_theme_to_value(expected));
  EXPECT_EQ(t.dialogs.asked.back().kind, "open");
  EXPECT_EQ(t.dialogs.asked.back().filters[0].name, "Kelvaron Style");
  // The new background id is persisted in the store file.
  EXPECT_NE(read_text(store_path(t.app())).find("\"u:" + picture + "\""), std::string::npos);
}

TEST_F(ThemeFileCommands, ImportPictureForms) {
  struct Case {
    std::string background;
    std::optional<std::string> picture;  // the bytes written, when one is
  };
  // Only a comma-separated payload that decodes as canonical Base64 is written; an empty payload
  // still writes an empty picture. Every other form leaves the selection at city.jpg, and the
  // theme is still imported.
  const Case cases[] = {
      {R"("data:image/png;base64,Zm8=")", std::string("fo")},
      {R"("Zm8=")", std::nullopt},                        // no comma
      {R"("data:image/png;base64,Zm8")", std::nullopt},   // not Base64
      {R"("data:image/png;base64,")", std::string()},     // an empty picture
      {"null", std::nullopt},
  };
  const fs::path file = t.root() / "in.kvstyle";
  for (const auto& c : cases) {
    // Advancing the clock each round gives each case its own picture name, so a file from an
    // earlier case cannot be mistaken for this one.
    advance_clock(1);
    t.app().state().store.lock()->settings.backgroundId = "b:city.jpg";
    write_text(file, R"({"name":"X","background":)" + c.background + "}");
    t.dialogs.answer_path(file);
    const json::Value reply = reply_value(t.call("theme_import"));
    EXPECT_EQ(reply["theme"]["name"], "X");
    const std::string name = "theme-" + std::to_string(now_ms(t.app())) + ".png";
    if (c.picture) {
      EXPECT_EQ(reply["backgroundId"], "u:" + name) << c.background;
      EXPECT_EQ(read_text(own_backgrounds() / name), *c.picture);
      EXPECT_EQ(t.app().state().store.copy().settings.backgroundId, "u:" + name);
    } else {
      EXPECT_TRUE(reply["backgroundId"].is_null()) << c.background;
      EXPECT_FALSE(fs::exists(own_backgrounds() / name));
      EXPECT_EQ(t.app().state().store.copy().settings.backgroundId, "b:city.jpg");
    }
  }
}

TEST_F(ThemeFileCommands, ImportFailuresLeaveTheStoreAlone) {
  const StoreShape before = t.app().state().store.copy();
  const fs::path file = t.root() / "in.kvstyle";
  t.dialogs.answer_cancel();
  EXPECT_EQ(reply_text(t.call("theme_import")), R"(rejected "Импорт отменён")");
  t.dialogs.answer_not_local();
  EXPECT_EQ(reply_text(t.call("theme_import")), R"(rejected "Некорректный путь")");
  t.dialogs.answer_path(t.root() / "absent.kvstyle");
  EXPECT_EQ(reply_text(t.call("theme_import")),
            "rejected \"" + (t.root() / "absent.kvstyle").string() + ": No such file or directory\"");
  // A byte that is not valid UTF-8 is rejected before JSON parsing.
  write_text(file, "{\"name\":\"\xFF\"}");
  t.dialogs.answer_path(file);
  EXPECT_EQ(reply_text(t.call("theme_import")), R"(rejected "stream did not contain valid UTF-8")");
  write_text(file, R"({"name":"a","name":"b"})");
  t.dialogs.answer_path(file);
  EXPECT_EQ(reply_text(t.call("theme_import")), R"(rejected "duplicate field `name` at line 1 column 18")");
  // The picture cannot be written: a file stands where the own folder should be.
  write_text(own_backgrounds(), "not a folder");
  write_text(file, R"({"background":"x,Zm8="})");
  t.dialogs.answer_path(file);
  EXPECT_FALSE(t.call("theme_import")->ok);
  // Compared against the copy taken before the first call, so no failure above changed the store.
  EXPECT_EQ(t.app().state().store.copy(), before);
}

// Every own picture is handed to the page whole: an imported one obeys the bound of an added one,
// and a file too large for any theme is not read past that size.
TEST_F(ThemeFileCommands, ImportRefusesPicturesAndFilesLargerThanAnyBackground) {
  const std::string too_large = "rejected \"Картинка слишком большая: фон может весить не больше 32 МБ\"";
  const StoreShape before = t.app().state().store.copy();
  const fs::path file = t.root() / "in.kvstyle";
  // Writes a theme whose background is a data URL of the given number of bytes, then queues that
  // file as the dialog's answer.
  const auto theme_with_picture = [&](std::uintmax_t bytes) {
    write_text(file, R"({"name":"Big","background":"data:image/png;base64,)" +
                         base64_encode(std::string(bytes, '\x89')) + "\"}");
    t.dialogs.answer_path(file);
  };

  // One byte over the picture bound is refused with the same message as backgrounds_add, and
  // nothing is written.
  theme_with_picture(kLargestPictureBytes + 1);
  EXPECT_EQ(reply_text(t.call("theme_import")), too_large);
  EXPECT_TRUE(!fs::exists(own_backgrounds()) || fs::is_empty(own_backgrounds()));
  EXPECT_EQ(t.app().state().store.copy(), before);

  // The largest picture still comes in with its theme.
  theme_with_picture(kLargestPictureBytes);
  const json::Value reply = reply_value(t.call("theme_import"));
  EXPECT_EQ(reply["theme"]["name"], "Big");
  // The clock was not advanced in this test, so the name carries the starting millisecond.
  EXPECT_EQ(fs::file_size(own_backgrounds() / "theme-1700000000123.png"), kLargestPictureBytes);
  fs::remove_all(own_backgrounds());
  // Restores the settings so the later cases compare against the original store.
  t.app().state().store.lock()->settings = before.settings;

  // A file larger than any theme: zeros that, read, would be a JSON error.
  const std::uintmax_t largest_file = (kLargestPictureBytes + 2) / 3 * 4 + (1 << 20);
  write_text(file, "");
  // Zero bytes are not valid JSON, so the too-large reply shows that the size check comes before
  // any read.
  fs::resize_file(file, largest_file + 1);
  t.dialogs.answer_path(file);
  EXPECT_EQ(reply_text(t.call("theme_import")), too_large);

  // A pipe tells no size: its read stops at the bound.
  const fs::path pipe = t.root() / "pipe.kvstyle";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // SIGPIPE is ignored while the writer runs: once the reader closes the pipe, write fails and the
  // loop breaks, instead of the signal ending the test process.
  struct sigaction ignore_pipe {};
  struct sigaction previous {};
  ignore_pipe.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore_pipe, &previous);
  std::thread writer([&] {
    // Opening a FIFO for writing blocks until theme_import opens it for reading.
    const int fd = ::open(pipe.c_str(), O_WRONLY | O_CLOEXEC);
    const std::string zeros(1 << 20, '\0');
    // Sends one-MiB blocks until more than largest_file bytes have gone, so the reader must hit
    // its bound.
    for (std::uintmax_t sent = 0; fd >= 0 && sent <= largest_file; sent += zeros.size())
      if (::write(fd, zeros.data(), zeros.size()) < 0) break;  // the reader let go
    if (fd >= 0) ::close(fd);
  });
  t.dialogs.answer_path(pipe);
  const std::string piped = reply_text(t.call("theme_import"));
  // The writer is joined before SIGPIPE's previous handler is restored, so every write finishes
  // under the ignored signal.
  writer.join();
  ::sigaction(SIGPIPE, &previous, nullptr);
  // Without a size to check in advance, the read itself stops and reports the byte bound it
  // passed.
  EXPECT_NE(piped.find("longer than " + std::to_string(largest_file) + " bytes"), std::string::npos) << piped;
  EXPECT_TRUE(!fs::exists(own_backgrounds()) || fs::is_empty(own_backgrounds()));
  EXPECT_EQ(t.app().state().store.copy(), before);
}

}  // namespace
}  // namespace kv
