// Feeds arbitrary addresses to the browser's address check (`IsBrowsableAddress`,
// platform/browser/browser_view.h), as a record or the address box hands them over (UTF-8,
// percent-decoded or not). An accepted address is "about:blank" or parses, as the browser
// parses it, to http or https with a host, or to a file address when the user chose the file;
// the parsed form written out and read again keeps its scheme.
#include <QByteArray>
#include <QString>
#include <QUrl>
#include <cstddef>
#include <cstdint>

#include "fuzz/platform/rtl/fuzz_support.h"
#include "platform/browser/browser_view.h"

namespace {

void CheckAccepted(const QString& address, bool chosen_file) {
  if (!qv::IsBrowsableAddress(address, chosen_file)) return;
  const QString trimmed = address.trimmed();
  if (trimmed.compare(QStringLiteral("about:blank"), Qt::CaseInsensitive) == 0) return;
  const QUrl url(trimmed, QUrl::TolerantMode);
  const QString scheme = url.scheme().toLower();
  const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https");
  qv::fuzz::Check(web || (chosen_file && scheme == QLatin1String("file")), "an accepted address of another scheme");
  qv::fuzz::Check(!web || !url.host().isEmpty(), "an accepted web address without a host");
  const QUrl again(url.toString(QUrl::FullyEncoded), QUrl::StrictMode);
  qv::fuzz::Check(again.scheme().toLower() == scheme, "the address written out changed its scheme");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QString address = QString::fromUtf8(bytes);
  const QString decoded = QUrl::fromPercentEncoding(bytes);
  for (const bool chosen : {false, true}) {
    CheckAccepted(address, chosen);
    CheckAccepted(decoded, chosen);
  }
  return 0;
}
