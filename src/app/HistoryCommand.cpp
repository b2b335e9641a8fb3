#include "app/HistoryCommand.h"

#include "history/HistoryTable.h"
#include "history/ResetHistory.h"

#include <QDir>
#include <QFileInfo>

int HistoryCommand(const Environment& env, const platform::FileSync& files, QTextStream& out,
                   QTextStream& err) {
    const QString runLog = env.runLogFile.isEmpty()
                               ? QDir(env.home).filePath(QStringLiteral("RunLog.txt"))
                               : env.runLogFile;
    const ResetHistory history(QFileInfo(runLog).absolutePath(), files);
    QList<HistoryRecord> records;
    QString error;
    if (!history.Read(&records, &error)) {
        err << history.filePath() << ": " << error << '\n';
        return 1;
    }
    out << history.filePath() << '\n' << HistoryTable(records);
    return 0;
}
