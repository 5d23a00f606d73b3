package com.qvi.jnitest;

import com.qvi.jni.COMIDispatch;

/** A stub class of the test interface IBridgeProbeOther, registered for it by its initialiser. */
public class ProbeOtherStub extends COMIDispatch {
  static {
    register();
  }

  public ProbeOtherStub(int intf) {
    super(intf);
  }

  public static ProbeOtherStub makeStub(int intf) {
    return new ProbeOtherStub(intf);
  }

  private static native void register();
}
