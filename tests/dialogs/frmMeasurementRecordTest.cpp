// Standard library
#include <vector>

// Qt
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSqlQuery>
#include <QTimeZone>

// Ours
#include "RecordDatabase.h"
#include "RecordPageModel.h"
#include "RecordSettings.h"
#include "frmMeasurementRecord.h"
#include "frmRecordSettings.h"
#include "testutils.h"

#include <gtest/gtest.h>

namespace {

InspectionRecord judged(int n) {
    InspectionRecord r;
    r.uuid = QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QChar(u'0'));
    r.measuredAt = QDateTime::fromMSecsSinceEpoch(1767225600000LL + n * 60000LL, QTimeZone::utc());
    r.station = n % 2 ? QStringLiteral("検査台B") : QStringLiteral("検査台A");
    r.operatorName = QStringLiteral("山田");
    r.source = QStringLiteral("画像%1.bmp").arg(n);
    r.imageSha256 = QString(64, u'c');
    r.imageFile = QStringLiteral("");
    r.mean = n % 10 == 0 ? 100.0 : 130.0;
    r.standard = 128;
    r.tolerance = 20;
    r.verdict = n % 10 == 0 ? QStringLiteral("NG") : QStringLiteral("OK");
    return r;
}

class frmMeasurementRecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        config.url = DatabaseUrl::sqliteFile(sandbox.filePath(QStringLiteral("m.sqlite")));
        config.archiveFolder = sandbox.filePath(QStringLiteral("archive"));
        RecordDatabase database(config.url, QStringLiteral("fill"));
        std::vector<InspectionRecord> batch;
        for (int n = 0; n < 450; ++n) {
            batch.push_back(judged(n));
        }
        ASSERT_EQ(database.write(batch), 450);
        // One mean edited after it was recorded.
        ASSERT_TRUE(QSqlQuery(database.connection())
                        .exec(QStringLiteral("UPDATE measurements SET mean = 131 WHERE id = 448")));
    }

    testutils::Sandbox sandbox;
    RecordConfig config;
};

TEST_F(frmMeasurementRecordTest, ReadsNewestFirstAPageAtATimeAndMarksTheBrokenLink) {
    frmMeasurementRecord window(config);
    RecordPageModel& model = *window.model();
    ASSERT_EQ(model.rowCount(), RecordPageModel::kPageSize);
    EXPECT_EQ(model.record(0).id, 450);
    EXPECT_EQ(model.record(1).id, 449);
    EXPECT_TRUE(model.linkBroken(2)); // id 448
    EXPECT_FALSE(model.linkBroken(0));
    EXPECT_EQ(model.brokenShown(), 1);
    EXPECT_FALSE(window.findChild<QLabel*>(QStringLiteral("lblStatus"))->text().isEmpty());
    while (model.canFetchMore()) {
        model.fetchMore();
    }
    ASSERT_EQ(model.rowCount(), 450);
    EXPECT_EQ(model.record(449).id, 1);
    EXPECT_TRUE(window.summaryText().contains(QStringLiteral("件数 450")));
    EXPECT_TRUE(window.summaryText().contains(QStringLiteral("NG 45")));
    EXPECT_TRUE(window.summaryText().contains(QStringLiteral("歩留まり 90.0%")));
    EXPECT_TRUE(window.summaryText().contains(QStringLiteral("平均濃度 127.00")));
}

TEST_F(frmMeasurementRecordTest, FiltersDriveTableSummaryAndExport) {
    frmMeasurementRecord window(config);
    auto combos = window.findChildren<QComboBox*>();
    ASSERT_EQ(combos.size(), 2);
    combos[0]->setCurrentText(QStringLiteral("NG"));
    combos[1]->setCurrentText(QStringLiteral("検査台A"));
    window.refresh();
    EXPECT_EQ(window.model()->rowCount(), 45);
    for (int row = 0; row < window.model()->rowCount(); ++row) {
        EXPECT_EQ(window.model()->record(row).verdict, QStringLiteral("NG"));
    }
    EXPECT_TRUE(window.summaryText().contains(QStringLiteral("件数 45")));
    EXPECT_TRUE(window.summaryText().contains(QStringLiteral("歩留まり 0.0%")));

    window.findChild<QLineEdit*>()->setText(QStringLiteral("画像44"));
    window.refresh();
    EXPECT_EQ(window.model()->rowCount(), 1); // 画像440
    const QString csv = sandbox.filePath(QStringLiteral("out.csv"));
    QString error;
    ASSERT_TRUE(window.exportCsv(csv, &error)) << error.toStdString();
    const QByteArray bytes = testutils::readAll(csv);
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_EQ(bytes.count("\r\n"), 2);
    EXPECT_TRUE(bytes.contains(QStringLiteral("画像440.bmp").toUtf8()));
}

TEST_F(frmMeasurementRecordTest, AMissingDatabaseIsSaidInTheWindow) {
    RecordConfig missing = config;
    missing.url = DatabaseUrl::sqliteFile(sandbox.mkdir(QStringLiteral("a-folder")));
    frmMeasurementRecord window(missing);
    EXPECT_EQ(window.model()->rowCount(), 0);
    EXPECT_TRUE(window.findChild<QLabel*>(QStringLiteral("lblStatus"))
                    ->text()
                    .startsWith(QStringLiteral("記録を開けません")));
}

TEST(frmRecordSettingsTest, KeepsAReadableUrlAndRefusesTheRest) {
    testutils::Sandbox sandbox;
    QSettings store(sandbox.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    RecordSettings settings(store);
    frmRecordSettings dialog(settings);
    auto* url = dialog.findChild<QLineEdit*>(QStringLiteral("txtDatabaseUrl"));
    auto* station = dialog.findChild<QLineEdit*>(QStringLiteral("txtStation"));
    auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("cmdOK"));
    url->setText(QStringLiteral("mysql://x/y"));
    ok->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(dialog.findChild<QLabel*>(QStringLiteral("lblError"))->text().isEmpty());
    EXPECT_TRUE(settings.databaseUrlText().isEmpty());

    url->setText(QStringLiteral(" postgresql://qa@db.line:5432/records "));
    station->setText(QStringLiteral("検査台3"));
    dialog.findChild<QCheckBox*>(QStringLiteral("chkKeepOkImages"))->setChecked(true);
    ok->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const RecordConfig resolved = settings.config();
    EXPECT_EQ(resolved.url.host(), QStringLiteral("db.line"));
    EXPECT_EQ(resolved.station, QStringLiteral("検査台3"));
    EXPECT_TRUE(resolved.keepOkImages);
}

TEST(frmRecordSettingsTest, NeverShowsAStoredPasswordAndRefusesControlCharacters) {
    testutils::Sandbox sandbox;
    const QString file = sandbox.filePath(QStringLiteral("settings.ini"));
    QSettings store(file, QSettings::IniFormat);
    RecordSettings settings(store);
    settings.setDatabaseUrlText(QStringLiteral("postgresql://qa:s3cret@db.line:5432/records"));
    EXPECT_EQ(QFileInfo(file).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0)
        << "a settings file holding a password is its owner's alone";
    {
        frmRecordSettings dialog(settings);
        auto* url = dialog.findChild<QLineEdit*>(QStringLiteral("txtDatabaseUrl"));
        EXPECT_FALSE(url->text().contains(QStringLiteral("s3cret"))) << url->text().toStdString();
        auto* station = dialog.findChild<QLineEdit*>(QStringLiteral("txtStation"));
        auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("cmdOK"));
        for (const QString& bad : {QStringLiteral("line\t1"),
                                   QStringLiteral("line\x1f"
                                                  "1"),
                                   QStringLiteral("line\x7f"), QStringLiteral("line\u200e")}) {
            station->setText(bad);
            ok->click();
            EXPECT_EQ(dialog.result(), QDialog::Rejected);
            EXPECT_FALSE(dialog.findChild<QLabel*>(QStringLiteral("lblError"))->text().isEmpty());
        }
        station->setText(QStringLiteral("検査台3"));
        ok->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    // Unchanged, the URL keeps its password.
    EXPECT_EQ(settings.config().url.password(), QStringLiteral("s3cret"));
}

} // namespace
