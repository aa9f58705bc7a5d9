// The frame every Latency History chart is drawn in: the time axis and the round-trip axis, with
// the rating bands behind everything, named on the right. And what the live chart's painter and
// the record's share: the lines' colours, where marks sit, the key's glyphs and entries, the
// figures beside the chart, and a few texts of times and shares.
#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>
#include <QtGlobal>
#include <cstdint>
#include <utility>

class QAbstractSeries;
class QAreaSeries;
class QChart;
class QDateTimeAxis;
class QValueAxis;

namespace zl {

// Colour-blind-safe line colours (Okabe and Ito), dark enough for the light bands; past the
// seventh hop the pattern changes as well.
inline const QColor kLineColours[] = {QColor(0x00, 0x72, 0xB2), QColor(0xD5, 0x5E, 0x00),
                                      QColor(0x00, 0x9E, 0x73), QColor(0xCC, 0x79, 0xA7),
                                      QColor(0x00, 0x00, 0x00), QColor(0xE6, 0x9F, 0x00),
                                      QColor(0x56, 0xB4, 0xE9)};
inline constexpr Qt::PenStyle kLinePatterns[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine};
// An interval's loss by its class (record_chart.h's LossClass): none, under 2, 5 and 10 %, more;
// light to dark, so they read apart without telling hues apart.
inline const QColor kLossColours[] = {QColor(0x1B, 0x9E, 0x77), QColor(0xFE, 0xE0, 0x8B),
                                      QColor(0xFD, 0xAE, 0x61), QColor(0xE3, 0x4A, 0x33),
                                      QColor(0x7F, 0x00, 0x00)};
// The lowest top of the round-trip axis.
inline constexpr double kMinTopMs = 100;
// Where the lost probes' markers sit, as a share of the round-trip axis's top.
inline constexpr double kLostLevel = 0.97;

// The chart's axes as AddAxesAndBands made them, and the round-trip axis's top as shown.
struct ChartAxes {
  QDateTimeAxis* time = nullptr;
  QValueAxis* ms = nullptr;
  double top = 0;
};
// Adds the time axis over [first, last] (its labels in format), the round-trip axis from 0 to
// top (rounded up to nice numbers) and the rating bands up to that top.
ChartAxes AddAxesAndBands(QChart* chart, qint64 first, qint64 last, double top,
                          const QString& format);
// Adds series to the chart on its axes.
void Attach(QChart* chart, QAbstractSeries* series, const ChartAxes& axes);
// An area between two lines of points, which it owns.
QAreaSeries* Band(const QList<QPointF>& lower, const QList<QPointF>& upper);
// Takes every series and axis off the chart, and deletes them.
void ClearChart(QChart* chart);

// Glyphs of the key, drawn in the colour of what they stand for.
inline constexpr char16_t kKeyLine[] = u"\u2501\u2501";    // ━━ a line
inline constexpr char16_t kKeyDashes[] = u"\u254D\u254D";  // ╍╍ a dashed line
inline constexpr char16_t kKeyDots[] = u"\u2509\u2509";    // ┉┉ a dotted line
inline constexpr char16_t kKeyTriangle[] = u"\u25B2";      // ▲ a lost probe
inline constexpr char16_t kKeySquare[] = u"\u25A0";        // ■ an interval's loss
inline constexpr char16_t kKeyStar[] = u"\u2605";          // ★ a Link Test
inline constexpr char16_t kKeyHatched[] = u"\u25A8";       // ▨ polling off
QString KeyGlyphOf(Qt::PenStyle style);

// One entry of the key: a glyph in its colour and what it stands for.
struct KeyEntry {
  QString glyph;
  QColor colour;
  QString text;
};

// One line beside the chart: a figure, or the heading of the figures below it.
struct ChartFigure {
  ChartFigure(QString text, bool heading = false, QString explained = {})
      : text(std::move(text)), heading(heading), explained(std::move(explained)) {}
  QString text;
  bool heading;
  QString explained;  // its tooltip
};

QString LocalTime(int64_t ms, const QString& format);
// A share of probes lost, with one decimal: never "0.0%" where a probe was lost.
QString ShareWithDecimal(double share);
// A round trip in milliseconds, with fewer decimals the longer it is ("4.25 ms").
QString MsText(uint32_t us);
// part of whole as a share ("-" of nothing), with a decimal below 10%.
QString Percent(uint32_t part, uint32_t whole);

}  // namespace zl
