#include "foundation/tag_info.h"

#include "foundation/array_stream.h"
#include "foundation/string_utils.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"

namespace qv {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

void SkipBlanks(std::string_view text, std::size_t& pos) {
  while (pos < text.size() && IsBlank(text[pos])) ++pos;
}

}  // namespace

TTagInfo::~TTagInfo() {
  // Children are taken apart level by level instead of by recursion.
  std::vector<std::unique_ptr<TTagInfo>> pending = std::move(children_);
  while (!pending.empty()) {
    std::unique_ptr<TTagInfo> tag = std::move(pending.back());
    pending.pop_back();
    for (auto& child : tag->children_) pending.push_back(std::move(child));
    tag->children_.clear();
  }
}

std::unique_ptr<TTagInfo> TTagInfo::Create(std::string_view text, std::size_t& pos, const TArrayStream* stream) {
  std::unique_ptr<TTagInfo> attribute(new TTagInfo);
  SkipBlanks(text, pos);
  if (pos >= text.size()) return attribute;
  attribute->empty_ = false;

  const std::size_t start = pos;
  while (pos < text.size() && !IsBlank(text[pos]) && text[pos] != '=') ++pos;
  attribute->name_ = text.substr(start, pos - start);
  if (pos >= text.size() || text[pos] != '=') return attribute;
  ++pos;
  if (pos >= text.size() || text[pos] != '"') return attribute;  // no quoted value
  ++pos;
  const std::size_t close = text.find('"', pos);
  if (close == std::string_view::npos) {
    pos = text.size();
    return attribute;
  }
  const std::string_view raw = text.substr(pos, close - pos);
  attribute->value_ = XmlUnescape(stream ? std::string_view(stream->DecodeText(raw)) : raw);
  pos = close + 1;
  return attribute;
}

std::unique_ptr<TTagInfo> TTagInfo::ReadTag(std::string_view text, std::size_t& pos, const TArrayStream* stream,
                                            bool recursive, bool& wants_children) {
  wants_children = false;
  std::unique_ptr<TTagInfo> tag(new TTagInfo);
  while (pos < text.size() && text[pos] != '<') ++pos;
  if (pos >= text.size()) return tag;
  ++pos;
  tag->empty_ = false;

  if (pos < text.size() && text[pos] == '/') {
    tag->end_tag_ = true;
    ++pos;
  }
  const std::size_t start = pos;
  while (pos < text.size() && !IsBlank(text[pos]) && text[pos] != '/' && text[pos] != '>') ++pos;
  tag->name_ = text.substr(start, pos - start);
  if (pos >= text.size()) return tag;

  if (text[pos] != '/') {
    for (;;) {
      SkipBlanks(text, pos);
      if (pos >= text.size()) return tag;
      if (text[pos] == '/' || text[pos] == '>') break;
      std::unique_ptr<TTagInfo> attribute = Create(text, pos, stream);
      if (!attribute->empty_) tag->attributes_.push_back(std::move(attribute));
    }
  }
  if (text[pos] == '/') {
    pos = std::min(pos + 2, text.size());  // "/" and the ">" after it
    return tag;
  }
  ++pos;  // ">"
  wants_children = recursive && !tag->end_tag_;
  return tag;
}

std::unique_ptr<TTagInfo> TTagInfo::Create2(std::string_view text, std::size_t& pos, const TArrayStream* stream,
                                            bool recursive) {
  bool wants_children = false;
  std::unique_ptr<TTagInfo> root = ReadTag(text, pos, stream, recursive, wants_children);
  if (!wants_children) return root;

  // The tags whose closing tag is still to come, innermost last.
  std::vector<TTagInfo*> open{root.get()};
  while (!open.empty()) {
    std::unique_ptr<TTagInfo> tag = ReadTag(text, pos, stream, recursive, wants_children);
    if (tag->empty_) break;  // the text ended before the closing tag
    TTagInfo* parent = open.back();
    if (tag->end_tag_) {
      if (!SameText(tag->name_, parent->name_))
        throw Exception("</" + tag->name_ + "> doesn't match <" + parent->name_ + ">");
      open.pop_back();
      continue;
    }
    TTagInfo* child = tag.get();
    parent->children_.push_back(std::move(tag));
    if (wants_children) open.push_back(child);
  }
  return root;
}

TTagInfo& TTagInfo::Children(int index) const {
  if (index < 0 || index >= ChildCount()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  return *children_[index];
}

std::string ExtractAttribute(TTagInfo& tag, std::string_view name) {
  for (auto it = tag.attributes_.begin(); it != tag.attributes_.end(); ++it) {
    if (SameText((*it)->name_, name)) {
      std::string value = std::move((*it)->value_);
      tag.attributes_.erase(it);
      return value;
    }
  }
  return {};
}

}  // namespace qv
