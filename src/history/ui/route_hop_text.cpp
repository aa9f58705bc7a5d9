/*
 * Puts a hop's figures, addresses, names and verdicts into the words the route view shows. The
 * functions keep no state and work from the lane, cell or value they are given. A missing figure
 * becomes "-", while missing names or verdicts give an empty text that the caller can leave out.
 */
#include "history/ui/route_hop_text.h"

#include <cmath>
#include <string>

#include "history/ui/chart_frame.h"

namespace zl {
namespace {

QString Utf8(const std::string& s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

// Both a cell without jitter and a jitter without a mean give "-". The mean is rounded to whole
// microseconds for MsText, 1234.6 to 1235.
QString JitterText(const RouteCell& cell) {
  if (!cell.jitter) return QStringLiteral("-");
  const std::optional<double> mean = cell.jitter->MeanUs();
  if (!mean) return QStringLiteral("-");
  return MsText(static_cast<uint32_t>(std::lround(*mean)));
}

QString BurstsText(const RouteCell& cell) {
  if (!cell.bursts) return QStringLiteral("-");
  // A longest run of 0 means nothing was lost; a single lost probe still reads "longest 1, 0 runs
  // of 2+".
  if (cell.bursts->longest == 0) return QStringLiteral("none");
  return QStringLiteral("longest %1, %2 runs of 2+")
      .arg(cell.bursts->longest)
      .arg(cell.bursts->bursts);
}

QString AddressesText(const RouteLane& lane) {
  QStringList addresses;
  for (const std::string& a : lane.addresses) addresses << Utf8(a);
  return addresses.isEmpty() ? QStringLiteral("no answer") : addresses.join(QStringLiteral(", "));
}

// Pairs names with addresses by index and lists a name shared by several addresses once. Empty
// when no address has a name of its own.
QString NamesText(const RouteLane& lane) {
  QStringList names;
  for (size_t i = 0; i < lane.names.size(); ++i)
    if (lane.names[i] != lane.addresses[i] && !names.contains(Utf8(lane.names[i])))
      names << Utf8(lane.names[i]);
  return names.join(QStringLiteral(", "));
}

QStringList LabelLines(const RouteLane& lane) {
  QStringList lines;
  const QString indent = QStringLiteral("    ");
  if (lane.addresses.empty()) lines << QStringLiteral("%1  no answer").arg(lane.hop);
  // The hop number is padded to two places and followed by two spaces, as wide as the indent of
  // four: " 7  " for hop 7, so later addresses line up in a fixed-width font.
  for (size_t i = 0; i < lane.addresses.size(); ++i)
    lines << (i == 0 ? QStringLiteral("%1  ").arg(lane.hop, 2) : indent) + Utf8(lane.addresses[i]);
  QStringList names;
  for (size_t i = 0; i < lane.names.size(); ++i)
    if (lane.names[i] != lane.addresses[i] && !names.contains(Utf8(lane.names[i])))
      names << Utf8(lane.names[i]);
  for (const QString& name : names) lines << indent + name;
  return lines;
}

QString OptionalMs(const std::optional<uint32_t>& us) {
  return us ? MsText(*us) : QStringLiteral("-");
}

// Loss and delay are judged apart, so a hop may get both texts, joined by a semicolon. Verdicts
// not named here add nothing, and LaneText drops the line when the result is empty.
QString VerdictText(HopVerdict loss, HopVerdict delay) {
  QStringList said;
  switch (loss) {
    case HopVerdict::kLossBegins:
      said << QStringLiteral("loss begins here");
      break;
    case HopVerdict::kLossCarried:
      said << QStringLiteral("loses what a hop before it lost");
      break;
    case HopVerdict::kRateLimited:
      said << QStringLiteral(
          "a router that rate-limits its answers: its loss does not carry on to the hops after it");
      break;
    default:
      break;
  }
  switch (delay) {
    case HopVerdict::kDelayBegins:
      said << QStringLiteral("delay begins here");
      break;
    case HopVerdict::kSlowAnswers:
      said << QStringLiteral(
          "a router slow to answer itself: its delay does not carry on to the hops after it");
      break;
    default:
      break;
  }
  return said.join(QStringLiteral("; "));
}

}  // namespace zl
