package com.qvi.jnitest;

import com.qvi.jni.COMIUnknown;
import com.qvi.jni.COMVariant;
import java.util.Arrays;
import java.util.Calendar;
import java.util.Date;
import java.util.TimeZone;
import org.json.JSONArray;
import org.json.JSONObject;

/** What the value tests hand across: Java objects by name, and a text of what arrived. */
public final class Echo {
  private Echo() {}

  /** The text of a value: its kind and its contents, arrays element by element. */
  public static String describe(Object value) {
    if (value == null) {
      return "null";
    }
    if (value == COMVariant.EMPTY || value == COMVariant.NULL || value == COMVariant.UNINITIALIZED) {
      return value.toString();
    }
    if (value instanceof Object[]) {
      StringBuilder text = new StringBuilder("Object[");
      Object[] items = (Object[]) value;
      for (int i = 0; i < items.length; i++) {
        text.append(i == 0 ? "" : ", ").append(describe(items[i]));
      }
      return text.append("]").toString();
    }
    if (value instanceof int[]) {
      return "int" + Arrays.toString((int[]) value);
    }
    if (value instanceof byte[]) {
      return "byte" + Arrays.toString((byte[]) value);
    }
    if (value instanceof Date) {
      return "Date " + ((Date) value).getTime();
    }
    if (value instanceof String) {
      return "String \"" + value + "\"";
    }
    if (value instanceof COMIUnknown) {
      return "stub " + value.getClass().getSimpleName();
    }
    return value.getClass().getSimpleName() + " " + value;
  }

  /** A Java object of the kind `name` names. */
  public static Object make(String name) {
    switch (name) {
      case "null": return null;
      case "EMPTY": return COMVariant.EMPTY;
      case "NULL": return COMVariant.NULL;
      case "UNINITIALIZED": return COMVariant.UNINITIALIZED;
      case "JSONObject.NULL": return JSONObject.NULL;
      case "Integer": return Integer.valueOf(-7);
      case "String": return "a\u00e9\ud83d\ude00";
      case "empty String": return "";
      case "Short": return Short.valueOf((short) -300);
      case "Long": return Long.valueOf(1L << 40);
      case "Byte": return Byte.valueOf((byte) -128);
      case "Double": return Double.valueOf(2.5);
      case "Character": return Character.valueOf('\uffff');
      case "Boolean": return Boolean.TRUE;
      case "Float": return Float.valueOf(0.25f);
      case "Date": return new Date(1678881600000L);
      case "Calendar": {
        Calendar calendar = Calendar.getInstance();
        calendar.setTime(new Date(1678881600000L));
        return calendar;
      }
      case "byte[]": return new byte[] {0, -1, 127};
      case "int[]": return new int[] {4, 5, 6};
      case "Object[] empty": return new Object[0];
      case "Object[] mixed": return new Object[] {"x", 1, null};
      case "Object[][] 2x2": return new Object[][] {{1, "b"}, {2.5, null}};
      case "null first row": return new Object[] {null, new Object[] {1, 2}};
      case "JSONArray": return new JSONArray(Arrays.asList(1, "two", JSONObject.NULL));
      case "ragged": return new Object[][] {{1, 2}, {3}};
      case "row not an array": return new Object[] {new Object[] {1}, "row"};
      case "null second row": return new Object[] {new Object[] {1}, null};
      case "StringBuilder": return new StringBuilder("sb");
      default: throw new IllegalArgumentException(name);
    }
  }

  /** Makes `id` the VM's default time zone. */
  public static void setTimeZone(String id) {
    TimeZone.setDefault(TimeZone.getTimeZone(id));
  }
}
