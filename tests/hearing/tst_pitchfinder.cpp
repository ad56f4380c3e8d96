// SPDX-License-Identifier: GPL-3.0-or-later
#include "pitchfinder.h"

#include "tone.h"

#include <QRandomGenerator>
#include <QtTest>

#include <cmath>
#include <functional>

// Makes the next block of a sound.
using Sound = std::function<std::vector<float>()>;
// Qt Test stores a column's values by metatype, so addColumn() and QFETCH need this declaration
// for a type of the test's own. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Sound)
// Makes the finder start afresh.
using Restart = void (PitchFinder::*)();
Q_DECLARE_METATYPE(Restart)

namespace {
// A low string heard through a small speaker: the fundamental a tenth of the strongest partial.
const QList<double> weakFundamental = {0.1, 1.0, 0.8, 0.6, 0.45, 0.3};
const QList<double> sine = {0.8};
const QList<double> piano = {1.0, 0.5, 0.33, 0.25, 0.2, 0.17};
// A piano's lowest string: twenty partials, its fundamental a hundredth of them.
const QList<double> deepBass = {0.01, 1.0, 0.8, 0.7, 0.6, 0.5, 0.5, 0.4, 0.4, 0.35,
                                0.3, 0.3, 0.25, 0.25, 0.2, 0.2, 0.15, 0.15, 0.1, 0.1};

double centsBetween(double from, double to)
{
    return 1200 * std::log2(to / from);
}

// Hz of the equal-tempered note `semitones` from A4 at 440 Hz, `cents` off it.
double note(int semitones, double cents = 0)
{
    // Cents are turned into fractions of a semitone first: note(-29, -49) is 29.49 semitones below
    // A4, about 80.11 Hz.
    return 440 * std::pow(2, (semitones + cents / 100) / 12);
}

// The length comes from a alone, so b must hold at least as many samples.
std::vector<float> sum(const std::vector<float> &a, const std::vector<float> &b)
{
    std::vector<float> both(a.size());
    for (size_t i = 0; i < both.size(); ++i)
        both[i] = a[i] + b[i];
    return both;
}

// The pitches found in the blocks after the first `settle`.
QList<PitchFinder::Pitch> listen(PitchFinder &finder, Tone &tone, int blocks, int settle = 2)
{
    QList<PitchFinder::Pitch> found;
    for (int b = 0; b < blocks; ++b) {
        const std::vector<float> &block = tone.next();
        const PitchFinder::Pitch pitch = finder.addBlock(block.data(), block.size(), tone.rate());
        // The first blocks are still fed to the finder and only their results dropped, since it
        // finds nothing before its third block. A caller that wants to see the start passes a
        // settle of 0.
        if (b >= settle)
            found.append(pitch);
    }
    return found;
}
}

// Each test function builds its own PitchFinder, and Qt Test calls it anew for each row, so no
// history passes from one row to the next.
class TestPitchFinder : public QObject
{
    Q_OBJECT

private slots:
    void findsTheFundamental_data();
    void findsTheFundamental();
    void readsThePianosEnds_data();
    void readsThePianosEnds();
    void findsNothing_data();
    void findsNothing();
    void startsAfreshAfterForgetting_data();
    void startsAfreshAfterForgetting();
    void hearsTheLowerOctave_data();
    void hearsTheLowerOctave();
};

void TestPitchFinder::findsTheFundamental_data()
{
    QTest::addColumn<double>("hertz");
    QTest::addColumn<QList<double>>("partials");
    QTest::addColumn<double>("stretch");
    QTest::addColumn<double>("rate");
    QTest::addColumn<int>("frames");
    QTest::addColumn<double>("tolerance");   // cents
    // A block of 2048 frames at 22050 Hz lasts about 93 ms, little more than two and a half
    // periods of A0's 27.5 Hz, hence a wider tolerance than for E2.
    QTest::newRow("A0 of the piano, weak fundamental") << note(-48) << weakFundamental << 0.0 << 22050.0 << 2048
                                                        << 0.5;
    QTest::newRow("B0 of a five-string bass, weak fundamental")
        << note(-46) << weakFundamental << 0.0 << 22050.0 << 2048 << 0.3;
    QTest::newRow("E2 49 cents flat, weak fundamental") << note(-29, -49) << weakFundamental << 0.0 << 22050.0 << 2048
                                                          << 0.2;
    QTest::newRow("A2 half a hertz sharp, 110.5 Hz") << note(-24) + 0.5 << sine << 0.0 << 22050.0 << 2048 << 0.2;
    QTest::newRow("E5 43 cents sharp, the violin's wrong-sign band") << note(7, 43) << weakFundamental << 0.0
                                                                      << 22050.0 << 2048 << 0.2;
    QTest::newRow("C8 3 cents sharp") << note(39, 3) << sine << 0.0 << 22050.0 << 2048 << 0.5;
    QTest::newRow("C8 20 cents flat, two partials") << note(39, -20) << QList<double>{0.8, 0.3} << 0.0 << 22050.0
                                                    << 2048 << 0.5;
    QTest::newRow("A4 5.5 cents flat, a stiff piano string") << note(0, -5.5) << piano << 4e-4 << 22050.0 << 2048
                                                             << 0.2;
    QTest::newRow("E2 4 cents sharp at 44100 Hz in 4096 frames") << note(-29, 4) << weakFundamental << 0.0
                                                                  << 44100.0 << 4096 << 0.2;
    // 4458 frames at 48000 Hz last 92.9 ms, as 2048 do at 22050 Hz and 4096 at 44100 Hz: the rate
    // changes, the span of sound heard does not.
    QTest::newRow("E2 4 cents sharp at 48000 Hz in 4458 frames") << note(-29, 4) << weakFundamental << 0.0
                                                                  << 48000.0 << 4458 << 0.2;
    QTest::newRow("C8 2.5 cents flat at 48000 Hz in 4458 frames") << note(39, -2.5) << sine << 0.0 << 48000.0
                                                                   << 4458 << 0.5;
    // Telephone sound: the block lasts as long as 2048 frames at 22050 Hz.
    QTest::newRow("E2 7 cents flat at 8000 Hz in 743 frames, weak fundamental")
        << note(-29, -7) << weakFundamental << 0.0 << 8000.0 << 743 << 0.5;
    QTest::newRow("A4 12 cents sharp at 8000 Hz in 743 frames") << note(0, 12) << piano << 0.0 << 8000.0 << 743
                                                               << 0.5;
    // A7 is 3520 Hz, just under 0.45 of the rate, 3600 Hz.
    QTest::newRow("A7 at 8000 Hz, near the top of its range") << note(36) << sine << 0.0 << 8000.0 << 743 << 0.5;
    // The 2nd partial, about 3729 Hz, is the stronger one but lies above 3600 Hz, so the note has
    // to be found from its weaker fundamental at about 1865 Hz.
    QTest::newRow("A#6 at 8000 Hz, its 2nd partial above the range") << note(25) << QList<double>{0.5, 0.8} << 0.0
                                                                      << 8000.0 << 743 << 0.5;
}

void TestPitchFinder::findsTheFundamental()
{
    QFETCH(double, hertz);
    QFETCH(QList<double>, partials);
    QFETCH(double, stretch);
    QFETCH(double, rate);
    QFETCH(int, frames);
    QFETCH(double, tolerance);
    PitchFinder finder;
    Tone tone(hertz, partials, rate, frames);
    tone.stretched(stretch);
    // For a stretch of 4e-4 this is a factor of about 1.0002, or 0.35 cents: more than that row's
    // tolerance of 0.2, so measuring from plain hertz would fail it.
    const double fundamental = hertz * std::sqrt(1 + stretch);   // a stiff string's first partial is stretched too
    double worst = 0;
    for (const PitchFinder::Pitch &pitch : listen(finder, tone, 12)) {
        QVERIFY(pitch.found && pitch.judged);
        QVERIFY(pitch.clarity > 0.8 && pitch.clarity <= 1);
        // A weak fundamental by itself must not raise the flag: the finder already takes the low
        // note here, so there is no octave below to warn of.
        QVERIFY(!pitch.lowerOctave);
        worst = std::max(worst, std::abs(centsBetween(fundamental, pitch.frequency)));
    }
    // Logged before the check, so that the figure appears whether the row passes or fails.
    qInfo("at most %.3f cents off", worst);
    QVERIFY2(worst <= tolerance, qPrintable(QString::number(worst)));
}

void TestPitchFinder::readsThePianosEnds_data()
{
    QTest::addColumn<double>("hertz");
    QTest::addColumn<QList<double>>("partials");
    QTest::addColumn<double>("stretch");
    // The 20th partial is off by a factor of sqrt(1 + 400 * 1e-3), about 1.18, or 291 cents, so
    // the high partials alone point to a much higher fundamental than the low ones.
    QTest::newRow("A0 8 cents flat, fundamental a hundredth, 20th partial 3 semitones sharp")
        << note(-48, -8) << deepBass << 1e-3;
    QTest::newRow("Bb0, fundamental a hundredth") << note(-47) << deepBass << 5e-4;
    QTest::newRow("C7 12 cents sharp, three partials 25 and 66 cents wide") << note(27, 12)
                                                                            << QList<double>{1.0, 0.5, 0.3} << 1e-2;
    QTest::newRow("C8 25 cents sharp, two partials, the 2nd 50 cents wide") << note(39, 25)
                                                                           << QList<double>{1.0, 0.4} << 2e-2;
    QTest::newRow("E7, three partials 66 and 175 cents wide") << note(31) << QList<double>{1.0, 0.5, 0.33} << 3e-2;
}

// A stiff string's partials run sharp, further the higher they are: the
// pitch found lies within the spread of its three lowest partials, each
// divided by its number, and 2 cents more.
void TestPitchFinder::readsThePianosEnds()
{
    QFETCH(double, hertz);
    QFETCH(QList<double>, partials);
    QFETCH(double, stretch);
    PitchFinder finder;
    Tone tone(hertz, partials);
    tone.stretched(stretch);
    const double lowest = hertz * std::sqrt(1 + stretch) * std::pow(2, -2 / 1200.0);
    // The 3rd partial divided by 3 is hertz * sqrt(1 + 9 * stretch). At a stretch of 1e-2 that is
    // 66 cents above the 1st partial, so with the 2 cents either way the window runs from -2 to
    // 68.
    const double highest = hertz * std::sqrt(1 + 9 * stretch) * std::pow(2, 2 / 1200.0);
    for (const PitchFinder::Pitch &pitch : listen(finder, tone, 12)) {
        QVERIFY(pitch.found && pitch.judged && !pitch.lowerOctave);
        QVERIFY2(pitch.frequency >= lowest && pitch.frequency <= highest,
                 qPrintable(QString("%1 Hz, %2 cents from the 1st partial").arg(pitch.frequency)
                                .arg(centsBetween(hertz * std::sqrt(1 + stretch), pitch.frequency))));
    }
}

void TestPitchFinder::findsNothing_data()
{
    QTest::addColumn<Sound>("sound");
    QTest::addColumn<double>("rate");
    QTest::addColumn<bool>("judged");   // once the finder has filled its history
    QTest::newRow("silence") << Sound([] { return std::vector<float>(2048, 0.0f); }) << 22050.0 << true;
    // The fixed seed makes the same noise on every run. The lambda is mutable because the
    // generator's state has to advance from call to call, or each block would repeat the first.
    QTest::newRow("white noise") << Sound([random = QRandomGenerator(7)]() mutable {
        std::vector<float> block(2048);
        for (float &sample : block)
            sample = float(random.bounded(2.0) - 1.0);
        return block;
    }) << 22050.0 << true;
    // 110 Hz and 164.8 Hz lie close to twice and three times 55 Hz, so the pair could pass for
    // partials of an A1 that nobody plays.
    QTest::newRow("A2 and E3 together, a fifth apart")
        << Sound([a2 = Tone(note(-24), {0.6, 0.3, 0.2}), e3 = Tone(note(-17), {0.6, 0.3, 0.2})]() mutable {
               return sum(a2.next(), e3.next());
           }) << 22050.0 << true;
    // 6000 Hz is well below 0.45 of this rate, about 9922 Hz, so it is the finder's own upper
    // limit that is tested here, not the one set by the rate.
    QTest::newRow("6000 Hz, above the range") << Sound([tone = Tone(6000, sine)]() mutable { return tone.next(); })
                                              << 22050.0 << true;
    // Every second sample is NAN, which spreads through any sum it enters. The finder still has to
    // report the block as judged, with nothing found.
    QTest::newRow("not a number") << Sound([] {
        std::vector<float> block(2048, 0.5f);
        for (size_t i = 1; i < block.size(); i += 2)
            block[i] = NAN;
        return block;
    }) << 22050.0 << true;
    // Above 0.45 of the rate, where the finder no longer looks, nor mistakes
    // the sine for the 2nd or 3rd partial of a lower note.
    QTest::newRow("3700 Hz at 8000 Hz, above its range")
        << Sound([tone = Tone(3700, sine, 8000, 743)]() mutable { return tone.next(); }) << 8000.0 << true;
    // The same notes are read at 8000 Hz. Below that the finder does not judge at all, which a
    // caller can tell from having judged and found nothing.
    QTest::newRow("A4 at 7900 Hz, below the rates read")
        << Sound([tone = Tone(note(0), piano, 7900, 743)]() mutable { return tone.next(); }) << 7900.0 << false;
}

void TestPitchFinder::findsNothing()
{
    QFETCH(Sound, sound);
    QFETCH(double, rate);
    QFETCH(bool, judged);
    PitchFinder finder;
    for (int b = 0; b < 20; ++b) {
        // QFETCH copies the row's Sound, and each call moves that copy on, so the blocks follow
        // one another as one continuous sound.
        const std::vector<float> block = sound();
        const PitchFinder::Pitch pitch = finder.addBlock(block.data(), block.size(), rate);
        QVERIFY2(!pitch.found, qPrintable(QString("%1 Hz in block %2").arg(pitch.frequency).arg(b)));
        // Nothing may be found in any block from the first on, but judged is settled only once two
        // blocks have gone by.
        if (b >= 2)
            QCOMPARE(pitch.judged, judged);
    }
}

void TestPitchFinder::startsAfreshAfterForgetting_data()
{
    QTest::addColumn<Restart>("restart");
    QTest::newRow("forgotten") << Restart(&PitchFinder::forget);
    QTest::newRow("a block lost") << Restart(&PitchFinder::lostBlock);
}

// A history of two blocks, and one block before it to refine the pitch from.
void TestPitchFinder::startsAfreshAfterForgetting()
{
    QFETCH(Restart, restart);
    PitchFinder finder;
    Tone tone(220, sine);
    // The first round starts from a new finder, the second from a restarted one; both must stay
    // silent for two blocks and then find the pitch.
    for (int round = 0; round < 2; ++round) {
        const QList<PitchFinder::Pitch> pitches = listen(finder, tone, 4, 0);
        for (int b = 0; b < 4; ++b) {
            QCOMPARE(pitches[b].found, b >= 2);
            QCOMPARE(pitches[b].judged, b >= 2);
        }
        (finder.*restart)();
        // A block is made and thrown away, so the sound really has a gap where the finder was
        // restarted.
        tone.next();
    }
}

void TestPitchFinder::hearsTheLowerOctave_data()
{
    QTest::addColumn<QList<double>>("partials");   // of E2
    QTest::addColumn<bool>("lowerOctave");
    // The even partials of E2 are E3's own: 0.8 is E3's fundamental, 0.5 and 0.3 its 2nd and 3rd.
    // Only the 0.02, a fortieth of the strongest, belongs to E2 alone.
    QTest::newRow("E3 with a weak E2 beneath") << QList<double>{0.02, 0.8, 0, 0.5, 0, 0.3} << true;
    // Three times E2's 82.41 Hz is about 247.2 Hz, close to B3 and no multiple of E3, so it hints
    // at E2 even with E2's fundamental absent.
    QTest::newRow("E3 with a weak B3, an odd partial of E2") << QList<double>{0, 0.8, 0.02, 0.5, 0, 0.3} << true;
    QTest::newRow("E3 alone") << QList<double>{0, 0.6, 0, 0.4, 0, 0.3} << false;
    // 0.003 is less than a 260th of the strongest partial, against a fortieth in the first row;
    // the flag's threshold lies somewhere between.
    QTest::newRow("E3 with a trace of E2 too faint to tell") << QList<double>{0.003, 0.8, 0, 0.5, 0, 0.3} << false;
}

// E2's own weak fundamental lies below what makes the finder take E2, so it
// takes E3; but it flags that E2 may be the string.
void TestPitchFinder::hearsTheLowerOctave()
{
    QFETCH(QList<double>, partials);
    QFETCH(bool, lowerOctave);
    PitchFinder finder;
    Tone tone(note(-29), partials);
    for (const PitchFinder::Pitch &pitch : listen(finder, tone, 12)) {
        QVERIFY(pitch.found);
        // The frequency stays at E3 whether the flag is set or not. Going down to E2 is left to
        // JudgedNote::judge(), which does so only when there is a disc for the lower note.
        QVERIFY2(std::abs(centsBetween(note(-17), pitch.frequency)) <= 0.2,
                 qPrintable(QString::number(pitch.frequency)));
        QCOMPARE(pitch.lowerOctave, lowerOctave);
    }
}

QTEST_GUILESS_MAIN(TestPitchFinder)
#include "tst_pitchfinder.moc"
