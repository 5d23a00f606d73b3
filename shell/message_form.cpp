/*
 * Builds and runs a message box whose sizes derive from its font and whose text is fitted to the
 * screen. CreateCustomMessageDialog computes the layout, has DisplayText wrap or shorten the
 * message, then creates icon, label and buttons and connects the buttons to results or help.
 * CustomMessageDlgPosHelp enters the modal state, builds and places the box, and blocks in exec
 * until a result arrives. The form keeps the full message beside the shown text, because the shown
 * one may carry zero-width breaks or lack its middle. Help requests leave through one process-wide
 * router.
 */
#include "shell/message_form.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <algorithm>

#include "foundation/gui/acc_hooks.h"
#include "platform/rtl/installed_hook.h"
#include "shell/modal_state.h"

namespace qv {

namespace {

// The static is created on first use, so a router can be installed from start-up code without
// depending on the order in which globals are initialized.
TInstalledHook<THelpRouter>& HelpRouter() {
  static TInstalledHook<THelpRouter> router;
  return router;
}

struct TStandardButton {
  TMsgDlgBtn button;
  const char* name;
  const char* caption;
};

// In bit order of a button set.
constexpr TStandardButton kStandardButtons[] = {
    {mbYes, "Yes", "&Yes"},
    {mbNo, "No", "&No"},
    {mbOK, "OK", "OK"},
    {mbCancel, "Cancel", "Cancel"},
    {mbAbort, "Abort", "&Abort"},
    {mbRetry, "Retry", "&Retry"},
    {mbIgnore, "Ignore", "&Ignore"},
    {mbAll, "All", "&All"},
    {mbNoToAll, "NoToAll", "N&o to All"},
    {mbYesToAll, "YesToAll", "Yes to &All"},
    {mbHelp, "Help", "&Help"},
};

// Indexed by the TMsgDlgType value, as is kIcons below, so both must keep the order of that
// enumeration. mtCustom has no entry, and callers test for it before indexing.
const char* const kCaptions[] = {"Warning", "Error", "Information", "Confirm"};
constexpr QStyle::StandardPixmap kIcons[] = {QStyle::SP_MessageBoxWarning, QStyle::SP_MessageBoxCritical,
                                             QStyle::SP_MessageBoxInformation, QStyle::SP_MessageBoxQuestion};
constexpr int kIconSize = 32;

// a * b / c rounded to the nearest integer.
int MulDiv(int a, int b, int c) { return static_cast<int>((static_cast<long long>(a) * b * 2 + c) / (2LL * c)); }

QSize ScreenSize() {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->size() : QSize(1024, 768);
}

// The part of the screen a window may take (without panels and docks).
QRect AvailableArea() {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

// Shared by the height search in DisplayText and the final measurement in
// CreateCustomMessageDialog; with different flags the label could be sized for other line breaks
// than those tested.
constexpr int kTextFlags = Qt::TextWordWrap | Qt::TextExpandTabs;
const QChar kBreak(0x200B);     // a zero-width space: a place a line may break
const QChar kEllipsis(0x2026);  // stands for the middle of a text that is left out

// `text` with a zero-width break after every character of each word wider than `width`, so that
// wrapping at word boundaries breaks a long link too.
QString BreakLongWords(const QString& text, const QFontMetrics& metrics, int width) {
  QString result;
  result.reserve(text.size());
  qsizetype start = 0;
  while (start < text.size()) {
    qsizetype end = start;
    while (end < text.size() && !text[end].isSpace()) ++end;
    // Empty when the text starts with whitespace; the whitespace loop below then still moves end
    // on, so the outer loop makes progress.
    const QString word = text.mid(start, end - start);
    if (!word.isEmpty() && metrics.horizontalAdvance(word) > width) {
      for (qsizetype i = 0; i < word.size(); ++i) {
        result += word[i];
        // No break goes between the two halves of a surrogate pair, which would destroy the
        // character, and none after the last character. A too wide "abc" gets two breaks, after a
        // and after b.
        if (!word[i].isHighSurrogate() && i + 1 < word.size()) result += kBreak;
      }
    } else {
      result += word;
    }
    while (end < text.size() && text[end].isSpace()) result += text[end++];
    start = end;
  }
  return result;
}

// The first and last of `keep` characters of `text` around an ellipsis; `text` when it has no more.
QString ElideMiddle(const QString& text, qsizetype keep) {
  if (keep >= text.size()) return text;
  // The head gets the odd character: keep 5 gives head 3 and tail 2. A cut through a surrogate
  // pair then drops the stray half, so the result can hold slightly fewer than keep characters.
  // Keep 0 leaves the ellipsis alone.
  qsizetype head = (keep + 1) / 2;
  qsizetype tail = keep - head;
  if (head > 0 && text[head - 1].isHighSurrogate()) --head;
  if (tail > 0 && text[text.size() - tail].isLowSurrogate()) --tail;
  return text.left(head) + kEllipsis + text.right(tail);
}

// The text the box shows: `message` wrapped within `width`, its middle left out when it would
// still be higher than `max_height`.
QString DisplayText(const QString& message, const QFontMetrics& metrics, int width, int max_height) {
  const auto height = [&](const QString& text) {
    // Measured with the breaks inserted, since that is the text the label receives; without them a
    // long link would count as one line.
    return metrics.boundingRect(QRect(0, 0, width, 0), kTextFlags, BreakLongWords(text, metrics, width)).height();
  };
  // More characters than the area could hold are never measured.
  const qsizetype per_line = width / std::max(1, metrics.averageCharWidth() / 2) + 1;
  // A generous bound that takes characters at half the average width. Width 700 and average 7 give
  // 700 / 3 + 1 = 234 per line; height 300 at 15 a line gives 21 lines, so 4914 characters. It
  // keeps the cost of measuring a huge message limited.
  const qsizetype most = per_line * (max_height / std::max(1, metrics.height()) + 1);
  if (message.size() <= most && height(message) <= max_height) return BreakLongWords(message, metrics, width);
  // Binary search for the largest number of kept characters that fits. Low is 0 or a count that
  // fitted, and high falls below counts that did not. Middle rounds up because with low 4 and high
  // 5 a middle of 4 would leave low unchanged and loop forever.
  qsizetype low = 0, high = std::min(message.size(), most);
  while (low < high) {
    const qsizetype middle = (low + high + 1) / 2;
    if (height(ElideMiddle(message, middle)) <= max_height)
      low = middle;
    else
      high = middle - 1;
  }
  return BreakLongWords(ElideMiddle(message, low), metrics, width);
}

// The name of an extra button: its caption without accelerator marks.
QString ExtraButtonName(const std::string& caption) {
  QString name = QString::fromStdString(caption);
  name.remove(QLatin1Char('&'));
  return name;
}

}  // namespace

TMessageForm::TMessageForm() : QDialog(nullptr) {
  setWindowModality(Qt::ApplicationModal);
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
}

QString TMessageForm::CopiedText() const {
  // Finds the label by the object name given in CreateCustomMessageDialog; if the names differ, a
  // selection is ignored and the whole message is copied.
  auto* label = findChild<QLabel*>(QStringLiteral("Message"));
  QString selected = label ? label->selectedText() : QString();
  // A selection that takes in the left-out middle stands for the whole text.
  if (selected.isEmpty() || selected.contains(kEllipsis)) return message_;
  selected.remove(kBreak);
  return selected;
}

// Installed on the text label, which takes the keyboard when its text is selected. Accepting
// ShortcutOverride makes Qt deliver the key as a KeyPress rather than trigger a shortcut, and the
// clipboard is written on that second event alone. Returning true keeps QLabel from copying its
// own text.
bool TMessageForm::eventFilter(QObject* watched, QEvent* event) {
  // Copy in the text copies what it stands for (without the break marks, with the middle).
  if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->matches(QKeySequence::Copy)) {
      if (event->type() == QEvent::KeyPress) QGuiApplication::clipboard()->setText(CopiedText());
      event->accept();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TMessageForm::keyPressEvent(QKeyEvent* event) {
  // Serves the case where a button has the focus, so the key does not pass through the label's
  // filter.
  if (event->matches(QKeySequence::Copy)) {
    QGuiApplication::clipboard()->setText(CopiedText());
    event->accept();
    return;
  }
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    // Clicking the button yields that button's own result, whereas QDialog's handling of Esc would
    // go to reject. The key is consumed even without an escape button, so such a box stays open.
    if (escape_button_) escape_button_->click();
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

// QDialog's handling of the window's close button ends here, so mrCancel can be returned by a box
// that has no Cancel button.
void TMessageForm::reject() { done(mrCancel); }

void TMessageForm::HelpClicked() { RouteHelp(help_context_, help_file_); }

std::unique_ptr<TMessageForm> CreateCustomMessageDialog(const std::string& message, TMsgDlgType type,
                                                        TMsgDlgButtons buttons,
                                                        const std::vector<std::string>& extra_captions) {
  auto form = std::make_unique<TMessageForm>();
  const QFontMetrics metrics(form->font());
  static const QString kAlphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  // The average width of the 52 letters. Horizontal dialog units are quarters of cx and vertical
  // ones eighths of cy: with cx 7 the horizontal margin is 8 * 7 / 4 = 14 and the spacing 17.5,
  // rounded to 18.
  const int cx = metrics.horizontalAdvance(kAlphabet) / 52;
  const int cy = metrics.height();
  TMessageForm::TLayout& layout = form->layout_;
  layout.HorzMargin = MulDiv(8, cx, 4);
  layout.VertMargin = MulDiv(8, cy, 8);
  layout.HorzSpacing = MulDiv(10, cx, 4);
  layout.VertSpacing = MulDiv(10, cy, 8);
  layout.ButtonWidth = MulDiv(50, cx, 4);
  layout.ButtonHeight = MulDiv(14, cy, 8);
  layout.ButtonSpacing = MulDiv(4, cx, 4);

  // The text takes at most half the screen's width and what its height leaves beside the
  // buttons, margins and the window's frame; longer texts wrap, and a text still too high for
  // it is shown without its middle (the box copies it whole).
  const QRect area = AvailableArea();
  // The lower limit of cx keeps the width positive on a tiny screen; zero or less would make the
  // wrapping and the estimate in DisplayText meaningless. The icon's room is deducted even when
  // the box has no icon.
  const int text_width = std::max(
      cx, std::min(ScreenSize().width() / 2, area.width() - 2 * layout.HorzMargin - layout.HorzSpacing - kIconSize));
  // The 3 * cy stand for the window's frame and title, which are not part of the client height
  // computed below.
  const int text_height =
      std::max(cy, area.height() - layout.ButtonHeight - layout.VertSpacing - 2 * layout.VertMargin - 3 * cy);
  form->message_ = QString::fromStdString(message);
  const QString text = DisplayText(form->message_, metrics, text_width, text_height);
  const QRect text_rect = metrics.boundingRect(QRect(0, 0, text_width, 0), kTextFlags, text);
  const bool has_icon = type >= mtWarning && type < mtCustom;
  int icon_text_width = text_rect.width();
  int icon_text_height = text_rect.height();
  if (has_icon) {
    icon_text_width += layout.HorzSpacing + kIconSize;
    icon_text_height = std::max(icon_text_height, kIconSize);
  }

  // The first caption alone decides: if it is empty, the later ones are dropped too, while an
  // empty caption further on still gets a button.
  const bool has_extras = !extra_captions.empty() && !extra_captions.front().empty();
  int count = 0;
  for (const TStandardButton& b : kStandardButtons)
    if (buttons & MsgDlgButton(b.button)) ++count;
  if (has_extras) count += static_cast<int>(extra_captions.size());
  // Has to count the same buttons as the two creation loops below, or the row is off centre. Three
  // buttons of 88 with spacing 7 take 3 * 88 + 2 * 7 = 278.
  const int group_width = count > 0 ? count * layout.ButtonWidth + (count - 1) * layout.ButtonSpacing : 0;

  const int client_width = std::max(icon_text_width, group_width) + 2 * layout.HorzMargin;
  const int client_height = icon_text_height + layout.ButtonHeight + layout.VertSpacing + 2 * layout.VertMargin;
  form->setFixedSize(client_width, client_height);
  // If the box is larger than the area, the offset is held at 0, so its top left corner stays
  // reachable.
  form->move(area.x() + std::max(0, (area.width() - client_width) / 2),
             area.y() + std::max(0, (area.height() - client_height) / 2));

  form->setWindowTitle(type >= mtWarning && type < mtCustom ? QString::fromLatin1(kCaptions[type])
                                                            : QGuiApplication::applicationDisplayName());

  if (has_icon) {
    auto* image = new QLabel(form.get());
    image->setObjectName(QStringLiteral("Image"));
    image->setPixmap(form->style()->standardIcon(kIcons[type]).pixmap(kIconSize, kIconSize));
    image->setGeometry(layout.HorzMargin, layout.VertMargin, kIconSize, kIconSize);
  }
  auto* label = new QLabel(form.get());
  label->setObjectName(QStringLiteral("Message"));
  // Keeps QLabel from taking a message that contains tags for rich text.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setText(text);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  // QLabel's own menu would copy the shown text, break marks included, without passing through
  // eventFilter.
  label->setContextMenuPolicy(Qt::NoContextMenu);
  label->installEventFilter(form.get());
  // Without an icon the two widths cancel and the text starts at the margin; with one it starts
  // after icon and spacing, for example 14 + 18 + 32 = 64.
  label->setGeometry(icon_text_width - text_rect.width() + layout.HorzMargin, layout.VertMargin, text_rect.width(),
                     text_rect.height());

  // These are just candidates. The pointers in the form are set when such a button is really
  // created, so a set without OK, Yes and Retry has no default button.
  TMsgDlgBtn default_button = mbRetry;
  if (buttons & MsgDlgButton(mbOK))
    default_button = mbOK;
  else if (buttons & MsgDlgButton(mbYes))
    default_button = mbYes;
  TMsgDlgBtn escape_button = mbOK;
  if (buttons & MsgDlgButton(mbCancel))
    escape_button = mbCancel;
  else if (buttons & MsgDlgButton(mbNo))
    escape_button = mbNo;

  const int top = icon_text_height + layout.VertMargin + layout.VertSpacing;
  int x = (client_width - group_width) / 2;
  TMessageForm* box = form.get();
  // x is captured by reference and advances with each call, so the order of calls is the order
  // from left to right. Auto-default is switched off because otherwise a focused button would take
  // over Enter from the default one.
  auto place = [&](QPushButton* button) {
    button->setGeometry(x, top, layout.ButtonWidth, layout.ButtonHeight);
    button->setAutoDefault(false);
    x += layout.ButtonWidth + layout.ButtonSpacing;
  };
  for (const TStandardButton& b : kStandardButtons) {
    if (!(buttons & MsgDlgButton(b.button))) continue;
    auto* button = new QPushButton(QString::fromLatin1(b.caption), box);
    button->setObjectName(QString::fromLatin1(b.name));
    place(button);
    if (b.button == mbHelp) {
      // Does not call done, which is why the box stays open after Help.
      QObject::connect(button, &QPushButton::clicked, box, [box] { box->HelpClicked(); });
    } else {
      const int result = ModalResultOf(b.button);
      QObject::connect(button, &QPushButton::clicked, box, [box, result] { box->done(result); });
    }
    if (b.button == default_button) box->default_button_ = button;
    if (b.button == escape_button) box->escape_button_ = button;
  }
  if (has_extras) {
    for (std::size_t i = 0; i < extra_captions.size(); ++i) {
      auto* button = new QPushButton(QString::fromStdString(extra_captions[i]), box);
      button->setObjectName(ExtraButtonName(extra_captions[i]));
      place(button);
      // Follows the position in extra_captions: the third caption answers 102.
      const int result = kFirstExtraButtonResult + static_cast<int>(i);
      QObject::connect(button, &QPushButton::clicked, box, [box, result] { box->done(result); });
    }
  }
  if (box->default_button_) {
    box->default_button_->setDefault(true);
    box->default_button_->setFocus(Qt::OtherFocusReason);
  }
  return form;
}

int CustomMessageDlgPosHelp(const std::string& message, TMsgDlgType type, TMsgDlgButtons buttons, int help_context,
                            int left, int top, const std::string& help_file,
                            const std::vector<std::string>& extra_captions) {
  // Declared before the box so that it outlives it: on return the events object goes first, then
  // the box, and the modal state ends last.
  TModalStateGuard modal(ActiveSessionMainWindow());
  std::unique_ptr<TMessageForm> box = CreateCustomMessageDialog(message, type, buttons, extra_captions);
  box->SetHelpContext(help_context);
  box->SetHelpFile(help_file);
  PlaceOverModalForm(box.get());
  // Read after PlaceOverModalForm, so a negative coordinate keeps the position the box has by
  // then. The axes are independent: left 200 with top -1 changes x alone.
  QPoint position = box->pos();
  if (left >= 0) position.setX(left);
  if (top >= 0) position.setY(top);
  box->move(position);
  const TMessageDialogEvents events(box.get());
  return box->exec();
}

int CustomMessageDlg(const std::string& message, TMsgDlgType type, TMsgDlgButtons buttons, int help_context,
                     const std::vector<std::string>& extra_captions) {
  return CustomMessageDlgPosHelp(message, type, buttons, help_context, -1, -1, {}, extra_captions);
}

THelpRouter SetMessageHelpRouter(THelpRouter router) { return HelpRouter().Set(std::move(router)); }

void RouteHelp(int context, const std::string& help_file) {
  // The router is called through a local copy, so it stays alive even if the call installs another
  // one.
  if (THelpRouter router = HelpRouter().Get()) router(context, help_file);
}

}  // namespace qv
