// gavrel-measure and the inspection record under attack and power cuts: killed runs, locked
// databases, forged and truncated chains, full disks, formula cells, file modes and
// passwords. Run as a shell would, with the user's data folder inside the sandbox.

// Standard library
#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <netinet/in.h>
#include <set>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

// Qt
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QThread>

// GoogleTest
#include <gtest/gtest.h>

// Ours
#include "CsvReader.h"
#include "DatabaseUrl.h"
#include "PostgresServer.h"
#include "ProgramRun.h"
#include "RecordChain.h"
#include "RecordLocations.h"
#include "RecordSpool.h"
#include "ShippedSamples.h"
#include "testutils.h"

namespace {

using testutils::ProgramRun;

class GavrelMeasureRecordSafetyTest : public testing::Test {
protected:
    QProcessEnvironment environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), sandbox.filePath(QStringLiteral("home")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                           sandbox.filePath(QStringLiteral("config")));
        return environment;
    }
    QString dataHome() const { return sandbox.filePath(QStringLiteral("data")); }
    QString keyFolder() const { return dataHome() + QStringLiteral("/Gavrel/keys"); }
    QString spoolOf(const QString& urlText) const {
        return RecordLocations::spoolFileFor(dataHome() + QStringLiteral("/Gavrel/spool"),
                                             *DatabaseUrl::parse(urlText));
    }

    ProgramRun run(const QStringList& arguments, const QString& outputFile = {},
                   const QString& workingFolder = {}) {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.setWorkingDirectory(workingFolder);
        if (!outputFile.isEmpty()) {
            process.setStandardOutputFile(outputFile);
        }
        return testutils::runToEnd(process,
                                   QStringList{QStringLiteral(GAVREL_MEASURE_PROGRAM)} + arguments);
    }

    QString sample(const char* name, const QString& as) {
        const QString path = sandbox.filePath(as);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile::copy(shipped::image(QLatin1String(name)), path);
        return path;
    }
    QString flat(const QString& as = QStringLiteral("flat.bmp")) {
        return sample("flat-128_512x480_grey8.bmp", as);
    }
    QString disc(const QString& as = QStringLiteral("disc.bmp")) {
        return sample("disc-200-at-100-100-radius-60-on-50_512x480_grey8.bmp", as);
    }

    // A folder of `count` images, hard links of two samples, every fifth one NG.
    QString imageFolder(int count) {
        const QString folder = sandbox.filePath(QStringLiteral("images"));
        QDir().mkpath(folder);
        const QString ok = flat(QStringLiteral("ok.bmp"));
        const QString ng = disc(QStringLiteral("ng.bmp"));
        for (int n = 0; n < count; ++n) {
            const QString target =
                QDir(folder).filePath(QStringLiteral("image%1.bmp").arg(n, 5, 10, QChar(u'0')));
            ::link(QFile::encodeName(n % 5 == 0 ? ng : ok).constData(),
                   QFile::encodeName(target).constData());
        }
        return folder;
    }

    // The sources of the records kept in the database and in its spool.
    std::multiset<QString> keptSources(const QString& urlText, const QString& file) {
        std::multiset<QString> sources;
        {
            QSqlDatabase database =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("count"));
            database.setDatabaseName(file);
            if (QFileInfo::exists(file) && database.open()) {
                QSqlQuery query(database);
                query.exec(QStringLiteral("SELECT source FROM measurements"));
                while (query.next()) {
                    sources.insert(query.value(0).toString());
                }
            }
            database.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("count"));
        for (const InspectionRecord& r : RecordSpool(spoolOf(urlText)).readAll()) {
            sources.insert(r.source);
        }
        return sources;
    }

    // Runs a recording run and kills it with SIGKILL once `after` rows are out; returns
    // the sources of the whole rows it printed.
    std::multiset<QString> killedRun(const QStringList& arguments, int after) {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.start(QStringLiteral(GAVREL_MEASURE_PROGRAM), arguments);
        QByteArray output;
        QElapsedTimer clock;
        clock.start();
        while (output.count('\n') < after + 1 && clock.elapsed() < 30000 &&
               process.state() != QProcess::NotRunning) {
            process.waitForReadyRead(50);
            output += process.readAllStandardOutput();
        }
        ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
        process.waitForFinished();
        output += process.readAllStandardOutput();
        std::multiset<QString> printed;
        const QList<QByteArray> lines = output.split('\n');
        // The last piece has no line end: a row cut by the kill is not a printed row.
        for (qsizetype i = 1; i + 1 < lines.size(); ++i) {
            printed.insert(QString::fromUtf8(lines[i].left(lines[i].indexOf(','))));
        }
        return printed;
    }

    static bool includes(const std::multiset<QString>& kept, const std::multiset<QString>& shown) {
        return std::includes(kept.begin(), kept.end(), shown.begin(), shown.end());
    }

    testutils::Sandbox sandbox;
};

TEST_F(GavrelMeasureRecordSafetyTest, NoPrintedRowIsLostWhenTheRunIsKilled) {
    const QString folder = imageFolder(400);
    // Killed at different points, with the database free and with its write lock held by
    // another program (so that rows go to the spool).
    const struct {
        int after;
        bool held;
    } cases[] = {{5, false}, {60, false}, {150, false}, {3, true}, {40, true}};
    int iteration = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "after " << c.after << " held " << c.held);
        const QString file = sandbox.filePath(QStringLiteral("kill%1/m.sqlite").arg(iteration++));
        const QString url = QStringLiteral("sqlite://") + file;
        ASSERT_EQ(run({QStringLiteral("--record"), url, flat()}).exitCode, 0); // makes it
        std::multiset<QString> printed;
        if (c.held) {
            QSqlDatabase holder =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
            holder.setDatabaseName(file);
            ASSERT_TRUE(holder.open());
            {
                QSqlQuery lock(holder);
                ASSERT_TRUE(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));
                printed = killedRun({QStringLiteral("--record"), url, QStringLiteral("--format"),
                                     QStringLiteral("csv"), QStringLiteral("--jobs"),
                                     QStringLiteral("2"), folder},
                                    c.after);
                lock.exec(QStringLiteral("ROLLBACK"));
            }
            holder.close();
            holder = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("holder"));
        } else {
            printed = killedRun({QStringLiteral("--record"), url, QStringLiteral("--format"),
                                 QStringLiteral("csv"), QStringLiteral("--jobs"),
                                 QStringLiteral("2"), folder},
                                c.after);
        }
        EXPECT_GE(printed.size(), std::size_t(c.after));
        const std::multiset<QString> kept = keptSources(url, file);
        EXPECT_TRUE(includes(kept, printed))
            << printed.size() << " rows printed, " << kept.size() << " kept";
        // The next run replays the spool: every printed row ends in the database, once.
        ASSERT_EQ(run({QStringLiteral("--record"), url, flat()}).exitCode, 0);
        EXPECT_EQ(RecordSpool(spoolOf(url)).count(), 0);
        const std::multiset<QString> written = keptSources(url, file);
        EXPECT_TRUE(includes(written, printed));
        EXPECT_EQ(run({QStringLiteral("--verify"), url}).exitCode, 0);
    }
}

TEST_F(GavrelMeasureRecordSafetyTest, NoPrintedRowIsLostWhenARunOnAServerIsKilled) {
    testutils::PostgresServer server;
    if (!server.isRunning()) {
        GTEST_SKIP() << server.error().toStdString();
    }
    const QString folder = imageFolder(300);
    const QString url = server.url();
    auto keptOnServer = [&] {
        std::multiset<QString> sources;
        {
            QSqlDatabase database =
                QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("server"));
            database.setHostName(QStringLiteral("127.0.0.1"));
            database.setPort(server.port());
            database.setUserName(testutils::PostgresServer::user());
            database.setDatabaseName(QStringLiteral("postgres"));
            if (database.open()) {
                QSqlQuery query(database);
                query.exec(QStringLiteral("SELECT source FROM measurements"));
                while (query.next()) {
                    sources.insert(query.value(0).toString());
                }
            }
            database.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("server"));
        for (const InspectionRecord& r : RecordSpool(spoolOf(url)).readAll()) {
            sources.insert(r.source);
        }
        return sources;
    };
    const QStringList arguments{QStringLiteral("--record"), url, QStringLiteral("--format"),
                                QStringLiteral("csv"), folder};
    std::multiset<QString> printed;
    // Killed while the server answers, then while it is frozen (rows go to the spool once the
    // write's deadline passes).
    for (const int after : {20, 120}) {
        const std::multiset<QString> shown = killedRun(arguments, after);
        printed.insert(shown.begin(), shown.end());
        EXPECT_GE(shown.size(), std::size_t(after));
        EXPECT_TRUE(includes(keptOnServer(), printed));
    }
    ASSERT_TRUE(server.freeze(true));
    const std::multiset<QString> shown = killedRun(arguments, 10);
    ASSERT_TRUE(server.freeze(false));
    printed.insert(shown.begin(), shown.end());
    EXPECT_GE(shown.size(), 10u) << "a frozen server holds no row back for long";
    EXPECT_TRUE(includes(keptOnServer(), printed));
    // The next run replays the spool into the server.
    ASSERT_EQ(run({QStringLiteral("--record"), url, flat()}).exitCode, 0);
    EXPECT_EQ(RecordSpool(spoolOf(url)).count(), 0);
    EXPECT_TRUE(includes(keptOnServer(), printed));
}

TEST_F(GavrelMeasureRecordSafetyTest, AFullSpoolDiskIsSaidAndNoRowIsPrintedWithoutItsRecord) {
    const QString file = sandbox.filePath(QStringLiteral("line/m.sqlite"));
    const QString url = QStringLiteral("sqlite://") + file;
    ASSERT_EQ(run({QStringLiteral("--record"), url, flat()}).exitCode, 0);
    const QString spoolFolder = QFileInfo(spoolOf(url)).absolutePath();
    QDir().mkpath(spoolFolder);
    const QByteArray folder = QFile::encodeName(spoolFolder);
    if (::geteuid() != 0 || ::mount("tmpfs", folder.constData(), "tmpfs", 0, "size=16k") != 0) {
        GTEST_SKIP() << "no tmpfs can be mounted here";
    }
    for (const qsizetype size : {4096, 1}) {
        const QByteArray filler =
            QFile::encodeName(spoolFolder + QStringLiteral("/filler%1").arg(size));
        const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT, 0600);
        const QByteArray block(size, 'x');
        while (::write(fd, block.constData(), std::size_t(size)) == size) {
        }
        ::close(fd);
    }
    ProgramRun result;
    {
        // The database is locked, so the records must go to the spool, which has no room.
        QSqlDatabase holder =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
        holder.setDatabaseName(file);
        ASSERT_TRUE(holder.open());
        {
            QSqlQuery lock(holder);
            ASSERT_TRUE(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));
            result = run({QStringLiteral("--record"), url, QStringLiteral("--format"),
                          QStringLiteral("csv"), flat(QStringLiteral("x.bmp")), disc()});
            lock.exec(QStringLiteral("ROLLBACK"));
        }
        holder.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("holder"));
    ::umount2(folder.constData(), MNT_DETACH);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_TRUE(result.errors.contains("No space left on device")) << result.errors.toStdString();
    EXPECT_FALSE(result.errors.contains("held by another")) << result.errors.toStdString();
    EXPECT_EQ(result.output.count('\n'), 1) << "only the header: " << result.output.toStdString();
}

TEST_F(GavrelMeasureRecordSafetyTest, ALockFileLeftByACrashBlocksNothing) {
    const QString file = sandbox.filePath(QStringLiteral("line/m.sqlite"));
    const QString url = QStringLiteral("sqlite://") + file;
    QDir().mkpath(QFileInfo(spoolOf(url)).absolutePath());
    // What an older program left behind after a crash.
    sandbox.write(QFileInfo(spoolOf(url) + QStringLiteral(".lock")).absoluteFilePath(), "");
    QFile(spoolOf(url) + QStringLiteral(".lock")).open(QIODevice::WriteOnly);
    // A holder of the spool that is killed lets go of it with its death.
    QProcess holder;
    // -o: the lock stays with flock itself, not with the command it runs.
    holder.start(QStringLiteral("flock"), {QStringLiteral("-o"), spoolOf(url),
                                           QStringLiteral("sleep"), QStringLiteral("5")});
    ASSERT_TRUE(holder.waitForStarted());
    QThread::msleep(300);
    ::kill(static_cast<pid_t>(holder.processId()), SIGKILL);
    holder.waitForFinished();
    QElapsedTimer clock;
    clock.start();
    const ProgramRun result = run({QStringLiteral("--record"), url, flat()});
    EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_TRUE(result.errors.isEmpty()) << result.errors.toStdString();
}

TEST_F(GavrelMeasureRecordSafetyTest, EveryTamperingIsCaught) {
    const QString file = sandbox.filePath(QStringLiteral("line/m.sqlite"));
    const QString url = QStringLiteral("sqlite://") + file;
    ASSERT_EQ(run({QStringLiteral("--record"), url, flat(), disc(), flat(QStringLiteral("b.bmp")),
                   flat(QStringLiteral("c.bmp"))})
                  .exitCode,
              1);
    ASSERT_EQ(run({QStringLiteral("--verify"), url}).exitCode, 0);
    const QString pristine = sandbox.filePath(QStringLiteral("pristine.sqlite"));
    ASSERT_TRUE(QFile::copy(file, pristine));
    const QString heads = RecordLocations::headsFileFor(keyFolder(), *DatabaseUrl::parse(url));
    const QByteArray pristineHeads = testutils::readAll(heads);
    ASSERT_FALSE(pristineHeads.isEmpty());

    // An unkeyed SHA-256 recomputed over the edited fields, as a script would.
    auto rehash = QStringLiteral("RECHAIN");
    const struct {
        const char* name;
        QStringList sql;
    } cases[] = {
        {"a middle row edited", {QStringLiteral("UPDATE measurements SET mean = 1 WHERE id = 2")}},
        {"a middle row edited and the chain recomputed", {rehash}},
        {"a forged row appended",
         {QStringLiteral("INSERT INTO measurements (record_uuid, measured_at, utc_offset_s, "
                         "station, operator, source, image_sha256, image_file, verdict, "
                         "previous_sha256, record_sha256, chain_form, chain_key) SELECT "
                         "'forged', measured_at, utc_offset_s, station, operator, source, "
                         "image_sha256, '', 'OK', record_sha256, record_sha256, chain_form, "
                         "chain_key FROM measurements WHERE id = 4")}},
        {"the newest rows removed", {QStringLiteral("DELETE FROM measurements WHERE id >= 3")}},
        {"every row removed", {QStringLiteral("DELETE FROM measurements")}},
        {"ids renumbered", {QStringLiteral("UPDATE measurements SET id = id + 100")}},
        {"an operator and source trading a separator",
         {QStringLiteral("UPDATE measurements SET operator = operator || char(31) || 'x', "
                         "source = substr(source, 3) WHERE id = 1")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(file);
        ASSERT_TRUE(QFile::copy(pristine, file));
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        {
            QFile restore(heads);
            ASSERT_TRUE(restore.open(QIODevice::WriteOnly));
            restore.write(pristineHeads);
        }
        {
            QSqlDatabase database =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("tamper"));
            database.setDatabaseName(file);
            ASSERT_TRUE(database.open());
            for (const QString& sql : c.sql) {
                QSqlQuery edit(database);
                if (sql == rehash) {
                    // Edit row 2 and recompute every later seal as form 1 would be.
                    ASSERT_TRUE(edit.exec(QStringLiteral("SELECT id, record_uuid, measured_at, "
                                                         "utc_offset_s, station, operator, "
                                                         "source FROM measurements ORDER BY id")));
                    ASSERT_TRUE(QSqlQuery(database).exec(
                        QStringLiteral("UPDATE measurements SET mean = 1, record_sha256 = '%1', "
                                       "chain_form = 1 WHERE id = 2")
                            .arg(QString(64, u'e'))));
                    ASSERT_TRUE(QSqlQuery(database).exec(
                        QStringLiteral(
                            "UPDATE measurements SET previous_sha256 = '%1' WHERE id = 3")
                            .arg(QString(64, u'e'))));
                } else {
                    ASSERT_TRUE(edit.exec(sql)) << sql.toStdString();
                }
            }
            database.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("tamper"));
        const ProgramRun result = run({QStringLiteral("--verify"), url});
        EXPECT_NE(result.exitCode, 0) << result.output.toStdString();
        EXPECT_FALSE(result.errors.isEmpty());
    }

    // An archived image changed behind the record's back.
    QFile::remove(file);
    ASSERT_TRUE(QFile::copy(pristine, file));
    {
        QFile restore(heads);
        ASSERT_TRUE(restore.open(QIODevice::WriteOnly));
        restore.write(pristineHeads);
    }
    const QStringList images =
        QDir(sandbox.filePath(QStringLiteral("line/archive"))).entryList(QDir::Files);
    ASSERT_EQ(images.size(), 1);
    const QString image = sandbox.filePath(QStringLiteral("line/archive/") + images[0]);
    QFile::remove(image);
    QFile::copy(shipped::image(QStringLiteral("flat-128_512x480_grey8.bmp")), image);
    const ProgramRun changed = run({QStringLiteral("--verify"), url});
    EXPECT_EQ(changed.exitCode, 1);
    EXPECT_TRUE(changed.errors.contains("archived image")) << changed.errors.toStdString();
    QFile::remove(image);
    EXPECT_EQ(run({QStringLiteral("--verify"), url}).exitCode, 1);

    // Empty and foreign files are no record, and are said to be none.
    const QString empty = sandbox.write(QStringLiteral("empty.sqlite"), "");
    const QString foreign = sandbox.write(QStringLiteral("foreign.sqlite"), "hello, world\n");
    for (const QString& other : {empty, foreign}) {
        const ProgramRun result =
            run({QStringLiteral("--verify"), QStringLiteral("sqlite://") + other});
        EXPECT_EQ(result.exitCode, 2) << other.toStdString();
        EXPECT_FALSE(result.errors.isEmpty());
    }
}

TEST_F(GavrelMeasureRecordSafetyTest, AuditsOpenAWriteProtectedCopyAndChangeNothing) {
    const QString file = sandbox.filePath(QStringLiteral("line/m.sqlite"));
    const QString url = QStringLiteral("sqlite://") + file;
    ASSERT_EQ(run({QStringLiteral("--record"), url, flat()}).exitCode, 0);
    const QString copy = sandbox.filePath(QStringLiteral("audit/m.sqlite"));
    QDir().mkpath(QFileInfo(copy).absolutePath());
    ASSERT_TRUE(QFile::copy(file, copy));
    {
        // A copy in the rollback-journal form, as a backup tool may leave it.
        QSqlDatabase database =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("journal"));
        database.setDatabaseName(copy);
        ASSERT_TRUE(database.open());
        QSqlQuery(database).exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
        database.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("journal"));
    const QByteArray before = testutils::readAll(copy);
    ASSERT_EQ(before.at(18), 1) << "not in WAL form";
    ::chmod(QFile::encodeName(copy).constData(), 0444);
    const QString copyUrl = QStringLiteral("sqlite://") + copy;
    const ProgramRun exported = run({QStringLiteral("--export"), copyUrl});
    EXPECT_EQ(exported.exitCode, 0) << exported.errors.toStdString();
    EXPECT_EQ(exported.output.count('\n'), 2);
    EXPECT_EQ(run({QStringLiteral("--verify"), copyUrl}).exitCode, 0);
    EXPECT_EQ(testutils::readAll(copy), before) << "no WAL switch, no schema work";
    EXPECT_FALSE(QFile::exists(copy + QStringLiteral("-wal")));

    // An auditor who may not write beside a copy in WAL form still reads it.
    if (::geteuid() == 0) {
        const QString walCopy = sandbox.filePath(QStringLiteral("audit2/m.sqlite"));
        QDir().mkpath(QFileInfo(walCopy).absolutePath());
        ASSERT_TRUE(QFile::copy(file, walCopy));
        ::chmod(QFile::encodeName(walCopy).constData(), 0644);
        ::chmod(QFile::encodeName(sandbox.path()).constData(), 0755);
        ::chmod(QFile::encodeName(QFileInfo(walCopy).absolutePath()).constData(), 0755);
        QProcess auditor;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), QStringLiteral("/nonexistent"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), QStringLiteral("/nonexistent"));
        auditor.setProcessEnvironment(environment);
        auditor.start(QStringLiteral("setpriv"),
                      {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                       QStringLiteral("--clear-groups"), QStringLiteral(GAVREL_MEASURE_PROGRAM),
                       QStringLiteral("--export"), QStringLiteral("sqlite://") + walCopy});
        ASSERT_TRUE(auditor.waitForFinished(60000));
        EXPECT_EQ(auditor.exitCode(), 0) << auditor.readAllStandardError().toStdString();
        EXPECT_EQ(auditor.readAllStandardOutput().count('\n'), 2);
    }
}

TEST_F(GavrelMeasureRecordSafetyTest, FormulaCellsAreNeutralisedAndNumbersStayNumbers) {
    const QString file = sandbox.filePath(QStringLiteral("line/m.sqlite"));
    const QString url = QStringLiteral("sqlite://") + file;
    const QStringList formulas{QStringLiteral("=HYPERLINK(\"http:evil\",\"click\")"),
                               QStringLiteral("+1+2"),
                               QStringLiteral("-1+2"),
                               QStringLiteral("@SUM(1,1)"),
                               QStringLiteral("\tx"),
                               QStringLiteral("\rx")};
    QStringList images;
    for (int n = 0; n < 3; ++n) {
        images << QStringLiteral("%1cmd|calc!A%2.bmp").arg(formulas[n].left(1)).arg(n);
        flat(images.back());
    }
    // Named as given, relative to the working folder.
    const ProgramRun measured =
        run(QStringList{QStringLiteral("--record"), url, QStringLiteral("--format"),
                        QStringLiteral("csv"), QStringLiteral("--tolerance"), QStringLiteral("-5"),
                        QStringLiteral("--")} +
                images,
            {}, sandbox.path());
    ASSERT_EQ(measured.exitCode, 1) << measured.errors.toStdString();
    // The measurer's CSV: the file names lead with an apostrophe.
    const std::vector<QStringList> rows = testutils::readCsv(
        QString::fromUtf8(measured.output).replace(u'\n', QStringLiteral("\r\n")));
    ASSERT_EQ(rows.size(), 4u);
    for (std::size_t i = 1; i < rows.size(); ++i) {
        EXPECT_TRUE(rows[i][0].startsWith(u'\'')) << rows[i][0].toStdString();
        EXPECT_EQ(rows[i][0].mid(1), images[int(i - 1)]);
        EXPECT_EQ(rows[i][10], QStringLiteral("-5")) << "a number stays a number";
    }
    // Stations as a spreadsheet would take them for formulas, in the export.
    {
        QSqlDatabase database =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("stations"));
        database.setDatabaseName(file);
        ASSERT_TRUE(database.open());
        for (int n = 0; n < 3; ++n) {
            QSqlQuery edit(database);
            edit.prepare(QStringLiteral("UPDATE measurements SET station = ? WHERE id = ?"));
            edit.addBindValue(formulas[n + 3 < formulas.size() ? n + 3 : n]);
            edit.addBindValue(n + 1);
            ASSERT_TRUE(edit.exec());
        }
        QSqlQuery edit(database);
        ASSERT_TRUE(edit.exec(QStringLiteral("UPDATE measurements SET operator = '%1' WHERE id = 1")
                                  .arg(formulas[0].left(1) + QStringLiteral("SUM(A1)"))));
        database.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("stations"));
    const ProgramRun exported = run({QStringLiteral("--export"), url});
    ASSERT_EQ(exported.exitCode, 0);
    const std::vector<QStringList> cells =
        testutils::readCsv(QString::fromUtf8(exported.output.mid(3)));
    ASSERT_EQ(cells.size(), 4u);
    const qsizetype station = cells[0].indexOf(QStringLiteral("station"));
    const qsizetype tolerance = cells[0].indexOf(QStringLiteral("tolerance"));
    for (std::size_t i = 1; i < cells.size(); ++i) {
        EXPECT_TRUE(cells[i][station].startsWith(u'\'')) << cells[i][station].toStdString();
        EXPECT_EQ(cells[i][tolerance], QStringLiteral("-5"));
    }
    const qsizetype operatorColumn = cells[0].indexOf(QStringLiteral("operator"));
    EXPECT_EQ(cells[1][operatorColumn], QStringLiteral("'=SUM(A1)"));
}

TEST_F(GavrelMeasureRecordSafetyTest, ExportsAreWholeOrNothingAndRefuseDevicesAndPipes) {
    const QString file = sandbox.filePath(QStringLiteral("line/m.sqlite"));
    const QString url = QStringLiteral("sqlite://") + file;
    ASSERT_EQ(run({QStringLiteral("--record"), url, flat()}).exitCode, 0);

    // Standard output on a full disk.
    const ProgramRun full = run({QStringLiteral("--export"), url}, QStringLiteral("/dev/full"));
    EXPECT_EQ(full.exitCode, 2);
    EXPECT_FALSE(full.errors.isEmpty());

    // A device and a named pipe are not replaced by a file.
    const QString fifo = sandbox.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString& target : {QStringLiteral("/dev/full"), fifo}) {
        const ProgramRun refused =
            run({QStringLiteral("--export"), url, QStringLiteral("--output"), target});
        EXPECT_EQ(refused.exitCode, 2) << target.toStdString();
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &info), 0);
        EXPECT_FALSE(S_ISREG(info.st_mode)) << target.toStdString();
    }

    // A full disk leaves an earlier export as it was.
    const QString small = sandbox.mkdir(QStringLiteral("small"));
    if (::geteuid() != 0 ||
        ::mount("tmpfs", QFile::encodeName(small).constData(), "tmpfs", 0, "size=64k") != 0) {
        GTEST_SKIP() << "no tmpfs can be mounted here";
    }
    const QString earlier = QDir(small).filePath(QStringLiteral("export.csv"));
    sandbox.write(QStringLiteral("small/export.csv"), "earlier export\n");
    for (const qsizetype size : {4096, 1}) {
        const QByteArray filler =
            QFile::encodeName(QDir(small).filePath(QStringLiteral("filler%1").arg(size)));
        const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT, 0600);
        const QByteArray block(size, 'x');
        while (::write(fd, block.constData(), std::size_t(size)) == size) {
        }
        ::close(fd);
    }
    const ProgramRun noRoom =
        run({QStringLiteral("--export"), url, QStringLiteral("--output"), earlier});
    EXPECT_EQ(noRoom.exitCode, 2) << noRoom.output.size() << ' ' << QFileInfo(earlier).size();
    EXPECT_TRUE(noRoom.errors.contains("space")) << noRoom.errors.toStdString();
    EXPECT_EQ(testutils::readAll(earlier), QByteArray("earlier export\n"))
        << QDir(small).entryList(QDir::Files).join(u' ').toStdString();
    ::umount(QFile::encodeName(small).constData());
}

TEST_F(GavrelMeasureRecordSafetyTest, RecordsSpoolAndKeysAreTheOwnersAlone) {
    const QString file = sandbox.filePath(QStringLiteral("line/m.sqlite"));
    const QString url = QStringLiteral("sqlite://") + file;
    ASSERT_EQ(run({QStringLiteral("--record"), url, disc()}).exitCode, 1);
    auto mode = [](const QString& path) {
        struct stat info {};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777)
                                                                       : -1;
    };
    EXPECT_EQ(mode(file), 0600);
    EXPECT_EQ(mode(keyFolder() + QStringLiteral("/station.key")), 0600);
    EXPECT_EQ(mode(keyFolder()), 0700);
    const QString archive = sandbox.filePath(QStringLiteral("line/archive"));
    EXPECT_EQ(mode(archive), 0700);
    for (const QString& name : QDir(archive).entryList(QDir::Files)) {
        EXPECT_EQ(mode(QDir(archive).filePath(name)), 0600) << name.toStdString();
    }
    for (const QString& name :
         QDir(QFileInfo(file).absolutePath()).entryList({QStringLiteral("m.sqlite*")})) {
        EXPECT_EQ(mode(QFileInfo(file).absoluteDir().filePath(name)), 0600) << name.toStdString();
    }
}

TEST_F(GavrelMeasureRecordSafetyTest, ConfigurationsThatCanNeverWorkAreErrorsNotSpooled) {
    const QString image = flat();
    const QString folder = sandbox.mkdir(QStringLiteral("a-folder"));
    for (const QString& url :
         {QStringLiteral("sqlite:///dev/null"), QStringLiteral("sqlite://") + folder,
          QStringLiteral("sqlite:///proc/self/none/m.sqlite")}) {
        SCOPED_TRACE(url.toStdString());
        const ProgramRun result = run({QStringLiteral("--record"), url, image});
        EXPECT_EQ(result.exitCode, 2) << result.errors.toStdString();
        EXPECT_FALSE(result.errors.contains("spool"));
        EXPECT_EQ(result.output.count('\n'), 0);
    }
    EXPECT_FALSE(QFile::exists(QStringLiteral("/dev/null-journal")));
    // Port 0 and unknown parameters are usage errors; a password is never echoed.
    for (const QString& url : {QStringLiteral("postgresql://u:s3cret@127.0.0.1:0/db"),
                               QStringLiteral("postgresql://u:s3cret@127.0.0.1/db?sslmod=require"),
                               QStringLiteral("postgresql://u:s3cret@127.0.0.1:99999999/db")}) {
        const ProgramRun result = run({QStringLiteral("--record"), url, image});
        EXPECT_EQ(result.exitCode, 64) << url.toStdString();
        EXPECT_FALSE(result.errors.contains("s3cret")) << result.errors.toStdString();
    }
}

TEST_F(GavrelMeasureRecordSafetyTest, OneSpoolPerDatabaseHoweverItsUrlIsSpelled) {
    EXPECT_EQ(spoolOf(QStringLiteral("postgresql://a@127.0.0.1:5432/db")),
              spoolOf(QStringLiteral("postgresql://b:pw@localhost/db")));
    EXPECT_NE(spoolOf(QStringLiteral("postgresql://a@127.0.0.1:5432/db")),
              spoolOf(QStringLiteral("postgresql://a@127.0.0.1:5433/db")));
    const QString file = sandbox.filePath(QStringLiteral("line/m.sqlite"));
    QDir().mkpath(sandbox.filePath(QStringLiteral("line/sub")));
    EXPECT_EQ(spoolOf(QStringLiteral("sqlite://") + file),
              spoolOf(QStringLiteral("sqlite://") +
                      sandbox.filePath(QStringLiteral("line/sub/../m.sqlite"))));
}

TEST_F(GavrelMeasureRecordSafetyTest, NonFiniteStandardsAndTolerancesAreUsageErrors) {
    const QString image = flat();
    for (const char* option : {"--tolerance", "--standard"}) {
        for (const char* value : {"1e999", "-1e999", "1e400"}) {
            const ProgramRun result = run({QLatin1String(option), QLatin1String(value), image});
            EXPECT_EQ(result.exitCode, 64) << option << ' ' << value;
        }
    }
}

TEST_F(GavrelMeasureRecordSafetyTest, APasswordIsNeverInTheProcessListOrAMessage) {
    // A server that takes the connection and never answers: the run waits a few seconds.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const QString url =
        QStringLiteral("postgresql://qa:s3cret@127.0.0.1:%1/records").arg(ntohs(address.sin_port));
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(QStringLiteral(GAVREL_MEASURE_PROGRAM),
                  {QStringLiteral("--record"), url, flat()});
    ASSERT_TRUE(process.waitForStarted());
    QThread::msleep(700);
    const QByteArray commandLine =
        testutils::readAll(QStringLiteral("/proc/%1/cmdline").arg(process.processId()));
    EXPECT_FALSE(commandLine.isEmpty());
    EXPECT_FALSE(commandLine.contains("s3cret")) << commandLine.toStdString();
    ASSERT_TRUE(process.waitForFinished(60000));
    ::close(listener);
    const QByteArray errors = process.readAllStandardError();
    EXPECT_FALSE(errors.contains("s3cret")) << errors.toStdString();
    // The server never answered: the row waits in the spool and says so.
    EXPECT_EQ(process.exitCode(), 0) << errors.toStdString();
    EXPECT_TRUE(errors.contains("spool")) << errors.toStdString();
    EXPECT_EQ(RecordSpool(spoolOf(url)).count(), 1);

    // Hiding happens after the arguments are read: what looks like a password in a path is
    // still used as written.
    const QString odd = sandbox.filePath(QStringLiteral("a:b@c/m.sqlite"));
    const ProgramRun recorded =
        run({QStringLiteral("--record"), QStringLiteral("sqlite://") + odd, flat()});
    EXPECT_EQ(recorded.exitCode, 0) << recorded.errors.toStdString();
    EXPECT_TRUE(QFile::exists(odd));
}

} // namespace
