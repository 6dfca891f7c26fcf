// Qt
#include <QFile>

// Ours
#include "DatabaseProbe.h"
#include "PostgresServer.h"
#include "RecordDatabase.h"
#include "testutils.h"

#include <gtest/gtest.h>

namespace {

DatabaseUrl sqliteAt(const QString& path) {
    return DatabaseUrl::sqliteFile(path);
}

TEST(DatabaseProbeTest, SqliteFilesAndFolders) {
    testutils::Sandbox sandbox;
    const QString existing = sandbox.filePath(QStringLiteral("r.sqlite"));
    {
        RecordDatabase database(sqliteAt(existing), QStringLiteral("make"));
        ASSERT_TRUE(database.open());
    }
    const QString notADatabase = sandbox.filePath(QStringLiteral("notes.txt"));
    {
        QFile file(notADatabase);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
    }
    struct Case {
        QString path;
        bool reachable;
        QString says;
    };
    const Case cases[] = {
        {existing, true, QStringLiteral("接続できました")},
        {sandbox.filePath(QStringLiteral("new.sqlite")), true, QStringLiteral("新しい記録")},
        {sandbox.filePath(QStringLiteral("no-folder/new.sqlite")), false,
         QStringLiteral("記録を作れません")},
        {sandbox.mkdir(QStringLiteral("a-folder")), false,
         QStringLiteral("ファイルではありません")},
        {notADatabase, false, QStringLiteral("開けません")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const DatabaseProbe::Result result = DatabaseProbe::tryUrl(sqliteAt(c.path));
        EXPECT_EQ(result.reachable, c.reachable);
        EXPECT_TRUE(result.message.contains(c.says)) << result.message.toStdString();
    }
    // Trying creates nothing.
    EXPECT_FALSE(QFile::exists(sandbox.filePath(QStringLiteral("new.sqlite"))));
}

TEST(DatabaseProbeTest, PostgresqlServerReachedRefusedOrAbsent) {
    const auto unreachable = DatabaseUrl::parse(
        QStringLiteral("postgresql://qa:secret@127.0.0.1:1/records")); // nothing listens on port 1
    const DatabaseProbe::Result refused = DatabaseProbe::tryUrl(*unreachable);
    EXPECT_FALSE(refused.reachable);
    EXPECT_TRUE(refused.message.contains(QStringLiteral("接続できません")))
        << refused.message.toStdString();
    EXPECT_FALSE(refused.message.contains(QStringLiteral("secret")));

    if (!testutils::PostgresServer::installed()) {
        GTEST_SKIP() << "PostgreSQL 15 is not installed (scripts/setup.sh installs it)";
    }
    testutils::PostgresServer server;
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    const auto url = DatabaseUrl::parse(server.url());
    EXPECT_TRUE(DatabaseProbe::tryUrl(*url).reachable);
    const auto noDatabase = DatabaseUrl::parse(
        QString(server.url()).replace(QStringLiteral("/postgres"), QStringLiteral("/nothing")));
    const DatabaseProbe::Result absent = DatabaseProbe::tryUrl(*noDatabase);
    EXPECT_FALSE(absent.reachable);
    EXPECT_TRUE(absent.message.contains(QStringLiteral("データベース nothing がありません")))
        << absent.message.toStdString();
}

// What the drivers say, as the user reads it.
TEST(DatabaseProbeTest, DriverErrorsInTheUsersLanguage) {
    const auto pg = *DatabaseUrl::parse(QStringLiteral("postgresql://qa@db.line:5433/records"));
    struct Case {
        const char* driverSays;
        const char* userReads;
    };
    const Case cases[] = {
        {"FATAL:  password authentication failed for user \"qa\" QPSQL: Unable to connect",
         "パスワードを拒否しました"},
        {"could not translate host name \"db.line\" to address",
         "サーバ db.line:5433 に接続できません"},
        {"connection to server at \"127.0.0.1\", port 5433 failed: Connection refused",
         "接続できません"},
        {"Driver not loaded Driver not loaded", "libqt6sql6-psql をインストール"},
        {"The Qt SQL driver QPSQL is not installed", "libqt6sql6-psql をインストール"},
        {"something else entirely", "something else entirely"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(DatabaseProbe::explain(pg, QString::fromUtf8(c.driverSays))
                        .contains(QString::fromUtf8(c.userReads)))
            << c.driverSays;
    }
}

} // namespace
