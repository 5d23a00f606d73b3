package com.qvi.jni;

/** A stub of a COM sequential stream. */
public class ISequentialStream extends COMIUnknown {
  public ISequentialStream(int intf) {
    super(intf);
  }
}
