package com.qvi.jni;

/** Conversions of VARIANT values to and from Java objects. */
public final class COMVariant {
  private COMVariant() {}
}
