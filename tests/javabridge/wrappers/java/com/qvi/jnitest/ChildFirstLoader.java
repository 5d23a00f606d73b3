package com.qvi.jnitest;

import java.io.File;
import java.net.URL;
import java.net.URLClassLoader;

/**
 * A class loader that takes one class from its own jar before its parent: a second version of a
 * class the parent already has, as a report engine with an older class path would load it.
 */
public final class ChildFirstLoader extends URLClassLoader {
  private final String own;

  public ChildFirstLoader(String jar, String own) throws Exception {
    super(new URL[] {new File(jar).toURI().toURL()}, ChildFirstLoader.class.getClassLoader());
    this.own = own;
  }

  @Override
  protected Class<?> loadClass(String name, boolean resolve) throws ClassNotFoundException {
    if (!name.equals(own)) return super.loadClass(name, resolve);
    synchronized (getClassLoadingLock(name)) {
      Class<?> found = findLoadedClass(name);
      if (found == null) found = findClass(name);
      if (resolve) resolveClass(found);
      return found;
    }
  }

  /** The class by name, loaded but not initialised. */
  public Class<?> find(String name) throws ClassNotFoundException {
    return Class.forName(name, false, this);
  }

  /** The class by name, initialised (its static initialisation runs the first time). */
  public Class<?> initialise(String name) throws ClassNotFoundException {
    return Class.forName(name, true, this);
  }
}
