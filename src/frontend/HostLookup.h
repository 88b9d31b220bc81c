// Turning a server's address text into an IPv4 address without blocking the
// window: the dotted-quad rule first, then the system resolver in the
// background (so /etc/hosts and search domains work).
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

// Answers with the first IPv4 address of name, or nullopt; done runs later on
// context's thread, and not at all once context is gone.
using THostLookup = std::function<void(const QString& name, QObject* context,
                                       std::function<void(std::optional<quint32>)> done)>;

// The system resolver (QHostInfo).
THostLookup SystemHostLookup();

// The address of a text that passes the dotted-quad check (leading zeros and
// all, as the game reads it); nullopt for a name.
std::optional<quint32> DottedQuad(const QString& text);
