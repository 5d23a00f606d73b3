package com.qvi.jnitest;

import com.qvi.jni.COMException;

/** What the JNI tests call: a native that the test binds and that fails on request, and Java code that throws. */
public final class Probe {
  private Probe() {}

  /** Fails in the way the test's case `kind` names, with `code` and `message`. */
  public static native void raise(int kind, int code, String message);

  /** Calls raise as a Java caller would and answers the COMException it threw (null when none). */
  public static COMException catchRaise(int kind, int code, String message) {
    try {
      raise(kind, code, message);
      return null;
    } catch (COMException e) {
      return e;
    }
  }

  /** Throws IllegalStateException with `message`, or without one for null. */
  public static void throwIllegalState(String message) {
    throw message == null ? new IllegalStateException() : new IllegalStateException(message);
  }

  /** The name of the calling thread as Java sees it. */
  public static String threadName() {
    return Thread.currentThread().getName();
  }
}
