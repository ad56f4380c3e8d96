// SPDX-License-Identifier: GPL-3.0-or-later
#include "hearing.h"

#include "fakeportaudio.h"
#include "partials.h"
#include "reading.h"
#include "sampled.h"
#include "strobe.h"
#include "strum.h"
#include "tone.h"
#include "tuner.h"

#include <QAccessible>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QRandomGenerator>
#include <QtTest>

#include <cmath>
#include <memory>
#include <thread>

namespace {
const QList<double> weakFundamental = {0.1, 1.0, 0.8, 0.6, 0.45, 0.3};
const QList<double> piano = {1.0, 0.5, 0.33, 0.25, 0.2, 0.17};
const QStringList guitar = {"E2", "A2", "D3", "G3", "B3", "E4"};

double centsBetween(double from, double to)
{
    return 1200 * std::log2(to / from);
}

// A note's name and its equal-tempered frequency at A4 = 440 Hz, worked out
// here rather than taken from the tuner.
QString nameOf(int note)
{
    static const QStringList names = {"C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"};
    return names[note % 12] + QString::number(note / 12);
}

double equalHertz(int note)
{
    return 440 * std::pow(2, (note - 57) / 12.0);
}
}

class TestReading : public TunerReading
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void namesEveryNoteOfTheCatalogue();
    void namesWhatIsHeard_data();
    void namesWhatIsHeard();
    void namesSampledNotes_data();
    void namesSampledNotes();
    void noteOnItsOwnTargetIsInTune_data();
    void noteOnItsOwnTargetIsInTune();
    void forkReadsA4InEveryTemperament_data();
    void forkReadsA4InEveryTemperament();
    void lostBlockMovesNoReading_data();
    void lostBlockMovesNoReading();
    void blocksFromTheAudioThreadAreRead();
    void blocksOfAnEarlierInputAreDropped();
    void walksNeverReadTheWrongWay_data();
    void walksNeverReadTheWrongWay();
    void onlyTheSoundingNoteIsDescribed_data();
    void onlyTheSoundingNoteIsDescribed();
    void stiffPianoStringReadsItsFundamental();
    void followsAVibratoWithoutGoingBlank();
    void noReadingWithoutANote_data();
    void noReadingWithoutANote();
    void discGivenAnotherNoteDescribesNothing();
    void readsEveryStringOfAStrum_data();
    void readsEveryStringOfAStrum();
    void readsAStringJoiningARingingOne();

private:
    void playFromAudioThread(Tone &tone, int blocks);
    // Plays on until `blocks` more have gone by, checking the line at every refresh.
    void expectAtEveryRefresh(Tone &tone, int blocks, const QString &note, double cents, double centsTolerance,
                              double hertz, double hertzShare, bool tenths);
};

void TestReading::init()
{
    setUp();
}

void TestReading::cleanup()
{
    tearDown();
}

void TestReading::playFromAudioThread(Tone &tone, int blocks)
{
    std::vector<std::vector<float>> sound;
    for (int b = 0; b < blocks; ++b)
        sound.push_back(tone.next());
    std::thread audio([&] {
        for (const std::vector<float> &block : sound)
            FakePortAudio::deliver(block.data(), block.size());
    });
    audio.join();
}

void TestReading::expectAtEveryRefresh(Tone &tone, int blocks, const QString &note, double cents,
                                          double centsTolerance, double hertz, double hertzShare, bool tenths)
{
    QString shown;
    int refreshes = 0;
    for (int b = 0; b < blocks; ++b) {
        play(tone, 1);
        const QString now = tuner->status->line();
        refreshes += now != shown;
        shown = now;
        const Line line(now);
        QVERIFY2(line.valid && line.note == note && line.tenths == tenths && !tuner->status->isOld(),
                 qPrintable(now));
        QVERIFY2(std::abs(line.cents - cents) <= centsTolerance, qPrintable(now));
        QVERIFY2(std::abs(line.hertz - hertz) <= hertzShare * hertz, qPrintable(now));
    }
    qInfo("%d different readings in %d blocks, the last \"%s\"", refreshes, blocks, qPrintable(shown));
}

// Every note any instrument of the catalogue has, far off and near, with the
// fundamental a tenth of the strongest partial, on the first instrument that
// has it: the line names the note, in whole cents from the finder or in
// tenths once a disc agrees.
void TestReading::namesEveryNoteOfTheCatalogue()
{
    open(22050);
    QSet<int> done;
    int lines = 0;
    int fine = 0;
    for (const Instrument &instrument : tuner->music->instruments) {
        choose(instrument.name);
        for (const QList<int> &row : instrument.rows) {
            for (int note : row) {
                if (done.contains(note))
                    continue;
                done.insert(note);
                const QString name = nameOf(note);
                for (double offset : {-49.0, -20.0, -3.0, 0.0, 3.0, 20.0, 49.0}) {
                    restart();
                    const double hertz = equalHertz(note) * std::pow(2, offset / 1200);
                    Tone tone(hertz, weakFundamental);
                    play(tone, blocksToRead);
                    const Line line(tuner->status->line());
                    const QString what = QString("%1 %2 cents on %3: \"%4\"")
                                             .arg(name).arg(offset).arg(instrument.name, tuner->status->line());
                    QVERIFY2(line.valid && line.note == name, qPrintable(what));
                    QVERIFY2(std::abs(line.cents - offset) <= (line.tenths ? 0.2 : 1.0) + 1e-9, qPrintable(what));
                    QVERIFY2(std::abs(centsBetween(hertz, line.hertz)) < 0.5, qPrintable(what));
                    ++lines;
                    fine += line.tenths;
                }
            }
        }
    }
    qInfo("%d notes, %d lines, %d of them in tenths", int(done.size()), lines, fine);
    QVERIFY(fine >= lines / 3);
}

void TestReading::namesWhatIsHeard_data()
{
    QTest::addColumn<QString>("instrument");
    QTest::addColumn<double>("hertz");
    QTest::addColumn<QList<double>>("partials");
    QTest::addColumn<QString>("note");
    QTest::addColumn<double>("cents");     // from the note's equal-tempered pitch
    QTest::addColumn<double>("fundamental");
    const QList<double> three = {0.6, 0.4, 0.3};
    QTest::newRow("100 Hz on the guitar is G2, not the G3 above") << "Guitar (standard E)" << 100.0 << three << "G2"
        << centsBetween(440 * std::pow(2, -26 / 12.0), 100) << 100.0;
    QTest::newRow("440 Hz on the guitar is A4, not A2") << "Guitar (standard E)" << 440.0 << three << "A4" << 0.0
                                                         << 440.0;
    QTest::newRow("442 Hz on the guitar is A4, not A2") << "Guitar (standard E)" << 442.0 << three << "A4"
                                                         << centsBetween(440, 442) << 442.0;
    QTest::newRow("E2 5 cents sharp, fundamental a tenth of the 2nd partial") << "Guitar (standard E)"
        << 440 * std::pow(2, -29 / 12.0 + 5 / 1200.0) << QList<double>{0.1, 1.0, 0.5, 0.4, 0.3} << "E2" << 5.0
        << 440 * std::pow(2, -29 / 12.0 + 5 / 1200.0);
    QTest::newRow("G3 10 cents sharp on the G4 C4 E4 A4 ukulele is G3") << "Ukulele (GCEA)"
        << 440 * std::pow(2, -14 / 12.0 + 10 / 1200.0) << three << "G3" << 10.0
        << 440 * std::pow(2, -14 / 12.0 + 10 / 1200.0);
}

// The note heard, with its own fundamental: never a disc an octave or two
// away that a partial of it also turns.
void TestReading::namesWhatIsHeard()
{
    QFETCH(QString, instrument);
    QFETCH(double, hertz);
    QFETCH(QList<double>, partials);
    QFETCH(QString, note);
    QFETCH(double, cents);
    QFETCH(double, fundamental);
    open(22050);
    choose(instrument);
    Tone tone(hertz, partials);
    play(tone, blocksToRead);
    const Line first(tuner->status->line());
    QVERIFY2(first.valid, qPrintable(tuner->status->line()));
    expectAtEveryRefresh(tone, 30, note, cents, 1.0, fundamental, 0.003, first.tenths);
}

void TestReading::namesSampledNotes_data()
{
    QTest::addColumn<QString>("instrument");
    QTest::addColumn<int>("program");    // General MIDI, from 0
    QTest::addColumn<int>("key");        // MIDI, 69 is A4
    QTest::addColumn<QString>("note");
    QTest::addColumn<int>("readings");   // fresh readings at least: the highest strings die within a second
    const QString guitar = "Guitar (standard E)";
    const QString piano = "Piano (88 keys, A0 to C8)";
    QTest::newRow("steel guitar's A4, the high E at the fifth fret") << guitar << 25 << 69 << "A4" << 3;
    QTest::newRow("steel guitar's low E") << guitar << 25 << 40 << "E2" << 3;
    QTest::newRow("nylon guitar's A2") << guitar << 24 << 45 << "A2" << 3;
    QTest::newRow("grand piano's A4") << piano << 0 << 69 << "A4" << 3;
    QTest::newRow("grand piano's C5") << piano << 0 << 72 << "C5" << 3;
    QTest::newRow("grand piano's A0, its fundamental all but silent") << piano << 0 << 21 << "A0" << 3;
    QTest::newRow("grand piano's A1, not the A0 below") << piano << 0 << 33 << "A1" << 3;
    QTest::newRow("grand piano's C7, dying within a second") << piano << 0 << 96 << "C7" << 1;
    QTest::newRow("grand piano's C8, dying within half a second") << piano << 0 << 108 << "C8" << 1;
}

// Recorded instruments, not sines: every reading the line shows, fresh or
// held, names the note played, its fundamental within a quarter tone of it.
// From the first second on, a fresh reading lies within 2 cents of the
// spread of the note's own partials (each one's frequency over its number)
// in the last second's spectrum: a sampled note's pitch wanders as it rings.
void TestReading::namesSampledNotes()
{
    QFETCH(QString, instrument);
    QFETCH(int, program);
    QFETCH(int, key);
    QFETCH(QString, note);
    QFETCH(int, readings);
    constexpr int rate = 22050;
    const std::vector<float> sound = Sampled::render(program, key, 4, rate);
    QVERIFY2(!sound.empty(), "FluidSynth and its General MIDI sound font render nothing");
    const double nominal = 440 * std::pow(2, (key - 69) / 12.0);
    open(rate);
    choose(instrument);
    int fresh = 0;
    QString shown;
    for (size_t at = 0; at + 2048 <= sound.size(); at += 2048) {
        FakePortAudio::deliver(sound.data() + at, 2048);
        QCoreApplication::processEvents();
        const QString now = tuner->status->line();
        const Line line(now);
        if (now == shown || !line.valid)
            continue;
        shown = now;
        QVERIFY2(line.note == note && std::abs(centsBetween(nominal, line.hertz)) < 50, qPrintable(now));
        if (tuner->status->isOld())
            continue;
        ++fresh;
        if (at + 2048 < size_t(rate))
            continue;
        const Partials::Spread spread = Partials::spreadOf(sound, at + 2048 - rate, at + 2048, rate, nominal);
        const double cents = centsBetween(nominal, line.hertz);
        QVERIFY2(cents >= spread.lowest - 2 && cents <= spread.highest + 2,
                 qPrintable(QString("%1, the last second's partials %2 to %3 cents")
                                .arg(now).arg(spread.lowest, 0, 'f', 2).arg(spread.highest, 0, 'f', 2)));
    }
    qInfo("%d fresh readings, the last \"%s\"", fresh, qPrintable(shown));
    QVERIFY(fresh >= readings);
}

void TestReading::noteOnItsOwnTargetIsInTune_data()
{
    QTest::addColumn<QString>("note");
    QTest::addColumn<double>("hertz");
    QTest::newRow("E2 sweetened 2 cents flat, played 2 cents flat") << "E2" << 440 * std::pow(2, -29 / 12.0 - 2 / 1200.0);
    QTest::newRow("E4 sweetened 3.5 cents sharp, played 3.5 cents sharp") << "E4"
                                                                         << 440 * std::pow(2, -5 / 12.0 + 3.5 / 1200.0);
}

// A note's own offset in the catalogue moves the target the line measures
// against, as it moves the disc: played on it, the line and the disc agree
// that it is in tune.
void TestReading::noteOnItsOwnTargetIsInTune()
{
    QFETCH(QString, note);
    QFETCH(double, hertz);
    directory.reset();
    directory = std::make_unique<WorkingDirectory>(fixture("sweetened.xml"));
    open(22050);
    Tone tone(hertz, {0.6, 0.4, 0.3});
    play(tone, blocksToRead);
    expectAtEveryRefresh(tone, 20, note, 0.0, 0.0, hertz, 0.0005, true);
    QCOMPARE(descriptionOf(note), "in tune");
}

void TestReading::forkReadsA4InEveryTemperament_data()
{
    QTest::addColumn<double>("reference");
    QTest::addColumn<QString>("key");
    for (double reference : {440.0, 415.0}) {
        for (const char *key : {"C", "D", "Eb"})
            QTest::addRow("meantone from %s at %g Hz", key, reference) << reference << QString(key);
    }
}

// A4 stays at the frequency in the box whatever the temperament and its key:
// a fork at that frequency holds the A4 disc still and reads in tune.
void TestReading::forkReadsA4InEveryTemperament()
{
    QFETCH(double, reference);
    QFETCH(QString, key);
    QVERIFY(QDir(QStringLiteral(TUNER_SOURCE_DIR "/data/temperaments"))
                .entryList({"*.scl"}).contains("meantone-quarter-comma.scl"));
    QVERIFY(QDir(directory->path()).mkdir("temperaments"));
    QVERIFY(QFile::copy(QStringLiteral(TUNER_SOURCE_DIR "/data/temperaments/meantone-quarter-comma.scl"),
                        directory->path() + "/temperaments/meantone-quarter-comma.scl"));
    open(22050);
    choose("Chromatic (octaves 4 to 6)");
    tuner->frequencyBox->setValue(reference);
    const int meantone = tuner->temperamentBox->findText("meantone", Qt::MatchContains);
    QVERIFY(meantone > 0);
    tuner->temperamentBox->setCurrentIndex(meantone);
    tuner->temperamentBox->activated(meantone);
    tuner->keyBox->setCurrentIndex(tuner->keyBox->findText(key));
    tuner->keyBox->activated(tuner->keyBox->currentIndex());
    const auto a4 = std::find_if(tuner->strobes.begin(), tuner->strobes.end(),
                                 [](const Strobe *s) { return s->isVisible() && s->noteName == "A4"; });
    QVERIFY(a4 != tuner->strobes.end());
    QVERIFY2(std::abs(centsBetween(reference, (*a4)->noteFrequency)) <= 0.01,
             qPrintable(QString::number((*a4)->noteFrequency)));
    restart();
    Tone fork(reference, {0.8});
    play(fork, blocksToRead);
    expectAtEveryRefresh(fork, 10, "A4", 0.0, 0.0, reference, 0.0005, true);
}

void TestReading::lostBlockMovesNoReading_data()
{
    QTest::addColumn<bool>("flagged");
    QTest::newRow("the library flags the next block") << true;
    QTest::newRow("the blocks' numbering jumps") << false;
}

// A steady A2 half a hertz sharp, +7.85 cents; one block never arrives, and
// either the library says so on the next, or the numbering of the blocks
// shows the gap.
void TestReading::lostBlockMovesNoReading()
{
    QFETCH(bool, flagged);
    open(22050);
    choose("Guitar (standard E)");
    Tone tone(110.5, {0.6, 0.4, 0.3});
    play(tone, blocksToRead);
    tone.next();   // lost
    // The blocks after it, as the library numbers them; without its flag the
    // numbering goes on from where it was, so the receiver is handed them.
    double worst = 0;
    for (int b = 0; b < 30; ++b) {
        const std::vector<float> &next = tone.next();
        if (flagged) {
            FakePortAudio::deliver(next.data(), next.size(), b == 0 ? paInputOverflow : 0);
            QCoreApplication::processEvents();
        } else {
            AudioBlock block;
            block.samples = QList<float>(next.begin(), next.end());
            block.sampleRate = 22050;
            block.peak = *std::max_element(next.begin(), next.end());
            block.stream = tuner->listener->serial();
            block.index = blocksToRead + 1 + b;
            tuner->hearing->addBlock(block);
        }
        const Line line(tuner->status->line());
        QVERIFY2(line.valid && line.note == "A2" && std::abs(line.cents - centsBetween(110, 110.5)) <= 0.5,
                 qPrintable(tuner->status->line()));
        worst = std::max(worst, std::abs(line.cents - centsBetween(110, 110.5)));
    }
    qInfo("the line at most %.2f cents from +7.85 after the lost block", worst);
}

// The one path the program takes: blocks queued from the library's thread.
void TestReading::blocksFromTheAudioThreadAreRead()
{
    open(22050);
    choose("Guitar (standard E)");
    Tone tone(110.5, {0.6, 0.4, 0.3});
    playFromAudioThread(tone, blocksToRead);
    QTRY_VERIFY(Line(tuner->status->line()).valid);
    const Line line(tuner->status->line());
    QCOMPARE(line.note, "A2");
    QVERIFY(std::abs(line.cents - centsBetween(110, 110.5)) <= 0.3);
    const QString words = descriptionOf("A2");
    QVERIFY2(words.endsWith(" cents sharp") && std::abs(words.section(' ', 0, 0).toDouble() - 7.85) <= 0.3,
             qPrintable(words));
}

// Blocks still queued when the input is opened again belong to the old one:
// none reaches the discs or the line.
void TestReading::blocksOfAnEarlierInputAreDropped()
{
    open(22050);
    choose("Guitar (standard E)");
    Tone tone(110.5, {0.6, 0.4, 0.3});
    playFromAudioThread(tone, blocksToRead + 10);
    restart();   // before the GUI thread has taken any of them
    QTest::qWait(100);
    QCOMPARE(tuner->status->line(), QString());
    QCOMPARE(descriptionOf("A2"), "no reading");
    const Strobe *a2 = *std::find_if(tuner->strobes.begin(), tuner->strobes.end(),
                                     [](const Strobe *s) { return s->noteName == "A2"; });
    QVERIFY(std::all_of(a2->levels.begin(), a2->levels.end(), [](float level) { return level == 0.5f; }));
}

void TestReading::walksNeverReadTheWrongWay_data()
{
    QTest::addColumn<QString>("instrument");
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<double>("step");
    QTest::addColumn<double>("rate");
    QTest::newRow("guitar's A2, 100 to 128 Hz") << "Guitar (standard E)" << 100.0 << 128.0 << 0.7 << 22050.0;
    QTest::newRow("violin's E5, 620 to 700 Hz") << "Violin" << 620.0 << 700.0 << 1.9 << 22050.0;
    QTest::newRow("guitar's A2 at 44100 Hz") << "Guitar (standard E)" << 100.0 << 128.0 << 1.3 << 44100.0;
    QTest::newRow("violin's E5 at 48000 Hz") << "Violin" << 620.0 << 700.0 << 3.7 << 48000.0;
}

// Each step a fresh tone: the line names the nearest note, the right way off,
// to within a cent, wherever it lies between the discs, and the tone's own frequency.
void TestReading::walksNeverReadTheWrongWay()
{
    QFETCH(QString, instrument);
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(double, step);
    QFETCH(double, rate);
    open(rate);
    choose(instrument);
    const unsigned long frames = FakePortAudio::state().lastFramesPerBuffer;
    for (double hertz = from; hertz <= to; hertz += step) {
        restart();
        Tone tone(hertz, {0.6, 0.4, 0.3}, rate, frames);
        play(tone, blocksToRead);
        const Line line(tuner->status->line());
        const double fromA4 = 1200 * std::log2(hertz / 440);
        const int nearest = int(std::lround(fromA4 / 100));
        const double truth = fromA4 - 100 * nearest;
        const QString what = QString("%1 Hz: \"%2\"").arg(hertz).arg(tuner->status->line());
        QVERIFY2(line.valid, qPrintable(what));
        // The nearest note, whether the instrument has a disc for it or not, and the tone's own frequency.
        QCOMPARE(line.note, nameOf(57 + nearest));
        QVERIFY2(std::abs(centsBetween(hertz, line.hertz)) < 0.5, qPrintable(what));
        QVERIFY2(std::abs(line.cents - truth) <= 1.0, qPrintable(what));
        QVERIFY2(std::abs(truth) < 1 || (line.cents > 0) == (truth > 0), qPrintable(what));
    }
}

void TestReading::onlyTheSoundingNoteIsDescribed_data()
{
    QTest::addColumn<double>("hertz");
    QTest::addColumn<QList<double>>("partials");
    QTest::addColumn<QString>("named");
    QTest::addColumn<QStringList>("reading");   // the discs that describe a deviation
    QTest::addColumn<double>("cents");
    QTest::addColumn<double>("rate");
    QTest::newRow("A2 half a hertz sharp") << 110.5 << QList<double>{0.8} << "A2" << QStringList{"A2"} << 7.85
                                           << 22050.0;
    QTest::newRow("A2 with partials") << 110.5 << QList<double>{0.6, 0.4, 0.3} << "A2" << QStringList{"A2"} << 7.85
                                      << 22050.0;
    QTest::newRow("E2 5 cents sharp, weak fundamental") << 82.4069 * std::pow(2, 5 / 1200.0) << QList<double>{
        0.07, 1.0, 0.5, 0.4, 0.3} << "E2" << QStringList{"E2"} << 5.0 << 22050.0;
    QTest::newRow("E2 5 cents sharp at 48000 Hz") << 82.4069 * std::pow(2, 5 / 1200.0) << weakFundamental << "E2"
                                                  << QStringList{"E2"} << 5.0 << 48000.0;
}

// On the guitar, the disc of the string played reads it; the discs an octave
// or two, a fourth or a fifth away, which a partial also turns, say nothing.
void TestReading::onlyTheSoundingNoteIsDescribed()
{
    QFETCH(double, hertz);
    QFETCH(QList<double>, partials);
    QFETCH(QString, named);
    QFETCH(QStringList, reading);
    QFETCH(double, cents);
    QFETCH(double, rate);
    open(rate);
    choose("Guitar (standard E)");
    Tone tone(hertz, partials, rate, FakePortAudio::state().lastFramesPerBuffer);
    play(tone, int(blocksToRead * rate / 22050));
    const Line line(tuner->status->line());
    QVERIFY2(line.valid && line.note == named && line.tenths, qPrintable(tuner->status->line()));
    QVERIFY2(std::abs(line.cents - cents) <= 0.3, qPrintable(tuner->status->line()));
    QVERIFY(std::abs(centsBetween(hertz, line.hertz)) < 0.3);
    QList<double> described;
    for (const QString &note : guitar) {
        const QString words = descriptionOf(note);
        if (!reading.contains(note)) {
            QVERIFY2(words == "no reading", qPrintable(note + ": " + words));
            continue;
        }
        QVERIFY2(words.endsWith(" cents sharp"), qPrintable(note + ": " + words));
        described.append(words.section(' ', 0, 0).toDouble());
    }
    for (double each : described)
        QVERIFY2(std::abs(each - described.first()) <= 0.3, qPrintable(QString::number(each)));
}

// A4 on the 88 keys, its partials stretched as a stiff string's are.
void TestReading::stiffPianoStringReadsItsFundamental()
{
    open(22050);
    choose("Piano (88 keys, A0 to C8)");
    constexpr double stretch = 4e-4;
    const double hertz = 440 * std::pow(2, -1.6 / 1200) / std::sqrt(1 + stretch);   // its fundamental 1.6 cents flat
    Tone tone(hertz, piano);
    tone.stretched(stretch);
    play(tone, blocksToRead);
    const Line line(tuner->status->line());
    QVERIFY2(line.valid && line.note == "A4", qPrintable(tuner->status->line()));
    QVERIFY2(std::abs(line.cents + 1.6) <= 0.5, qPrintable(tuner->status->line()));
}

// A cello's C2, 17 cents flat, with a slow vibrato of 4 cents either way: the
// line holds on and follows the last second's mean.
void TestReading::followsAVibratoWithoutGoingBlank()
{
    open(22050);
    choose("Cello");
    const double centre = 65.4064 * std::pow(2, -17 / 1200.0);
    Tone tone(centre, weakFundamental);
    tone.vibrato(4, 3);
    play(tone, blocksToRead);
    const double blockSeconds = 2048 / 22050.0;
    double worst = 0;
    QString shown = tuner->status->line();
    for (int b = blocksToRead; b < blocksToRead + 70; ++b) {
        play(tone, 1);
        const Line line(tuner->status->line());
        QVERIFY2(line.valid && line.note == "C2" && !tuner->status->isOld(), qPrintable(tuner->status->line()));
        if (tuner->status->line() == shown)
            continue;
        // The mean of 4 sin(2 pi t / 3) over the second before this new reading.
        shown = tuner->status->line();
        const double t = (b + 1) * blockSeconds;
        const double mean = 4 * 3 / (2 * M_PI) * (std::cos(2 * M_PI * (t - 1) / 3) - std::cos(2 * M_PI * t / 3));
        worst = std::max(worst, std::abs(line.cents - (-17 + mean)));
    }
    qInfo("at most %.2f cents from the last second's mean", worst);
    QVERIFY(worst <= 1.0);
}

void TestReading::noReadingWithoutANote_data()
{
    QTest::addColumn<QString>("sound");
    QTest::newRow("silence") << "silence";
    QTest::newRow("white noise") << "noise";
    QTest::newRow("A2 and E3 together") << "fifth";
}

// Nothing to read: no note on the line, no disc described, and after two
// seconds the line asks for a string.
void TestReading::noReadingWithoutANote()
{
    QFETCH(QString, sound);
    open(22050);
    choose("Guitar (standard E)");
    Tone a2(110, {0.6, 0.3, 0.2}), e3(164.814, {0.6, 0.3, 0.2});
    QRandomGenerator random(3);
    std::vector<float> block(2048);
    for (int b = 0; b < 30; ++b) {
        const std::vector<float> &low = a2.next();
        const std::vector<float> &high = e3.next();
        for (unsigned i = 0; i < block.size(); ++i) {
            block[i] = sound == "noise"   ? float(random.bounded(1.0) - 0.5)
                       : sound == "fifth" ? low[i] + high[i]
                                          : 0.0f;
        }
        FakePortAudio::deliver(block.data(), block.size());
        QCoreApplication::processEvents();
        QVERIFY2(!Line(tuner->status->line()).valid, qPrintable(tuner->status->line()));
        for (const QString &note : guitar)
            QCOMPARE(descriptionOf(note), "no reading");
    }
    QCOMPARE(tuner->status->line(), "Listening to \"default\": play a string");
}

// The A2 disc describes A2 half a hertz sharp; a step of the sensitivity
// leaves it be, while another instrument puts another note on that disc,
// which then has nothing to describe.
void TestReading::discGivenAnotherNoteDescribesNothing()
{
    open(22050);
    choose("Guitar (standard E)");
    Tone tone(110.5, {0.8});
    play(tone, blocksToRead);
    Strobe *disc = tuner->strobes[1];
    QCOMPARE(disc->noteName, "A2");
    const auto words = [disc] { return QAccessible::queryAccessibleInterface(disc)->text(QAccessible::Description); };
    QCOMPARE(words(), "7.9 cents sharp");
    tuner->setSensitivity(60);
    QCOMPARE(words(), "7.9 cents sharp");
    choose("Ukulele (GCEA)");
    QCOMPARE(disc->noteName, "C4");
    QCOMPARE(words(), "no reading");
}

void TestReading::readsEveryStringOfAStrum_data()
{
    QTest::addColumn<QList<double>>("cents");   // of each string, NAN for one not played
    QTest::addColumn<QString>("furthest");
    QTest::newRow("six strings +12 -7 +4 -15 +9 -5") << QList<double>{12, -7, 4, -15, 9, -5} << "G3";
    QTest::newRow("six strings -28 +3 -2 +6 -4 +2") << QList<double>{-28, 3, -2, 6, -4, 2} << "E2";
    QTest::newRow("A2 +5 with D3 -8") << QList<double>{NAN, 5, -8, NAN, NAN, NAN} << "D3";
}

// The guitar strummed after a block of silence, so that the line's
// refreshes fall late: within 0.7 s, and at every block from a second on,
// the line lists the strings played in grid order, each to the whole cent,
// the furthest off marked; each disc describes its own string, those not
// played none. Once the strum has died away the line holds it, greyed, then
// asks for a string.
void TestReading::readsEveryStringOfAStrum()
{
    QFETCH(QList<double>, cents);
    QFETCH(QString, furthest);
    open(22050);
    choose("Guitar (standard E)");
    Tone silence(0, {});
    play(silence, 1);
    const std::vector<float> sound = Strum::guitar(cents, 3, 22050);
    int lines = 0;
    for (std::size_t at = 0; at + 2048 <= sound.size(); at += 2048) {
        FakePortAudio::deliver(sound.data() + at, 2048);
        QCoreApplication::processEvents();
        const double seconds = (at + 2048) / 22050.0;
        if (seconds <= 0.7 && (at + 2 * 2048) / 22050.0 > 0.7)
            QVERIFY2(tuner->status->line().startsWith(guitar[std::isnan(cents[0]) ? 1 : 0] + " "),
                     qPrintable(QString("%1 s: \"%2\"").arg(seconds).arg(tuner->status->line())));
        if (seconds < 1)
            continue;
        const QString line = tuner->status->line();
        const QStringList parts = line.split("   ");
        QVERIFY2(!tuner->status->isOld(), qPrintable(line));
        int part = 0;
        for (int i = 0; i < guitar.size(); ++i) {
            const QString words = descriptionOf(guitar[i]);
            const QString what = guitar[i] + ": \"" + words + "\" on \"" + line + "\"";
            if (std::isnan(cents[i])) {
                QVERIFY2(words == "no reading", qPrintable(what));
                continue;
            }
            const double tolerance = i < 4 ? 1.0 : 2.0;
            QVERIFY2(part < parts.size(), qPrintable(what));
            const QStringList shown = parts[part++].split(' ');
            QVERIFY2(shown.size() >= 2 && shown[0] == guitar[i], qPrintable(what));
            QVERIFY2(std::abs(shown[1].toDouble() - cents[i]) <= tolerance + 0.5, qPrintable(what));
            QCOMPARE(shown.size() > 2, guitar[i] == furthest);
            const double described = words.section(' ', 0, 0).toDouble() * (words.endsWith(" flat") ? -1 : 1);
            QVERIFY2(words.endsWith(cents[i] > 0 ? " cents sharp" : " cents flat"), qPrintable(what));
            QVERIFY2(std::abs(described - cents[i]) <= tolerance, qPrintable(what));
        }
        QCOMPARE(part, parts.size());
        QVERIFY2(tuner->status->text().contains("<b>" + furthest + " "), qPrintable(tuner->status->text()));
        ++lines;
    }
    const QString strum = tuner->status->line();
    qInfo("%d lines, the last \"%s\"", lines, qPrintable(strum));
    int old = 0;
    int blocks = 0;
    while (tuner->status->line() != "Listening to \"default\": play a string" && blocks < 60) {
        play(silence, 1);
        ++blocks;
        QVERIFY2(tuner->status->line() == strum || tuner->status->line().startsWith("Listening"),
                 qPrintable(tuner->status->line()));
        old += tuner->status->line() == strum && tuner->status->isOld();
    }
    qInfo("held greyed for %d blocks", old);
    QVERIFY(old >= 18);
    QVERIFY(blocks < 60);
}

// A2 rings alone, then D3 joins it as loud, too softly for an onset: the
// strings are still read while one alone is heard, and within a second and a
// half of D3 the line lists both, each to the cent it is off.
void TestReading::readsAStringJoiningARingingOne()
{
    open(22050);
    choose("Guitar (standard E)");
    const QList<double> partials{0.3, 0.15, 0.1, 0.075, 0.06, 0.05};
    Tone a2(440 * std::pow(2.0, (-24 + 0.05) / 12.0), partials);
    play(a2, 16);
    QVERIFY2(tuner->status->line().startsWith("A2   +5.0 cents"), qPrintable(tuner->status->line()));
    Tone d3(440 * std::pow(2.0, (-19 - 0.08) / 12.0), partials);
    std::vector<float> both(2048);
    QStringList parts;
    int blocks = 0;
    while (blocks < 16) {
        const std::vector<float> &low = a2.next(), &high = d3.next();
        for (std::size_t i = 0; i < both.size(); ++i)
            both[i] = low[i] + high[i];
        FakePortAudio::deliver(both.data(), both.size());
        QCoreApplication::processEvents();
        ++blocks;
        parts = tuner->status->line().split("   ");
        if (parts.size() == 2)
            break;
    }
    qInfo("both strings listed after %d blocks: \"%s\"", blocks, qPrintable(tuner->status->line()));
    QVERIFY2(parts.size() == 2 && blocks < 16, qPrintable(tuner->status->line()));
    QVERIFY2(parts[0].startsWith("A2 ") && std::abs(parts[0].section(' ', 1, 1).toDouble() - 5) <= 1,
             qPrintable(parts[0]));
    QVERIFY2(parts[1].startsWith("D3 ") && std::abs(parts[1].section(' ', 1, 1).toDouble() + 8) <= 1,
             qPrintable(parts[1]));
}

QTEST_MAIN(TestReading)
#include "tst_reading.moc"
