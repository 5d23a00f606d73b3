package com.qvi.jnitest;

import com.qvi.jni.COMIUnknown;
import com.qvi.jni.PrivatePrototype;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;

/** Java classes that COM objects are created from by ProgID, and readers of published prototypes. */
public class LateClasses {
  private LateClasses() {}

  /**
   * The members of the prototype registered under `interfaceName`, one per line:
   * "name kind dispid (arg classes) -> result class", kind "method" or "property", a class
   * shown by its simple name or "null".
   */
  public static String describe(String interfaceName) {
    PrivatePrototype prototype = PrivatePrototype.forName(interfaceName);
    if (prototype == null) {
      return "none";
    }
    StringBuilder text = new StringBuilder(prototype.getGuid()).append('\n');
    for (PrivatePrototype.Member member : prototype.getMembers()) {
      List<String> params = new ArrayList<>();
      for (Object param : member.getParams()) {
        params.add(show(param));
      }
      text.append(member.name)
          .append(member.property ? " property " : " method ")
          .append(member.dispid)
          .append(member.property ? "" : " flags " + member.flags)
          .append(" (")
          .append(String.join(", ", params))
          .append(") -> ")
          .append(show(member.result))
          .append('\n');
    }
    return text.toString();
  }

  /** The constants of `typeName`: "name=value (class)" separated by commas. */
  public static String constants(String typeName) {
    List<String> entries = new ArrayList<>();
    for (Map.Entry<String, Object> entry : PrivatePrototype.getConstants(typeName).entrySet()) {
      Object value = entry.getValue();
      entries.add(entry.getKey() + "=" + value + " (" + (value == null ? "null" : value.getClass().getSimpleName()) + ")");
    }
    return String.join(", ", entries);
  }

  /** The dispatch id a Java caller looks up by name, -1 when the prototype or member is missing. */
  public static int dispId(String interfaceName, String member) {
    PrivatePrototype prototype = PrivatePrototype.forGuid(interfaceName);
    if (prototype == null) {
      prototype = PrivatePrototype.forName(interfaceName);
    }
    if (prototype == null || prototype.getMember(member) == null) {
      return -1;
    }
    return prototype.getDispId(member);
  }

  private static String show(Object param) {
    return param instanceof Class ? ((Class<?>) param).getSimpleName() : String.valueOf(param);
  }
}

/** A class without a constructor taking no arguments. */
class LateNoZeroParam extends COMIUnknown {
  LateNoZeroParam(int unused) {
    super(0);
  }
}

/** A class without buildInterface. */
class LateNoBuild {
  LateNoBuild() {}
}

/** A class whose buildInterface answers no object. */
class LateNullBuild extends COMIUnknown {
  LateNullBuild() {
    super(0);
  }

  public COMIUnknown buildInterface() {
    return null;
  }
}
