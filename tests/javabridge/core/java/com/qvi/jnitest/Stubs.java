package com.qvi.jnitest;

import com.qvi.jni.COMException;
import com.qvi.jni.COMIDispatch;
import com.qvi.jni.COMIUnknown;
import java.lang.ref.WeakReference;

/** What the stub tests do on the Java side. */
public final class Stubs {
  private Stubs() {}

  /** The HRESULT of the COMException that `call` throws, 0 when it throws none. */
  public static int failureOf(Runnable call) {
    try {
      call.run();
      return 0;
    } catch (COMException e) {
      return e.hresult;
    }
  }

  /** A stub made from a handle as Java code would, answering the failure code (0: made). */
  public static int makeFrom(int handle) {
    return failureOf(() -> new COMIUnknown(handle));
  }

  public static int addRefFailure(COMIUnknown stub) {
    return failureOf(stub::addRef);
  }

  public static boolean setDispatch(COMIDispatch stub, int handle) {
    return stub.setInterface(handle);
  }

  /** One collection, and a chance for the cleaner's thread to run. */
  public static void collect() {
    System.gc();
    Thread.yield();
  }

  /** A stub that stands for no COM object. */
  public static COMIUnknown emptyStub() {
    return new COMIUnknown(0);
  }

  /** A reference that tells whether `object` was collected. */
  public static WeakReference<Object> track(Object object) {
    return new WeakReference<>(object);
  }

  public static boolean collected(WeakReference<Object> reference) {
    return reference.get() == null;
  }
}
