package com.qvi.jnitest;

/** Loads a native library for the system class loader, as the report engine loads the bridge. */
public final class LibraryLoader {
  private LibraryLoader() {}

  public static void load(String path) {
    System.load(path);
  }
}
