package com.qvi.jnitest;

import com.qvi.qvConfig.IAdjustCustomParams;

/** Replaces the custom parameters (when `change` is set) and then throws (when `fail` is set). */
public final class ChangingAdjuster extends IAdjustCustomParams {
  public boolean change;
  public boolean fail;

  public ChangingAdjuster() {
    super(0);
  }

  @Override
  public void adjustCustomParams(Object[] params) {
    if (change) params[0] = "changed";
    if (fail) throw new IllegalStateException("adjusting failed");
  }
}
