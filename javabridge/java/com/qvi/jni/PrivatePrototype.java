package com.qvi.jni;

/** The Java prototype of a COM type that a type library describes. */
public class PrivatePrototype {
  public PrivatePrototype(String name, String guid) {}

  public void register() {}

  public void addMethod(String name, int dispid, int flags, Object[] params, Object result) {}

  public void addProperty(String name, int dispid, Object[] params, Object value) {}

  public static void addConstant(String typeName, String name, Object value) {}
}
