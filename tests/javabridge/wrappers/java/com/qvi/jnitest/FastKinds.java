package com.qvi.jnitest;

import com.qvi.qvConfig.ITestKinds;

/** An implementation whose int getter does nothing else, for timings. */
public final class FastKinds extends ITestKinds {
  public FastKinds() {
    super(0);
  }

  @Override
  public int getLong() {
    return 7;
  }
}
