package com.qvi.jni;

import java.util.regex.Pattern;

/**
 * A GUID in its registry text, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" with upper-case
 * hexadecimal digits: the form in which a GUID crosses the bridge.
 */
public final class GUID {
  private static final Pattern FORM =
      Pattern.compile("\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}");

  /** The registry text, always in upper case. */
  public final String value;

  /** The GUID of a registry text in either case; refuses anything else. */
  public GUID(String text) {
    String upper = text == null ? "" : text.toUpperCase(java.util.Locale.ROOT);
    if (!FORM.matcher(upper).matches()) {
      throw new IllegalArgumentException("Not a GUID: " + text);
    }
    this.value = upper;
  }

  @Override
  public boolean equals(Object other) {
    return other instanceof GUID && ((GUID) other).value.equals(value);
  }

  @Override
  public int hashCode() {
    return value.hashCode();
  }

  @Override
  public String toString() {
    return value;
  }
}
