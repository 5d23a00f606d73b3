#pragma once
// SOAP 1.1 envelopes on libxml2: the writer of a document-style request and the reader of its
// answer.
//
// A request's body holds one element named after the operation in the service namespace;
// its parameters are child elements in order, an array as one element whose items are
// repeated child elements. An answer's body holds either a Fault (raised as ESoapFault with
// its fault string) or the operation's response element, whose "out" child carries the
// result.
//
// Answers come from outside and are read as hostile: no network, no DTD loading, no entity
// substitution, and a document type declaration or an entity reference fails the read.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/soap/soap_transport.h"

namespace qv {

// The xsd dateTime of a date-time value (days since 1899-12-30), and back. Parse raises
// ESoapError for a text that is no dateTime; a zone offset is applied, so values are UTC.
std::string FormatXsdDateTime(double value);
double ParseXsdDateTime(std::string_view text);

// Base64 without line breaks, and back (white space between groups is skipped; raises
// ESoapError for other characters or a broken group).
std::string EncodeBase64Binary(std::string_view bytes);
void DecodeBase64Binary(std::string_view text, std::string& bytes);

// Builds one request envelope.
class TSoapRequestWriter {
public:
  // Opens the envelope and the operation element `operation` in `namespace_uri`.
  TSoapRequestWriter(const std::string& namespace_uri, const std::string& operation);
  ~TSoapRequestWriter();
  TSoapRequestWriter(const TSoapRequestWriter&) = delete;
  TSoapRequestWriter& operator=(const TSoapRequestWriter&) = delete;

  // One parameter element with text content. Raises ESoapError when the text is no valid
  // UTF-8 or holds a character XML cannot carry.
  void Text(const std::string& name, std::string_view text);
  // An array parameter: element `name` with one `item` element per text.
  void TextArray(const std::string& name, const std::string& item, const std::vector<std::string>& texts);
  // Closes the elements and gives the document.
  std::string Finish();

private:
  void Release();

  struct State;
  State* state_;
  std::string operation_;
};

// Reads one answer envelope.
class TSoapAnswerReader {
public:
  // `operation` names the call in error texts.
  TSoapAnswerReader(std::string_view document, std::string operation);
  ~TSoapAnswerReader();
  TSoapAnswerReader(const TSoapAnswerReader&) = delete;
  TSoapAnswerReader& operator=(const TSoapAnswerReader&) = delete;

  // Walks to the response element; raises ESoapFault for a fault, ESoapError for a document
  // that is no answer of the operation. Then calls `read_out` positioned on the "out" element
  // when there is one, and reads the rest of the document. False when no "out" came.
  bool Read(const std::function<void(TSoapAnswerReader&)>& read_out);

  // Inside read_out and the readers it calls, positioned on a start element:
  // whether it is xsi:nil="true" (then its content is to be ignored);
  bool IsNil();
  // its text content (ESoapError when it holds elements); moves past its end;
  std::string ReadText();
  // the base64Binary content decoded into `bytes`; moves past its end;
  void ReadBase64(std::string& bytes);
  // calls `child` for each child element (positioned on it; `child` must move past its end,
  // for instance with Skip); moves past the element's end;
  void ReadChildren(const std::function<void(const std::string& local_name)>& child);
  // moves past the element's end, whatever it holds.
  void Skip();

  [[noreturn]] void Fail(const std::string& why) const;

private:
  struct State;
  State* state_;
  std::string operation_;
};

}  // namespace qv
