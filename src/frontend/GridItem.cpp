// Ordering of server grid cells.
#include "frontend/GridItem.h"

// Trims, then reads digits up to the first other character, so "3/16" gives 3 and "N/A" gives
// nullopt. More than 12 digits also give nullopt, which keeps value well inside qint64.
std::optional<qint64> LeadingNumber(const QString& text) {
  const QString trimmed = text.trimmed();
  qint64 value = 0;
  qsizetype digits = 0;
  for (const QChar c : trimmed) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) break;
    if (++digits > 12) return std::nullopt;
    value = value * 10 + (c.unicode() - '0');
  }
  if (digits == 0) return std::nullopt;
  return value;
}

TGridItem::TGridItem(const QString& text, bool numeric)
    : QTableWidgetItem(text, QTableWidgetItem::UserType), numeric_(numeric) {}

bool TGridItem::operator<(const QTableWidgetItem& other) const {
  if (numeric_) {
    const auto mine = LeadingNumber(text());
    const auto theirs = LeadingNumber(other.text());
    if (mine && theirs && *mine != *theirs) return *mine < *theirs;
    // When only one side has a number, that side sorts first, so "N/A" follows every ping. Equal
    // numbers fall through to the text compare, where "3/16" sorts before "3/8".
    if (mine.has_value() != theirs.has_value()) return mine.has_value();
  }
  return text().compare(other.text(), Qt::CaseInsensitive) < 0;
}
