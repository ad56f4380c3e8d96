// SPDX-License-Identifier: GPL-3.0-or-later
#include "settingsfile.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

// Puts a file, a folder, a FIFO or nothing at a path and checks whether SettingsFile::open() hands
// back settings or a reason for refusing. An empty reason and usable settings must come together.
// A second test writes awkward names and numbers through QSettings itself, so that the refusals do
// not reach what the tuner may store.
class TestSettingsFile : public QObject
{
    Q_OBJECT

private slots:
    void takesOnlyWhatTheTunerWrites_data();
    void takesOnlyWhatTheTunerWrites();
    void whatItWritesItTakesAgain();
};

void TestSettingsFile::takesOnlyWhatTheTunerWrites_data()
{
    QTest::addColumn<QByteArray>("text");   // "FIFO" or "FOLDER" for those
    QTest::addColumn<QString>("why");       // empty: taken
    const QString stored = "it holds a stored object, which the tuner never writes";
    // Empty text creates no file at all, and a missing file has to be accepted.
    QTest::newRow("none there yet") << QByteArray() << QString();
    // The @ here ends a quoted text and does not begin a value, so it is no stored object.
    QTest::newRow("text and numbers") << QByteArray("[General]\ninstrument=\"Guitar, \\\"mine\\\"\\t@\"\nreference=442\n")
                                      << QString();
    // The file holds two backslashes and an x. The pair is one escaped backslash, so the x after
    // it starts no hexadecimal escape.
    QTest::newRow("an escaped backslash before an x") << QByteArray("device=C:\\\\x\n") << QString();
    QTest::newRow("a stored object") << QByteArray("[Piano]\n49=@Variant(\\0\\0\\0\\x7f\\xff\\xff\\xff\\xff)\n") << stored;
    // 0x40 is 64, the code of @, so the value must be judged after its escapes are read.
    QTest::newRow("an @ spelt in hexadecimal") << QByteArray("49=\\x40Variant(x)\n") << stored;
    // Octal 100 is 64 as well, and \x74 is the letter t.
    QTest::newRow("an @ spelt in octal") << QByteArray("49=\\100Varian\\x74(x)\n") << stored;
    // What a fuzzer found: a few hundred bytes that asked QSettings for 25 GB.
    QTest::newRow("the file that asked for 25 GB")
        << QByteArray::fromBase64("W1BpYW5vJTI1MjAlMjUyODg4JTI1MjBrZXlzJTI1MkMlMjUyMEEwJTI1MjB0byUyNTIwQzglMjUyOV0KMD0xZS00Cj"
                                  "g5PTFlLTQKLTE9MWUtNAoxPTAKMj0tM2UtNAozPW5hbgo1PWluZgotNj0xZTMwOAo3PTFlLTMuMjAKOD1hYmMKOT1"
                                  "AVmFyaWFudChcMFwwXDBcW0dlbmVyYWxdeDZcMFwwXDBcMFwwXDBcAAJYMWIpCjEwPTJlLTQKMTE9MHgxMAoxMj0g"
                                  "M2UtNCAKMTM9IjT///////////////////////9lLTUiCjE0PTVlLTQsIDZlLTQK")
        << stored;
    // Opening a FIFO for reading normally waits for a writer, so a plain open could hang the
    // program.
    QTest::newRow("a FIFO") << QByteArray("FIFO") << "it is not a file";
    QTest::newRow("a folder") << QByteArray("FOLDER") << "it is a folder";
    // One byte over the limit, and only newlines, so nothing but the size can be the reason.
    QTest::newRow("over a megabyte") << QByteArray(1024 * 1024 + 1, '\n') << "it is larger than 1 MiB";
}

void TestSettingsFile::takesOnlyWhatTheTunerWrites()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, why);
    QTemporaryDir folder;
    const QString path = folder.filePath("choices.conf");
    if (text == "FIFO") {
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (text == "FOLDER") {
        QVERIFY(QDir().mkdir(path));
    } else if (!text.isEmpty()) {
        // The file closes at the end of this branch, which puts the text on disk before open()
        // reads it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    QString said;
    const auto settings = SettingsFile::open(path, said);
    QCOMPARE(said, why);
    QCOMPARE(bool(settings), why.isEmpty());
}

// Whatever QSettings writes of text and numbers, it is taken back.
void TestSettingsFile::whatItWritesItTakesAgain()
{
    QTemporaryDir folder;
    const QString path = folder.filePath("choices.conf");
    // The name holds quotes, a tab, an @, a letter beyond ASCII and real backslashes before x40
    // and 100, which must not be taken for escapes.
    const QString name = QString::fromUtf8("Mic \"@home\"\t\\x40, Büro\\100");
    {
        // The block matters: QSettings writes its pending values when it is destroyed, before the
        // file is opened again.
        QSettings settings(path, QSettings::IniFormat);
        settings.setValue("device", name);
        settings.setValue("@reference", 415.3);
        settings.beginGroup("Piano/one");
        settings.setValue("49", 1.5e-4);
    }
    QString why;
    const auto settings = SettingsFile::open(path, why);
    QVERIFY2(settings, qPrintable(why));
    QCOMPARE(settings->value("device").toString(), name);
    QCOMPARE(settings->value("@reference").toDouble(), 415.3);
    QCOMPARE(settings->value("Piano/one/49").toDouble(), 1.5e-4);
}

QTEST_GUILESS_MAIN(TestSettingsFile)
#include "tst_settingsfile.moc"
