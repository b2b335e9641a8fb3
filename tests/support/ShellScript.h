#pragma once

#include "support/TempHome.h"

#include <QFile>

// A real command for a test: `body` as a /bin/sh script in the test's folder, executable.
inline QString WriteShellScript(const TempHome& home, const QString& name, const QByteArray& body) {
    home.write(name, "#!/bin/sh\n" + body);
    const QString path = home.file(name);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}
