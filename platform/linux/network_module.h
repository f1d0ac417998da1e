#pragma once

#include "network_access.h"

#include <QString>

#include <memory>

class QObject;

// The network module (libmalvory-network.so), loaded at the first request rather than linked: Qt
// Network and what it brings (Kerberos, libproxy, ...) would otherwise be mapped and relocated at
// every start, about 1 MiB resident, for a shell that may never ask the network. Main thread only;
// a module once loaded stays.
namespace NetworkModule {
// Where it lies: beside the installed program (<prefix>/lib/malvory); for a program of the build
// tree that has none there, the module built in that tree.
QString defaultPath(const QString& programFile);
// A network access of the module at path (empty: the running program's defaultPath), its Qt objects
// children of owner; none, with why in error, when the module cannot be loaded.
std::unique_ptr<NetworkAccess> make(const QString& path, QObject* owner, QString* error);
} // namespace NetworkModule
