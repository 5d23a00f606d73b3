package com.qvi.jnitest;

import com.qvi.qvConfig.IOvraProc;

/** A procedure whose callExternal keeps what it was given and hands it on to `target` when set. */
public final class ForwardingProc extends IOvraProc {
  public Object first;
  public Object second;
  public Object value;
  public IOvraProc target;
  public Object answer;

  public ForwardingProc() {
    super(0);
  }

  @Override
  public Object callExternal(Object p1, Object p2, Object p3) {
    first = p1;
    second = p2;
    value = p3;
    return target != null ? target.callExternal(p1, p2, p3) : answer;
  }
}
