package com.qvi.jni;

import java.util.ArrayList;
import java.util.Collections;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import java.util.concurrent.ConcurrentHashMap;

/**
 * The Java prototype of a COM interface that a type library describes, as COMIUnknown's
 * createPrototypes publishes it: its methods and properties with their dispatch ids and argument
 * classes, registered by interface name and by GUID; and the constants of the library's
 * enumerations. Java callers of COMIUnknown.invoke look members up here by name. Names compare
 * without regard to case, as COM names do.
 */
public class PrivatePrototype {
  /** One method or property of a prototype. */
  public static final class Member {
    public final String name;
    public final int dispid;
    /** The flags of the method (1, a method call); 0 for a property. */
    public final int flags;
    public final boolean property;
    /**
     * The classes of the arguments in declared order: the box class of a primitive type, null
     * for any other (a string, a variant, an object, an array).
     */
    private final Object[] params;
    /** The class of the result (of the value, for a property); Object.class for none. */
    public final Object result;

    Member(String name, int dispid, int flags, boolean property, Object[] params, Object result) {
      this.name = name;
      this.dispid = dispid;
      this.flags = flags;
      this.property = property;
      this.params = params == null ? new Object[0] : params.clone();
      this.result = result;
    }

    public Object[] getParams() {
      return params.clone();
    }

    public int getParamCount() {
      return params.length;
    }
  }

  private static final Map<String, PrivatePrototype> BY_NAME = new ConcurrentHashMap<>();
  private static final Map<String, PrivatePrototype> BY_GUID = new ConcurrentHashMap<>();
  private static final Map<String, Map<String, Object>> CONSTANTS = new ConcurrentHashMap<>();

  private final String guid;
  private final String name;
  private final List<Member> members = new ArrayList<>();

  /** A prototype of the interface `name` whose IID is `guid` (registry text). */
  public PrivatePrototype(String guid, String name) {
    this.guid = guid == null ? "" : guid;
    this.name = name == null ? "" : name;
  }

  private static String key(String text) {
    return text == null ? "" : text.toUpperCase(Locale.ROOT);
  }

  /** Publishes the prototype under its name and GUID, replacing one published before. */
  public void register() {
    BY_NAME.put(key(name), this);
    if (!guid.isEmpty()) {
      BY_GUID.put(key(guid), this);
    }
  }

  public synchronized void addMethod(String name, int dispid, int flags, Object[] params, Object result) {
    members.add(new Member(name, dispid, flags, false, params, result));
  }

  public synchronized void addProperty(String name, int dispid, Object[] params, Object value) {
    members.add(new Member(name, dispid, 0, true, params, value));
  }

  /** Adds constant `name` of enumeration `typeName`. */
  public static void addConstant(String typeName, String name, Object value) {
    CONSTANTS.computeIfAbsent(key(typeName), k -> Collections.synchronizedMap(new LinkedHashMap<>()))
        .put(name, value);
  }

  public String getName() {
    return name;
  }

  public String getGuid() {
    return guid;
  }

  /** The members in the order they were added. */
  public synchronized List<Member> getMembers() {
    return new ArrayList<>(members);
  }

  /** The member called `memberName`, or null. */
  public synchronized Member getMember(String memberName) {
    for (Member member : members) {
      if (member.name.equalsIgnoreCase(memberName)) {
        return member;
      }
    }
    return null;
  }

  /**
   * The dispatch id of member `memberName`, for COMIUnknown.invoke.
   *
   * @throws COMException DISP_E_UNKNOWNNAME when the prototype has no such member
   */
  public int getDispId(String memberName) {
    Member member = getMember(memberName);
    if (member == null) {
      throw new COMException(0x80020006, "Unknown name " + memberName + " in " + name);
    }
    return member.dispid;
  }

  /** The prototype registered under interface name `interfaceName`, or null. */
  public static PrivatePrototype forName(String interfaceName) {
    return BY_NAME.get(key(interfaceName));
  }

  /** The prototype registered under IID `guid` (registry text, any case), or null. */
  public static PrivatePrototype forGuid(String guid) {
    return BY_GUID.get(key(guid));
  }

  /** The constants of enumeration `typeName` by name, in the order they were added; empty when none. */
  public static Map<String, Object> getConstants(String typeName) {
    Map<String, Object> found = CONSTANTS.get(key(typeName));
    if (found == null) {
      return Collections.emptyMap();
    }
    synchronized (found) {
      return new LinkedHashMap<>(found);
    }
  }

  /** The value of constant `name` of enumeration `typeName`, or null. */
  public static Object getConstant(String typeName, String name) {
    Map<String, Object> found = CONSTANTS.get(key(typeName));
    return found == null ? null : found.get(name);
  }
}
