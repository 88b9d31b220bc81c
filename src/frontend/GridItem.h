// A server grid cell that sorts numbers as numbers: ports, "3/16" players, and
// pings, with texts such as "N/A" after every number.
#pragma once

#include <QTableWidgetItem>
#include <optional>

// The number a cell's text starts with (digits before any "/"); nullopt when
// it does not start with one.
std::optional<qint64> LeadingNumber(const QString& text);

class TGridItem : public QTableWidgetItem {
 public:
  TGridItem(const QString& text, bool numeric);
  bool operator<(const QTableWidgetItem& other) const override;
  QTableWidgetItem* clone() const override { return new TGridItem(*this); }

 private:
  bool numeric_;
};
