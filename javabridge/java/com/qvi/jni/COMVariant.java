package com.qvi.jni;

import java.util.Calendar;
import java.util.Date;

/**
 * The Java side of the conversion of VARIANT values: the markers of the three VARIANT states
 * that have no Java value, and the conversions between OLE dates and Java times.
 *
 * <p>OLE dates are days since 30 December 1899 with the time of day as the fraction, read as
 * local wall-clock times: they are converted with {@link java.util.Calendar} in the VM's default
 * time zone. A local time that does not exist there (the hour skipped when clocks go forward)
 * moves forward as a lenient Calendar moves it (02:30 becomes 03:30 daylight time); a local
 * time that occurs twice (the hour repeated when clocks go back) is read as standard time, the
 * later of the two.
 */
public final class COMVariant {
  /** A marker with a name for describeObject. */
  private static final class Marker {
    private final String name;

    Marker(String name) {
      this.name = name;
    }

    @Override
    public String toString() {
      return name;
    }
  }

  /** A parameter that was not given (VT_ERROR DISP_E_PARAMNOTFOUND). */
  public static final Object EMPTY = new Marker("COMVariant.EMPTY");
  /** VT_NULL. */
  public static final Object NULL = new Marker("COMVariant.NULL");
  /** VT_EMPTY. */
  public static final Object UNINITIALIZED = new Marker("COMVariant.UNINITIALIZED");

  // After the markers, which initIds looks up.
  static {
    // The natives live in the bridge library, which the stub base class loads.
    COMIUnknown.bridgeLoaded();
    initIds();
  }

  private COMVariant() {}

  private static Calendar localCalendar(int year, int month, int day, int hour, int minute, int second, int ms) {
    Calendar calendar = Calendar.getInstance();
    calendar.clear();
    calendar.set(year, month - 1, day, hour, minute, second);
    calendar.set(Calendar.MILLISECOND, ms);
    return calendar;
  }

  /** The time of day of an OLE date as Java milliseconds of 30 December 1899 (local time). */
  public static long makeJavaTime(double oleDate, int hour, int minute, int second, int ms) {
    return localCalendar(1899, 12, 30, hour, minute, second, ms).getTimeInMillis();
  }

  /** The day of an OLE date as Java milliseconds of its local midnight. */
  public static long makeJavaDate(double oleDate, int year, int month, int day) {
    return localCalendar(year, month, day, 0, 0, 0, 0).getTimeInMillis();
  }

  /** An OLE date, given with its parts, as Java milliseconds. */
  public static long makeJavaDateTime(
      double oleDate, int year, int month, int day, int hour, int minute, int second, int ms) {
    return localCalendar(year, month, day, hour, minute, second, ms).getTimeInMillis();
  }

  /** An OLE date as a Java Date. */
  public static Date variantTime2JavaDate(double oleDate) {
    return new Date(variantTime2JavaTime(oleDate));
  }

  /** Java milliseconds as an OLE date. */
  public static double javaTime2VariantTime(long time) {
    Calendar calendar = Calendar.getInstance();
    calendar.setTimeInMillis(time);
    int era = calendar.get(Calendar.ERA);
    int year = era == java.util.GregorianCalendar.BC ? 1 - calendar.get(Calendar.YEAR) : calendar.get(Calendar.YEAR);
    return makeVariantDateTime(
        year,
        calendar.get(Calendar.MONTH) + 1,
        calendar.get(Calendar.DAY_OF_MONTH),
        calendar.get(Calendar.HOUR_OF_DAY),
        calendar.get(Calendar.MINUTE),
        calendar.get(Calendar.SECOND),
        calendar.get(Calendar.MILLISECOND));
  }

  /** The text that names an object in errors: its class and its own text. */
  public static String describeObject(Object object) {
    if (object == null) {
      return "null";
    }
    String text;
    try {
      text = String.valueOf(object);
    } catch (RuntimeException e) {
      text = "(no text: " + e.getClass().getName() + ")";
    }
    return object.getClass().getName() + " " + text;
  }

  private static native void initIds();

  /** The fraction of a day of a time; COMException "Invalid argument to time encode". */
  public static native double makeVariantTime(int hour, int minute, int second, int ms);

  /** The OLE day number of a date; COMException "Invalid argument to date encode". */
  public static native double makeVariantDate(int year, int month, int day);

  public static native double makeVariantDateTime(
      int year, int month, int day, int hour, int minute, int second, int ms);

  /** An OLE date as Java milliseconds (through makeJavaDateTime). */
  public static native long variantTime2JavaTime(double oleDate);
}
