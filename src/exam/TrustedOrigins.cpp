// Trusted origins: QUrl parses the address the way the engine reads its origin (user
// information skipped, host in its ASCII form, the scheme's default port).
#include "exam/TrustedOrigins.h"

#include <QString>
#include <QUrl>
#include <set>

#include "settings/ExamSettings.h"

namespace {
std::set<std::string> g_replyOrigins;
}  // namespace

std::string OriginOf(const std::string& address) {
  // Only the scheme and authority are parsed: an address may run to megabytes.
  const std::size_t schemeEnd = address.find("://");
  if (schemeEnd == std::string::npos || schemeEnd > 16) return {};
  const std::size_t authorityEnd = address.find_first_of("/?#\\", schemeEnd + 3);
  const std::string head = address.substr(0, authorityEnd) + "/";
  const QUrl url(QString::fromStdString(head), QUrl::TolerantMode);
  if (!url.isValid()) return {};
  const QString scheme = url.scheme().toLower();
  int defaultPort = 0;
  if (scheme == QLatin1String("http")) {
    defaultPort = 80;
  } else if (scheme == QLatin1String("https")) {
    defaultPort = 443;
  } else {
    return {};
  }
  const QString host = url.host(QUrl::FullyEncoded).toLower();
  if (host.isEmpty()) return {};
  return (scheme + QStringLiteral("://") + host + u':' + QString::number(url.port(defaultPort)))
      .toStdString();
}

bool IsWebAddress(const std::string& address) { return !OriginOf(address).empty(); }

bool IsTrustedAddress(const std::string& address) {
  const std::string origin = OriginOf(address);
  if (origin.empty()) return false;
  if (origin == OriginOf(ServiceLoginURL) || origin == OriginOf(ConfigURL)) return true;
  return g_replyOrigins.count(origin) > 0;
}

void TrustOriginOf(const std::string& address) {
  std::string origin = OriginOf(address);
  if (!origin.empty()) g_replyOrigins.insert(std::move(origin));
}

void ResetTrustedOrigins() { g_replyOrigins.clear(); }
