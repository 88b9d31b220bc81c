// The system resolver behind THostLookup.
#include "frontend/HostLookup.h"

#include <QHostAddress>
#include <QHostInfo>

#include "frontend/Latin1Validator.h"
#include "net/vrxDNSResolve.h"

THostLookup SystemHostLookup() {
  return
      [](const QString& name, QObject* context, std::function<void(std::optional<quint32>)> done) {
        QHostInfo::lookupHost(name, context, [done = std::move(done)](const QHostInfo& info) {
          for (const QHostAddress& address : info.addresses()) {
            bool isIPv4 = false;
            const quint32 value = address.toIPv4Address(&isIPv4);
            if (isIPv4) return done(value);
          }
          done(std::nullopt);
        });
      };
}

std::optional<quint32> DottedQuad(const QString& text) {
  // Host texts are 8-bit, as in the list file; anything else is a name.
  if (!FirstNonLatin1(text).isEmpty()) return std::nullopt;
  return DottedQuadAddress(text.toLatin1().toStdString());
}
