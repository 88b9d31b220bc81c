// Refuses text that cannot be written as 8-bit Latin-1, the encoding of the
// settings files and of names in the game's datagrams.
#pragma once

#include <QString>
#include <QValidator>

// The first character of text outside Latin-1; empty when there is none.
QString FirstNonLatin1(const QString& text);

// The message shown when character is refused.
QString NonLatin1Message(const QString& character);

class TLatin1Validator : public QValidator {
  Q_OBJECT

 public:
  using QValidator::QValidator;
  State validate(QString& input, int& pos) const override;

 signals:
  // Emitted for each refused input with the first character that cannot be kept.
  void Refused(const QString& character) const;
};
