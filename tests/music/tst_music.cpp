// SPDX-License-Identifier: GPL-3.0-or-later
#include "music.h"

#include "capture.h"
#include "configfolder.h"
#include "workingdirectory.h"

#include <QComboBox>
#include <QFile>
#include <QSignalSpy>
#include <QXmlStreamReader>
#include <QtTest>

#include <cmath>
#include <memory>
#include <unistd.h>

namespace {

// The shipped scales, as the tests offer them in place of those beside the program.
const QStringList shipped = {QStringLiteral(TUNER_SOURCE_DIR "/data/temperaments")};

// Writes a scale of equal temperament's pitches under the given name.
void writeScale(const QString &path, const QByteArray &name)
{
    // QFile::open creates the file but not the folders above it, so the path is made first. A
    // failing QVERIFY in this helper returns from the helper alone. The calling test is marked
    // failed but goes on to its next line.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The layout is that of a Scala file: a description line, the number of pitches, then the
    // pitches. A number with a point is in cents and one with a slash is a ratio. The count of 12
    // covers the eleven steps from 100.0 to 1100.0 and the closing octave 2/1, so adding a pitch
    // means changing the count too.
    file.write(name + "\n12\n100.0\n200.0\n300.0\n400.0\n500.0\n600.0\n700.0\n800.0\n900.0\n1000.0\n1100.0\n2/1\n");
}

// Each temperament offered as "name (file)".
QStringList offered(const Music &music)
{
    QStringList names;
    // The order of the list is kept, since the tests compare positions as well as names. A
    // temperament without a file shows as empty brackets, as in "Equal ()".
    for (const Temperament &temperament : music.tuning.temperaments)
        names << temperament.name + " (" + temperament.fileName + ")";
    return names;
}

// The instruments as one line, for example "Guitar{28,33|40}": rows split by
// "|", notes by ",", instruments by a blank.
QString describe(const QList<Instrument> &instruments)
{
    // A "?" after a number marks a note listed in the instrument's unreadable set. "Rows{|48?}" is
    // thus an empty first row and a second row with one unreadable note, number 48. An instrument
    // without rows and one with a single empty row both come out as "{}", so this text cannot tell
    // them apart.
    QStringList parts;
    for (const Instrument &instrument : instruments) {
        QStringList rows;
        for (int r = 0; r < instrument.rows.size(); ++r) {
            // Rows are indexed row first, but the unreadable set is asked with the column first,
            // {c, r}. Swapping the two would put the "?" on the wrong note of an instrument with
            // several rows.
            QStringList notes;
            for (int c = 0; c < instrument.rows[r].size(); ++c)
                notes << QString::number(instrument.rows[r][c]) + (instrument.unreadable.contains({c, r}) ? "?" : "");
            rows << notes.join(',');
        }
        parts << instrument.name + '{' + rows.join('|') + '}';
    }
    return parts.join(' ');
}

}

// Checks Music from outside: note names and numbers, the frequency table, the instrument
// catalogue, and the temperaments with their targets. A Music object reads its catalogue while it
// is being constructed, from folders that depend on the current directory and the configuration
// folder. Tests therefore set up both first and construct Music afterwards. Where printed messages
// matter, the construction itself runs inside captured(). Current directory and environment belong
// to the whole process, so a test that changes them must put them back for the tests after it.
class TestMusic : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase once before the other slots and runs the rest in the order
    // declared here. A slot ending in _data fills the table for the slot of the same name, which
    // then runs once per row.
    void initTestCase();
    void stretchedTargetsFollowTheKeysNotTheKeyBox_data();
    void stretchedTargetsFollowTheKeysNotTheKeyBox();
    void noteNumber_data();
    void noteNumber();
    void noteName_data();
    void noteName();
    void everyNoteNameReadsBack();
    void octavesAreExactPowersOfTwo();
    void scaleMatchesEqualTemperament_data();
    void scaleMatchesEqualTemperament();
    void referenceChangesRebuildOnce_data();
    void referenceChangesRebuildOnce();
    void readsFixture_data();
    void readsFixture();
    void readsOffsets();
    void missingFileSaysSoOnce();
    void takesTheFirstCatalogueFound_data();
    void takesTheFirstCatalogueFound();
    void mistakesAreReported_data();
    void mistakesAreReported();
    void unreadableContentIsSilent_data();
    void unreadableContentIsSilent();
    void instrumentBoxListsEveryName();
    void aKeepsTheReference_data();
    void aKeepsTheReference();
    void copiedCatalogueKeepsTheShippedScales();
    void temperamentsComeShippedBesideOwn();
    void unreadableCatalogueIsPassedOver_data();
    void unreadableCatalogueIsPassedOver();
    void shippedCatalogueIsCanonical();

private:
    // The folder is deleted with this object, so it has to be a member: it is the current
    // directory for as long as the tests run.
    QTemporaryDir home;
};

void TestMusic::initTestCase()
{
    // The tests' own Music objects read "instruments.xml" from here unless a
    // test chooses another directory.
    QVERIFY(QFile::copy(fixture("duplicate-names.xml"), home.filePath("instruments.xml")));
    // Tests that set up no directory of their own, such as noteNumber, depend on this. Without a
    // catalogue here their Music objects could print the message about a failed read.
    QDir::setCurrent(home.path());
}

void TestMusic::noteNumber_data()
{
    // A number is twelve times the octave plus the semitone above C. E2 is 2 * 12 + 4 = 28, and A4
    // is 4 * 12 + 9 = 57.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("expected");
    QTest::newRow("empty text is C4") << QByteArray("") << 48;
    QTest::newRow("letter alone is octave 4") << QByteArray("A") << 57;
    QTest::newRow("reference") << QByteArray("A4") << 57;
    QTest::newRow("low E string") << QByteArray("E2") << 28;
    QTest::newRow("sharp") << QByteArray("C#3") << 37;
    QTest::newRow("flat") << QByteArray("Bb1") << 22;
    // The flat is taken from the letter and the missing octave counts as 4: 48 + 9 - 1 = 56.
    QTest::newRow("flat without octave") << QByteArray("Ab") << 56;
    // The semitone wraps without touching the octave. Cb4 becomes 48 + 11 = 59, the B above, and
    // not 47; likewise B#4 becomes 48 + 0 and not 60. This keeps Cb0 and B#9 within the table's 0
    // to 119.
    QTest::newRow("flat wraps inside the octave") << QByteArray("Cb4") << 59;
    QTest::newRow("sharp wraps inside the octave") << QByteArray("B#4") << 48;
    QTest::newRow("E sharp is F") << QByteArray("E#4") << 53;
    QTest::newRow("lower case counts as C") << QByteArray("e2") << 24;
    QTest::newRow("H counts as C") << QByteArray("H2") << 24;
    // The blank takes the letter's place and counts as C. The E then stands where an accidental or
    // a digit is looked for, so the octave falls back to 4.
    QTest::newRow("leading blank reads as C4") << QByteArray(" E2") << 48;
    QTest::newRow("only the first digit counts") << QByteArray("A10") << 21;
    QTest::newRow("lowest note") << QByteArray("C0") << 0;
    QTest::newRow("highest note") << QByteArray("B9") << 119;
    QTest::newRow("flat of C0 stays in octave 0") << QByteArray("Cb0") << 11;
    QTest::newRow("sharp of B9 stays in octave 9") << QByteArray("B#9") << 108;
    QTest::newRow("accidental without octave") << QByteArray("F#") << 54;
    QTest::newRow("trailing text ignored") << QByteArray("G3 string") << 43;
    // After one sharp the second "#" stands where the octave digit should be. The 3 is not
    // reached, and the result is C#4: 48 + 1 = 49.
    QTest::newRow("double sharp reads one") << QByteArray("C##3") << 49;
    // The literal is split in two because a hexadecimal escape takes in all the hex digits that
    // follow it. Written in one piece, the 2 would become part of the escape.
    QTest::newRow("high byte counts as C") << QByteArray("\xe9" "2") << 24;
}

void TestMusic::noteNumber()
{
    QFETCH(QByteArray, text);
    QFETCH(int, expected);
    Music music;
    QCOMPARE(music.noteNumber(text.constData()), expected);
}

void TestMusic::noteName_data()
{
    QTest::addColumn<int>("note");
    QTest::addColumn<QString>("expected");
    QTest::newRow("negative is raised to C0") << -5 << "C0";
    QTest::newRow("lowest") << 0 << "C0";
    QTest::newRow("reference") << 57 << "A4";
    QTest::newRow("sharp") << 61 << "C#5";
    // Each number has one spelling only: 22 is Bb1, never A#1, while 61 is C#5. The check of the
    // shipped catalogue at the end relies on this.
    QTest::newRow("flats") << 22 << "Bb1";
    QTest::newRow("highest") << 119 << "B9";
}

void TestMusic::noteName()
{
    QFETCH(int, note);
    QFETCH(QString, expected);
    Music music;
    QCOMPARE(music.noteName(note), expected);
}

void TestMusic::everyNoteNameReadsBack()
{
    Music music;
    // Covers the whole table, C0 to B9. The reverse does not hold for arbitrary text, since
    // several spellings read as the same number: E#4 and F4 are both 53.
    for (int note = 0; note < 120; ++note)
        QCOMPARE(music.noteNumber(music.noteName(note).toLatin1().constData()), note);
}

void TestMusic::octavesAreExactPowersOfTwo()
{
    Music music;
    QCOMPARE(music.frequencies.size(), 120);
    // 27.5 and its halves and doubles have exact float values, so doubling adds no rounding error
    // of its own. The start is 13.75 because the loop doubles before it compares, which makes the
    // first value 27.5 at note 9, A0.
    float a = 27.5f / 2;   // A-1, one below the table
    for (int note = 9; note < 120; note += 12) {
        a *= 2;
        QCOMPARE(music.frequencies[note], a);
    }
    QCOMPARE(music.frequencies[45], 220.0f);
    QCOMPARE(music.frequencies[57], 440.0f);
    QCOMPARE(music.frequencies[69], 880.0f);
}

void TestMusic::scaleMatchesEqualTemperament_data()
{
    // The values follow 440 * 2^((note - 57) / 12). C8 is 96 - 57 = 39 semitones above A4, so it
    // is 440 * 2^3.25, about 4186.009 Hz.
    QTest::addColumn<int>("note");
    QTest::addColumn<double>("hertz");   // standard pitch tables for A4 = 440 Hz
    QTest::newRow("C0") << 0 << 16.351598;
    QTest::newRow("Ab0") << 8 << 25.956544;
    QTest::newRow("Bb0") << 10 << 29.135235;
    QTest::newRow("E2") << 28 << 82.406889;
    QTest::newRow("A2") << 33 << 110.0;
    QTest::newRow("C4") << 48 << 261.625565;
    QTest::newRow("Ab4") << 56 << 415.304698;
    QTest::newRow("Bb4") << 58 << 466.163762;
    QTest::newRow("E5") << 64 << 659.255114;
    QTest::newRow("C8") << 96 << 4186.009045;
    QTest::newRow("B9") << 119 << 15804.265640;
}

void TestMusic::scaleMatchesEqualTemperament()
{
    QFETCH(int, note);
    QFETCH(double, hertz);
    Music music;
    // Stepping a rounded semitone ratio at most eleven times from an exact A
    // stays within a few parts in ten million.
    QVERIFY2(qAbs(music.frequencies[note] / hertz - 1) < 1e-6,
             qPrintable(QString::number(music.frequencies[note], 'g', 9)));
}

void TestMusic::referenceChangesRebuildOnce_data()
{
    // The reference is requested as a double but stored as a float, and both the stored value and
    // the number of scaleChanged signals are checked. Raising a value to 1 still counts as a
    // change, because the start is 440.
    QTest::addColumn<double>("requested");
    QTest::addColumn<float>("stored");
    QTest::addColumn<int>("rebuilds");
    QTest::newRow("new reference") << 442.0 << 442.0f << 1;
    QTest::newRow("same reference does nothing") << 440.0 << 440.0f << 0;
    QTest::newRow("below 1 Hz is raised to 1") << 0.2 << 1.0f << 1;
    QTest::newRow("negative is raised to 1") << -50.0 << 1.0f << 1;
    // Not-a-number compares false with everything, so a plain test for "less than 1" would let it
    // through. This row holds the setter to catching it.
    QTest::newRow("not a number is raised to 1") << qQNaN() << 1.0f << 1;
    // Floats near 440 lie about 0.00003 apart, so 440.00000001 rounds to 440 and equals the stored
    // reference.
    QTest::newRow("difference lost in float does nothing") << 440.00000001 << 440.0f << 0;
}

void TestMusic::referenceChangesRebuildOnce()
{
    QFETCH(double, requested);
    QFETCH(float, stored);
    QFETCH(int, rebuilds);
    Music music;
    // The spy is attached after construction, so it counts only what setReferenceFrequency sends.
    QSignalSpy spy(&music, &Music::scaleChanged);
    music.setReferenceFrequency(requested);
    QCOMPARE(spy.count(), rebuilds);
    QCOMPARE(music.referenceFrequency, stored);
    // Notes 57 and 45 are A4 and A3. They show that the table was rebuilt from the stored value,
    // not from the one requested.
    QCOMPARE(music.frequencies[57], stored);
    QCOMPARE(music.frequencies[45], stored / 2);
}

void TestMusic::readsFixture_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("expected");
    // The second column is in the notation of describe(). An empty note reads as C4 and is
    // unreadable, hence "48?".
    QTest::newRow("self-closing elements") << "self-closing.xml" << "Bare{} Rows{|48?}";
    QTest::newRow("td outside a row is discarded") << "td-outside-tr.xml" << "Loose{33}";
    QTest::newRow("instrument below other elements is found")
        << "instrument-under-other-elements.xml" << "Deep{28}";
    QTest::newRow("instrument inside an instrument is discarded")
        << "instrument-in-instrument.xml" << "Outer{28} Next{}";
    QTest::newRow("nested instrument with rows stops reading, keeps the row")
        << "instrument-with-rows-in-tr.xml" << "Outer{28}";
    QTest::newRow("prefixed elements count, prefixed name does not")
        << "prefixed.xml" << "{28} Named{33}";
    // The third note has its blank between letter and digit. The letter E is found but no octave
    // after it, so it parses as E4: 48 + 4 = 52.
    QTest::newRow("blanks around the note name") << "td-blanks.xml" << "Blanks{28,28,52?,28}";
    QTest::newRow("child in a td stops reading, keeps that note")
        << "td-with-child.xml" << "Broken{33,28}";
    // The numbers follow from the "?" put in place of a character. In the letter's place it counts
    // as C, and C2 gives 24. In the digit's place it leaves the octave at 4, and E4 gives 52.
    QTest::newRow("every character above U+00FF reads as one ?")
        << "td-wide-characters.xml" << "Wide{24?,24?,52?,24?}";
    QTest::newRow("comments, instructions, CDATA and references inside a td")
        << "td-markup-inside.xml" << "Markup{28,45,38,46}";
    QTest::newRow("file ending early keeps what was read, and the note being read")
        << "truncated.xml" << "Cut{28,33,48?}";
    QTest::newRow("duplicate names are kept in order")
        << "duplicate-names.xml" << "Same{28} Other{} Same{33}";
    QTest::newRow("encoding from the declaration")
        << "latin1.xml" << QString::fromUtf8("Viola d'amore \u00e0 corde{38}");
}

void TestMusic::readsFixture()
{
    QFETCH(QString, file);
    QFETCH(QString, expected);
    // Must come before the Music object, whose constructor reads the catalogue from the current
    // directory.
    WorkingDirectory directory(fixture(file));
    Music music;
    QCOMPARE(describe(music.instruments), expected);
}

void TestMusic::readsOffsets()
{
    WorkingDirectory directory(fixture("td-cents.xml"));
    QList<Instrument> instruments;
    // Capturing stderr keeps the complaints about bad offsets out of the test's output;
    // mistakesAreReported checks their wording. The instruments are copied out because the Music
    // object ends with the statement.
    captured(STDERR_FILENO, [&] { instruments = Music().instruments; });
    QCOMPARE(instruments.size(), 3);
    // The notes read as they would without the attribute.
    QCOMPARE(describe(instruments), "Sweet guitar{28,33,38,43,47,52||57} Bad offsets{28,33,38,43,47,52,57} Prefixed{28}");
    const Instrument &sweet = instruments[0];
    // Offsets have the same shape as the rows, the empty middle row included, and a note without
    // the attribute gets 0.
    const QList<QList<double>> expected = {{-3.5, 0, 1.9, 2, 100, -100}, {}, {0.25}};
    QCOMPARE(sweet.offsets, expected);
    // The arguments are row, then column. Positions that do not exist give 0 and no failure: row 1
    // is empty, row 0 ends at column 5, and there is no row -1.
    QCOMPARE(sweet.offset(0, 0), -3.5);
    QCOMPARE(sweet.offset(2, 0), 0.25);
    QCOMPARE(sweet.offset(1, 0), 0.0);
    QCOMPARE(sweet.offset(0, 6), 0.0);
    QCOMPARE(sweet.offset(-1, 0), 0.0);
    // A rejected value leaves a 0 in its place, so the offsets still line up with the seven notes.
    QCOMPARE(instruments[1].offsets, QList<QList<double>>({{0, 0, 0, 0, 0, 0, 0}}));
    QCOMPARE(instruments[2].offset(0, 0), 0.0);   // only the attribute's own name counts
}

void TestMusic::missingFileSaysSoOnce()
{
    WorkingDirectory empty({});
    QList<Instrument> instruments;
    const QByteArray printed = captured(STDOUT_FILENO, [&] {
        Music music;
        instruments = music.instruments;
        // The frequency table must be there even without a catalogue. If this comparison fails it
        // returns from the lambda alone, and the checks below still run.
        QCOMPARE(music.frequencies[57], 440.0f);
    });
    // The whole output is compared, so a second message or a line end would fail the test.
    QCOMPARE(printed, QByteArray("Failed to read configuration."));
    QVERIFY(instruments.isEmpty());
}

void TestMusic::takesTheFirstCatalogueFound_data()
{
    QTest::addColumn<QString>("inWorkingDirectory");
    QTest::addColumn<QString>("inConfiguration");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("readFrom");   // "working", "configuration" or empty for none
    QTest::addColumn<QByteArray>("printed");
    QTest::newRow("the working directory's comes first, the user's own instruments after it")
        << "duplicate-names.xml" << "td-outside-tr.xml" << "Same{28} Other{} Same{33} Loose{33}" << "working"
        << QByteArray();
    // Only the first "Same" is replaced, 28 by 40, and it keeps its place in the list. The second
    // one stays, and the new name "Mine" is appended.
    QTest::newRow("an own instrument of a name already listed takes the first one's place")
        << "duplicate-names.xml" << "own-same.xml" << "Same{40} Other{} Same{33} Mine{45}" << "working"
        << QByteArray();
    QTest::newRow("then the user's own")
        << QString() << "td-outside-tr.xml" << "Loose{33}" << "configuration" << QByteArray();
    // Being taken depends on the file being found and readable, not on its content. The path is
    // the working directory's although the only instrument comes from the user's file.
    QTest::newRow("a file that holds nothing is still the one taken, with the user's own")
        << "empty.xml" << "td-outside-tr.xml" << "Loose{33}" << "working" << QByteArray();
    QTest::newRow("none anywhere is said once")
        << QString() << QString() << "" << QString() << QByteArray("Failed to read configuration.");
}

void TestMusic::takesTheFirstCatalogueFound()
{
    QFETCH(QString, inWorkingDirectory);
    QFETCH(QString, inConfiguration);
    QFETCH(QString, expected);
    QFETCH(QString, readFrom);
    QFETCH(QByteArray, printed);
    WorkingDirectory directory(inWorkingDirectory.isEmpty() ? QString() : fixture(inWorkingDirectory));
    QTemporaryDir configuration;
    const QString ownFolder = configuration.filePath("strobe-tuner");
    if (!inConfiguration.isEmpty()) {
        // QFile::copy does not create folders, so the target folder is made first.
        QVERIFY(QDir().mkpath(ownFolder));
        QVERIFY(QFile::copy(fixture(inConfiguration), ownFolder + "/instruments.xml"));
    }
    const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
    // Has to be set before Music is constructed, since the user's folder is worked out from this
    // variable.
    qputenv("XDG_CONFIG_HOME", configuration.path().toLocal8Bit());
    std::unique_ptr<Music> music;
    const QByteArray output = captured(STDOUT_FILENO, [&] { music = std::make_unique<Music>(); });
    // Restored before the first comparison, because a failing QCOMPARE returns at once and would
    // leave the later tests with a folder that is about to be deleted.
    qputenv("XDG_CONFIG_HOME", previous);

    QCOMPARE(output, printed);
    QCOMPARE(describe(music->instruments), expected);
    // The installed catalogue lies in share/ beside the program's bin/; the
    // tests are built into tests/ beside share/.
    QCOMPARE(music->catalogueFolders,
             (QStringList{QDir::currentPath(), ownFolder, QStringLiteral(TUNER_BINARY_DIR "/share/strobe-tuner")}));
    const QString path = readFrom == "working" ? QDir::current().filePath("instruments.xml")
                       : readFrom == "configuration" ? ownFolder + "/instruments.xml" : QString();
    // The path stays empty when no catalogue was found.
    QCOMPARE(music->cataloguePath, path);
}

void TestMusic::mistakesAreReported_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("expected");
    // Successive arg() calls fill the lowest numbered place first, so the line number goes to %1
    // and the text to %2.
    QTest::addColumn<QStringList>("lines");   // FILE stands for the file's path
    // A note marked "?" keeps its place as unreadable; its number is what the text parses to.
    const QString misread = "FILE:%1: \"%2\" is not a note name such as E2, F#3 or Bb1; its disc is marked unreadable";
    // A note is reported when its text is not a full name, even if it parses to a sensible number:
    // "A" gives 57 and "A10" gives 21, yet both are marked. The five marked notes match the five
    // lines expected.
    QTest::newRow("misspelt notes, each with its line, marked unreadable")
        << "misspelt-notes.xml" << "Misspelt{28,36?,24?,28,57?,21?,42,22,48?}"
        << QStringList{misread.arg(5).arg("H3"), misread.arg(6).arg("e2"), misread.arg(8).arg("A"),
                       misread.arg(9).arg("A10"), misread.arg(12).arg("")};
    QTest::newRow("blanks around a note are trimmed, not blanks inside it")
        << "td-blanks.xml" << "Blanks{28,28,52?,28}" << QStringList{misread.arg(1).arg("E 2")};
    // The file ends inside "<td>D", before the reader took the D as text: the
    // note is empty. The column is the last one of the file, of 65 characters.
    QTest::newRow("a file cut short: the note being read, then where the file ends")
        << "truncated.xml" << "Cut{28,33,48?}"
        << QStringList{misread.arg(1).arg(""), "FILE:1:65: Premature end of document."};
    QTest::newRow("an element inside a note, found where its tag ends")
        << "td-with-child.xml" << "Broken{33,28}" << QStringList{"FILE:1:61: Expected character data."};
    // The limits are an octave each way, so 1200.5 falls just outside. "inf" and "nan" need
    // turning down as well, since Qt reads both as numbers. The notes themselves are unaffected
    // and carry no "?".
    const QString badOffset = "FILE:9: cents=\"%1\" on %2 of \"Bad offsets\" is not a number of cents from -1200 to 1200; "
                              "ignored";
    QTest::newRow("offsets that are no number of cents within a semitone, each named and ignored")
        << "td-cents.xml" << "Sweet guitar{28,33,38,43,47,52||57} Bad offsets{28,33,38,43,47,52,57} Prefixed{28}"
        << QStringList{badOffset.arg("sharp", "E2"), badOffset.arg("", "A2"), badOffset.arg("inf", "D3"),
                       badOffset.arg("nan", "G3"), badOffset.arg("1200.5", "B3"), badOffset.arg("-2500", "E4"),
                       badOffset.arg("3,5", "A4")};
    QTest::newRow("a sound file says nothing") << "duplicate-names.xml" << "Same{28} Other{} Same{33}" << QStringList();
}

void TestMusic::mistakesAreReported()
{
    QFETCH(QString, file);
    QFETCH(QString, expected);
    QFETCH(QStringList, lines);
    WorkingDirectory directory(fixture(file));
    std::unique_ptr<Music> music;
    // The object is made on the heap inside the lambda so that it outlives the capture and can
    // still be examined.
    const QByteArray errors = captured(STDERR_FILENO, [&] { music = std::make_unique<Music>(); });
    QCOMPARE(describe(music->instruments), expected);
    const QString path = QDir::current().filePath("instruments.xml");
    QStringList printed = QString::fromUtf8(errors).split('\n');
    // Splitting text that ends in a line break leaves an empty last part, which is removed here.
    // With no output at all the split gives just that one part, so the remaining list is empty, as
    // the row for a sound file expects.
    QCOMPARE(printed.takeLast(), QString());   // every line ends
    // The path is known only at run time, so the rows carry the word FILE and it is exchanged
    // here.
    QCOMPARE(printed, lines.replaceInStrings("FILE", path));
}

void TestMusic::unreadableContentIsSilent_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("empty file") << "empty.xml";
    QTest::newRow("not XML") << "not-xml.xml";
}

void TestMusic::unreadableContentIsSilent()
{
    QFETCH(QString, file);
    WorkingDirectory directory(fixture(file));
    // Starts at -1 so that the 0 below can only have come from the lambda.
    int count = -1;
    // The file was found, so the message for a missing catalogue must not appear, though there are
    // no instruments to show for it.
    QCOMPARE(captured(STDOUT_FILENO, [&] { count = Music().instruments.size(); }), QByteArray());
    QCOMPARE(count, 0);
}

void TestMusic::instrumentBoxListsEveryName()
{
    WorkingDirectory directory(fixture("duplicate-names.xml"));
    Music music;
    QComboBox box;
    music.fillInstrumentBox(&box);
    // Both instruments called "Same" must be listed. The items carry neither data nor an icon, so
    // only their position tells them apart.
    QCOMPARE(box.count(), 3);
    QCOMPARE(box.itemText(0), "Same");
    QCOMPARE(box.itemText(1), "Other");
    QCOMPARE(box.itemText(2), "Same");
    QCOMPARE(box.currentIndex(), 0);
    QVERIFY(!box.itemData(0).isValid());
    QVERIFY(box.itemIcon(0).isNull());
}

void TestMusic::aKeepsTheReference_data()
{
    // A keeps the reference in any key, so the other notes move around it. A target is the note's
    // cents in the scale less those of A, both counted from the key. From D, F# is the scale's E
    // and A its G: 386.314 - 696.578 = -310.264 cents.
    QTest::addColumn<int>("key");
    QTest::addColumn<double>("reference");
    QTest::addColumn<int>("note");
    QTest::addColumn<double>("centsAboveA4");   // the note's target, from the written scale's cents
    // Quarter-comma meantone from C as written: C# 76.049, E 386.314, F# 579.471,
    // G 696.578, A 889.735 cents.
    QTest::newRow("from C at 440, E4 a pure third above C") << 0 << 440.0 << 52 << 386.314 - 889.735;
    QTest::newRow("from C at 415, C5 an octave over C") << 0 << 415.0 << 60 << 1200 - 889.735;
    QTest::newRow("from D at 440, F#4 the scale's E, A its G") << 2 << 440.0 << 54 << 386.314 - 696.578;
    QTest::newRow("from D at 415, D4 the scale's C") << 2 << 415.0 << 50 << 0 - 696.578;
    QTest::newRow("from Eb at 440, G4 the scale's E, A its F#") << 3 << 440.0 << 55 << 386.314 - 579.471;
    // E5 is one semitone above Eb5, which lies an octave over the Eb4 that A4 is counted from.
    // Hence the 1200 added to the C#'s 76.049, giving 696.578 cents above A4.
    QTest::newRow("from Eb at 415, E5 the scale's C#") << 3 << 415.0 << 64 << 1200 + 76.049 - 579.471;
}

void TestMusic::aKeepsTheReference()
{
    QFETCH(int, key);
    QFETCH(double, reference);
    QFETCH(int, note);
    QFETCH(double, centsAboveA4);
    Music music(shipped);
    const auto &temperaments = music.tuning.temperaments;
    // Looked up by file name, since the position in the list changes with the scales offered.
    const auto meantone = std::find_if(temperaments.begin(), temperaments.end(), [](const Temperament &t) {
        return t.fileName == "meantone-quarter-comma.scl";
    });
    // Needed before the subtraction below: the end iterator would give an index one past the list.
    QVERIFY(meantone != temperaments.end());
    music.setTemperament(int(meantone - temperaments.begin()));
    music.setKey(key);
    music.setReferenceFrequency(reference);
    // The distance between two frequencies in cents, 1200 to the octave. The 0.01 allowed below is
    // about 0.0025 Hz at 440 Hz.
    const auto centsOff = [](double heard, double expected) { return std::abs(1200 * std::log2(heard / expected)); };
    // First the rule itself: whatever the temperament and key, A4 sounds at the reference.
    QVERIFY2(centsOff(music.targetFrequency(57), reference) < 0.01, qPrintable(QString::number(music.targetFrequency(57))));
    const double expected = reference * std::exp2(centsAboveA4 / 1200);
    QVERIFY2(centsOff(music.targetFrequency(note), expected) < 0.01,
             qPrintable(QString("%1 Hz, not %2").arg(music.targetFrequency(note)).arg(expected)));
}

void TestMusic::stretchedTargetsFollowTheKeysNotTheKeyBox_data()
{
    // Piano key k is note k + 8, so A0 is note 9 and key 1, A4 is key 49 and C8 is key 88. At k /
    // 10 cents, A4 lies 4.9 cents above 442 Hz.
    QTest::addColumn<int>("note");
    QTest::addColumn<double>("expected");   // Hz at A4 = 442 Hz, each key k set k tenths of a cent sharp
    QTest::newRow("A0, key 1") << 9 << 442 / 16.0 * std::exp2(0.1 / 1200);
    QTest::newRow("A4, key 49") << 57 << 442 * std::exp2(4.9 / 1200);
    QTest::newRow("C8, key 88") << 96 << 442 * std::exp2(39 / 12.0 + 8.8 / 1200);
    // Note 8 has no piano key. It lies a semitone under A0 and borrows the 0.1 cent of key 1.
    QTest::newRow("G#0 below the keyboard takes A0's cents") << 8 << 442 / 16.0 * std::exp2(-1 / 12.0 + 0.1 / 1200);
}

void TestMusic::stretchedTargetsFollowTheKeysNotTheKeyBox()
{
    QFETCH(int, note);
    QFETCH(double, expected);
    Music music(shipped);
    music.setReferenceFrequency(442);
    // Counted from 0, so key k sits at k - 1. The loop sets all 88 entries before the first use.
    StretchedScale::Cents cents;
    for (int key = 1; key <= 88; ++key)
        cents[key - 1] = key / 10.0;
    QSignalSpy spy(&music, &Music::scaleChanged);
    music.setStretch(cents);
    QCOMPARE(spy.count(), 0);   // equal temperament does not change
    // The stretched temperament is the last one in the list.
    const int stretched = int(music.tuning.temperaments.size()) - 1;
    QCOMPARE(music.tuning.temperaments[stretched].name, "Stretched to this piano");
    music.setTemperament(stretched);
    // The key must make no difference to the stretched targets: the expected values take no
    // account of it. The call still sends a signal.
    music.setKey(5);
    // One cent is added and then taken away so that each setStretch brings a real change and ends
    // at the values the rows expect. With the stretched temperament chosen, the four signals come
    // from setTemperament, setKey and these two calls.
    cents[0] += 1;
    music.setStretch(cents);
    cents[0] -= 1;
    music.setStretch(cents);
    QCOMPARE(spy.count(), 4);
    QVERIFY2(std::abs(1200 * std::log2(music.targetFrequency(note) / expected)) < 0.01,
             qPrintable(QString("%1 Hz, not %2").arg(music.targetFrequency(note)).arg(expected)));
}

// The catalogue copied into the config folder, as a musician does to change it.
void TestMusic::copiedCatalogueKeepsTheShippedScales()
{
    // Leaves the working directory without a catalogue, so that the one in the config folder is
    // taken.
    WorkingDirectory nowhere({});
    ConfigFolder config;
    QVERIFY(QFile::copy(fixture("duplicate-names.xml"), config.own("instruments.xml")));
    Music music(shipped);
    QCOMPARE(music.cataloguePath, config.own("instruments.xml"));
    // Here the folder beside the catalogue and the user's own are the same one, and it is listed
    // once. When they differ, both appear, as in the next test.
    QCOMPARE(music.tuning.folders, QStringList({shipped[0], config.own("temperaments")}));
    QCOMPARE(offered(music),
             QStringList({"Equal ()", "5-limit just intonation (just-5-limit.scl)", "Kirnberger III (kirnberger3.scl)",
                          "Quarter-comma meantone (meantone-quarter-comma.scl)", "Vallotti (vallotti.scl)",
                          "Werckmeister III (werckmeister3.scl)",
                          "Stretched to this piano (stretched to this piano)"}));
    // Left to itself, the program offers the scales installed under share/
    // beside its bin/, then those the build copies beside it.
    QCOMPARE(Music().tuning.folders.mid(0, 2),
             QStringList({TUNER_BINARY_DIR "/share/strobe-tuner/temperaments", TUNER_BINARY_DIR "/tests/temperaments"}));
}

void TestMusic::temperamentsComeShippedBesideOwn()
{
    WorkingDirectory directory(fixture("duplicate-names.xml"));
    ConfigFolder config;
    const QString beside = directory.path() + "/temperaments/";
    // The scales must be written before Music is constructed. What counts is the name inside the
    // file, not the file's own: "my-vallotti.scl" says "Vallotti" and so replaces the shipped one.
    writeScale(beside + "my-vallotti.scl", "Vallotti");
    writeScale(beside + "beside.scl", "Beside");
    writeScale(config.own("temperaments/my-kirnberger.scl"), "Kirnberger III");
    writeScale(config.own("temperaments/mine.scl"), "Mine");
    writeScale(config.own("temperaments/beside-again.scl"), "Beside");
    Music music(shipped);
    // The trailing slash in beside is there for joining file names; cleanPath removes it for the
    // comparison.
    QCOMPARE(music.tuning.folders, QStringList({shipped[0], QDir::cleanPath(beside), config.own("temperaments")}));
    // A later folder's scale of a name already offered takes that one's place.
    QCOMPARE(offered(music),
             QStringList({"Equal ()", "5-limit just intonation (just-5-limit.scl)", "Kirnberger III (my-kirnberger.scl)",
                          "Quarter-comma meantone (meantone-quarter-comma.scl)", "Vallotti (my-vallotti.scl)",
                          "Werckmeister III (werckmeister3.scl)", "Beside (beside-again.scl)", "Mine (mine.scl)",
                          "Stretched to this piano (stretched to this piano)"}));
}

void TestMusic::unreadableCatalogueIsPassedOver_data()
{
    QTest::addColumn<bool>("folder");   // a folder of that name, otherwise a file no one may read
    QTest::addColumn<QString>("why");
    QTest::newRow("a folder named instruments.xml") << true << "it is a folder";
    QTest::newRow("a file no one may read") << false << "it cannot be read: Permission denied";
}

void TestMusic::unreadableCatalogueIsPassedOver()
{
    QFETCH(bool, folder);
    QFETCH(QString, why);
    // Root may read a file whatever its permissions, so that row could not produce the error it
    // waits for.
    if (!folder && geteuid() == 0)
        QSKIP("Permissions do not stop root from reading.");
    // For the folder case the directory starts without a catalogue, because mkdir fails when the
    // name is already taken.
    WorkingDirectory directory(folder ? QString() : fixture("duplicate-names.xml"));
    const QString candidate = QDir::current().filePath("instruments.xml");
    if (folder)
        QVERIFY(QDir().mkdir(candidate));
    else
        QVERIFY(QFile::setPermissions(candidate, {}));
    ConfigFolder config;
    QVERIFY(QFile::copy(fixture("td-outside-tr.xml"), config.own("instruments.xml")));
    std::unique_ptr<Music> music;
    QByteArray output;
    // The captures are nested so that one construction gives both streams: errors on the outside,
    // ordinary output within.
    const QByteArray errors = captured(STDERR_FILENO, [&] {
        output = captured(STDOUT_FILENO, [&] { music = std::make_unique<Music>(); });
    });
    QCOMPARE(QString::fromUtf8(errors), "Passing over the catalogue \"" + candidate + "\": " + why + ".\n");
    // The search went on and found the user's catalogue, so the message about a failed read must
    // not appear.
    QCOMPARE(output, QByteArray());
    QCOMPARE(music->cataloguePath, config.own("instruments.xml"));
    QCOMPARE(describe(music->instruments), "Loose{33}");
}

void TestMusic::shippedCatalogueIsCanonical()
{
    const QString catalogue = QStringLiteral(TUNER_SOURCE_DIR "/data/instruments.xml");
    WorkingDirectory directory(catalogue);
    Music music;

    // Read the file independently: names in order and every note as written.
    QFile file(catalogue);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QStringList names;
    QStringList written;
    // Notes are gathered in document order across all instruments, the same order in which the
    // loop over the loaded rows lists them. readElementText moves on to the closing tag and raises
    // an error if it meets an element inside the td.
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("instrument"))
            names << xml.attributes().value("name").toString();
        else if (xml.name() == QLatin1String("td"))
            written << xml.readElementText();
    }
    // An error ends the loop early, so it is checked before the lists are compared.
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));

    QStringList loadedNames;
    QStringList canonical;
    // Turning each loaded number back into a name tests the spelling too. A note written A#1 would
    // load as 22, come back as Bb1 and fail the comparison.
    for (const Instrument &instrument : music.instruments) {
        loadedNames << instrument.name;
        for (const QList<int> &row : instrument.rows)
            for (int note : row)
                canonical << music.noteName(note);
    }
    QCOMPARE(loadedNames, names);
    QCOMPARE(canonical, written);

    // A lower bound, so instruments can be added without touching the test. The first and last
    // places are fixed, though: the standard guitar opens the catalogue and the piano closes it.
    QVERIFY(music.instruments.size() >= 20);
    QCOMPARE(describe({music.instruments.first()}), "Guitar (standard E){28,33,38,43,47,52}");
    const Instrument &piano = music.instruments.last();
    QList<int> keys;
    for (const QList<int> &row : piano.rows)
        keys << row;
    QCOMPARE(keys.size(), 88);
    QCOMPARE(keys.first(), 9);   // A0
    // With 88 keys starting at 9 and rising by one, the last is 96, C8. The rows are joined first,
    // so the keys must also follow on from one row to the next.
    for (int i = 1; i < keys.size(); ++i)
        QCOMPARE(keys[i], keys[i - 1] + 1);
}

// The combo box test needs a QApplication, which this macro sets up when Qt Widgets is in use. The
// moc output is included after it because the Q_OBJECT class is declared in a source file and not
// in a header.
QTEST_MAIN(TestMusic)
#include "tst_music.moc"
