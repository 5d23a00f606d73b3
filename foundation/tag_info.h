#pragma once
// TTagInfo: a small reader of XML-like text, used for the XML query texts of record links and
// saved searches. One TTagInfo is one tag (name, attributes in source order, child tags in
// source order) or one attribute (name and value). Text content between tags is skipped.
// Attribute values are taken from double quotes, decoded from the stream's text encoding when
// a stream is given, and XML-unescaped.
//
// A tag owns its attributes and children. Reading and destruction do not recurse, so deeply
// nested input cannot exhaust the stack.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

class TArrayStream;

class TTagInfo {
public:
  // Reads one attribute at `pos` (blanks, tabs, CR and LF skipped first): its name runs to
  // the next blank, tab, CR, LF or "="; after "=" a value in double quotes directly follows.
  // A missing closing quote gives an empty value and moves to the end of the text. `pos` is
  // left after what was read; the attribute is empty when the text ended first.
  static std::unique_ptr<TTagInfo> Create(std::string_view text, std::size_t& pos, const TArrayStream* stream);

  // Reads one tag at `pos`, skipping what comes before its "<". A closing tag ("</name>") is
  // marked IsEndTag(); "/>" ends a tag without children. With `recursive` an opening tag reads
  // its child tags up to its closing tag, whose name must equal its own without regard to
  // case, else Exception "</closing> doesn't match <name>" is raised. Where the text ends
  // first, the tag is returned as read so far (IsEmpty() when no "<" was found). `pos` is left
  // after what was read.
  static std::unique_ptr<TTagInfo> Create2(std::string_view text, std::size_t& pos, const TArrayStream* stream,
                                           bool recursive);

  ~TTagInfo();
  TTagInfo(const TTagInfo&) = delete;
  TTagInfo& operator=(const TTagInfo&) = delete;

  // The tag's or the attribute's name.
  const std::string& Name() const { return name_; }
  // The attribute's value (empty for tags).
  const std::string& Value() const { return value_; }
  // The tag read was a closing tag.
  bool IsEndTag() const { return end_tag_; }
  // Nothing was found (the text ended).
  bool IsEmpty() const { return empty_; }

  // The child tag at `index`; EListError "List index out of bounds (%d)" outside
  // 0 .. ChildCount() - 1.
  TTagInfo& Children(int index) const;
  int ChildCount() const { return static_cast<int>(children_.size()); }

private:
  friend std::string ExtractAttribute(TTagInfo& tag, std::string_view name);

  TTagInfo() = default;
  // The tag up to and including its ">" or "/>"; `wants_children` tells whether child tags
  // follow that end at its closing tag.
  static std::unique_ptr<TTagInfo> ReadTag(std::string_view text, std::size_t& pos, const TArrayStream* stream,
                                           bool recursive, bool& wants_children);

  std::string name_;
  std::string value_;
  std::vector<std::unique_ptr<TTagInfo>> attributes_;
  std::vector<std::unique_ptr<TTagInfo>> children_;
  bool end_tag_ = false;
  bool empty_ = true;
};

// The value of the tag's first attribute named `name` (without regard to case), which is
// removed from the tag; an empty text when there is none.
std::string ExtractAttribute(TTagInfo& tag, std::string_view name);

}  // namespace qv
