// Feeds arbitrary edit masks, values and phone formats to the edit-mask engine, the mask text
// functions and the phone-number reader. The first byte chooses the blank, the check and the
// tail rule; then come the mask, the value and the phone format, separated by NUL bytes.
// Laid-out texts keep one character per mask position plus the value's characters left over.
#include <cstddef>
#include <cstdint>
#include <string>

#include "controls/edit_mask.h"
#include "controls/mask_text.h"
#include "controls/phone.h"
#include "fuzz/platform/rtl/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qv::fuzz::TInput input(data, size);
  const std::uint8_t choice = input.Byte();
  const std::string mask(input.Text());
  const std::string value(input.Text());
  const std::string format(input.Rest());
  const char32_t blank = (choice & 3) == 0 ? U'\0' : (choice & 3) == 1 ? U' ' : U'_';

  const qv::TEditMask parsed(mask);
  const std::u32string chars = qv::ToCodePoints(value);
  std::size_t data_positions = 0;
  for (const qv::TMaskPosition& position : parsed.Positions()) data_positions += position.data ? 1 : 0;
  const std::u32string laid_out = parsed.Format(chars, blank);
  const std::size_t left_over = chars.size() > data_positions ? chars.size() - data_positions : 0;
  qv::fuzz::Check(laid_out.size() == parsed.Size() + left_over, "the layout lost or gained positions");
  const int empty = parsed.FirstEmptyRequired(laid_out);
  qv::fuzz::Check(empty < static_cast<int>(parsed.Size()), "an empty position outside the mask");
  qv::fuzz::Check(empty < 0 || parsed.Positions()[static_cast<std::size_t>(empty)].required,
                  "an optional position reported empty");
  qv::fuzz::Check(parsed.DataCharacters(chars).size() == data_positions, "data characters by position");
  for (std::size_t i = 0; i < chars.size() && i < 64; ++i) (void)parsed.Accepts(i, chars[i]);
  (void)parsed.QtInputMask();
  (void)parsed.SavedText(chars);

  (void)qv::MaskDoFormatText(mask, value, blank);
  (void)qv::MaskGetMaskSave(mask);
  const std::string stripped = qv::StripMaskLiterals(mask, value);
  qv::fuzz::Check(qv::ToCodePoints(stripped).size() <= chars.size(), "stripping added characters");
  (void)qv::ReformatMaskText(mask, value);
  const std::string unsaved = qv::UnsavedMask(mask);
  qv::fuzz::Check(!qv::MaskSavesLiterals(unsaved), "the unsaved mask saves its literals");
  const std::string partial = qv::FormatMaskTextPartial(mask, value);
  qv::fuzz::Check(partial.find('\0') == std::string::npos || value.find('\0') != std::string::npos,
                  "a blank left in the partial text");
  (void)qv::FormatMaskTextFull(mask, value);
  (void)qv::OptionalMask(mask);

  std::string text = value, digits, message;
  const std::string phone_format = format.empty() ? std::string(qv::kDefaultPhoneFormat) : format;
  const bool ok = qv::ParsePhoneText(text, digits, (choice & 4) != 0, (choice & 8) != 0, phone_format, message);
  qv::fuzz::Check(ok || !message.empty(), "a refused phone number without a message");
  return 0;
}
