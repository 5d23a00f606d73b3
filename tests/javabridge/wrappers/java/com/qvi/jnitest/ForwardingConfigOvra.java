package com.qvi.jnitest;

import com.qvi.qvConfig.IConfigOvra;
import com.qvi.qvConfig.IOvraProc;

/** A script object whose createOvraProcWrapper keeps its value and hands it on to `target` when set. */
public final class ForwardingConfigOvra extends IConfigOvra {
  public Object given;
  public IConfigOvra target;
  public IOvraProc answer;

  public ForwardingConfigOvra() {
    super(0);
  }

  @Override
  public IOvraProc createOvraProcWrapper(Object p1) {
    given = p1;
    return target != null ? target.createOvraProcWrapper(p1) : answer;
  }
}
