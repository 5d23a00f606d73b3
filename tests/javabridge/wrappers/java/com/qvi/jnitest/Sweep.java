package com.qvi.jnitest;

import java.lang.reflect.Method;
import java.lang.reflect.Modifier;

/** Calls every member native a stub's class declares, with empty arguments. */
public final class Sweep {
  private Sweep() {}

  /** The number of natives called; a native that threw counts as well. */
  public static int callAll(Object stub) throws Exception {
    int called = 0;
    for (Method method : stub.getClass().getDeclaredMethods()) {
      if (!Modifier.isNative(method.getModifiers()) || Modifier.isStatic(method.getModifiers())) continue;
      String name = method.getName();
      if (name.equals("buildInterface") || name.equals("connectTo") || name.equals("disconnectFrom")
          || name.equals("setInterface") || name.equals("createInterface")) continue;
      Class<?>[] types = method.getParameterTypes();
      Object[] args = new Object[types.length];
      for (int i = 0; i < types.length; i++) args[i] = empty(types[i]);
      try {
        method.invoke(stub, args);
      } catch (java.lang.reflect.InvocationTargetException e) {
        // recorded by the fake all the same
      }
      called++;
    }
    return called;
  }

  private static Object empty(Class<?> type) {
    if (type == int.class) return 0;
    if (type == boolean.class) return false;
    if (type == double.class) return 0.0;
    if (type == byte.class) return (byte) 0;
    if (type == String.class) return "";
    if (type.isArray()) return java.lang.reflect.Array.newInstance(type.getComponentType(), 1);
    return null;
  }
}
