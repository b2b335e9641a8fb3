#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <string>

// What a command said and how it ended.
struct ToolRun {
    int exitCode = -1; // -1: it could not start or did not end in time
    QByteArray output; // standard output
    QByteArray errors; // standard error
    std::string said() const { return (output + errors).toStdString(); }
};

// Runs a program to its end; a sanitized child keeps its leaks to itself, as the tests do.
ToolRun RunTool(const QString& program, const QStringList& arguments, int timeoutMs = 120000,
                const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());

// Whether a tool is on PATH: the tests that need one say which package brings it when it is not.
bool HasTool(const QString& name);

// The build tree of these tests (BRINDLECOVE_BUILD_DIR, as ctest gives it).
QString BuildDir();

// Every file (not folder) under `root`, as paths relative to it, sorted.
QStringList FilesUnder(const QString& root);
