#include "network_module.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <dlfcn.h>

namespace {

QString runningProgram()
{
    if (QCoreApplication::instance()) {
        return QCoreApplication::applicationFilePath();
    }
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

QString loadFailure(const char* why)
{
    return QStringLiteral("Malvory's network module could not be loaded: %1")
        .arg(why ? QString::fromLocal8Bit(why) : QStringLiteral("no reason given"));
}

// The factory of the module at path, loaded on the first call for that path; a failed load is tried
// again at the next request (a package upgrade may have put the module back meanwhile).
MakeNetworkAccess factory(const QString& path, QString* error)
{
    static QHash<QString, MakeNetworkAccess> loaded;
    if (const MakeNetworkAccess make = loaded.value(path)) {
        return make;
    }
    // A local file: loading it is quick enough for the main thread. RTLD_LOCAL: its symbols stay its own.
    void* module = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        *error = loadFailure(::dlerror());
        return nullptr;
    }
    const auto make = reinterpret_cast<MakeNetworkAccess>(::dlsym(module, networkModuleFactory));
    if (!make) {
        *error = loadFailure(::dlerror());
        ::dlclose(module);
        return nullptr;
    }
    loaded.insert(path, make);
    return make;
}

} // namespace

QString NetworkModule::defaultPath(const QString& programFile)
{
    const QFileInfo program(programFile);
    const QString installed
        = QDir::cleanPath(program.absolutePath() + QStringLiteral("/../lib/malvory/libmalvory-network.so"));
    // A program of the build tree (the shell, a test program) takes the module built there; only
    // such a program: an installed one never loads a library from where its build happened to lie.
    const QString built = QStringLiteral(MALVORY_BUILD_NETWORK_MODULE);
    const QString buildTree = QFileInfo(built).absolutePath() + u'/';
    const QString where = program.exists() ? program.canonicalFilePath() : program.absoluteFilePath();
    if (!QFileInfo(installed).isFile() && where.startsWith(buildTree)) {
        return built;
    }
    return installed;
}

std::unique_ptr<NetworkAccess> NetworkModule::make(const QString& path, QObject* owner, QString* error)
{
    const QString file = path.isEmpty() ? defaultPath(runningProgram()) : path;
    const MakeNetworkAccess make = factory(file, error);
    if (!make) {
        return nullptr;
    }
    std::unique_ptr<NetworkAccess> access(make(networkModuleInterface, owner));
    if (!access) {
        *error
            = QStringLiteral("Malvory's network module %1 belongs to another version of Malvory.").arg(file);
    }
    return access;
}
