package kelvaron.standin;

import java.io.InputStream;
import java.nio.file.Files;
import java.nio.file.Path;

// Stands in for the loader installer ("--installClient <game folder>"): writes the version
// document it carries as the resource "install/version.json" under the id in "install/id".
public final class Installer {
  public static void main(String[] args) throws Exception {
    if (args.length != 2 || !args[0].equals("--installClient")) {
      System.err.println("usage: --installClient <game folder>");
      System.exit(2);
    }
    String id = new String(resource("install/id").readAllBytes(), "UTF-8").trim();
    Path folder = Path.of(args[1], "versions", id);
    Files.createDirectories(folder);
    try (InputStream document = resource("install/version.json")) {
      Files.copy(document, folder.resolve(id + ".json"));
    }
    System.out.println("Installer ran on Java " + System.getProperty("java.version") + " with max heap "
        + Runtime.getRuntime().maxMemory() / (1024 * 1024) + " MB");
    System.out.println("Successfully installed client into launcher.");
  }

  static InputStream resource(String name) {
    InputStream in = Installer.class.getClassLoader().getResourceAsStream(name);
    if (in == null) throw new IllegalStateException("missing " + name);
    return in;
  }
}
