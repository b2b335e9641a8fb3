#include "FuzzCorpus.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

void RunSeedCorpus(const QString& folder, FuzzTarget target) {
    const QDir corpus(folder);
    const QStringList names = corpus.entryList(QDir::Files);
    ASSERT_FALSE(names.isEmpty()) << folder.toStdString();
    for (const QString& name : names) {
        QFile file(corpus.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray bytes = file.readAll();
        EXPECT_EQ(target(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                         static_cast<std::size_t>(bytes.size())),
                  0)
            << name.toStdString();
    }
}
