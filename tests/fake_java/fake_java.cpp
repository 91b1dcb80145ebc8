// Stands in for Java in tests: the game, the loader installer and the runtime.
//
// It expands "@file" arguments as the Java launcher does, then follows a JSON script found
// through, in this order: the system property "-Dkv.fake.script=<path>", the environment
// variable KV_FAKE_JAVA_SCRIPT, or the file after "-jar" when that file is a script.
//
// Script: {"record": "<path>", "steps": [...], "exit": <code>}
//   record: written first: {"args": [expanded], "raw_args": [as given], "cwd": "<folder>"}
//   steps, in order:
//     {"stdout": "<text>"} / {"stderr": "<text>"}   written as is; "repeat": n writes it n times,
//                                                   "{i}" in the text becoming the count from 1
//     {"stdout_property": "<name>"}                 the property's value and "\n" on standard output
//     {"wait_for_file": "<path>"}                   waits until the file exists
//     {"write_file": "<path>", "text": "<text>"}    creates folders as needed
//     {"install_client": {"document": "<path>", "folder": "<name>", "library": "<path>"}}
//                                                   acts as the loader installer: checks its
//                                                   invocation and launcher_profiles.json, then writes
//                                                   the document and a library jar (see below)
//   exit: the exit code (0 when absent)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Splits an argument file the way the Java launcher does: white space separates, single or
// double quotes group, a backslash escapes inside quotes (\n \r \t \f, else the character itself),
// and "#" at the start of an argument comments out the rest of the line.
std::vector<std::string> parse_argfile(const std::string& text) {
  std::vector<std::string> args;
  std::string current;
  bool in_arg = false;
  char quote = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote != 0) {
      if (c == quote) {
        quote = 0;
      } else if (c == '\\' && i + 1 < text.size()) {
        const char e = text[++i];
        current.push_back(e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e == 'f' ? '\f' : e);
      } else {
        current.push_back(c);
      }
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
      if (in_arg) args.push_back(std::exchange(current, {}));
      in_arg = false;
    } else if (c == '#' && !in_arg) {
      while (i + 1 < text.size() && text[i + 1] != '\n') ++i;
    } else if (c == '"' || c == '\'') {
      quote = c;
      in_arg = true;
    } else {
      current.push_back(c);
      in_arg = true;
    }
  }
  if (in_arg) args.push_back(current);
  return args;
}

bool takes_value(const std::string& option) {
  static const char* kOptions[] = {"-cp", "-classpath", "--class-path", "-p", "--module-path", "--add-modules",
                                   "--add-opens", "--add-exports", "--add-reads", "-jar"};
  for (const char* o : kOptions)
    if (option == o) return true;
  return false;
}

// Argument files are expanded up to the main class (or the jar), as Java does.
std::vector<std::string> expand_argfiles(const std::vector<std::string>& raw) {
  std::vector<std::string> out;
  bool launcher_options = true;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const std::string& arg = raw[i];
    if (launcher_options && arg.starts_with("@@")) {
      out.push_back(arg.substr(1));
    } else if (launcher_options && arg.starts_with("@")) {
      auto text = read_file(arg.substr(1));
      if (!text) {
        std::cerr << "Error: could not open `" << arg.substr(1) << "'\n";
        std::exit(1);
      }
      for (auto& expanded : parse_argfile(*text)) out.push_back(expanded);
    } else {
      out.push_back(arg);
      if (launcher_options && takes_value(arg) && i + 1 < raw.size()) {
        out.push_back(raw[++i]);
        if (arg == "-jar") launcher_options = false;
      } else if (launcher_options && !arg.starts_with("-")) {
        launcher_options = false;  // the main class
      }
    }
  }
  return out;
}

std::map<std::string, std::string> system_properties(const std::vector<std::string>& args) {
  std::map<std::string, std::string> properties;
  for (const std::string& arg : args) {
    if (!arg.starts_with("-D")) {
      if (!arg.starts_with("-")) break;
      continue;
    }
    const auto eq = arg.find('=');
    properties[arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2)] =
        eq == std::string::npos ? "" : arg.substr(eq + 1);
  }
  return properties;
}

std::optional<json> load_script(const std::vector<std::string>& args,
                                 const std::map<std::string, std::string>& properties) {
  std::optional<std::string> path;
  if (auto it = properties.find("kv.fake.script"); it != properties.end()) path = it->second;
  else if (const char* env = std::getenv("KV_FAKE_JAVA_SCRIPT")) path = env;
  else {
    for (std::size_t i = 0; i + 1 < args.size(); ++i)
      if (args[i] == "-jar") path = args[i + 1];
  }
  if (!path) return std::nullopt;
  auto text = read_file(*path);
  if (!text) return std::nullopt;
  json script = json::parse(*text, nullptr, false);
  if (!script.is_object()) return std::nullopt;
  return script;
}

void write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// Written whole under another name and renamed into place: a test that waits for the file never
// reads it half written.
void write_whole(const fs::path& path, const std::string& text) {
  const fs::path part = path.string() + ".part-" + std::to_string(::getpid());
  {
    std::ofstream out(part, std::ios::binary);
    out << text;
  }
  std::error_code ignored;
  fs::rename(part, path, ignored);
}

std::string numbered(std::string text, int index) {
  for (std::size_t at; (at = text.find("{i}")) != std::string::npos;) text.replace(at, 3, std::to_string(index));
  return text;
}

// The loader installer's side: called as `java -Xmx2G -jar <installer> --installClient <game>`
// from the game folder, it refuses to work without "launcher_profiles.json" there, then copies
// "document" to versions/<folder>/<folder>.json and writes a jar under libraries/<library>.
// A failed check ends the program with code 1 and the reason on standard error.
void install_client(const json& spec, const std::vector<std::string>& args) {
  auto fail = [](const std::string& reason) {
    write_all(2, "fake installer: " + reason + "\n");
    std::exit(1);
  };
  if (args.size() != 5 || args[0] != "-Xmx2G" || args[1] != "-jar" || args[3] != "--installClient")
    fail("unexpected arguments");
  const fs::path game = args[4];
  std::error_code ec;
  if (!fs::equivalent(game, fs::current_path(), ec)) fail("not started in the game folder");
  auto profiles = read_file((game / "launcher_profiles.json").string());
  if (!profiles) fail("There is no minecraft launcher profile in " + game.string());
  const json parsed = json::parse(*profiles, nullptr, false);
  if (!parsed.is_object() || !parsed.contains("profiles")) fail("launcher_profiles.json is not a profiles file");

  const std::string folder = spec.value("folder", "");
  if (!folder.empty()) {
    auto document = read_file(spec.value("document", ""));
    if (!document) fail("no document to install");
    fs::create_directories(game / "versions" / folder);
    std::ofstream(game / "versions" / folder / (folder + ".json"), std::ios::binary) << *document;
  }
  if (spec.contains("library")) {
    const fs::path library = game / "libraries" / spec["library"].get<std::string>();
    fs::create_directories(library.parent_path());
    std::ofstream(library, std::ios::binary) << "PK\x05\x06" << std::string(18, '\0');  // an empty ZIP
  }
}

void run_step(const json& step, const std::map<std::string, std::string>& properties,
              const std::vector<std::string>& args) {
  const int repeat = step.value("repeat", 1);
  for (const char* stream : {"stdout", "stderr"}) {
    if (!step.contains(stream)) continue;
    const int fd = std::string(stream) == "stdout" ? 1 : 2;
    for (int i = 1; i <= repeat; ++i) write_all(fd, numbered(step[stream].get<std::string>(), i));
  }
  if (step.contains("stdout_property")) {
    auto it = properties.find(step["stdout_property"].get<std::string>());
    write_all(1, (it == properties.end() ? std::string() : it->second) + "\n");
  }
  if (step.contains("wait_for_file")) {
    const fs::path path = step["wait_for_file"].get<std::string>();
    while (!fs::exists(path)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (step.contains("install_client")) install_client(step["install_client"], args);
  if (step.contains("write_file")) {
    const fs::path path = step["write_file"].get<std::string>();
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    write_whole(path, step.value("text", ""));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> raw(argv + 1, argv + argc);
  const std::vector<std::string> args = expand_argfiles(raw);
  const auto properties = system_properties(args);
  const auto script = load_script(args, properties);
  if (!script) return 0;

  if (script->contains("record")) {
    json record = {{"args", args},
                   {"raw_args", raw},
                   {"cwd", fs::current_path().string()},
                   {"pid", ::getpid()},
                   {"session", ::getsid(0)}};
    write_whole((*script)["record"].get<std::string>(), record.dump(2));
  }
  if (script->contains("steps")) {
    for (const json& step : (*script)["steps"]) run_step(step, properties, args);
  }
  return script->value("exit", 0);
}
