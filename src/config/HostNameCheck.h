#pragma once

#include <QString>

// Why a value cannot be a host name the host check could look up, in plain words, with the
// value to write instead where one can be told (`fix`, else empty). Empty when it can be one.
// The value is taken as written, blanks and all: the caller says those.
QString HostNameProblem(const QString& value, QString* fix);
