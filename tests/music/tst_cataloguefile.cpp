// SPDX-License-Identifier: GPL-3.0-or-later
#include "cataloguefile.h"

#include "music.h"
#include "savelock.h"
#include "stiffnessrecord.h"
#include "tunedinstrument.h"
#include "workingdirectory.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <cmath>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// A list because Music takes its temperament folders as one. The _data slot of
// everyShippedTuningReadsBack reads the first entry itself to find the .scl files.
const QStringList shipped = {QStringLiteral(TUNER_SOURCE_DIR "/data/temperaments")};

// One row of notes, each with its cents.
Instrument instrumentOf(const QString &name, const QList<int> &notes, const QList<double> &cents)
{
    // Both lists are wrapped in one outer list, so the tests reach the c-th note as row 0, column
    // c, and its cents at the same place in offsets.
    Instrument instrument;
    instrument.name = name;
    instrument.rows = {notes};
    instrument.offsets = {cents};
    return instrument;
}

// A parse error is not reported here: the caller gets whatever read() had put in the list. The
// tests therefore check the number or the names of what comes back.
QList<Instrument> instrumentsIn(const QByteArray &text)
{
    QXmlStreamReader xml(text);
    QList<Instrument> read;
    CatalogueFile().read(xml, read);
    return read;
}

// The marker for a file that does not open differs from every text the tests compare with, so a
// vanished catalogue fails the comparison instead of passing as an empty one.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Replaces what the file held. The QFile closes on return, so its buffer is written out before the
// caller goes on to fill the disk, remount it or start a save.
bool writeFile(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// The files in a folder but those named.
QStringList othersIn(const QString &folder, const QStringList &known)
{
    // System brings in FIFOs and the like, Hidden the names that start with a dot. Without them a
    // temporary file left by a save could go unseen.
    QStringList others = QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString &name : known)
        others.removeAll(name);
    return others;
}

// A small tmpfs of its own, where root may mount one; unmounted when it goes.
class SmallDisk
{
public:
    // Failing to mount is no error here: mounted stays false, and the test has to ask isMounted()
    // and skip, or it would run on the ordinary disk.
    explicit SmallDisk(int kilobytes)
    {
        if (geteuid() != 0 || !folder.isValid())
            return;
        // execute() gives the exit code, or a negative number if mount did not start or crashed,
        // so 0 alone counts as mounted.
        mounted = QProcess::execute("mount", {"-t", "tmpfs", "-o", QString("size=%1k").arg(kilobytes), "tmpfs",
                                              folder.path()}) == 0;
    }
    // The body of a destructor runs before the members go, so the disk is unmounted before
    // QTemporaryDir removes the folder. A folder still mounted on could not be removed.
    ~SmallDisk()
    {
        if (mounted)
            QProcess::execute("umount", {folder.path()});
    }
    // A remount keeps what is on the disk, so a file written beforehand can still be compared
    // afterwards.
    bool makeReadOnly() { return QProcess::execute("mount", {"-o", "remount,ro", folder.path()}) == 0; }
    bool isMounted() const { return mounted; }
    QString path() const { return folder.path(); }

private:
    QTemporaryDir folder;
    bool mounted = false;
};

// Fills the disk the file lies on, so the next write fails.
void fill(const QString &folder)
{
    // The filler stays on the disk, as deleting it would free the space again; a test that lists
    // the folder has to name it as known.
    QFile filler(folder + "/filler");
    if (!filler.open(QIODevice::WriteOnly))
        return;
    const QByteArray block(4096, 'x');
    // The condition does all the work. flush() hands each block to the system at once; without it
    // a write could succeed into QFile's buffer and the full disk would show up late.
    while (filler.write(block) == block.size() && filler.flush()) {}
}
}

// Qt Test runs the private slots in the order declared. A slot whose name ends in _data fills a
// table, and the slot of the same name without the ending then runs once for each row. The class
// has no fields, so tests pass nothing on to one another.
class TestCatalogueFile : public QObject
{
    Q_OBJECT

private slots:
    void centsReadBackAsWritten_data();
    void centsReadBackAsWritten();
    void everyShippedTuningReadsBack_data();
    void everyShippedTuningReadsBack();
    void instrumentGoesIntoTheRoot_data();
    void instrumentGoesIntoTheRoot();
    void textThatCannotTakeItIsRefused_data();
    void textThatCannotTakeItIsRefused();
    void fileThereThatCannotBeReadIsKept_data();
    void fileThereThatCannotBeReadIsKept();
    void fullDiskLeavesTheOldFile();
    void readOnlyFolderLeavesTheOldFile();
    void firstSaveStartsFromTheCatalogueInUse();
    void killedSaveLeavesOldOrNew_data();
    void killedSaveLeavesOldOrNew();
};

// The expected value is that of the first note. The second note gets the cents negated, so each
// row tries both signs: 1250 also tests that -1250 becomes -1200.
void TestCatalogueFile::centsReadBackAsWritten_data()
{
    QTest::addColumn<double>("cents");
    QTest::addColumn<double>("expected");
    QTest::newRow("a thousandth sharp") << 0.001 << 0.001;
    QTest::newRow("a thousandth flat") << -0.001 << -0.001;
    // Three decimals would show -0.0004 as -0.000, so the sign has to go along with the digits.
    QTest::newRow("below a thousandth is 0, never -0") << -0.0004 << 0.0;
    QTest::newRow("rounded to the nearest thousandth") << 12.3456 << 12.346;
    QTest::newRow("meantone's Eb4 with 95 of its own") << 115.530 << 115.530;
    QTest::newRow("up to the octave") << 1200.0 << 1200.0;
    QTest::newRow("down to the octave") << -1200.0 << -1200.0;
    QTest::newRow("beyond the octave, the octave") << 1250.0 << 1200.0;
    // The negated value is not a number either, so both notes must come back with 0.
    QTest::newRow("not a number, none") << std::nan("") << 0.0;
}

// Written, then read back by the catalogue's own reader: the note is the same
// and its cents exactly what was written.
void TestCatalogueFile::centsReadBackAsWritten()
{
    QFETCH(double, cents);
    QFETCH(double, expected);
    // Eb4 is 3 + 12 × 4 = 51, G#0 is 8.
    const Instrument written = instrumentOf("Offsets", {51, 8}, {cents, -cents});
    QByteArray text;
    QString why;
    // The empty text stands for a catalogue that does not exist yet, so the result holds this one
    // instrument.
    QVERIFY2(CatalogueFile::withInstrument({}, written, text, why), qPrintable(why));
    // A true thousandth flat is written -0.001 and does not match, so this finds nothing but a
    // negative zero.
    QVERIFY2(!text.contains("-0.000"), text.constData());
    const QList<Instrument> read = instrumentsIn(text);
    QCOMPARE(read.size(), 1);
    QCOMPARE(read[0].rows, QList<QList<int>>({{51, 8}}));
    // The tolerance leaves room for binary rounding alone. The unrounded 12.3456 would miss 12.346
    // by 0.0004 and fail, and a value that is not a number fails too, since comparing it is false.
    QVERIFY2(std::abs(read[0].offset(0, 0) - expected) < 5e-7, qPrintable(QString::number(read[0].offset(0, 0), 'f', 6)));
    // The second note was written negated, so a right value cancels out: -12.346 + 12.346 is 0.
    QVERIFY2(std::abs(read[0].offset(0, 1) + expected) < 5e-7, qPrintable(QString::number(read[0].offset(0, 1), 'f', 6)));
    // Notes are written with flats: 8 comes out as Ab0, though it is the same key as G#0.
    QVERIFY(text.contains(">Eb4</td>") && text.contains(">Ab0</td>"));
}

void TestCatalogueFile::everyShippedTuningReadsBack_data()
{
    QTest::addColumn<QString>("temperament");   // a file name, or empty for the piano stretched
    QTest::addColumn<int>("key");
    // The rows come from the folder itself, so a .scl file added there is tested in three keys
    // without a change here.
    for (const QString &file : QDir(shipped[0]).entryList({"*.scl"}, QDir::Files, QDir::Name))
        for (int key : {0, 3, 9})
            QTest::addRow("%s from key %d", qPrintable(file), key) << file << key;
    // The empty name makes the test choose by the stretched flag, as this tuning has no file in
    // the list above.
    QTest::newRow("the piano stretched") << QString() << 0;
}

// Each disc of every shipped instrument, saved in each shipped tuning with a
// note's own cents on top, reads back to the same target in equal temperament
// within a thousandth of a cent.
void TestCatalogueFile::everyShippedTuningReadsBack()
{
    QFETCH(QString, temperament);
    QFETCH(int, key);
    WorkingDirectory directory(QStringLiteral(TUNER_SOURCE_DIR "/data/instruments.xml"));
    // music gets the temperament, key and stretch of the row. equal is left as built and serves as
    // the plain reference the saved file is read against.
    Music music(shipped);
    Music equal(shipped);
    for (int i = 0; i < music.tuning.temperaments.size(); ++i) {
        const Temperament &t = music.tuning.temperaments[i];
        if (temperament.isEmpty() ? t.stretched : t.fileName == temperament)
            music.setTemperament(i);
    }
    // A row that matched no entry would leave music with the temperament equal has, and the
    // comparison below would prove little.
    QVERIFY(music.tuning.temperament > 0);
    music.setKey(key);
    StretchedScale::Cents stretch{};
    // Key 48 gets 0.0123 cents and key 0 gets 0.4 × -48 + 0.0123 = -19.1877. The fourth decimal
    // does not fit into the file, so the rounding is tested too.
    for (int k = 0; k < StiffnessCurve::keyCount; ++k)
        stretch[k] = 0.4 * (k - 48) + 0.0123;   // a smooth stretch with thousandths of its own
    music.setStretch(stretch);
    // Each instrument is a copy, so its offsets can be replaced without changing the list in
    // music.
    for (Instrument shown : std::as_const(music.instruments)) {
        if (!shown.rows.isEmpty() && !shown.rows[0].isEmpty()) {
            // Offsets are given for the first row alone; the loops below still ask offset(k, c)
            // for the further rows.
            shown.offsets = {QList<double>(shown.rows[0].size(), 0)};
            shown.offsets[0][0] = 95;   // far sharp of its own, as a sweetened note may be
        }
        // The instrument saved is the one made here, not shown: its offsets have to take in
        // temperament, key and stretch, because equal knows nothing of them.
        const TunedInstrument tuned(music, shown, 0);
        QByteArray text;
        QString why;
        QVERIFY2(CatalogueFile::withInstrument({}, tuned.instrument, text, why), qPrintable(why));
        const QList<Instrument> read = instrumentsIn(text);
        QCOMPARE(read.size(), 1);
        QCOMPARE(read[0].rows, shown.rows);
        for (int k = 0; k < shown.rows.size(); ++k) {
            for (int c = 0; c < shown.rows[k].size(); ++c) {
                const int note = shown.rows[k][c];
                // The difference in cents between two frequencies, 0 when they agree; a ratio of
                // 1.0001 would be about 0.17. The note is the same on both sides, so all that
                // music's tuning adds must come from the offset read back.
                const double off = 1200 * std::log2(equal.targetFrequency(note, read[0].offset(k, c))
                                                    / music.targetFrequency(note, shown.offset(k, c)));
                // Rounding to the nearest thousandth costs at most 0.0005 cents. Near 4186 Hz half
                // a step of a float is about 0.00024 Hz, or 0.0001 cents, which the second term
                // allows for.
                QVERIFY2(std::abs(off) < 0.001 + 1e-4,   // a float's rounding at the top of the scale
                         qPrintable(QString("%1 %2: %3 cents").arg(shown.name, music.noteName(note)).arg(off)));
            }
        }
    }
}

// The third column is the whole text expected, byte for byte, so a row also proves that nothing
// around the new instrument was reformatted.
void TestCatalogueFile::instrumentGoesIntoTheRoot_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("after");
    // The test saves note 28 = 4 + 12 × 2, which is E2, at 1.5 cents. The first line has no indent
    // of its own; the rows below put the two spaces before it.
    const QByteArray saved = "<instrument name=\"New\">\n    <tr><td cents=\"1.500\">E2</td></tr>\n  </instrument>";
    // The last </ of this text lies in the comment, so the place cannot be found by searching
    // backwards for one.
    QTest::newRow("before the root's end tag, a comment holding </ after it left alone")
        << QByteArray("<instruments>\n  <instrument name=\"A\"/>\n</instruments>\n<!-- </old> -->\n") << "New"
        << "<instruments>\n  <instrument name=\"A\"/>\n  " + saved + "\n</instruments>\n<!-- </old> -->\n";
    QTest::newRow("a comment inside the root, holding </, stays before it")
        << QByteArray("<instruments><!-- </x> --></instruments>") << "New"
        << "<instruments><!-- </x> -->  " + saved + "\n</instruments>";
    // Just the slash goes: the space before it stays, which leaves <instruments > with an end tag
    // after the new child.
    QTest::newRow("a root without children gets its end tag")
        << QByteArray("<?xml version=\"1.0\"?>\n<instruments />\n") << "New"
        << "<?xml version=\"1.0\"?>\n<instruments >\n  " + saved + "\n</instruments>\n";
    QTest::newRow("a prefixed root ends as it is named")
        << QByteArray("<c:cat xmlns:c=\"urn:x\">\n</c:cat>") << "New" << "<c:cat xmlns:c=\"urn:x\">\n  " + saved + "\n</c:cat>";
    // The first of the two is replaced where it stands, and the second is left alone. The line
    // ending \r\n after the root has to survive as well.
    QTest::newRow("a second save of a name takes the first one's place")
        << QByteArray("<i>\n  <instrument name=\"New\"><tr><td>A0</td></tr></instrument>\n  <instrument name=\"New\"/>\n</i>\r\n")
        << "New" << "<i>\n  " + saved + "\n  <instrument name=\"New\"/>\n</i>\r\n";
    // The name is matched against elements, not text, so the new one is added at the end of the
    // root and the comment is kept.
    QTest::newRow("one of the name in a comment is no instrument")
        << QByteArray("<i><!-- <instrument name=\"New\"/> --></i>") << "New"
        << "<i><!-- <instrument name=\"New\"/> -->  " + saved + "\n</i>";
    QTest::newRow("an empty file becomes a catalogue")
        << QByteArray("\n") << "New"
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<instruments>\n  " + saved + "\n</instruments>\n";
    // ñ is one byte, F1, in Latin-1; in the name it stays one, and a character
    // Latin-1 has not goes in as a reference.
    QTest::newRow("a Latin-1 catalogue keeps its bytes, and the name its letters")
        << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<i name=\"Espa\xF1ol\">\n</i>\n")
        << QString::fromUtf8("Guitarra espa\u00F1ola \u266F")
        << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<i name=\"Espa\xF1ol\">\n  ")
               + QByteArray(saved).replace("New", "Guitarra espa\xF1ola &#x266f;") + "\n</i>\n";
    // EF BB BF is the mark, and é takes the two bytes C3 A9. In the name &, < and the quote must
    // be escaped, or the attribute would end early or not parse.
    QTest::newRow("a UTF-8 catalogue with its byte-order mark keeps it")
        << QByteArray("\xEF\xBB\xBF<i>\xC3\xA9</i>") << QString::fromUtf8("\u00E9 & <\"")
        << QByteArray("\xEF\xBB\xBF<i>\xC3\xA9  ") + QByteArray(saved).replace("New", "\xC3\xA9 &amp; &lt;&quot;")
               + "\n</i>";
}

void TestCatalogueFile::instrumentGoesIntoTheRoot()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, name);
    QFETCH(QByteArray, after);
    QByteArray edited;
    QString why;
    QVERIFY2(CatalogueFile::withInstrument(before, instrumentOf(name, {28}, {1.5}), edited, why), qPrintable(why));
    QCOMPARE(edited, after);
    // Equal bytes show the layout; reading them back shows that escapes and encoding give the same
    // name again. One match is enough, as a row may keep a second, empty instrument called New.
    bool found = false;
    for (const Instrument &read : instrumentsIn(edited))
        found = found || (read.name == name && read.rows == QList<QList<int>>({{28}}));
    QVERIFY(found);
}

// The reason is compared in full, with the line number and the XML reader's own message in the
// brackets, so a change of Qt's wording shows up here.
void TestCatalogueFile::textThatCannotTakeItIsRefused_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("why");
    QTest::newRow("no XML") << QByteArray("guitar: E2 A2") << "it is not well-formed XML (line 1: Start tag expected.)";
    QTest::newRow("cut short") << QByteArray("<i><instrument name=\"A\">")
                               << "it is not well-formed XML (line 1: Premature end of document.)";
    // Unlike a text of nothing but white space, which becomes a new catalogue, a comment is
    // content someone wrote, so it is refused.
    QTest::newRow("a comment, no root") << QByteArray("<!-- mine -->") << "it is not well-formed XML (line 1: Premature end of document.)";
    // FF occurs nowhere in UTF-8, and without a declaration the text is taken as UTF-8.
    QTest::newRow("bytes that are no UTF-8") << QByteArray("<i>\xFF</i>")
                                             << "it is not well-formed XML (line 1: Encountered incorrectly encoded content.)";
    QTest::newRow("an encoding the tuner cannot read")
        << QByteArray("<?xml version=\"1.0\" encoding=\"x-unheard-of\"?><i/>")
        << "it is not well-formed XML (line 1: Encoding x-unheard-of is unsupported)";
}

void TestCatalogueFile::textThatCannotTakeItIsRefused()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, why);
    QByteArray edited;
    QString said;
    QVERIFY(!CatalogueFile::withInstrument(text, instrumentOf("New", {28}, {0}), edited, said));
    QCOMPARE(said, why);
}

void TestCatalogueFile::fileThereThatCannotBeReadIsKept_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("why");
    QTest::newRow("a folder") << "folder" << "it is a folder";
    // Opening a FIFO for reading normally waits for a writer, so a save that simply opened it
    // would hang here.
    QTest::newRow("a FIFO") << "fifo" << "it is not a file";
    // /dev/zero has no end, so reading it whole would never finish. The link must be followed to
    // see what it leads to.
    QTest::newRow("a link to a device") << "device" << "it is not a file";
    QTest::newRow("far too large") << "large" << "it is larger than 4 MiB";
    QTest::newRow("no XML") << "broken" << "it is not well-formed XML (line 1: Start tag expected.)";
    QTest::newRow("no one may read it") << "unreadable" << "it cannot be read: Permission denied";
}

// A file there that cannot be read is never written over: the save is
// refused, with the reason, and the file stays as it was.
void TestCatalogueFile::fileThereThatCannotBeReadIsKept()
{
    QFETCH(QString, kind);
    QFETCH(QString, why);
    // Root would read the file and get the XML error instead of the refusal this row expects.
    if (kind == "unreadable" && geteuid() == 0)
        QSKIP("Permissions do not stop root from reading.");
    QTemporaryDir folder;
    const QString path = folder.filePath("instruments.xml");
    QByteArray kept;
    if (kind == "folder")
        QVERIFY(QDir().mkdir(path));
    else if (kind == "fifo")
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (kind == "device")
        QVERIFY(QFile::link("/dev/zero", path));
    else {
        // The spaces alone are 4 MiB, and the tags add 7 bytes, so the file is just over the
        // limit. It is well-formed, so size is the one reason to refuse it.
        kept = kind == "large" ? "<i>" + QByteArray(4 * 1024 * 1024, ' ') + "</i>" : QByteArray("guitar: E2 A2");
        QVERIFY(writeFile(path, kept));
        // The owner may still write, so a save that did not try to read first could replace the
        // file.
        if (kind == "unreadable")
            QVERIFY(QFile::setPermissions(path, QFile::WriteOwner));
    }
    const QFileInfo before(path);
    QString said;
    QVERIFY(!CatalogueFile::save(path, instrumentOf("New", {28}, {0}), {}, said));
    QCOMPARE(said, why);
    const QFileInfo after(path);
    QCOMPARE(after.isDir(), before.isDir());
    QCOMPARE(after.isFile(), before.isFile());
    QCOMPARE(after.isSymLink(), before.isSymLink());
    // Contents are compared for plain files alone: reading the FIFO would wait, and the device has
    // no end.
    if (before.isFile() && !before.isSymLink()) {
        // Reading has to be allowed again first, or contents() would return its marker for the
        // unreadable row.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(contents(path), kept);
    }
    // The lock file may stay behind; a temporary copy of the catalogue may not.
    QCOMPARE(othersIn(folder.path(), {"instruments.xml", "instruments.xml.lock", "instruments.xml.fifo"}), QStringList());
}

// The disk fills while the new catalogue is written: the old one stays whole.
void TestCatalogueFile::fullDiskLeavesTheOldFile()
{
    SmallDisk disk(64);
    if (!disk.isMounted())
        QSKIP("Only root may mount a small disk here.");
    const QString path = disk.path() + "/instruments.xml";
    const QByteArray old = contents(QStringLiteral(TUNER_SOURCE_DIR "/data/instruments.xml"));
    // The old catalogue goes on before the filler and has to fit into the 64 KiB, so one that
    // outgrows them needs a larger disk here.
    QVERIFY(writeFile(path, old));
    fill(disk.path());
    QString why;
    QVERIFY(!CatalogueFile::save(path, instrumentOf("New", {28}, {0}), {}, why));
    QVERIFY2(why.contains("No space left on device"), qPrintable(why));
    QCOMPARE(contents(path), old);
    QCOMPARE(othersIn(disk.path(), {"instruments.xml", "instruments.xml.lock", "filler"}), QStringList());
}

void TestCatalogueFile::readOnlyFolderLeavesTheOldFile()
{
    // Permission bits do not stop root, and root is needed to mount, so the folder is made
    // unwritable by a read-only mount.
    SmallDisk disk(256);
    if (!disk.isMounted())
        QSKIP("Only root may mount a small disk here.");
    const QString path = disk.path() + "/instruments.xml";
    const QByteArray old = "<instruments>\n</instruments>\n";
    QVERIFY(writeFile(path, old));
    QVERIFY(disk.makeReadOnly());
    QString why;
    QVERIFY(!CatalogueFile::save(path, instrumentOf("New", {28}, {0}), {}, why));
    QCOMPARE(why, "its folder cannot be written");
    QCOMPARE(contents(path), old);
}

// The musician's own catalogue, not there yet, starts as a copy of the one in
// use: every instrument of it is still listed from there alone.
void TestCatalogueFile::firstSaveStartsFromTheCatalogueInUse()
{
    QTemporaryDir folder;
    // Neither of the two folders above the file exists yet, so the save has to make them.
    const QString own = folder.filePath("own/strobe-tuner/instruments.xml");
    const QString inUse = QStringLiteral(TUNER_SOURCE_DIR "/data/instruments.xml");
    QString why;
    QVERIFY2(CatalogueFile::save(own, instrumentOf("New", {28}, {0}), inUse, why), qPrintable(why));
    const QByteArray text = contents(own);
    const QByteArray original = contents(inUse);
    // Everything before this place must be unchanged in the copy, and so must everything from it
    // on; the new instrument lies in between.
    const qsizetype end = original.lastIndexOf("</instruments>");
    QCOMPARE(text.left(end), original.left(end));
    // The tail is taken by length, since the new instrument moved it. With an end tag of 14 bytes
    // and one newline, the last 15 bytes are compared.
    QCOMPARE(text.mid(text.size() - (original.size() - end)), original.mid(end));
    const QList<Instrument> read = instrumentsIn(text);
    // One more than before also means that no instrument in use is called New, as that one would
    // have been replaced.
    QCOMPARE(read.size(), instrumentsIn(original).size() + 1);
    QCOMPARE(read.last().name, QString("New"));
}

// The word is used twice: it selects the checks in the test and goes to the saving program as its
// first argument.
void TestCatalogueFile::killedSaveLeavesOldOrNew_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("the catalogue") << "catalogue";
    QTest::newRow("the measured strings") << "stiffness";
}

// A program saving in a loop, killed at random moments: after each kill the
// file reads, and it is either what it was or what was being saved, and
// nothing that a save cut short left beside it outlives the next save, or
// for the measurements the next start.
void TestCatalogueFile::killedSaveLeavesOldOrNew()
{
    QFETCH(QString, what);
    constexpr int kills = 200;
    QTemporaryDir folder;
    const bool catalogue = what == "catalogue";
    const QString path = folder.filePath(catalogue ? "instruments.xml" : "stiffness.ini");
    // Large, so a kill often lands inside a write.
    QByteArray base = contents(QStringLiteral(TUNER_SOURCE_DIR "/data/instruments.xml"));
    // XML forbids -- inside a comment, so each pair becomes a hyphen and a space. The size stays
    // at 512 KiB, and the padding ends in a space, which keeps it apart from the closing -->.
    base.insert(base.indexOf("<instruments>"), "<!--" + QByteArray(512 * 1024, '-').replace("--", "- ") + "-->\n");
    QByteArray oldText, newText, again;
    QString why;
    QVERIFY(CatalogueFile::withInstrument(base, instrumentOf("Saved", {28, 33}, {1, -1}), oldText, why));
    QVERIFY(CatalogueFile::withInstrument(oldText, instrumentOf("Saved", {28, 33}, {2, -2}), newText, why));
    QVERIFY(CatalogueFile::withInstrument(newText, instrumentOf("Saved", {28, 33}, {1, -1}), again, why));
    // Saving the first offsets again gives the first text again, byte for byte. Going back and
    // forth between the two therefore leaves just two texts possible, however many saves ran
    // before the kill.
    QCOMPARE(again, oldText);
    // The measurements start without a file, which is why an empty record is accepted below.
    if (catalogue)
        QVERIFY(writeFile(path, oldText));
    const QString saver = QStringLiteral(TUNER_BINARY_DIR "/tests/file_saver");
    int asBefore = 0;
    int asSaved = 0;
    // The folder is not reset between rounds, so each child starts from what the killed one left,
    // its lock file included.
    for (int i = 0; i < kills; ++i) {
        QProcess child;
        child.start(saver, {what, path});
        QVERIFY(child.waitForStarted());
        // Between 2 and just under 30 milliseconds, so that some kills come early in the child's
        // life and others after several saves.
        QThread::usleep(QRandomGenerator::global()->bounded(2000, 30000));
        ::kill(pid_t(child.processId()), SIGKILL);
        // SIGKILL cannot be caught, so the child tidies nothing up. Waiting for its end makes sure
        // that it no longer writes while the file is checked.
        QVERIFY(child.waitForFinished());
        if (catalogue) {
            const QByteArray now = contents(path);
            QVERIFY2(now == oldText || now == newText, qPrintable(QString("kill %1: %2 bytes").arg(i).arg(now.size())));
            (now == oldText ? asBefore : asSaved) += 1;
            QCOMPARE(instrumentsIn(now).size(), instrumentsIn(base).size() + 1);
        } else {
            const StiffnessRecord record(path);   // as the next start takes it
            const QMap<int, double> measured = record.of("Piano");
            const QMap<int, double> first{{49, 1e-4}};
            const QMap<int, double> second{{49, 2e-4}};
            // Empty is right if the child died before its first save was complete. The values are
            // compared exactly, so they must be stored with enough digits to give the same double.
            QVERIFY2(measured.isEmpty() || measured == first || measured == second,
                     qPrintable(QString("kill %1: %2 keys").arg(i).arg(measured.size())));
            (measured.value(49) == 2e-4 ? asSaved : asBefore) += 1;
        }
        if (catalogue) {
            // A lock whose holder was killed must not block the next save. The lock goes at the
            // end of this block, before the folder is listed and the next child starts.
            const SaveLock next(path);   // as the next save takes it
            QVERIFY2(next.held(), qPrintable(QString("kill %1: %2; lock holds \"%3\"").arg(i).arg(next.whyNot(), QString::fromLatin1(contents(path + ".lock")).replace('\n', ' '))));
        }
        // Checked after the record or the lock was opened, because leftovers of a cut-short save
        // may lie there until then.
        QCOMPARE(othersIn(folder.path(), {QFileInfo(path).fileName(), QFileInfo(path).fileName() + ".lock"}),
                 QStringList());
    }
    // The split is reported, not tested, as it depends on the machine's speed. If one side is
    // always 0, the delays no longer reach both cases.
    qInfo("%d kills: %d left it as it was, %d as it was being saved", kills, asBefore, asSaved);
}

// Makes a main() with a QCoreApplication, so the tests run without a display. The .moc is included
// below because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_GUILESS_MAIN(TestCatalogueFile)
#include "tst_cataloguefile.moc"
