/*
 * Follows submissions, invoices and attachments from the exchange's reply to the values a script
 * reads. The fixture generates a key, connects with it and keeps its public half in a file, so
 * that Encipher can produce content only this client can read. Tests queue metadata and enciphered
 * content on the server, then check the decoded text, the calls made and the error text. Proxies,
 * which know only their id, are tested for what they refuse and for the parameters they send. The
 * last test covers, without a server, how the encoding of content is detected and turned into
 * UTF-8.
 */
#include "ebilling/vantrel/vantrel_objects.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "ebilling/vantrel/content_text.h"
#include "ebilling/vantrel/ledes_text_parser.h"
#include "foundation/base64.h"
#include "platform/com/error_info.h"
#include "platform/com/safearray.h"
#include "platform/com/stream.h"
#include "platform/soap/soap_envelope.h"
#include "tests/support/openssl_tool.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/soap_test_server.h"

namespace qv::vantrel {
namespace {

using namespace ::vantrel_tlb;
using testing_support::RunOpenssl;
using testing_support::TScratchFolder;
using testing_support::TSoapTestServer;

std::string LastError() {
  ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.Put()) != S_OK || !info) return "<none>";
  std::string description;
  info->GetDescription(&description);
  return description;
}

// Escapes only quotes and backslashes, so a"b becomes "a\"b" with its outer quotes. Control
// characters pass through as they are, and callers must not hand in text that has them.
std::string Json(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// A connected client and the server it talks to; Encipher writes what the exchange sends.
class VantrelObjectsTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(VantrelApiFactory().CreateInstance(nullptr, IVantrelApi::kIID, client_.PutVoid()), S_OK);
    BStr key;
    // The key has to exist before Connect, which takes its text; the generated key becomes the
    // current one only there.
    ASSERT_EQ(client_->GenerateKey(&key), S_OK) << LastError();
    ASSERT_EQ(client_->Connect(server_.Url(), server_.Options().client_guid, server_.Options().key_guid, key), S_OK)
        << LastError();
    // Written after Connect, because CurrentKey has nothing to export until a key was imported.
    // The stream closes with the statement, so the file is whole when the tool reads it.
    std::ofstream(folder_.Path() + "/public.der", std::ios::binary)
        << static_cast<TVantrelApi*>(client_.Get())->CurrentKey()->ExportPublicKeyInfo();
  }

  // The bytes enciphered as the exchange does: RSA blocks of PKCS #1 v1.5, most significant
  // byte first, under the client's current key.
  std::string Encipher(const std::string& plain) {
    std::string cipher;
    // A 2048-bit block holds at most 245 bytes under this padding, so the text is cut every 200:
    // 349 bytes go as 200 and 149 and give 512 bytes of cipher. Empty text gives no block at all.
    for (std::size_t at = 0; at < plain.size(); at += 200)
      cipher += RunOpenssl("pkeyutl -encrypt -pubin -keyform DER -inkey '" + folder_.Path() + "/public.der'",
                           plain.substr(at, 200));
    return cipher;
  }

  // Queues a submission with one invoice of two attachments, and its download.
  ComPtr<IVantrelSubmission> NextSubmission(const std::string& mime_type, const std::string& encoding,
                                            const std::string& content_bytes) {
    // The metadata and the content are separate operations with separate replies, so a test can
    // replace the download and keep the submission. The second attachment leaves out its invoice
    // id and type on purpose of a sparse reply.
    server_.Queue("getNextSubmission",
                  "{\"out\": {\"characterEncoding\": " + Json(encoding) +
                      ", \"date\": \"2024-02-29T12:00:00Z\", \"fileName\": \"bill.txt\", \"id\": 31, \"invoices\": "
                      "[{\"attachments\": [{\"fileName\": \"a.txt\", \"id\": 501, \"invoiceId\": 70, \"mimeType\": "
                      "\"text/plain\"}, {\"fileName\": \"b.pdf\", \"id\": 502}], \"id\": 70, \"number\": \"N-70\"}], "
                      "\"mimeType\": " +
                      Json(mime_type) + ", \"size\": 5, \"status\": 501, \"type\": 601}}");
    server_.Queue("downloadSubmission",
                  "{\"out\": {\"id\": 31, \"content\": \"" + EncodeBase64Binary(content_bytes) + "\"}}");
    ComPtr<IVantrelSubmission> submission;
    EXPECT_EQ(client_->GetNextSubmission(submission.Put()), S_OK) << LastError();
    return submission;
  }

  int Calls(const std::string& operation) const {
    int n = 0;
    // Each comparison adds 0 or 1. The closing quote in the pattern keeps an operation from being
    // counted under a longer name that starts the same way.
    for (const std::string& line : server_.Requests())
      n += line.find("\"operation\": \"" + operation + "\"") != std::string::npos;
    return n;
  }

  TSoapTestServer server_;
  TScratchFolder folder_;
  // Declared last and so destroyed first: the client is released while the server and the folder
  // still exist.
  ComPtr<IVantrelApi> client_;
};

TEST_F(VantrelObjectsTest, ASubmissionDownloadsAndDeciphersOnceInEveryForm) {
  // The 300 filler characters bring the text to 349 bytes, more than one RSA block, so the joining
  // of deciphered blocks is tested too.
  const std::string text = "LEDES1998B[]\r\nINVOICE_DATE|INVOICE_NUMBER[]\r\n" + std::string(300, 'x') + "[]\r\n";
  const ComPtr<IVantrelSubmission> submission = NextSubmission("text/plain", "UTF-8", Encipher(text));
  ASSERT_NE(submission.Get(), nullptr);
  std::int32_t id = 0, count = 0;
  EXPECT_EQ(submission->get_ID(&id), S_OK);
  EXPECT_EQ(id, 31);
  DATE date = 0;
  EXPECT_EQ(submission->get_Date(&date), S_OK);
  // A DATE counts days from 30 December 1899 with the time as a fraction: 29 February 2024 is day
  // 45351, and noon adds .5.
  EXPECT_DOUBLE_EQ(date, 45351.5);
  SubmissionType type{};
  EXPECT_EQ(submission->get_SubmissionType(&type), S_OK);
  EXPECT_EQ(type, SubmissionType_LEDES98B);
  BStr value;
  ASSERT_EQ(submission->DownloadString(&value), S_OK) << LastError();
  EXPECT_EQ(value.str(), text);
  Variant bytes;
  ASSERT_EQ(submission->DownloadStream(&bytes), S_OK);
  ASSERT_TRUE(bytes.IsArray());
  EXPECT_EQ(bytes.parray()->LBound(1), 0);
  // The string is built from the element count and not up to a zero byte, so surplus or missing
  // bytes would show.
  EXPECT_EQ(std::string(static_cast<const char*>(bytes.parray()->Data()), bytes.parray()->ElementCount()), text);
  ComPtr<IUnknown> stream;
  ASSERT_EQ(submission->DownloadIStream(stream.Put()), S_OK);
  ComPtr<IStream> as_stream;
  // The member hands out a plain IUnknown, and the caller has to ask it for the stream interface.
  ASSERT_EQ(stream->QueryInterface(IStream::kIID, as_stream.PutVoid()), S_OK);
  const std::vector<std::uint8_t> streamed = ReadAllBytes(as_stream.Get());
  EXPECT_EQ(std::string(streamed.begin(), streamed.end()), text);
  const std::string path = folder_.Path() + "/bill.txt";
  ASSERT_EQ(submission->Download(path), S_OK);
  std::ifstream in(path, std::ios::binary);
  std::stringstream file;
  file << in.rdbuf();
  EXPECT_EQ(file.str(), text);
  // Four forms were read with one call to the service: the first download fetches and deciphers,
  // and the others use the content it kept.
  EXPECT_EQ(Calls("downloadSubmission"), 1);
  // The content is already at hand, so this failure is about the file alone; missing folders are
  // not created.
  EXPECT_EQ(submission->Download(folder_.Path() + "/no/such/folder/x"), E_FAIL);

  EXPECT_EQ(submission->get_InvoiceCount(&count), S_OK);
  EXPECT_EQ(count, 1);
  ComPtr<IVantrelInvoice> invoice;
  // Indexes start at 0, so with one invoice 0 is the only valid index, and both the count itself
  // and -1 are refused further down.
  ASSERT_EQ(submission->get_Invoice(0, invoice.Put()), S_OK);
  EXPECT_EQ(invoice->get_Number(&value), S_OK);
  EXPECT_EQ(value, "N-70");
  EXPECT_EQ(invoice->get_AttachmentCount(&count), S_OK);
  EXPECT_EQ(count, 2);
  ComPtr<IVantrelAttachment> attachment;
  ASSERT_EQ(invoice->get_Attachment(1, attachment.Put()), S_OK);
  EXPECT_EQ(attachment->get_FileName(&value), S_OK);
  EXPECT_EQ(value, "b.pdf");
  ComPtr<IVantrelInvoice> none;
  EXPECT_EQ(submission->get_Invoice(1, none.Put()), E_INVALIDARG);
  EXPECT_EQ(submission->get_Invoice(-1, none.Put()), E_INVALIDARG);
  ComPtr<IVantrelAttachment> no_attachment;
  EXPECT_EQ(invoice->get_Attachment(2, no_attachment.Put()), E_INVALIDARG);
}

TEST_F(VantrelObjectsTest, TheLogTypeInAnyCaseIsNotDeciphered) {
  const ComPtr<IVantrelSubmission> submission =
      NextSubmission("Application/VELTRANE-Log", "", std::string("plain log\0rest", 14));
  BStr value;
  ASSERT_EQ(submission->DownloadString(&value), S_OK) << LastError();
  // The content was queued unenciphered, so getting it back shows that the type alone decides
  // whether to decipher. No encoding is declared, and the text then ends at the zero byte: 9 of
  // the 14 bytes remain.
  EXPECT_EQ(value, "plain log");
}

TEST_F(VantrelObjectsTest, AFailedFetchKeepsNothingAndTheNextDownloadTriesAgain) {
  const ComPtr<IVantrelSubmission> submission = NextSubmission("text/plain", "UTF-8", "");
  // Drops the empty download that NextSubmission queued, so that the fault is the first answer and
  // the good content the second.
  server_.Clear();
  server_.Queue("downloadSubmission", R"({"fault": "Busy, try later."})");
  server_.Queue("downloadSubmission",
                "{\"out\": {\"id\": 31, \"content\": \"" + EncodeBase64Binary(Encipher("second time")) + "\"}}");
  BStr value;
  EXPECT_EQ(submission->DownloadString(&value), E_FAIL);
  EXPECT_EQ(LastError(), "Busy, try later.");
  // The same object succeeds on its second try. Had the failed fetch been remembered as the
  // content, this call would return an error or empty text without asking the service.
  EXPECT_EQ(submission->DownloadString(&value), S_OK) << LastError();
  EXPECT_EQ(value, "second time");
  // Content that the key does not decipher fails the same way.
  const ComPtr<IVantrelSubmission> other = NextSubmission("text/plain", "UTF-8", std::string(256, 'z'));
  // 256 bytes are exactly one block, so the length is acceptable and the failure comes from
  // deciphering.
  EXPECT_EQ(other->DownloadString(&value), E_FAIL);
}

TEST_F(VantrelObjectsTest, ProxiesKnowTheirIdAndCallTheServiceForStatusAndLogs) {
  const std::size_t before = server_.Requests().size();
  ComPtr<IVantrelSubmission> proxy;
  ASSERT_EQ(client_->GetSubmissionProxy(42, proxy.Put()), S_OK) << LastError();
  EXPECT_EQ(server_.Requests().size(), before);  // no call
  std::int32_t id = 0;
  EXPECT_EQ(proxy->get_ID(&id), S_OK);
  EXPECT_EQ(id, 42);
  DATE date;
  // The date answers with a different code from the other members that a proxy cannot serve.
  EXPECT_EQ(proxy->get_Date(&date), E_INVALIDARG);
  BStr text;
  EXPECT_EQ(proxy->get_MimeType(&text), E_UNEXPECTED);
  EXPECT_EQ(proxy->DownloadString(&text), E_UNEXPECTED);
  std::int32_t count;
  EXPECT_EQ(proxy->get_InvoiceCount(&count), E_UNEXPECTED);
  EXPECT_EQ(proxy->UpdateStatus(SubmissionStatus_PROCESSED), S_OK) << LastError();
  EXPECT_NE(server_.LastRequest().find(R"("updateSubmission", "params": [)"), std::string::npos);
  // Ids and statuses are sent as decimal text, the proxy's id as in2 and the status number as in3.
  EXPECT_NE(server_.LastRequest().find(R"(["in2", "42"], ["in3", "503"])"), std::string::npos);
  EXPECT_EQ(proxy->Accept(), S_OK);

  ComPtr<IVantrelInvoice> invoice;
  ASSERT_EQ(proxy->GetInvoiceProxy(7, invoice.Put()), S_OK);
  EXPECT_EQ(invoice->get_Number(&text), E_UNEXPECTED);
  EXPECT_EQ(invoice->UpdateStatusAndAmount(InvoiceStatus_PAID, 99.5), S_OK) << LastError();
  // The amount keeps its point and gets no padding zeros, so 99.5 is sent as 99.5 and not as
  // 99.50.
  EXPECT_NE(server_.LastRequest().find(R"(["in2", "7"], ["in3", "302"], ["in4", "99.5"])"), std::string::npos);

  // The log lines from the lower bound up, whatever the bounds.
  std::unique_ptr<SafeArray> lines = SafeArray::CreateVector(VT_VARIANT, 1, 3);
  lines->Put({1}, Variant("first"));
  // An integer among the strings; it must reach the service as the text 2.
  lines->Put({2}, Variant(2));
  lines->Put({3}, Variant("third"));
  // The array moves into the variant, which owns it from here on, so lines is empty after this
  // call.
  EXPECT_EQ(invoice->UpdateStatusAndLog(InvoiceStatus_REJECTED, Variant::FromArray(std::move(lines))), S_OK)
      << LastError();
  EXPECT_NE(server_.LastRequest().find(R"(["in2", "7"], ["in3", "305"], ["in4", ["first", "2", "third"]])"),
            std::string::npos)
      << server_.LastRequest();
  // An empty variant and a single value fail with different texts, and both are refused although a
  // single line could be read as a log of one.
  EXPECT_EQ(invoice->UpdateStatusAndLog(InvoiceStatus_REJECTED, Variant()), E_FAIL);
  EXPECT_EQ(LastError(), "Log not specified.");
  EXPECT_EQ(invoice->UpdateStatusAndLog(InvoiceStatus_REJECTED, Variant("one line")), E_FAIL);
  EXPECT_EQ(LastError(), "Log must be an array.");

  EXPECT_EQ(invoice->AppendLog(VARIANT_TRUE, Variant(12.5)), S_OK) << LastError();
  // The invoice proxy was made from submission proxy 42 and remembers that id: it goes out as in2
  // ahead of the invoice's own 7. The status calls above send the invoice id alone.
  EXPECT_NE(server_.LastRequest().find(R"(["in2", "42"], ["in3", "7"], ["in4", "true"], ["in5", "12.5"])"),
            std::string::npos)
      << server_.LastRequest();
}

TEST_F(VantrelObjectsTest, AnAttachmentWaitingDownloadsItsTextUpToAZeroByte) {
  server_.Queue("getNextPendingInvoiceAttachment",
                R"({"out": {"fileName": "note.txt", "id": 77, "invoiceId": 70, "invoiceNumber": "N-70",
                    "mimeType": "text/plain", "size": 9}})");
  // The explicit length of 15 keeps the bytes after the zero in the content; a bare literal would
  // end before them and the cut would go untested.
  server_.Queue("downloadInvoiceAttachment", "{\"out\": {\"id\": 77, \"content\": \"" +
                                                 EncodeBase64Binary(Encipher(std::string("caf\xe9 note\0after", 15))) +
                                                 "\"}}");
  ComPtr<IVantrelAttachment> attachment;
  ASSERT_EQ(client_->GetNextAttachment(attachment.Put()), S_OK) << LastError();
  ASSERT_NE(attachment.Get(), nullptr);
  std::int32_t id = 0;
  EXPECT_EQ(attachment->get_InvoiceId(&id), S_OK);
  EXPECT_EQ(id, 70);
  BStr text;
  ASSERT_EQ(attachment->DownloadString(&text), S_OK) << LastError();
  EXPECT_EQ(text, "caf\xc3\xa9 note");  // Windows-1252 read into UTF-8
  // Accepting an attachment is its own operation, separate from the one that accepts a submission.
  EXPECT_EQ(attachment->Accept(), S_OK);
  EXPECT_NE(server_.LastRequest().find(R"("acceptInvoiceAttachment", "params": [)"), std::string::npos);
}

TEST_F(VantrelObjectsTest, TheLedesReaderReadsASubmissionsDecipheredContent) {
  const std::string text = "LEDES1998B[]\r\nINVOICE_NUMBER|LINE_ITEM_TOTAL[]\r\nINV-9|12.50[]\r\n";
  const ComPtr<IVantrelSubmission> submission = NextSubmission("text/plain", "UTF-8", Encipher(text));
  ComPtr<ILEDESTextParser> parser;
  ASSERT_EQ(LedesTextParserFactory().CreateInstance(nullptr, ILEDESTextParser::kIID, parser.PutVoid()), S_OK);
  // The reader gets the submission object and not a text, so it has to start the download and the
  // deciphering through it.
  ASSERT_EQ(parser->ReadSubmission(submission.Get()), S_OK) << LastError();
  VARIANT_BOOL more = VARIANT_FALSE;
  ASSERT_EQ(parser->MoveToFirst(&more), S_OK);
  EXPECT_EQ(more, VARIANT_TRUE);
  Variant value;
  // The header spells the column in capitals, so finding it by a lower-case name shows that case
  // does not matter.
  EXPECT_EQ(parser->get_StringValue(Variant("invoice_number"), &value), S_OK) << LastError();
  EXPECT_EQ(value.ToString(), "INV-9");
  // The download the reader started is the submission's own: a later download makes no call.
  BStr again;
  EXPECT_EQ(submission->DownloadString(&again), S_OK);
  EXPECT_EQ(Calls("downloadSubmission"), 1);
}

TEST(ContentTextTest, EncodingsOfSubmissions) {
  // The mark field is the number of leading bytes taken up by a byte order mark, which the caller
  // has to skip before decoding.
  struct Case {
    const char* name;
    std::string declared;
    std::string bytes;
    TContentEncoding encoding;
    std::size_t mark;
    std::string text;
  };
  // The lengths are given because the texts contain zero bytes; without them the first would end
  // after A and the second would be empty.
  const std::string le("A\0B\0", 4), be("\0A\0B", 4);
  // The rows pin an order of precedence: a byte order mark beats the declared name, and so does a
  // pattern of zero bytes. A,0,B,0 declared as UTF-8 is still read as UTF-16 LE. Bytes that are
  // not valid UTF-8 keep that encoding as the result, and only the conversion falls back to
  // cp1250.
  const std::vector<Case> cases = {
      {"UTF-8 declared", "UTF-8", "caf\xc3\xa9", TContentEncoding::Utf8, 0, "caf\xc3\xa9"},
      {"UTF8 lower case", "utf8", "x", TContentEncoding::Utf8, 0, "x"},
      {"UTF-8 mark", "", "\xEF\xBB\xBFHDR", TContentEncoding::Utf8, 3, "HDR"},
      {"invalid UTF-8 as cp1250", "UTF-8", "\x8a\xe8", TContentEncoding::Utf8, 0, "\xc5\xa0\xc4\x8d"},
      {"UTF-16 LE mark", "", "\xFF\xFE" + le, TContentEncoding::Utf16LE, 2, "AB"},
      {"UTF16 declared lower case", "utf16", le, TContentEncoding::Utf16LE, 0, "AB"},
      {"UTF-16 BE mark", "UTF-8", "\xFE\xFF" + be, TContentEncoding::Utf16BE, 2, "AB"},
      {"UTF-16 BE by pattern", "", be, TContentEncoding::Utf16BE, 0, "AB"},
      {"UTF-16 LE by pattern over a declaration", "UTF-8", le, TContentEncoding::Utf16LE, 0, "AB"},
      {"odd UTF-16 byte dropped", "UTF-16", le + "C", TContentEncoding::Utf16LE, 0, "AB"},
      {"none: up to a zero byte, cp1252", "latin", std::string("caf\xe9\0x", 6), TContentEncoding::None, 0,
       "caf\xc3\xa9"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // Starts at a value no row expects, so a row that wants 0 passes only if DetectEncoding really
    // sets it.
    std::size_t mark = 99;
    const TContentEncoding encoding = DetectEncoding(test.declared, test.bytes, mark);
    EXPECT_EQ(encoding, test.encoding);
    EXPECT_EQ(mark, test.mark);
    // ContentText gets the bytes behind the mark: for the UTF-8 row the first 3 of 6 bytes are cut
    // and HDR is left.
    EXPECT_EQ(ContentText(encoding, std::string_view(test.bytes).substr(mark)), test.text);
  }
}

}  // namespace
}  // namespace qv::vantrel
