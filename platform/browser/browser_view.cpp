/*
 * Keeps one process-wide maker through which browsers are made, and decides by scheme and host
 * which addresses they may open.
 */
#include "platform/browser/browser_view.h"

#include <QUrl>

namespace qv {

namespace {

TBrowserMaker& InstalledMaker() {
  static TBrowserMaker maker;
  return maker;
}

}  // namespace

TBrowserMaker SetBrowserMaker(TBrowserMaker maker) {
  // Taken out before the new maker is stored, so the caller can put the old one back.
  TBrowserMaker before = std::move(InstalledMaker());
  InstalledMaker() = std::move(maker);
  return before;
}

std::unique_ptr<IBrowserView> MakeBrowserView(QWidget* parent) {
  const TBrowserMaker& maker = InstalledMaker();
  return maker ? maker(parent) : nullptr;
}

bool IsBrowsableAddress(const QString& address, bool chosen_file) {
  const QString trimmed = address.trimmed();
  if (trimmed.compare(QStringLiteral("about:blank"), Qt::CaseInsensitive) == 0) return true;
  const QUrl url(trimmed, QUrl::TolerantMode);
  if (!url.isValid()) return false;
  const QString scheme = url.scheme().toLower();
  // A web scheme alone is not enough: "https:page" has no host and is refused.
  if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) return !url.host().isEmpty();
  return chosen_file && scheme == QLatin1String("file");
}

}  // namespace qv
