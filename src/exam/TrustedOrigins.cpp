// Trusted origins: QUrl parses the address the way the engine reads its origin (user
// information skipped, host in its ASCII form, the scheme's default port), once the host's
// IDN deviations are mapped as the engine maps them.
#include "exam/TrustedOrigins.h"

#include <QString>
#include <QUrl>
#include <QtGlobal>
#include <algorithm>
#include <set>
#include <string_view>
#include <utility>

#include "settings/ExamSettings.h"

namespace {
std::set<std::string> g_replyOrigins;
}  // namespace

bool EngineMapsIdnTransitionally() {
  // The engine of Qt 6.4 (Chromium 102) maps the deviations transitionally; from Qt 6.6
  // (Chromium 112) the engine maps them nontransitionally, as QUrl does (Qt 6.8 spells faß
  // xn--fa-hia). The engine binding test holds this against the engine of the build.
  return QT_VERSION < QT_VERSION_CHECK(6, 6, 0);
}

std::string EngineHostSpelling(const std::string& address) {
  if (!EngineMapsIdnTransitionally()) return address;
  const std::size_t schemeEnd = address.find("://");
  if (schemeEnd == std::string::npos || schemeEnd > 16) return address;
  const std::size_t authorityEnd =
      std::min(address.find_first_of("/?#\\", schemeEnd + 3), address.size());
  const std::size_t at = address.rfind('@', authorityEnd);
  const std::size_t hostBegin = at != std::string::npos && at > schemeEnd ? at + 1 : schemeEnd + 3;
  // The four characters that the transitional mapping treats otherwise than the
  // nontransitional one (QUrl's): sharp s, final sigma, zero-width non-joiner and joiner.
  static const std::pair<std::string_view, std::string_view> kDeviations[] = {
      {"\xC3\x9F", "ss"}, {"\xCF\x82", "\xCF\x83"}, {"\xE2\x80\x8C", ""}, {"\xE2\x80\x8D", ""}};
  std::string host;
  for (std::size_t i = hostBegin; i < authorityEnd;) {
    bool mapped = false;
    for (const auto& [from, to] : kDeviations) {
      if (address.compare(i, from.size(), from) == 0) {
        host += to;
        i += from.size();
        mapped = true;
        break;
      }
    }
    if (!mapped) host += address[i++];
  }
  return address.substr(0, hostBegin) + host + address.substr(authorityEnd);
}

std::string OriginOf(const std::string& address) {
  // Only the scheme and authority are parsed: an address may run to megabytes.
  const std::size_t schemeEnd = address.find("://");
  if (schemeEnd == std::string::npos || schemeEnd > 16) return {};
  const std::size_t authorityEnd = address.find_first_of("/?#\\", schemeEnd + 3);
  const std::string head = EngineHostSpelling(address.substr(0, authorityEnd)) + "/";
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

namespace {
bool trustedOrigin(const std::string& origin) {
  if (origin.empty()) return false;
  if (origin == OriginOf(ServiceLoginURL) || origin == OriginOf(ConfigURL)) return true;
  return g_replyOrigins.count(origin) > 0;
}
}  // namespace

bool IsTrustedAddress(const std::string& address) {
  const std::string origin = OriginOf(address);
  if (trustedOrigin(origin)) return true;
  // The service upgrading itself: the https form of a trusted http origin on the same host,
  // from port 80 to 443 or on the same port.
  if (origin.rfind("https://", 0) != 0) return false;
  const std::size_t colon = origin.rfind(':');
  const std::string host = origin.substr(8, colon - 8);
  const std::string port = origin.substr(colon + 1);
  // Port 80 is http's own: no https service answers there.
  if (port == "80") return false;
  if (trustedOrigin("http://" + host + ":" + port)) return true;
  return port == "443" && trustedOrigin("http://" + host + ":80");
}

bool IsHttpsUpgrade(const std::string& from, const std::string& to) {
  const std::string origin = OriginOf(from), upgraded = OriginOf(to);
  if (origin.rfind("http://", 0) != 0 || upgraded.rfind("https://", 0) != 0) return false;
  const std::size_t colon = origin.rfind(':');
  const std::string host = origin.substr(7, colon - 7), port = origin.substr(colon + 1);
  // As IsTrustedAddress accepts it: never https on port 80.
  const bool samePort = port != "80" && upgraded == "https://" + host + ":" + port;
  if (!samePort && !(port == "80" && upgraded == "https://" + host + ":443")) return false;
  // The path and query, from the end of the authority to the fragment.
  const auto rest = [](const std::string& address) {
    const std::size_t begin =
        std::min(address.find_first_of("/?#", address.find("://") + 3), address.size());
    std::string r = address.substr(begin, address.find('#', begin) - begin);
    return r.empty() || r[0] != '/' ? "/" + r : r;
  };
  return rest(from) == rest(to);
}

void TrustOriginOf(const std::string& address) {
  std::string origin = OriginOf(address);
  if (!origin.empty()) g_replyOrigins.insert(std::move(origin));
}

void ResetTrustedOrigins() { g_replyOrigins.clear(); }
