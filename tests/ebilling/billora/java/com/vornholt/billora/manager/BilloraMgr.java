package com.vornholt.billora.manager;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardOpenOption;

/**
 * Stands in for the e-billing network's manager in the tests. The folder named by the
 * environment variable QV_FAKE_BILLORA_DIR steers it: each object made and each call is appended
 * to "calls.txt" as a line "n method(Type value, ...)" (n numbers the objects in the order they
 * were made); a call answers true when the file "answer" holds "true", else false; when the file
 * "throw" names the method, the call deletes that file and throws.
 */
public class BilloraMgr {
  private static int made = 0;
  private final int number;

  public BilloraMgr() {
    synchronized (BilloraMgr.class) {
      number = ++made;
    }
    record("<init>");
  }

  private static Path folder() {
    String folder = System.getenv("QV_FAKE_BILLORA_DIR");
    return Paths.get(folder == null ? "." : folder);
  }

  private boolean record(String method, Object... args) {
    StringBuilder line = new StringBuilder().append(number).append(' ').append(method).append('(');
    for (int i = 0; i < args.length; ++i) {
      if (i > 0) line.append(", ");
      line.append(args[i].getClass().getSimpleName()).append(' ').append(args[i]);
    }
    line.append(")\n");
    try {
      synchronized (BilloraMgr.class) {
        Files.write(folder().resolve("calls.txt"), line.toString().getBytes(StandardCharsets.UTF_8),
            StandardOpenOption.CREATE, StandardOpenOption.APPEND);
      }
      Path fail = folder().resolve("throw");
      if (Files.exists(fail) && new String(Files.readAllBytes(fail), StandardCharsets.UTF_8).trim().equals(method)) {
        Files.delete(fail);
        throw new IllegalStateException("asked to fail in " + method);
      }
      Path answer = folder().resolve("answer");
      return Files.exists(answer)
          && new String(Files.readAllBytes(answer), StandardCharsets.UTF_8).trim().equals("true");
    } catch (IOException e) {
      throw new IllegalStateException(e);
    }
  }

  public boolean testConnection() { return record("testConnection"); }
  public boolean getMatters() { return record("getMatters"); }

  public boolean applyConfiguration(String boraURL, String boraUserId, String boraPswd, String dbString,
      String dbUser, String dbPassword, int currentUserKey, String boraLogFilePath, String logLevel,
      String borLogTable, String automapTimekeeper, String automapTimekeeperField, String billoraPaymentTable,
      String billoraPaymentAmountColumn, String billoraPaymentCurrency, String billoraPaymentCurrencyColumn,
      String billoraPaymentDateColumn, String billoraPaymentCheckNumberColumn,
      String billoraPaymentPONumberColumn) {
    return record("applyConfiguration", boraURL, boraUserId, boraPswd, dbString, dbUser, dbPassword,
        currentUserKey, boraLogFilePath, logLevel, borLogTable, automapTimekeeper, automapTimekeeperField,
        billoraPaymentTable, billoraPaymentAmountColumn, billoraPaymentCurrency, billoraPaymentCurrencyColumn,
        billoraPaymentDateColumn, billoraPaymentCheckNumberColumn, billoraPaymentPONumberColumn);
  }

  public boolean getMatter(String matterId) { return record("getMatter", matterId); }
  public boolean updateMatter(String matterKey) { return record("updateMatter", matterKey); }
  public boolean deleteMatter(String matterId) { return record("deleteMatter", matterId); }
  public boolean updateVendor(String vendorId) { return record("updateVendor", vendorId); }
  public boolean getVendors(String status) { return record("getVendors", status); }
  public boolean syncAllMatters() { return record("syncAllMatters"); }
  public boolean getCTKeepers(String vendorId) { return record("getCTKeepers", vendorId); }

  public boolean logToBillora(String tableName, int registerKey, String logMessage, String logLevel,
      int errorNumber, String errorDescription) {
    return record("logToBillora", tableName, registerKey, logMessage, logLevel, errorNumber, errorDescription);
  }

  public boolean addClientCode(String codeId, int codeType) { return record("addClientCode", codeId, codeType); }
  public boolean updateClientCode(String codeId, int codeType) { return record("updateClientCode", codeId, codeType); }
  public boolean loadInvoices(String status) { return record("loadInvoices", status); }
  public boolean updateCTKeeper(String timekeeperId) { return record("updateCTKeeper", timekeeperId); }
  public boolean getSubmissions(String status) { return record("getSubmissions", status); }
  public boolean getFeatures() { return record("getFeatures"); }
  public boolean updateFeatures() { return record("updateFeatures"); }
  public boolean updateInvoice(String invoiceId) { return record("updateInvoice", invoiceId); }
  public boolean updateInvoiceSubmission(String invGuid) { return record("updateInvoiceSubmission", invGuid); }
}
