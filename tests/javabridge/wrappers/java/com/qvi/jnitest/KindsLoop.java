package com.qvi.jnitest;

import com.qvi.qvConfig.ITestKinds;

/** Java loops over a generated native, for the timing of the Java to COM direction. */
public final class KindsLoop {
  private KindsLoop() {}

  /** Calls getLong of the stub n times; answers the sum. */
  public static int getLongLoop(ITestKinds kinds, int n) {
    int sum = 0;
    for (int i = 0; i < n; i++) {
      sum += kinds.getLong();
    }
    return sum;
  }

  /** An empty static native, the floor of a Java to native call. */
  public static native int empty();

  /** Calls the empty native n times. */
  public static int emptyLoop(int n) {
    int sum = 0;
    for (int i = 0; i < n; i++) {
      sum += empty();
    }
    return sum;
  }
}
