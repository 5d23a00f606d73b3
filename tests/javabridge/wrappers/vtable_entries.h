#pragma once
// Vtable entries by number, for the tests of the generated units: a caller of any entry with empty
// arguments of the member's types (the objects whose entries note their own numbers are
// TNumbered<X> of the generated qvconfig_test_numbered.h).
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/com_object.h"
#include "platform/com/guid.h"
#include "platform/com/variant.h"

namespace qv::test {

// Calls vtable entry `entry` of `object` with empty arguments of the member's types (`signature`,
// its Java form): values zero, texts and VARIANTs empty, interfaces nil, every by-reference
// parameter and the result a variable of its type. The x86-64 calling convention passes each of
// these as one integer word, a GUID as two and a double in a floating-point register (so it takes
// no word); the callee reads only what it declares.
class TEntryCall {
public:
  HRESULT Call(void* object, int entry, const char* signature) {
    const char* p = signature + 1;
    std::size_t k = 0;
    while (*p != ')') {
      const bool by_ref = *p == '[';
      if (by_ref) ++p;
      Take(p, by_ref, k++);
    }
    if (p[1] != 'V') {
      ++p;
      Take(p, true, k++);
    }
    words_.resize(20, 0);
    using TAny = HRESULT (*)(void*, Word, Word, Word, Word, Word, Word, Word, Word, Word, Word, Word, Word, Word, Word,
                             Word, Word, Word, Word, Word, Word);
    void** slots = *static_cast<void***>(object);
    const auto& w = words_;
    return reinterpret_cast<TAny>(slots[entry])(object, w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9],
                                                w[10], w[11], w[12], w[13], w[14], w[15], w[16], w[17], w[18], w[19]);
  }
  TEntryCall() = default;
  TEntryCall(const TEntryCall&) = delete;
  TEntryCall& operator=(const TEntryCall&) = delete;
  ~TEntryCall() {
    for (IUnknown* object : objects_)
      if (object) object->Release();
  }

private:
  using Word = std::uintptr_t;
  template <class T>
  Word Address(T& variable) {
    return reinterpret_cast<Word>(&variable);
  }
  // One parameter (or the result, by_ref) of the letter at `p`; `p` moves past it.
  void Take(const char*& p, bool by_ref, std::size_t k) {
    const char letter = *p;
    std::string cls;
    if (letter == 'L') {
      const char* end = std::strchr(p, ';');
      cls.assign(p + 1, end);
      p = end;
    }
    ++p;
    if (cls == "java/lang/String") {
      words_.push_back(Address(texts_[k]));
    } else if (cls == "java/lang/Object") {
      words_.push_back(Address(values_[k]));
    } else if (cls == "com/qvi/jni/GUID") {
      if (by_ref) {
        words_.push_back(Address(guids_[k]));
      } else {
        words_.push_back(0);
        words_.push_back(0);
      }
    } else if (!cls.empty()) {
      words_.push_back(by_ref ? Address(objects_[k]) : 0);
    } else if (letter == 'I') {
      words_.push_back(by_ref ? Address(ints_[k]) : 0);
    } else if (letter == 'Z') {
      words_.push_back(by_ref ? Address(bools_[k]) : 0);
    } else if (letter == 'D') {
      if (by_ref) words_.push_back(Address(doubles_[k]));
    } else {
      ADD_FAILURE() << "no empty value for " << letter;
      words_.push_back(0);
    }
  }

  std::vector<Word> words_;
  std::array<BStr, 20> texts_;
  std::array<Variant, 20> values_;
  std::array<std::int32_t, 20> ints_{};
  std::array<VARIANT_BOOL, 20> bools_{};
  std::array<double, 20> doubles_{};
  std::array<IUnknown*, 20> objects_{};
  std::array<GUID, 20> guids_{};
};

}  // namespace qv::test
