// SPDX-License-Identifier: GPL-3.0-or-later
#include "temperament.h"

#include "capture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Tests how Scala scale texts become twelve deviations from equal temperament, and how those
// deviations then shift notes and frequencies. The helpers build a text from lines, mostly twelve
// equal pitches with one thing changed, so a row fails or passes for that one reason. The texts go
// straight to Temperament::read, or through files in a temporary folder to
// Temperament::readFolder, whose refusals are caught from standard error. The last two tests need
// no text: they set deviations or cents directly and check the arithmetic.
Q_DECLARE_METATYPE(QList<double>)

namespace {
using Cents = QList<double>;

// A Scala text from its lines.
QByteArray scala(const QList<QByteArray> &lines)
{
    // join puts breaks only between the lines, so the last line gets its own here.
    return lines.join('\n') + '\n';
}

// Twelve pitches of equal temperament in cents, with the last one replaced.
QList<QByteArray> equalPitches(const QByteArray &octave = "1200.0")
{
    QList<QByteArray> pitches;
    // Pitches 1 to 11 become "100.0" to "1100.0". The period matters: it marks cents, while a bare
    // whole number is read as a ratio.
    for (int i = 1; i < 12; ++i)
        pitches << QByteArray::number(i * 100) + ".0";
    return pitches << octave;
}

// Equal temperament's twelve pitches with pitch `number` (1 to 12) written as `pitch`.
QList<QByteArray> pitchesWith(int number, const QByteArray &pitch)
{
    QList<QByteArray> pitches = equalPitches();
    // Scala's pitches count from 1 and the list from 0: pitchesWith(3, "3/2") replaces "300.0" at
    // index 2.
    pitches[number - 1] = pitch;
    return pitches;
}

// A scale of equal temperament's pitches padded with a comment to exactly `size` bytes.
QByteArray scalaOfSize(qsizetype size)
{
    QByteArray text = scala(QList<QByteArray>{"Padded", "12"} + equalPitches());
    // The 2 stands for the exclamation mark and the line break around the filler. The scale itself
    // takes 85 bytes, so 64 KiB needs 65536 - 85 - 2 = 65449 filler characters; sizes below 87
    // cannot be met.
    const QByteArray comment = "!" + QByteArray(size - text.size() - 2, 'x') + "\n";
    return comment + text;
}

// QVERIFY leaves only the function it stands in, so this helper must return void, and a failed
// open is recorded while the calling test runs on. The file is flushed and closed when `file` goes
// out of scope, before a folder is read.
void write(const QString &path, const QByteArray &text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}
}

// Qt Test runs a slot ending in _data first, then the slot of the same name once for each row it
// added.
class TestTemperament : public QObject
{
    Q_OBJECT

private slots:
    void readsScala_data();
    void readsScala();
    void rejectsScala_data();
    void rejectsScala();
    void folderKeepsTheGoodAndNamesTheBad();
    void folderNamesEachRefusalOnce();
    void shippedScalesAreRead();
    void degreeCountsFromTheKey_data();
    void degreeCountsFromTheKey();
    void targetMovesByCents_data();
    void targetMovesByCents();
};

void TestTemperament::readsScala_data()
{
    // Column names and types must match the QFETCH lines of the test. A deviation is the pitch
    // less 100 cents times its degree; degree 0 is the unwritten unison, and the octave has no
    // entry. So 16/15, at 111.731 cents, gives 11.731 at index 1.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("name");
    QTest::addColumn<Cents>("deviations");
    QTest::newRow("equal in cents")
        << scala(QList<QByteArray>{"Equal", "12"} + equalPitches()) << "Equal" << Cents(12, 0);
    // The ratios' cents as published: 16/15 is 111.731, 3/2 701.955, 9/5 1017.596.
    QTest::newRow("ratios of just intonation")
        << scala({"! just.scl", "!", "5-limit just", " 12", "!", "16/15", "9/8", "6/5", "5/4", "4/3", "45/32",
                  "3/2", "8/5", "5/3", "9/5", "15/8", "2/1"})
        << "5-limit just"
        << Cents{0, 11.731, 3.910, 15.641, -13.686, -1.955, -9.776, 1.955, 13.686, -15.641, 17.596, -11.731};
    // Only the start of a count or pitch line is read: "12 notes" is 12, "200." is cents although
    // nothing follows the period, and "2 octave" is the ratio 2/1. The description loses its
    // trailing blanks.
    QTest::newRow("comments between pitches, remarks after them, CRLF lines, whole-number octave")
        << QByteArray("!a comment\r\nMixed  \r\n12 notes\r\n! between\r\n 90.0 a remark\r\n200.\r\n"
                      "300.0\r\n400.0\r\n!\r\n500.0\r\n600.0\r\n700.0\r\n800.0\r\n900.0\r\n1000.0\r\n"
                      "1110.5\r\n2 octave\r\n")
        << "Mixed" << Cents{0, -10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10.5};
    // An empty first line still counts as the description. Were it skipped, "12" would become the
    // name and "100.0" the count.
    QTest::newRow("blank description, no line break at the end")
        << QByteArray("\n12\n100.0\n200.0\n300.0\n400.0\n500.0\n600.0\n700.0\n800.0\n900.0\n1000.0\n1100.0\n1200.0")
        << "" << Cents(12, 0);
    QTest::newRow("lines after the octave are ignored")
        << scala(QList<QByteArray>{"Long", "12"} + equalPitches() + QList<QByteArray>{"1300.0", "junk"})
        << "Long" << Cents(12, 0);
    // The mark has to go before lines are sorted into comments and content; otherwise the first
    // line would pass for the description and "Marked" for the note count.
    QTest::newRow("byte-order mark before a comment")
        << "\xEF\xBB\xBF" + scala(QList<QByteArray>{"! marked.scl", "Marked", "12"} + equalPitches())
        << "Marked" << Cents(12, 0);
    // The limit of 100 cents is inclusive on both sides: pitch 1 at 200.0 is 100 above its place,
    // pitch 6 at 500.0 is 100 below. The pitches still rise, and mid(6) carries on from 700.0.
    QTest::newRow("degrees a whole semitone from their places")
        << scala(QList<QByteArray>{"Wide", "12", "200.0", "250.0", "399.0", "400.0", "450.0", "500.0"}
                 + equalPitches().mid(6))
        << "Wide" << Cents{0, 100, 50, 99, 0, -50, -100, 0, 0, 0, 0, 0};
    QTest::newRow("exactly 64 KiB") << scalaOfSize(64 * 1024) << "Padded" << Cents(12, 0);
}

void TestTemperament::readsScala()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, name);
    QFETCH(Cents, deviations);
    Temperament temperament;
    QString why;
    QVERIFY2(temperament.read(text, why), qPrintable(why));
    QCOMPARE(temperament.name, name);
    // The expected cents are rounded to three decimals, hence the tolerance.
    for (int degree = 0; degree < Temperament::degreeCount; ++degree)
        QVERIFY2(std::abs(temperament.deviations[degree] - deviations[degree]) < 0.001,
                 qPrintable(QString("degree %1: %2").arg(degree).arg(temperament.deviations[degree])));
}

void TestTemperament::rejectsScala_data()
{
    // The reason is compared word for word, quoting the pitch as written. It has no full stop,
    // because readFolder adds one when it prints.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("why");
    QTest::newRow("empty file") << QByteArray() << "it has no note count";
    QTest::newRow("only comments and a description")
        << scala({"! nothing", "Description"}) << "it has no note count";
    QTest::newRow("count is not a number")
        << scala(QList<QByteArray>{"Words", "twelve"} + equalPitches())
        << "its note count \"twelve\" is not a number";
    QTest::newRow("seven notes")
        << scala({"Diatonic", "7", "200.0", "400.0", "500.0", "700.0", "900.0", "1100.0", "2/1"})
        << "it has 7 notes, not 12";
    // The plus binds before the shift, so "1300.0" joins the list inside scala(). The text then
    // holds thirteen pitches, in agreement with its count.
    QTest::newRow("thirteen notes")
        << scala(QList<QByteArray>{"Thirteen", "13"} + equalPitches() << "1300.0") << "it has 13 notes, not 12";
    QTest::newRow("fewer pitches than counted")
        << scala({"Short", "12", "100.0", "200.0", "300.0"}) << "it ends after 3 of its 12 pitches";
    // At 2 cents off, this pitch lies well within 100 cents of its place, so the octave needs a
    // check of its own.
    QTest::newRow("stretched octave in cents")
        << scala(QList<QByteArray>{"Stretched", "12"} + equalPitches("1202.0"))
        << "its last pitch is not the octave, 1200.0 or 2/1";
    QTest::newRow("tritave as a ratio")
        << scala(QList<QByteArray>{"Tritave", "12"} + equalPitches("3/1"))
        << "its last pitch is not the octave, 1200.0 or 2/1";
    // Read as 1200/1, this is about 12275 cents. The octave message wins over the one about
    // distance, so for the last pitch the octave is checked first.
    QTest::newRow("octave as a whole number of cents reads as a ratio")
        << scala(QList<QByteArray>{"Cents without a period", "12"} + equalPitches("1200"))
        << "its last pitch is not the octave, 1200.0 or 2/1";
    QTest::newRow("word as a pitch")
        << scala(QList<QByteArray>{"Word", "12", "sharp"} + equalPitches().mid(1))
        << "pitch 1, \"sharp\", is not cents, a ratio or a whole number";
    // Among the pitches a blank line is not skipped like a comment; it takes a pitch's number.
    QTest::newRow("blank pitch line")
        << scala(QList<QByteArray>{"Blank", "12", "100.0", ""} + equalPitches().mid(2))
        << "pitch 2, \"\", is not cents, a ratio or a whole number";
    QTest::newRow("zero numerator")
        << scala(QList<QByteArray>{"Zero", "12", "0/1"} + equalPitches().mid(1))
        << "pitch 1, \"0/1\", is not cents, a ratio or a whole number";
    QTest::newRow("zero denominator")
        << scala(QList<QByteArray>{"Zero", "12", "3/0"} + equalPitches().mid(1))
        << "pitch 1, \"3/0\", is not cents, a ratio or a whole number";
    QTest::newRow("negative ratio")
        << scala(QList<QByteArray>{"Negative", "12", "-16/15"} + equalPitches().mid(1))
        << "pitch 1, \"-16/15\", is not cents, a ratio or a whole number";
    QTest::newRow("ratio of two slashes")
        << scala(QList<QByteArray>{"Slashes", "12", "3/2/1"} + equalPitches().mid(1))
        << "pitch 1, \"3/2/1\", is not cents, a ratio or a whole number";
    // The period makes this cents, but the value overflows a double and counts as unreadable. The
    // finite 1.0e30 further down gets as far as the distance check.
    QTest::newRow("cents beyond a double")
        << scala(QList<QByteArray>{"Huge", "12", "1e999."} + equalPitches().mid(1))
        << "pitch 1, \"1e999.\", is not cents, a ratio or a whole number";
    QTest::newRow("ratio beyond 64 bits")
        << scala(QList<QByteArray>{"Huge", "12", "99999999999999999999999/2"} + equalPitches().mid(1))
        << "pitch 1, \"99999999999999999999999/2\", is not cents, a ratio or a whole number";
    QTest::newRow("cents far beyond any place")
        << scala(QList<QByteArray>{"Far", "12"} + pitchesWith(1, "1.0e30"))
        << "pitch 1, \"1.0e30\", is more than 100 cents from 100.0, its place in equal temperament";
    QTest::newRow("a fifth in the place of a minor third")
        << scala(QList<QByteArray>{"Fifth", "12"} + pitchesWith(3, "3/2"))
        << "pitch 3, \"3/2\", is more than 100 cents from 300.0, its place in equal temperament";
    // 499.9 is 100.1 cents below 600.0 and also below pitch 5 at 500.0. The expected reason fixes
    // the order: distance from its place first, then rising order.
    QTest::newRow("just beyond a semitone below its place")
        << scala(QList<QByteArray>{"Low", "12"} + pitchesWith(6, "499.9"))
        << "pitch 6, \"499.9\", is more than 100 cents from 600.0, its place in equal temperament";
    // 1/1 is 0 cents, exactly 100 from its place and so within the limit. It fails because pitch 1
    // is compared with the unison at 0.
    QTest::newRow("the unison as the first pitch")
        << scala(QList<QByteArray>{"Unison", "12"} + pitchesWith(1, "1/1"))
        << "pitch 1, \"1/1\", is not above the pitch before it";
    // Four pitches up to 450.0, then 440.0, then seven from 600.0 make twelve. 440.0 is only 60
    // cents from its place, so just the order is wrong.
    QTest::newRow("a pitch below the one before")
        << scala(QList<QByteArray>{"Falling", "12"} + pitchesWith(4, "450.0").mid(0, 4) + QList<QByteArray>{"440.0"}
                 + equalPitches().mid(5))
        << "pitch 5, \"440.0\", is not above the pitch before it";
    QTest::newRow("a pitch repeated")
        << scala(QList<QByteArray>{"Repeated", "12"} + pitchesWith(5, "400.0"))
        << "pitch 5, \"400.0\", is not above the pitch before it";
    // Pitch 11 at 1200.0 is exactly 100 cents above its place and passes; the true octave after it
    // then repeats it, and an equal pitch does not count as rising.
    QTest::newRow("the octave reached before the last pitch")
        << scala(QList<QByteArray>{"Early", "12"} + pitchesWith(11, "1200.0"))
        << "pitch 12, \"1200.0\", is not above the pitch before it";
    QTest::newRow("one byte over 64 KiB") << scalaOfSize(64 * 1024 + 1) << "it is larger than 64 KiB";
}

void TestTemperament::rejectsScala()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, why);
    Temperament temperament;
    QString said;
    QVERIFY(!temperament.read(text, said));
    QCOMPARE(said, why);
}

// The files are written out of order to show that the result is sorted by file name. An empty
// description falls back to the file name without its ending. The valid scale in a .txt file and
// the folder named like a scale are passed over without a message.
void TestTemperament::folderKeepsTheGoodAndNamesTheBad()
{
    QTemporaryDir folder;
    const QByteArray equal = scala(QList<QByteArray>{"Plain", "12"} + equalPitches());
    write(folder.filePath("b-plain.scl"), equal);
    write(folder.filePath("a-untitled.scl"), scala(QList<QByteArray>{"", "12"} + equalPitches("2")));
    write(folder.filePath("c-diatonic.scl"), scala({"Diatonic", "7", "200.0", "400.0", "500.0", "700.0",
                                                    "900.0", "1100.0", "2/1"}));
    write(folder.filePath("d-notes.txt"), equal);
    QVERIFY(QDir(folder.path()).mkdir("e-folder.scl"));

    QList<Temperament> found;
    const QByteArray printed = captured(STDERR_FILENO, [&] { found = Temperament::readFolder(folder.path()); });
    QCOMPARE(printed, "Leaving out the temperament \"" + folder.filePath("c-diatonic.scl").toUtf8()
                          + "\": it has 7 notes, not 12.\n");
    QCOMPARE(found.size(), 2);
    QCOMPARE(found[0].name, "a-untitled");
    QCOMPARE(found[0].fileName, "a-untitled.scl");
    QCOMPARE(found[1].name, "Plain");
    QCOMPARE(found[1].fileName, "b-plain.scl");
    // A folder that does not exist gives an empty list and prints nothing. `found` still holds two
    // scales here, so the check below shows that it was replaced.
    QCOMPARE(captured(STDERR_FILENO, [&] { found = Temperament::readFolder(folder.filePath("none")); }),
             QByteArray());
    QVERIFY(found.isEmpty());
}

void TestTemperament::folderNamesEachRefusalOnce()
{
    QTemporaryDir folder;
    write(folder.filePath("a-large.scl"), scalaOfSize(64 * 1024 + 1));
    write(folder.filePath("b-marked.scl"),
          "\xEF\xBB\xBF" + scala(QList<QByteArray>{"! b-marked.scl", "Marked", "12"} + equalPitches()));
    write(folder.filePath("c-far.scl"), scala(QList<QByteArray>{"Far", "12"} + pitchesWith(2, "1.0e30")));
    write(folder.filePath("d-falling.scl"), scala(QList<QByteArray>{"Falling", "12"} + pitchesWith(2, "100.0")));

    QList<Temperament> found;
    const QByteArray printed = captured(STDERR_FILENO, [&] { found = Temperament::readFolder(folder.path()); });
    const QString line = "Leaving out the temperament \"%1\": %2.";
    // The output ends in a line break, so the split leaves an empty last string, matched by the
    // QString() at the end. The marked file must not appear among the lines.
    QCOMPARE(QString::fromUtf8(printed).split('\n'),
             QStringList({line.arg(folder.filePath("a-large.scl"), "it is larger than 64 KiB"),
                          line.arg(folder.filePath("c-far.scl"),
                                   "pitch 2, \"1.0e30\", is more than 100 cents from 200.0, its place in equal "
                                   "temperament"),
                          line.arg(folder.filePath("d-falling.scl"), "pitch 2, \"100.0\", is not above the pitch before it"),
                          QString()}));
    QCOMPARE(found.size(), 1);
    QCOMPARE(found[0].name, "Marked");
}

// A scale added to the data folder must be added to this list too, in file name order. The
// meantone check relies on that order for index 2; a mismatch in the names ends the test before
// it.
void TestTemperament::shippedScalesAreRead()
{
    QList<Temperament> found;
    const QByteArray printed = captured(STDERR_FILENO, [&] {
        found = Temperament::readFolder(QStringLiteral(TUNER_SOURCE_DIR "/data/temperaments"));
    });
    QCOMPARE(printed, QByteArray());
    QStringList names;
    for (const Temperament &temperament : found)
        names << temperament.fileName + ": " + temperament.name;
    QCOMPARE(names, QStringList({"just-5-limit.scl: 5-limit just intonation", "kirnberger3.scl: Kirnberger III",
                                 "meantone-quarter-comma.scl: Quarter-comma meantone",
                                 "vallotti.scl: Vallotti", "werckmeister3.scl: Werckmeister III"}));
    // Quarter-comma meantone's major third is the pure 5/4, 386.314 cents.
    QVERIFY(std::abs(found[2].deviations[4] - (386.314 - 400)) < 0.001);
}

void TestTemperament::degreeCountsFromTheKey_data()
{
    // Notes count semitones from a C at 0 and keys run from C at 0 to B at 11, so the degree is
    // note less key, wrapped into 0 to 11. Note 0 in B is -11, which wraps to 1, and A there is 9
    // - 11 = -2, which wraps to 10. Taking A's deviation away leaves A at 0 in whichever key.
    QTest::addColumn<int>("note");
    QTest::addColumn<int>("key");
    QTest::addColumn<double>("cents");
    // Deviations 0, 1, 2 ... 11 make the degree visible; A's, its degree
    // above the key, is taken from each.
    QTest::newRow("the key itself, A the fifth degree of D") << 50 << 2 << 0.0 - 7;
    QTest::newRow("E in D is the second degree") << 52 << 2 << 2.0 - 7;
    QTest::newRow("C in D is the last degree") << 48 << 2 << 10.0 - 7;
    QTest::newRow("lowest note below the key, A of B the tenth degree") << 0 << 11 << 1.0 - 10;
    QTest::newRow("highest note in C, A the ninth degree") << 119 << 0 << 11.0 - 9;
    QTest::newRow("A in F") << 57 << 5 << 0.0;
    QTest::newRow("A in A") << 9 << 9 << 0.0;
}

void TestTemperament::degreeCountsFromTheKey()
{
    QFETCH(int, note);
    QFETCH(int, key);
    QFETCH(double, cents);
    Temperament temperament;
    for (int degree = 0; degree < Temperament::degreeCount; ++degree)
        temperament.deviations[degree] = degree;
    QCOMPARE(temperament.centsFromEqual(note, key), cents);
    // Equal temperament has no deviations, so the same notes and keys must come out at zero.
    QCOMPARE(Temperament::equal().centsFromEqual(note, key), 0.0);
}

void TestTemperament::targetMovesByCents_data()
{
    // The target is the equal frequency times 2 to the power of cents / 1200: -100 cents from 440
    // Hz gives 440 / 1.059463 = 415.3047.
    QTest::addColumn<float>("equal");
    QTest::addColumn<double>("cents");
    QTest::addColumn<float>("target");
    QTest::newRow("no offset") << 440.0f << 0.0 << 440.0f;
    QTest::newRow("an octave up") << 440.0f << 1200.0 << 880.0f;
    QTest::newRow("a semitone down from A4 is Ab4") << 440.0f << -100.0 << 415.3047f;
    // E4 as a just major third above C4, 5/4 of 261.6256 Hz.
    QTest::newRow("a just major third below the equal one") << 329.6276f << -13.686 << 327.0320f;
}

void TestTemperament::targetMovesByCents()
{
    QFETCH(float, equal);
    QFETCH(double, cents);
    QFETCH(float, target);
    // The expected values have four decimals and floats round, so 0.001 Hz is allowed, about 0.004
    // cents at 440 Hz.
    QVERIFY2(std::abs(targetFrequency(equal, cents) - target) < 0.001f,
             qPrintable(QString::number(targetFrequency(equal, cents), 'f', 4)));
}

QTEST_MAIN(TestTemperament)
#include "tst_temperament.moc"
