package kelvaron.standin;

import java.io.File;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.TreeSet;

// Stands in for the game: writes down what the JVM handed it, as JSON, to the file named by the
// system property kv.record, and says so on standard output.
public final class Game {
  public static void main(String[] args) throws Exception {
    StringBuilder json = new StringBuilder("{");
    field(json, "javaVersion", text(System.getProperty("java.version")));
    field(json, "token", text(System.getProperty("kelvaron.auth.token")));
    field(json, "classPath", text(System.getProperty("java.class.path")));
    field(json, "libraryPath", text(System.getProperty("java.library.path")));
    field(json, "modulePath", text(System.getProperty("jdk.module.path")));
    field(json, "cwd", text(System.getProperty("user.dir")));
    field(json, "client", text(Client.mark()));
    List<String> modules = new ArrayList<>();
    for (Module module : ModuleLayer.boot().modules()) {
      if (module.getName().startsWith("kv.")) modules.add(module.getName());
    }
    field(json, "modules", list(new TreeSet<>(modules)));
    List<String> natives = new ArrayList<>();
    File[] files = new File(System.getProperty("java.library.path")).listFiles();
    if (files != null) for (File file : files) natives.add(file.getName());
    field(json, "natives", list(new TreeSet<>(natives)));
    field(json, "args", list(List.of(args)));
    json.setCharAt(json.length() - 1, '}');
    Files.writeString(Path.of(System.getProperty("kv.record")), json, StandardCharsets.UTF_8);
    System.out.println("Stand-in game ran on Java " + System.getProperty("java.version"));
  }

  static void field(StringBuilder json, String name, String value) {
    json.append(text(name)).append(':').append(value).append(',');
  }

  static String list(Iterable<String> items) {
    StringBuilder out = new StringBuilder("[");
    for (String item : items) out.append(out.length() > 1 ? "," : "").append(text(item));
    return out.append(']').toString();
  }

  static String text(String value) {
    if (value == null) return "null";
    StringBuilder out = new StringBuilder("\"");
    for (char c : value.toCharArray()) {
      if (c == '"' || c == '\\') out.append('\\').append(c);
      else if (c < 0x20) out.append(String.format("\\u%04x", (int) c));
      else out.append(c);
    }
    return out.append('"').toString();
  }
}
