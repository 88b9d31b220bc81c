// Latin-1 check for typed and pasted text.
#include "frontend/Latin1Validator.h"

QString FirstNonLatin1(const QString& text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i].unicode() > 0xFF) {
      // A character outside the basic plane is a surrogate pair: show it whole.
      const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
      return text.mid(i, length);
    }
  }
  return {};
}

QString NonLatin1Message(const QString& character) {
  return QStringLiteral(
             "\"%1\" cannot be used here: the launcher's files and the game keep names in "
             "Latin-1 (Western European letters only).")
      .arg(character);
}

QValidator::State TLatin1Validator::validate(QString& input, int&) const {
  const QString refused = FirstNonLatin1(input);
  if (refused.isEmpty()) return Acceptable;
  emit Refused(refused);
  return Invalid;
}
