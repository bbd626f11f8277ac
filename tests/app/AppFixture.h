// A private user for tests that start the program: home, data and runtime
// folders in a temporary folder, and a copy of the built data container.
#pragma once

#include "editor/DataContainer.h"
#include "tests/support/TestSupport.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <vector>

namespace kavro::test {

class PrivateUser {
public:
    PrivateUser()
    {
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR",
                                 DataContainerVariable})
            saved_.push_back({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        QDir().mkpath(Path("home"));
        QDir().mkpath(Path("runtime"));
        QFile::setPermissions(Path("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir().mkpath(Path("sites"));
        qputenv("HOME", Path("home").toUtf8());
        qputenv("XDG_DATA_HOME", Path("home/data").toUtf8());
        qputenv("XDG_CONFIG_HOME", Path("home/config").toUtf8());
        qputenv("XDG_RUNTIME_DIR", Path("runtime").toUtf8());
        QFile::copy(KAVRO_BUILT_DATA_CONTAINER, DataContainer());
        QFile::setPermissions(DataContainer(), QFile::ReadOwner | QFile::WriteOwner);
        qputenv(DataContainerVariable, DataContainer().toUtf8());
    }
    ~PrivateUser()
    {
        for (const auto& s : saved_)
            s.set ? qputenv(s.name, s.value) : qunsetenv(s.name);
    }
    QString Path(const QString& name) const { return QString::fromStdString(dir_.path()) + "/" + name; }
    QString DataContainer() const { return Path("Kavro.qrm"); }
    QString Sites() const { return Path("sites") + "/"; }

private:
    TempDir dir_;
    struct Saved {
        const char* name;
        QByteArray value;
        bool set;
    };
    std::vector<Saved> saved_;
};

} // namespace kavro::test
