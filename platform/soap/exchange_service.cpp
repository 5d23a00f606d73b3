/*
 * Calls the operations of a SOAP service through one generic path. A proxy method packs its
 * arguments into a list of variants; Call writes them as in0, in1 and so on, posts the envelope
 * and checks the answer against the operation's row in a table. Results come back through the
 * ReadValue overloads and ReadRecord, which find a record's members by way of the Fields
 * functions. GetServicePortType settles the address, taken directly or out of a WSDL document, and
 * builds the proxy with it, using settings that ReadExchangeSettings can fill from the registry.
 */
#include "platform/soap/exchange_service.h"

#include <libxml/xmlreader.h>

#include <cassert>
#include <charconv>
#include <cmath>
#include <functional>
#include <type_traits>
#include <variant>

#include "platform/registry/registry.h"
#include "platform/soap/soap_envelope.h"

namespace qv {

namespace {

// ---------------------------------------------------------------- the records' facts

// A base64Binary field (the record holds its bytes).
struct TBytesField {
  // The wrapper gives binary content a type of its own, so that overload resolution picks the
  // base64 reader and not the one for plain text. It refers to the record's member and must not
  // outlive the record.
  std::string& bytes;
};

// Each record's fields in declaration order, which is also the order of their elements. The
// download records are their information records with the content among the fields.
template <class R>
constexpr bool kHasContent = requires(R& r) {
  r.content;
};

// One body serves both record types: kHasContent is settled at compile time, so the content line
// is dropped for the record that has no such member. A new field needs only a line here to be
// read.
template <class R, class V>
requires std::is_same_v<R, InvoiceAttachmentInfo> || std::is_same_v<R, InvoiceAttachmentDownload>
void Fields(R& r, V&& v) {
  v("characterEncoding", r.characterEncoding);
  if constexpr (kHasContent<R>) v("content", TBytesField{r.content});
  v("fileName", r.fileName);
  v("id", r.id);
  v("invoiceId", r.invoiceId);
  v("invoiceNumber", r.invoiceNumber);
  v("mimeType", r.mimeType);
  v("size", r.size);
}

template <class V>
void Fields(InvoiceItemInfo& r, V&& v) {
  v("attachments", r.attachments);
  v("id", r.id);
  v("log", r.log);
  v("number", r.number);
}

template <class R, class V>
requires std::is_same_v<R, SubmissionInfo> || std::is_same_v<R, SubmissionInfoDownload>
void Fields(R& r, V&& v) {
  v("characterEncoding", r.characterEncoding);
  if constexpr (kHasContent<R>) v("content", TBytesField{r.content});
  v("date", r.date);
  v("fileName", r.fileName);
  v("id", r.id);
  v("invoices", r.invoices);
  v("lawFirmGUID", r.lawFirmGUID);
  v("log", r.log);
  v("mimeType", r.mimeType);
  v("size", r.size);
  v("status", r.status);
  // The quoted name is what ReadRecord compares with the element; the member's own spelling plays
  // no part.
  v("type", r.type_);
}

// ---------------------------------------------------------------- the one reader of values

template <class R>
void ReadRecord(TSoapAnswerReader& in, R& record);

// A value's text without the white space XML allows around it.
std::string_view XmlTrimmed(std::string_view text) {
  // The four characters are listed because isspace depends on the locale and also accepts form
  // feed and vertical tab, which XML does not count as white space.
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

void ReadValue(TSoapAnswerReader& in, std::string& value) {
  // A nil element reads as an empty string, but it still has to be skipped: the callers rely on
  // each ReadValue to consume its element.
  value = in.IsNil() ? (in.Skip(), std::string()) : in.ReadText();
}

void ReadValue(TSoapAnswerReader& in, std::int32_t& value) {
  if (in.IsNil()) {
    in.Skip();
    value = 0;
    return;
  }
  const std::string text = in.ReadText();
  std::string_view t = XmlTrimmed(text);
  // XML Schema allows a leading plus, which from_chars refuses; " +42 " is trimmed, loses its sign
  // and reads as 42.
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  // The number must use up the whole text: "12a" stops short of the end, 2147483648 is out of
  // range and blank text leaves nothing to parse, and all three go to Fail. The message quotes at
  // most 40 characters of the text.
  if (t.empty() || ec != std::errc() || end != t.data() + t.size())
    in.Fail("\"" + text.substr(0, 40) + "\" is not a 32-bit integer.");
}

// Dates are the only floating values of the records.
void ReadValue(TSoapAnswerReader& in, double& value) {
  if (in.IsNil()) {
    in.Skip();
    value = 0;
    return;
  }
  const std::string text = in.ReadText();
  try {
    value = ParseXsdDateTime(XmlTrimmed(text));
  } catch (const ESoapError& e) {
    // The parser knows nothing of the place in the answer, so its message is passed on through the
    // reader's own Fail.
    in.Fail(e.Message());
  }
}

void ReadValue(TSoapAnswerReader& in, TBytesField field) {
  if (in.IsNil()) {
    in.Skip();
    field.bytes.clear();
    return;
  }
  in.ReadBase64(field.bytes);
}

void ReadValue(TSoapAnswerReader& in, ArrayOfString& items) {
  items.clear();
  if (in.IsNil()) return in.Skip();
  // The children's names are not looked at: each child element becomes one item. A nil child
  // becomes an empty string, so the items after it keep their positions.
  in.ReadChildren([&](const std::string&) {
    items.emplace_back();
    ReadValue(in, items.back());
  });
}

// Reads a list of records by calling ReadRecord for each child; ReadRecord comes back here for a
// list among the fields, so nested lists are read by recursion. A nil list ends empty, and a nil
// child leaves a default record in its place.
template <class R>
void ReadValue(TSoapAnswerReader& in, std::vector<R>& items) {
  items.clear();
  if (in.IsNil()) return in.Skip();
  in.ReadChildren([&](const std::string&) {
    items.emplace_back();
    ReadRecord(in, items.back());
  });
}

// Fills a record from the children of the current element, matching them by name, so their order
// in the answer does not matter. A field without an element keeps the value it had, and when an
// element is repeated the last one stands.
template <class R>
void ReadRecord(TSoapAnswerReader& in, R& record) {
  if (in.IsNil()) return in.Skip();
  in.ReadChildren([&](const std::string& name) {
    bool matched = false;
    Fields(record, [&](const char* field, auto&& value) {
      // Fields cannot stop early and visits the remaining fields after a match; the flag makes
      // those visits do nothing, since the reader has already moved past the element.
      if (!matched && name == field) {
        matched = true;
        ReadValue(in, value);
      }
    });
    // An unknown element is consumed and ignored, so additions to the service's records do not
    // break the reading.
    if (!matched) in.Skip();
  });
}

// ---------------------------------------------------------------- the operations' facts

enum TParamKind { pkText, pkInt, pkBool, pkDouble, pkBytes, pkTexts };

// A parameter value; the index of the alternative is its TParamKind.
struct TBytesArg {
  // A view of the caller's bytes, good for the length of the call. The separate type keeps them
  // apart from text, which is a string_view too.
  std::string_view bytes;
};
using TArg = std::variant<std::string_view, std::int32_t, bool, double, TBytesArg, const ArrayOfString*>;

struct TOperationFacts {
  // Goes to the request writer, the transport and the answer reader, and opens the error messages
  // of Call.
  const char* name;
  std::vector<TParamKind> params;  // in0, in1, ...
  // When true, an answer without a result is an error; when false, Call does not mind whether one
  // is there.
  bool has_result;
};

// The values are indexes into Operations(), so both lists must keep the same order: opCheckAlive
// is 15, and so is the row of checkAlive. An entry added to only one of them would shift the later
// operations onto wrong names.
enum TOperation {
  opAcceptSubmissionAndInvoiceStatusLogs,
  opAppendSubmissionLog,
  opAcceptSubmissionStatusLog,
  opAddLawFirm,
  opAppendSubmissionLogs,
  opUpdateCorporationKey,
  opDownloadInvoiceAttachment,
  opAddCorporation,
  opDownloadSubmission,
  opUpdateSubmission,
  opUpdateInvoiceAndAmount,
  opGetNextPendingInvoiceAttachment,
  opAcceptSubmission,
  opAcceptInvoiceAttachment,
  opGetNextSubmission,
  opCheckAlive,
  opAcceptInvoiceStatusLog,
  opUpdateInvoice,
};

// The table is built on the first call and lives until the program ends, so Call can hold a
// reference to a row. The parameter kinds serve the asserts in Call; they do not convert anything.
const std::vector<TOperationFacts>& Operations() {
  static const std::vector<TOperationFacts> facts = {
      {"acceptSubmissionAndInvoiceStatusLogs", {pkText, pkText, pkInt, pkInt, pkInt, pkTexts}, false},
      {"appendSubmissionLog", {pkText, pkText, pkInt, pkInt, pkBool, pkText}, false},
      {"acceptSubmissionStatusLog", {pkText, pkText, pkInt, pkInt, pkTexts}, false},
      {"addLawFirm", {pkText, pkText, pkText, pkText, pkText}, true},
      {"appendSubmissionLogs", {pkText, pkText, pkInt, pkInt, pkBool, pkTexts}, false},
      {"updateCorporationKey", {pkText, pkText, pkBytes}, false},
      {"downloadInvoiceAttachment", {pkText, pkText, pkInt}, true},
      {"addCorporation", {pkText, pkText, pkText, pkText, pkText, pkText}, false},
      {"downloadSubmission", {pkText, pkText, pkInt}, true},
      {"updateSubmission", {pkText, pkText, pkInt, pkInt}, false},
      {"updateInvoiceAndAmount", {pkText, pkText, pkInt, pkInt, pkDouble}, false},
      {"getNextPendingInvoiceAttachment", {pkText, pkText}, true},
      {"acceptSubmission", {pkText, pkText, pkInt}, false},
      {"acceptInvoiceAttachment", {pkText, pkText, pkInt}, false},
      {"getNextSubmission", {pkText, pkText}, true},
      {"checkAlive", {}, true},
      {"acceptInvoiceStatusLog", {pkText, pkText, pkInt, pkInt, pkTexts}, false},
      {"updateInvoice", {pkText, pkText, pkInt, pkInt}, false},
  };
  return facts;
}

// XML Schema spells the special values NaN, INF and -INF. Other values get the shortest text that
// reads back as the same double, with a point whatever the locale: 0.1 gives 0.1 and not a long
// row of digits.
std::string DoubleText(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  // The shortest form of a double takes at most 24 characters, so the buffer has room to spare.
  char text[64];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  return std::string(text, ec == std::errc() ? end : text);
}

// ---------------------------------------------------------------- the proxy

class TExchangeProxy final : public IYnd_LK_ServicePortType {
public:
  TExchangeProxy(std::shared_ptr<TSoapTransport> transport, std::string endpoint, std::string namespace_uri)
      : transport_(std::move(transport)), endpoint_(std::move(endpoint)), namespace_(std::move(namespace_uri)) {}

  // The argument lists of these methods hold views of the texts and pointers to the arrays, not
  // copies. That works because Call has finished the request before it returns.
  void acceptSubmissionAndInvoiceStatusLogs(S in0, S in1, std::int32_t in2, std::int32_t in3, std::int32_t in4,
                                            const ArrayOfString& in5) override {
    Call(opAcceptSubmissionAndInvoiceStatusLogs, {in0, in1, in2, in3, in4, &in5});
  }
  void appendSubmissionLog(S in0, S in1, std::int32_t in2, std::int32_t in3, bool in4, S in5) override {
    Call(opAppendSubmissionLog, {in0, in1, in2, in3, in4, std::string_view(in5)});
  }
  void acceptSubmissionStatusLog(S in0, S in1, std::int32_t in2, std::int32_t in3, const ArrayOfString& in4) override {
    Call(opAcceptSubmissionStatusLog, {in0, in1, in2, in3, &in4});
  }
  std::string addLawFirm(S in0, S in1, S in2, S in3, S in4) override {
    return Result<std::string>(opAddLawFirm, {in0, in1, in2, in3, in4});
  }
  void appendSubmissionLogs(S in0, S in1, std::int32_t in2, std::int32_t in3, bool in4,
                            const ArrayOfString& in5) override {
    Call(opAppendSubmissionLogs, {in0, in1, in2, in3, in4, &in5});
  }
  // The key is wrapped in TBytesArg to be sent as base64; a bare string would go out as plain text
  // and fail the assert against pkBytes.
  void updateCorporationKey(S in0, S in1, S in2) override { Call(opUpdateCorporationKey, {in0, in1, TBytesArg{in2}}); }
  InvoiceAttachmentDownload downloadInvoiceAttachment(S in0, S in1, std::int32_t in2) override {
    return Result<InvoiceAttachmentDownload>(opDownloadInvoiceAttachment, {in0, in1, in2});
  }
  void addCorporation(S in0, S in1, S in2, S in3, S in4, S in5) override {
    Call(opAddCorporation, {in0, in1, in2, in3, in4, in5});
  }
  SubmissionInfoDownload downloadSubmission(S in0, S in1, std::int32_t in2) override {
    return Result<SubmissionInfoDownload>(opDownloadSubmission, {in0, in1, in2});
  }
  void updateSubmission(S in0, S in1, std::int32_t in2, std::int32_t in3) override {
    Call(opUpdateSubmission, {in0, in1, in2, in3});
  }
  void updateInvoiceAndAmount(S in0, S in1, std::int32_t in2, std::int32_t in3, double in4) override {
    Call(opUpdateInvoiceAndAmount, {in0, in1, in2, in3, in4});
  }
  InvoiceAttachmentInfo getNextPendingInvoiceAttachment(S in0, S in1) override {
    return Result<InvoiceAttachmentInfo>(opGetNextPendingInvoiceAttachment, {in0, in1});
  }
  void acceptSubmission(S in0, S in1, std::int32_t in2) override { Call(opAcceptSubmission, {in0, in1, in2}); }
  void acceptInvoiceAttachment(S in0, S in1, std::int32_t in2) override {
    Call(opAcceptInvoiceAttachment, {in0, in1, in2});
  }
  SubmissionInfo getNextSubmission(S in0, S in1) override {
    return Result<SubmissionInfo>(opGetNextSubmission, {in0, in1});
  }
  std::string checkAlive() override { return Result<std::string>(opCheckAlive, {}); }
  void acceptInvoiceStatusLog(S in0, S in1, std::int32_t in2, std::int32_t in3, const ArrayOfString& in4) override {
    Call(opAcceptInvoiceStatusLog, {in0, in1, in2, in3, &in4});
  }
  void updateInvoice(S in0, S in1, std::int32_t in2, std::int32_t in3) override {
    Call(opUpdateInvoice, {in0, in1, in2, in3});
  }

private:
  // Hands Call a callback that fills the result while the answer is being read: a string through
  // ReadValue, anything else as a record. A nil result leaves the empty initial value, whereas a
  // missing one makes Call throw.
  template <class T>
  T Result(TOperation op, std::initializer_list<TArg> args) {
    T result{};
    Call(op, args, [&](TSoapAnswerReader& in) {
      if constexpr (std::is_same_v<T, std::string>) {
        ReadValue(in, result);
      } else {
        ReadRecord(in, result);
      }
    });
    return result;
  }

  // Writes, posts, reads and checks one operation. Errors have a fixed order of precedence: a SOAP
  // fault first, then an HTTP status other than 200, then a malformed answer, then a missing
  // result.
  void Call(TOperation op, std::initializer_list<TArg> args,
            const std::function<void(TSoapAnswerReader&)>& read_out = {}) {
    const TOperationFacts& facts = Operations()[op];
    // Both asserts compare the proxy method with its table row, and they vanish when NDEBUG is
    // defined, so a new method should be run once in a debug build.
    assert(args.size() == facts.params.size());
    TSoapRequestWriter request(namespace_, facts.name);
    std::size_t index = 0;
    for (const TArg& arg : args) {
      // This holds only while the alternatives of TArg stand in the order of TParamKind: a bool
      // has index 2, and pkBool is 2.
      assert(arg.index() == static_cast<std::size_t>(facts.params[index]));
      // The increment belongs in this line and not in the assert above, which would take it away
      // along with itself under NDEBUG.
      const std::string name = "in" + std::to_string(index++);
      // The branches go by exact type, and the last else takes the array pointer. A new
      // alternative of TArg needs its own branch before it.
      std::visit(
          [&](const auto& value) {
            using V = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<V, std::string_view>)
              request.Text(name, value);
            else if constexpr (std::is_same_v<V, bool>)
              request.Text(name, value ? "true" : "false");
            else if constexpr (std::is_same_v<V, std::int32_t>)
              request.Text(name, std::to_string(value));
            else if constexpr (std::is_same_v<V, double>)
              request.Text(name, DoubleText(value));
            else if constexpr (std::is_same_v<V, TBytesArg>)
              request.Text(name, EncodeBase64Binary(value.bytes));
            else
              request.TextArray(name, "string", *value);
          },
          arg);
    }
    const TSoapHttpAnswer answer = transport_->Post(endpoint_, request.Finish(), facts.name);
    bool has_out = false;
    // The body is read before the status is judged, because SOAP 1.1 sends its faults with HTTP
    // status 500.
    try {
      TSoapAnswerReader reader(answer.body, facts.name);
      // Without a callback a result is skipped, yet Read still goes through the answer, so a fault
      // is noticed for operations that return nothing.
      has_out = reader.Read(read_out ? read_out : [](TSoapAnswerReader& in) { in.Skip(); });
    } catch (const ESoapFault&) {
      throw;
    } catch (const ESoapError&) {
      // A proxy's HTML page under status 502 would fail as bad XML; the status says more, so it
      // replaces that error. Under 200 the reader's own error goes on unchanged.
      if (answer.status != 200)
        throw ESoapError(std::string(facts.name) + ": the exchange answered with HTTP status " +
                         std::to_string(answer.status) + ".");
      throw;
    }
    // A readable answer that is no fault is refused as well when the status is not 200, even
    // though the callback may already have filled the result.
    if (answer.status != 200)
      throw ESoapError(std::string(facts.name) + ": the exchange answered with HTTP status " +
                       std::to_string(answer.status) + ".");
    // Without this test a missing result would reach the caller as an empty string or record that
    // looks like a real one.
    if (facts.has_result && !has_out)
      throw ESoapError(std::string(facts.name) + ": the exchange's answer is malformed: it holds no result.");
  }

  std::shared_ptr<TSoapTransport> transport_;
  std::string endpoint_;
  std::string namespace_;
};

// A missing value and an empty one both give the default, so blanking a value in the registry
// restores it.
std::string ReadMachineText(TRegistry& machine, const char* name, const char* default_value) {
  const std::string value = machine.ValueExists(name) ? machine.ReadString(name) : std::string();
  return value.empty() ? default_value : value;
}

}  // namespace

TExchangeSettings ReadExchangeSettings() {
  TExchangeSettings settings;
  TRegistry machine;
  machine.SetRootKey(HKEY_LOCAL_MACHINE);
  // When the key cannot be opened, the three texts take their defaults and the certificate file
  // keeps its initial setting; nothing is reported to the caller.
  const bool open = machine.OpenKeyReadOnly(kExchangeRegistryKey);
  settings.namespace_uri =
      open ? ReadMachineText(machine, "Namespace", kDefaultExchangeNamespace) : kDefaultExchangeNamespace;
  settings.wsdl_url = open ? ReadMachineText(machine, "WSDL URL", kDefaultExchangeWsdlUrl) : kDefaultExchangeWsdlUrl;
  settings.endpoint_url =
      open ? ReadMachineText(machine, "Endpoint URL", kDefaultExchangeEndpointUrl) : kDefaultExchangeEndpointUrl;
  if (open && machine.ValueExists("CA File"))
    settings.transport.security.certificate_authorities = machine.ReadString("CA File");
  // The program's certificate opt-out: an administrator's, so the machine hive only.
  for (const char* key : {"\\Software\\Quorvia, Inc.\\Quorvia 2000\\Options\\Override",
                          "\\Software\\Quorvia, Inc.\\Quorvia 2000\\Options"}) {
    // The first key that holds the value decides and ends the loop, so a 0 under Override wins
    // over a 1 under Options.
    if (machine.OpenKeyReadOnly(key) && machine.ValueExists("AllowBadCert")) {
      // An integer is on when it is not 0. Any other type is read as text and is on only for
      // exactly "1"; "true" gives false.
      settings.transport.security.allow_bad_certificate = machine.GetDataType("AllowBadCert") == rdInteger
                                                              ? machine.ReadInteger("AllowBadCert") != 0
                                                              : machine.ReadString("AllowBadCert") == "1";
      break;
    }
  }
  return settings;
}

// Walks the document node by node and returns the first non-empty location of an address directly
// inside the named port, itself directly inside the named service. Only local names are compared,
// so the prefixes, and with them the SOAP version of the address element, make no difference.
std::string WsdlPortAddress(std::string_view wsdl, const std::string& service, const std::string& port) {
  // xmlReaderForMemory takes the size as an int, so a larger document has to be refused before the
  // cast.
  if (wsdl.size() > static_cast<std::size_t>(INT32_MAX)) throw ESoapError("WSDL: the document is too large.");
  xmlTextReaderPtr r = xmlReaderForMemory(wsdl.data(), static_cast<int>(wsdl.size()), nullptr, nullptr,
                                          XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR);
  if (!r) throw ESoapError("WSDL: cannot read the document.");
  // Frees the reader on every return and throw below, while the calls go on using the plain
  // pointer.
  std::unique_ptr<xmlTextReader, void (*)(xmlTextReaderPtr)> owner(r, xmlFreeTextReader);
  auto local = [&] { return std::string_view(reinterpret_cast<const char*>(xmlTextReaderConstLocalName(r))); };
  auto attribute = [&](const char* name) {
    // libxml2 returns a copy that the caller must free, or null for an absent attribute, which is
    // treated here like an empty one.
    xmlChar* value = xmlTextReaderGetAttribute(r, reinterpret_cast<const xmlChar*>(name));
    std::string text = value ? reinterpret_cast<const char*>(value) : "";
    if (value) xmlFree(value);
    return text;
  };
  // -1 means outside. With the root at depth 0, a service at 1 and its port at 2, the address is
  // looked for at exactly 3.
  int service_depth = -1, port_depth = -1;
  int rc;
  // 1 stands for a node, 0 for the end and a negative number for an error. The loop returns at the
  // first match, so the rest of the document is not parsed.
  while ((rc = xmlTextReaderRead(r)) == 1) {
    const int type = xmlTextReaderNodeType(r);
    if (type == XML_READER_TYPE_DOCUMENT_TYPE || type == XML_READER_TYPE_ENTITY_REFERENCE)
      throw ESoapError("WSDL: the document holds a document type or an entity reference.");
    const int depth = xmlTextReaderDepth(r);
    // An end tag has the depth of its start tag, so reaching a recorded depth closes that element.
    // A later service or port can then match afresh.
    if (type == XML_READER_TYPE_END_ELEMENT) {
      if (depth == port_depth) port_depth = -1;
      if (depth == service_depth) service_depth = -1;
      continue;
    }
    if (type != XML_READER_TYPE_ELEMENT) continue;
    // The reader gives no end node for an element written as <port/>. Recording its depth would
    // leave the port open for its following siblings, so empty ones are passed over.
    const bool empty = xmlTextReaderIsEmptyElement(r);
    if (service_depth < 0 && local() == "service" && attribute("name") == service && !empty) {
      service_depth = depth;
    } else if (service_depth >= 0 && port_depth < 0 && depth == service_depth + 1 && local() == "port" &&
               attribute("name") == port && !empty) {
      port_depth = depth;
    } else if (port_depth >= 0 && depth == port_depth + 1 && local() == "address") {
      std::string location = attribute("location");
      if (!location.empty()) return location;
    }
  }
  if (rc < 0) throw ESoapError("WSDL: the document is not well-formed XML.");
  throw ESoapError("WSDL: the document has no address of port " + port + " of service " + service + ".");
}

std::shared_ptr<IYnd_LK_ServicePortType> GetServicePortType(bool use_wsdl, std::string address,
                                                            std::shared_ptr<TSoapTransport> transport,
                                                            const TExchangeSettings& settings) {
  // An address given by the caller wins over the settings. With use_wsdl it names the WSDL
  // document, not the endpoint.
  if (address.empty()) address = use_wsdl ? settings.wsdl_url : settings.endpoint_url;
  CheckSoapEndpoint(address);
  // A transport passed in is used as it is, and settings.transport then has no effect.
  if (!transport) transport = std::make_shared<TSoapTransport>(settings.transport);
  if (use_wsdl) {
    // The document is fetched during this call, so transport and WSDL errors surface here and not
    // at the first operation.
    address = WsdlPortAddress(transport->Get(address), "IYnd_LK_Service", "IYnd_LK_ServiceHttpPort");
    // The address just read comes from the document and has not been through the first check, so
    // it gets its own before the proxy posts to it.
    CheckSoapEndpoint(address);
  }
  return std::make_shared<TExchangeProxy>(std::move(transport), std::move(address), settings.namespace_uri);
}

}  // namespace qv
