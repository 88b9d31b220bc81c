// "Options.ini": the launcher's settings as key=value lines in a fixed order.
#pragma once

#include <QByteArray>

#include "frontend/FrontendSettings.h"

// Every setting from its key; a missing key gives an empty text or an
// unchecked box, and a box is checked only by the exact value "TRUE". The
// password is left at its default (it is never stored).
TFrontendSettings ReadOptionsIni(const QByteArray& bytes);

// All settings but the password, in the fixed key order, CR LF after each line;
// a setting with an empty value is left out.
QByteArray WriteOptionsIni(const TFrontendSettings& settings);
