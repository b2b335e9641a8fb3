#include "PackageTools.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QStandardPaths>

ToolRun RunTool(const QString& program, const QStringList& arguments, int timeoutMs,
                const QProcessEnvironment& env) {
    QProcess process;
    QProcessEnvironment childEnv = env;
    childEnv.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    process.setProcessEnvironment(childEnv);
    process.start(program, arguments);
    ToolRun run;
    if (!process.waitForStarted(10000)) {
        run.errors = process.errorString().toUtf8();
        return run;
    }
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
        run.output = process.readAllStandardOutput();
        run.errors = process.readAllStandardError() + "\n(did not end in time)";
        return run;
    }
    run.output = process.readAllStandardOutput();
    run.errors = process.readAllStandardError();
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return run;
}

bool HasTool(const QString& name) {
    return !QStandardPaths::findExecutable(name).isEmpty();
}

QString BuildDir() {
    return qEnvironmentVariable("BRINDLECOVE_BUILD_DIR");
}

QStringList FilesUnder(const QString& root) {
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    files.sort();
    return files;
}
