package com.qvi.jni;

import java.lang.ref.Cleaner;
import java.lang.ref.Reference;
import java.lang.ref.WeakReference;

/**
 * Base of every stub: a Java object that stands for one COM object of the program. The int
 * fields hold handles of the bridge library's handle table, never addresses; 0 stands for no
 * object.
 */
public class COMIUnknown {
  static {
    // The natives live in the bridge library. It is named by the VM's start options, so that a VM
    // which the program created inside its own process binds them (and runs JNI_OnLoad) there.
    String library = System.getProperty("qv.bridge.lib");
    if (library == null || library.isEmpty()) {
      throw new UnsatisfiedLinkError("The system property qv.bridge.lib names no bridge library");
    }
    System.load(library);
    initIds();
  }

  /** Releases the handles of stubs that became unreachable. */
  private static final Cleaner CLEANER = Cleaner.create();

  /**
   * The handle the stub's cleaner releases once the stub is unreachable: whatever the natives
   * last stored in intf (they keep the two together).
   */
  static final class Tracked implements Runnable {
    volatile int handle;

    @Override
    public void run() {
      int last = handle;
      handle = 0;
      if (last != 0) {
        try {
          releaseInterface(last);
        } catch (COMException e) {
          // Released already (through release()): nothing is left to release.
        }
      }
    }
  }

  private final Tracked tracked = new Tracked();

  /** The handle of the COM object this stub stands for, owned by the stub; 0 for none. */
  protected int intf;
  /** The handle of a wrapper that this Java object keeps alive (set by makeStrong); 0 for none. */
  protected int ownerIntf;
  /** When true, the next native that reads intf takes the stub's reference over and empties it. */
  protected boolean autoRelease;

  /** A stub of the COM object behind handle intf; the stub takes a reference of its own. */
  public COMIUnknown(int intf) {
    CLEANER.register(this, tracked);
    setInterface(intf);
  }

  /** Does nothing: calling it makes sure the class, and so the bridge library, is initialised. */
  static void bridgeLoaded() {}

  /** A new stub of this class for handle intf. */
  public static COMIUnknown makeStub(int intf) {
    return new COMIUnknown(intf);
  }

  /** A reference whose referent is this object, which the collector may clear. */
  public Reference<COMIUnknown> makeRef() {
    return new WeakReference<>(this);
  }

  /** The referent of a reference made by makeRef, or null once it was collected. */
  public static COMIUnknown getRef(Reference<COMIUnknown> ref) {
    return ref.get();
  }

  private static native void initIds();

  public static native void releaseInterface(int intf);

  public static native void coInitialize();

  public static native void coInitializeEx(int flags);

  public static native void coUninitialize();

  public native int addRef();

  public native int release();

  public native String getComClass();

  public native boolean createPrototypes();

  public native Object invoke(int dispid, int flags, Object[] args);

  public native void createInterface();

  public native Object qvCreateObject(String progID);

  public native boolean setInterface(int intf);

  public static native void clearReference(int intf);

  public native void makeStrong();

  public native void makeWeak();

  public native void linkObject();

  public native void unlinkObject();
}
