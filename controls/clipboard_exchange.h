#pragma once
// Field values on the clipboard: the stored form in the program's private "Qv Grid" format and
// the displayed form as plain text, so that another field of the program pastes the stored
// value and other programs paste the text the user saw. The lookup editors copy, cut and paste
// with these; the automation drop object names formats with ClipboardFormatName.

#include <Qt>
#include <string>

namespace qv {

// The name of clipboard format `format`: a registered format's name, the standard "CF_" name
// for 1 to 17, else "??? " followed by the number.
std::string ClipboardFormatName(int format);

// Empties the clipboard and puts a value on it. The key state is that of the event that asked
// for the copy (`key` 0 when no key did): with Ctrl held and none of C, X, F9 and keypad 3
// pressed only `stored_text` goes on, as plain text; otherwise `stored_text` in the "Qv Grid"
// format (with its terminating zero) and `display_text` as plain text.
void PutClipboardGridText(const std::string& stored_text, const std::string& display_text, int key,
                          Qt::KeyboardModifiers modifiers);
// The same for a copy no key asked for, with the modifiers held now.
void PutClipboardGridText(const std::string& stored_text, const std::string& display_text);

// The clipboard's text in the "Qv Grid" format, else its plain text, cut at the first zero
// byte; empty when it holds neither.
std::string GetClipboardGridText();

}  // namespace qv
