package kelvaron.standin;

// Lies in the client jar, apart from Game: loading it shows that every class-path entry counted.
public final class Client {
  public static String mark() {
    return "loaded from " + Client.class.getProtectionDomain().getCodeSource().getLocation().getPath();
  }
}
