package com.qvi.jni;

/** A stub of a COM stream. */
public class IStream extends ISequentialStream {
  public IStream(int intf) {
    super(intf);
  }
}
