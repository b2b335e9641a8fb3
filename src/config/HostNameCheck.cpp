#include "config/HostNameCheck.h"

#include <QStringList>
#include <QUrl>

namespace {

bool IsHostLabel(const QString& label) {
    if (label.isEmpty() || label.size() > 63 || label.startsWith(u'-') || label.endsWith(u'-'))
        return false;
    for (const QChar c : label)
        if (!(c.isDigit() || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'-'))
            return false;
    return true;
}

// A name in letters, digits and hyphens, or one whose non-ASCII letters have an ASCII form.
bool IsHostName(const QString& name) {
    QString ascii = QString::fromLatin1(QUrl::toAce(name));
    if (ascii.isEmpty())
        return false;
    if (ascii.endsWith(u'.'))
        ascii.chop(1);
    if (ascii.isEmpty() || ascii.size() > 253)
        return false;
    for (const QString& label : ascii.split(u'.'))
        if (!IsHostLabel(label))
            return false;
    return true;
}

// An IPv6 address as written: hex groups and colons (an IPv4 tail allowed). IPv4 addresses
// pass as names: their labels are digits.
bool IsIpv6Address(const QString& name) {
    if (name.count(u':') < 2)
        return false;
    for (const QChar c : name)
        if (!(c.isDigit() || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F') || c == u':' ||
              c == u'.'))
            return false;
    return name.contains(QLatin1String("::")) || name.count(u':') == 7;
}

} // namespace

QString HostNameProblem(const QString& value, QString* fix) {
    fix->clear();
    const QString name = value.trimmed();
    if (name.isEmpty() || IsIpv6Address(name))
        return {};
    if (name.contains(QLatin1String("://")) || name.contains(u'/')) {
        const QUrl url = QUrl::fromUserInput(name);
        if (url.isValid() && IsHostName(url.host()))
            *fix = url.host();
        return QStringLiteral("is an address, not a host name");
    }
    if (const qsizetype colon = name.lastIndexOf(u':'); colon > 0 && !name.contains(u'[')) {
        const QString host = name.left(colon);
        if (IsHostName(host))
            *fix = host;
        return QStringLiteral("names a port; the check looks up a host name only");
    }
    if (!IsHostName(name))
        return QStringLiteral("cannot be a host name (letters, digits, \"-\" and \".\" only, "
                              "labels of 1 to 63, at most 253 in all)");
    return {};
}
