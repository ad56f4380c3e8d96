// SPDX-License-Identifier: GPL-3.0-or-later
#include "strobe.h"

#include "discfixtures.h"
#include "listener.h"
#include "pattern.h"
#include "tone.h"

#include <QAccessible>
#include <QRandomGenerator>
#include <QtTest>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <vector>

// Every allocation of the test program passes here, so a test can count them.
namespace {
// Atomic because Qt may allocate from threads of its own while a test runs. It is never reset, so
// a test takes the value before and after and compares the difference.
std::atomic<int> allocations{0};
}

// The standard array form of new forwards to this one, so arrays are counted too. The memory comes
// from malloc, which is why both forms of delete below must hand it to free.
void *operator new(std::size_t size)
{
    ++allocations;
    // A request for 0 bytes asks for 1, since malloc(0) may return null and that would be mistaken
    // for running out of memory.
    if (void *memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}

void operator delete(void *memory) noexcept
{
    std::free(memory);
}

// The sized form, which compilers may call when they know the object's size. The size is of no use
// to free and is ignored.
void operator delete(void *memory, std::size_t) noexcept
{
    std::free(memory);
}

namespace {
// A signal 1 Hz off the note turns the pattern once per second, which is 24 sectors. A block lasts
// blockFrames / rate seconds, so this is the share of those 24 sectors passed during one block.
constexpr double sectorsPerBlockPerHertz = 24.0 * blockFrames / rate;   // one turn per second per hertz

// The tone's next block, as the listener hands it over.
void feed(Strobe &strobe, Tone &tone)
{
    const std::vector<float> &block = tone.next();
    strobe.addAudio(block.data(), block.size(), float(tone.rate()), tone.peak());
}

// Reads the text as a screen reader would, through the accessible interface. Qt keeps that
// interface in its own cache, so it is not deleted here.
QString description(Strobe &strobe)
{
    return QAccessible::queryAccessibleInterface(&strobe)->text(QAccessible::Description);
}

// Both bounds are included, so equal bounds count an exact level. A NaN fails both comparisons and
// is counted in no range, so finding 24 sectors between 0 and 1 also proves that none is NaN.
int countLevels(const Strobe &strobe, float low, float high)
{
    int count = 0;
    for (float level : strobe.levels)
        count += level >= low && level <= high;
    return count;
}
}

// Qt Test runs the private slots in the order declared, and a slot ending in _data supplies the
// rows for the slot of the same name, which then runs once per row. Each test builds its own
// strobe, so no disc state passes from one to the next.
class TestStrobe : public QObject
{
    Q_OBJECT

private slots:
    void startsMidGreyOnA4();
    void steadySineLightsAThird();
    void patternTurnsWithTheDifference_data();
    void patternTurnsWithTheDifference();
    void contrastIsClamped_data();
    void contrastIsClamped();
    void contrastExtremes_data();
    void contrastExtremes();
    void silentBlockDarkensEverySector();
    void unreachedSectorsKeepTheirLevel();
    void hiddenStrobeIgnoresBlocks();
    void repaintsOnlyOnChange();
    void repaintsOnlyWhenTheGreysChange();
    void hostileInputsStayInRange_data();
    void hostileInputsStayInRange();
    void readsTheDeviation_data();
    void readsTheDeviation();
    void noReadingWhenUnclear_data();
    void noReadingWhenUnclear();
    void hiddenOrRetunedDiscStartsAfresh();
    void describesItsNoteAndReading_data();
    void describesItsNoteAndReading();
    void addAudioAllocatesNothing();
};

// Other tests lean on these defaults: the repaint test sets 440 and "A4" again and expects no
// paint, and the tests with silence expect untouched sectors to be exactly 0.5.
void TestStrobe::startsMidGreyOnA4()
{
    Strobe strobe;
    QCOMPARE(strobe.noteFrequency, 440.0f);
    QCOMPARE(strobe.noteName, "A4");
    QCOMPARE(strobe.phase, 0.0f);
    QCOMPARE(strobe.contrast, 0.75f);
    QCOMPARE(countLevels(strobe, 0.5f, 0.5f), 24);
    QCOMPARE(strobe.minimumSize(), QSize(64, 64));
}

void TestStrobe::steadySineLightsAThird()
{
    Strobe strobe;
    // At contrast 0.5 a sample is strong above half the peak. A sine is there from 30 to 150
    // degrees, and at 15 degrees per sector that makes 8 sectors.
    strobe.setContrast(0.5f);
    strobe.show();
    Tone sine(440, {0.8});
    feed(strobe, sine);
    // A copy, not a reference, so the later blocks can be compared with the first one.
    const auto first = strobe.levels;
    // Above half its peak for 120 of 360 degrees: eight sectors, give or take the
    // two partly lit ones at the edges.
    QVERIFY(countLevels(strobe, 0.99f, 1.0f) >= 7);
    QVERIFY(countLevels(strobe, 0.01f, 0.98f) <= 2);
    // 24 sectors less the 8 lit leave 16 dark, and up to two of those may be partly lit at the
    // edges, so at least 14 must be exactly 0.
    QVERIFY(countLevels(strobe, 0.0f, 0.0f) >= 14);
    // Every block is held against the first one rather than the one before, so a slow drift would
    // add up and be caught.
    for (int block = 0; block < 20; ++block) {
        feed(strobe, sine);
        for (int s = 0; s < Strobe::sectorCount; ++s)
            QVERIFY(std::abs(strobe.levels[s] - first[s]) < 0.02f);
    }
}

void TestStrobe::patternTurnsWithTheDifference_data()
{
    QTest::addColumn<float>("note");
    QTest::addColumn<double>("signal");
    QTest::addColumn<double>("sectorsPerBlock");   // negative: clockwise on the disc
    QTest::newRow("in tune stands still") << 440.0f << 440.0 << 0.0;
    QTest::newRow("1 Hz sharp turns clockwise") << 440.0f << 441.0 << -sectorsPerBlockPerHertz;
    QTest::newRow("1 Hz flat turns counter-clockwise") << 440.0f << 439.0 << sectorsPerBlockPerHertz;
    // Half a hertz gives half the turn whatever the note, because the speed follows the difference
    // in hertz and not the ratio.
    QTest::newRow("half a hertz sharp on A2") << 110.0f << 110.5 << -sectorsPerBlockPerHertz / 2;
    QTest::newRow("low E string in tune") << 82.406891f << 82.406891 << 0.0;
    // A note of rate + 440 advances 1 + 440 / rate cycles per sample. The whole cycle cannot be
    // seen in samples, so it acts like 440 Hz, and a 441 Hz signal is again 1 Hz sharp.
    QTest::newRow("note above the sample rate aliases")
        << rate + 440.0f << 441.0 << -sectorsPerBlockPerHertz;
}

void TestStrobe::patternTurnsWithTheDifference()
{
    QFETCH(float, note);
    QFETCH(double, signal);
    QFETCH(double, sectorsPerBlock);
    Strobe strobe;
    strobe.setContrast(0.5f);
    strobe.setNoteFrequency(note);
    strobe.show();
    Tone sine(signal, {0.8});
    // The first block only gives the starting position, as there is no earlier pattern to measure
    // a movement from.
    feed(strobe, sine);
    double position = patternPosition(strobe);
    for (int block = 0; block < 8; ++block) {
        feed(strobe, sine);
        const double next = patternPosition(strobe);
        const double moved = sectorsMoved(position, next);
        QVERIFY2(std::abs(moved - sectorsPerBlock) < 0.2,
                 qPrintable(QString("moved %1 sectors, expected %2").arg(moved).arg(sectorsPerBlock)));
        // Each step is measured from the last position, so the tolerance of 0.2 sectors applies to
        // one block and errors do not pile up over the eight.
        position = next;
    }
}

void TestStrobe::contrastIsClamped_data()
{
    QTest::addColumn<float>("requested");
    QTest::addColumn<float>("stored");
    QTest::newRow("below 0") << -0.5f << 0.0f;
    QTest::newRow("above 1") << 2.0f << 1.0f;
    QTest::newRow("inside") << 0.3f << 0.3f;
    // NaN compares false with both limits, so a plain range check would let it through. It has to
    // end up as 0 like a value below the range.
    QTest::newRow("not a number is 0") << std::numeric_limits<float>::quiet_NaN() << 0.0f;
}

void TestStrobe::contrastIsClamped()
{
    QFETCH(float, requested);
    QFETCH(float, stored);
    Strobe strobe;
    strobe.setContrast(requested);
    QCOMPARE(strobe.contrast, stored);
}

void TestStrobe::contrastExtremes_data()
{
    QTest::addColumn<float>("contrast");
    QTest::addColumn<int>("brightSectors");
    QTest::newRow("contrast 1: no sample is strong") << 1.0f << 0;
    // With the threshold at 0 the positive half of the sine is strong, which is 12 of the 24
    // sectors.
    QTest::newRow("contrast 0: every positive sample is strong") << 0.0f << 12;
}

void TestStrobe::contrastExtremes()
{
    QFETCH(float, contrast);
    QFETCH(int, brightSectors);
    Strobe strobe;
    strobe.setContrast(contrast);
    strobe.show();
    Tone sine(440, {0.8});
    feed(strobe, sine);
    // A sector counts as bright when it is at least half lit. One sector of slack allows for an
    // edge of the lit part falling inside a sector.
    QVERIFY(std::abs(countLevels(strobe, 0.5f, 1.0f) - brightSectors) <= 1);
    // The slack above would let one bright sector pass at contrast 1, so that case also demands
    // that all 24 are exactly dark.
    if (brightSectors == 0)
        QCOMPARE(countLevels(strobe, 0.0f, 0.0f), 24);
}

// With a peak of 0 the threshold is 0 as well, and samples equal to it must not count as strong.
// All sectors start at 0.5, so 24 zeros also show that the block reached every one.
void TestStrobe::silentBlockDarkensEverySector()
{
    Strobe strobe;
    strobe.show();
    const std::vector<float> silence(blockFrames, 0.0f);
    strobe.addAudio(silence.data(), silence.size(), rate, 0.0f);
    QCOMPARE(countLevels(strobe, 0.0f, 0.0f), 24);
}

void TestStrobe::unreachedSectorsKeepTheirLevel()
{
    // At 2 Hz one block covers less than a fifth of a cycle: most sectors hear nothing.
    Strobe strobe;
    strobe.setNoteFrequency(2);
    strobe.show();
    const std::vector<float> silence(blockFrames, 0.0f);
    strobe.addAudio(silence.data(), silence.size(), rate, 0.0f);
    // A fifth of the disc is 4.8 sectors, so a block that starts at phase 0 and covers less than
    // that touches five at most. The other 19 must keep the 0.5 they started with.
    QCOMPARE(countLevels(strobe, 0.0f, 0.0f), 5);
    QCOMPARE(countLevels(strobe, 0.5f, 0.5f), 19);
}

void TestStrobe::hiddenStrobeIgnoresBlocks()
{
    Strobe strobe;
    strobe.setContrast(0.5f);
    strobe.show();
    Tone sine(441, {0.8});
    feed(strobe, sine);
    const float phase = strobe.phase;
    const auto levels = strobe.levels;

    strobe.hide();
    // The block is taken from the tone although the hidden strobe ignores it, so from here on this
    // tone is one block ahead of the twin's.
    feed(strobe, sine);
    QCOMPARE(strobe.phase, phase);
    QVERIFY(strobe.levels == levels);

    strobe.show();
    Strobe twin;   // never hidden, fed the same blocks the shown strobe saw
    twin.setContrast(0.5f);
    twin.show();
    Tone twinSine(441, {0.8});
    feed(twin, twinSine);
    const std::vector<float> &block = sine.next();
    strobe.addAudio(block.data(), block.size(), rate, 0.8f);
    const std::vector<float> &twinBlock = twinSine.next();
    twin.addAudio(twinBlock.data(), twinBlock.size(), rate, 0.8f);
    // Only the phases are compared, since the two strobes were last given different stretches of
    // the sine. Equal phases show that the time spent hidden did not advance the disc.
    QCOMPARE(strobe.phase, twin.phase);
}

void TestStrobe::repaintsOnlyOnChange()
{
    Strobe strobe;
    strobe.show();
    // Showing a window causes paints of its own. The test waits for them, handles what is left in
    // the event queue and then sets the counter to 0, so that only later paints count.
    QVERIFY(QTest::qWaitForWindowExposed(&strobe));
    PaintCounter counter;
    strobe.installEventFilter(&counter);
    QCoreApplication::processEvents();
    counter.paints = 0;

    strobe.setNoteFrequency(440);
    strobe.setNoteName("A4");
    // The contrast does change here, from 0.75 to 0.2, but it acts on how coming blocks are lit
    // and leaves the drawn greys alone, so no paint is due.
    strobe.setContrast(0.2f);
    QCoreApplication::processEvents();
    QCOMPARE(counter.paints, 0);

    strobe.setNoteFrequency(441);
    // Qt merges repaint requests that are pending together, so each change waits for its own paint
    // before the next is made. Otherwise three changes could show up as a single paint.
    QTRY_COMPARE(counter.paints, 1);
    strobe.setNoteName("Bb4");
    QTRY_COMPARE(counter.paints, 2);
    const std::vector<float> silence(blockFrames, 0.0f);
    strobe.addAudio(silence.data(), silence.size(), rate, 0.0f);
    QTRY_COMPARE(counter.paints, 3);
}

// Every block that changes a grey repaints the disc once; blocks that leave
// every grey as it is (silence, or nothing above the threshold) repaint nothing.
void TestStrobe::repaintsOnlyWhenTheGreysChange()
{
    Strobe strobe;
    strobe.setNoteFrequency(110);
    strobe.resize(100, 100);
    strobe.show();
    QVERIFY(QTest::qWaitForWindowExposed(&strobe));
    PaintCounter counter;
    strobe.installEventFilter(&counter);
    QCoreApplication::processEvents();
    counter.paints = 0;
    // Events are handled after every block, so requests from different blocks cannot merge and the
    // returned number is a true count of paints.
    auto blocksThenPaints = [&](Tone &source, int blocks) {
        const int before = counter.paints;
        for (int block = 0; block < blocks; ++block) {
            feed(strobe, source);
            QCoreApplication::processEvents();
        }
        return counter.paints - before;
    };

    const std::vector<float> silence(blockFrames, 0.0f);
    strobe.addAudio(silence.data(), silence.size(), rate, 0.0f);
    QTRY_COMPARE(counter.paints, 1);   // mid-grey to dark
    Tone quiet(110, {0.0}, rate);
    QCOMPARE(blocksThenPaints(quiet, 10), 0);

    strobe.setContrast(1);   // nothing exceeds the peak: dark, as in silence
    Tone tone(110.5, {0.8}, rate);
    QCOMPARE(blocksThenPaints(tone, 10), 0);

    strobe.setContrast(0.5f);
    for (int block = 1; block <= 10; ++block) {
        feed(strobe, tone);
        // The tone is half a hertz sharp, so the pattern moves with every block and each one must
        // paint. The 1 is the earlier paint from mid-grey to dark, so the count goes from 2 after
        // the first block to 11 after the tenth.
        QTRY_COMPARE(counter.paints, 1 + block);
    }
}

void TestStrobe::hostileInputsStayInRange_data()
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    QTest::addColumn<float>("note");
    QTest::addColumn<float>("sampleRate");
    QTest::addColumn<float>("peak");
    QTest::addColumn<float>("sample");
    QTest::newRow("note is not a number") << nan << rate << 0.5f << 0.3f;
    QTest::newRow("note is infinite") << inf << rate << 0.5f << 0.3f;
    QTest::newRow("note is minus infinity") << -inf << rate << 0.5f << 0.3f;
    QTest::newRow("note is negative") << -440.0f << rate << 0.5f << 0.3f;
    QTest::newRow("note is zero") << 0.0f << rate << 0.5f << 0.3f;
    // The phase moves exactly one cycle per sample here, so after wrapping it stands still.
    QTest::newRow("note is the sample rate") << rate << rate << 0.5f << 0.3f;
    QTest::newRow("note is many times the sample rate") << 7.3f * rate << rate << 0.5f << 0.3f;
    // Close to the largest float, about 3.4e38, so even doubling it overflows to infinity.
    QTest::newRow("note is huge") << 3e38f << rate << 0.5f << 0.3f;
    QTest::newRow("note is tiny") << 1e-38f << rate << 0.5f << 0.3f;
    QTest::newRow("rate is zero") << 440.0f << 0.0f << 0.5f << 0.3f;
    QTest::newRow("rate is negative") << 440.0f << -rate << 0.5f << 0.3f;
    QTest::newRow("rate is not a number") << 440.0f << nan << 0.5f << 0.3f;
    QTest::newRow("peak is not a number") << 440.0f << rate << nan << 0.3f;
    QTest::newRow("peak is infinite") << 440.0f << rate << inf << 0.3f;
    QTest::newRow("peak is negative") << 440.0f << rate << -1.0f << 0.3f;
    QTest::newRow("samples are not numbers") << 440.0f << rate << 0.5f << nan;
    QTest::newRow("samples are infinite") << 440.0f << rate << 0.5f << inf;
}

void TestStrobe::hostileInputsStayInRange()
{
    QFETCH(float, note);
    QFETCH(float, sampleRate);
    QFETCH(float, peak);
    QFETCH(float, sample);
    Strobe strobe;
    strobe.setNoteFrequency(note);
    // Set after the note so that nothing the setter does can replace it. A step that rounds up to
    // 1 would break the range, and 1 times 24 is 24, one past the last sector, 23.
    strobe.phase = std::nextafter(1.0f, 0.0f);   // the last phase before a wrap
    strobe.show();
    std::vector<float> block(blockFrames, sample);
    // Gives the block both signs. In the infinite row it also puts plus and minus infinity side by
    // side, whose sum is NaN.
    block[1] = -sample;
    // The second and third blocks start from the phase and levels the previous one left, so a bad
    // value that is stored would show up there.
    for (int i = 0; i < 3; ++i) {
        strobe.addAudio(block.data(), block.size(), sampleRate, peak);
        QVERIFY2(strobe.phase >= 0 && strobe.phase < 1, qPrintable(QString::number(strobe.phase)));
        QCOMPARE(countLevels(strobe, 0.0f, 1.0f), 24);   // and none is NaN
    }
    strobe.grab();   // drawing such levels must not fail either
}

void TestStrobe::readsTheDeviation_data()
{
    QTest::addColumn<float>("note");
    QTest::addColumn<double>("tone");
    QTest::addColumn<QList<double>>("partials");
    QTest::addColumn<double>("sampleRate");
    // The expected values are 1200 * log2(tone / note). For 110.5 against 110 the ratio is
    // 1.004545, which gives 7.85 cents.
    QTest::addColumn<double>("cents");
    QTest::addColumn<double>("tolerance");
    const QList<double> sine = {0.8};
    // Weak fundamental, strong 2nd and 3rd partials, as a low string heard through a small speaker.
    const QList<double> hollow = {0.1, 0.6, 0.5};
    QTest::newRow("A2 in tune") << 110.0f << 110.0 << sine << 22050.0 << 0.0 << 0.2;
    QTest::newRow("A2 half a hertz sharp") << 110.0f << 110.5 << sine << 22050.0 << 7.85 << 0.3;
    QTest::newRow("A2 half a hertz flat") << 110.0f << 109.5 << sine << 22050.0 << -7.89 << 0.3;
    // 4.5 Hz off must still be read, while noReadingWhenUnclear demands no reading at 6 Hz off.
    // The two tests hold the limit of the range between them.
    QTest::newRow("A2 4.5 Hz sharp, near the end of the range") << 110.0f << 114.5 << sine << 22050.0 << 69.41 << 0.5;
    QTest::newRow("E2 10 cents sharp, weak fundamental") << 82.406891f << 82.884 << hollow << 22050.0 << 10.0 << 0.5;
    QTest::newRow("B0 of a five-string bass, 3 cents sharp") << 30.867706f << 30.921 << sine << 22050.0 << 3.0 << 0.3;
    QTest::newRow("C8 of the piano, 1.5 cents flat") << 4186.009f << 4182.384 << sine << 22050.0 << -1.5 << 0.3;
    QTest::newRow("A2 half a hertz sharp at 48000 Hz") << 110.0f << 110.5 << sine << 48000.0 << 7.85 << 0.3;
    QTest::newRow("A2 in tune at 48000 Hz") << 110.0f << 110.0 << sine << 48000.0 << 0.0 << 0.2;
}

void TestStrobe::readsTheDeviation()
{
    QFETCH(float, note);
    QFETCH(double, tone);
    QFETCH(QList<double>, partials);
    QFETCH(double, sampleRate);
    QFETCH(double, cents);
    QFETCH(double, tolerance);
    Strobe strobe;
    strobe.setContrast(0.5f);
    strobe.setNoteFrequency(note);
    strobe.show();
    Tone source(tone, partials, sampleRate);
    // Counted from the row's own sample rate, so a row at 48000 Hz gets more blocks but hears the
    // same two seconds, rounded down to whole blocks.
    const int blocksInTwoSeconds = int(2 * sampleRate / blockFrames);
    for (int block = 0; block < blocksInTwoSeconds; ++block)
        feed(strobe, source);
    const TurnReader::Reading reading = strobe.reading();
    // Checked before the cents are used, because the figures are only expected to match once the
    // reading is clear.
    QVERIFY(reading.clear);
    qInfo("expected %+.2f cents, read %+.3f cents (%.3f Hz)", cents, reading.cents, reading.heard);
    QVERIFY2(std::abs(reading.cents - cents) <= tolerance, qPrintable(QString::number(reading.cents)));
    QVERIFY(reading.clarity > 0 && reading.clarity <= 1);
}

void TestStrobe::noReadingWhenUnclear_data()
{
    QTest::addColumn<QString>("input");
    QTest::newRow("white noise") << "noise";
    QTest::newRow("silence") << "silence";
    QTest::newRow("8 Hz off, beyond the range") << "8 Hz off";
    QTest::newRow("6 Hz off, just beyond the range") << "6 Hz off";
}

// Whatever the input, no block may give a reading: none at all, not even for a moment.
void TestStrobe::noReadingWhenUnclear()
{
    QFETCH(QString, input);
    Strobe strobe;
    strobe.setContrast(0.5f);
    strobe.setNoteFrequency(110);
    strobe.show();
    Tone source(input == "8 Hz off" ? 118 : 116, {0.8}, rate);
    // A fixed seed gives the same noise on every run, so a failure can be repeated.
    QRandomGenerator random(12);
    std::vector<float> block(blockFrames);
    for (int i = 0; i < 40; ++i) {
        if (input == "noise" || input == "silence") {
            for (float &sample : block)
                sample = input == "noise" ? float(random.bounded(2.0) - 1.0) : 0.0f;
            // The largest sample, not the largest magnitude. It is held at 0 or above when passed
            // on, and for silence it is 0.
            const float peak = *std::max_element(block.begin(), block.end());
            strobe.addAudio(block.data(), block.size(), rate, std::max(peak, 0.0f));
        } else {
            feed(strobe, source);
        }
        // Checked inside the loop, so a reading that appears after one block and is gone after the
        // next still fails.
        QVERIFY2(!strobe.reading().clear, qPrintable(QString("read %1 cents after %2 blocks")
                                                         .arg(strobe.reading().cents).arg(i + 1)));
    }
}

void TestStrobe::hiddenOrRetunedDiscStartsAfresh()
{
    Strobe strobe;
    strobe.setContrast(0.5f);
    strobe.setNoteFrequency(110);
    strobe.show();
    Tone source(110.5, {0.8}, rate);
    for (int block = 0; block < 15; ++block)
        feed(strobe, source);
    QVERIFY(strobe.reading().clear);

    strobe.hide();
    // Hiding drops the reading at once, without waiting for another block.
    QVERIFY(!strobe.reading().clear);
    // This block arrives while the disc is hidden and must not count towards the next reading.
    feed(strobe, source);
    strobe.show();
    QVERIFY(!strobe.reading().clear);   // a second must pass before it reads again
    for (int block = 0; block < 15; ++block)
        feed(strobe, source);
    QVERIFY(strobe.reading().clear);

    strobe.setNoteFrequency(220);
    QVERIFY(!strobe.reading().clear);
    // Going back to the old note does not bring back its reading. The disc has to listen afresh,
    // for which the 15 blocks below are enough.
    strobe.setNoteFrequency(110);
    for (int block = 0; block < 15; ++block)
        feed(strobe, source);
    QVERIFY(strobe.reading().clear);
    // A new contrast moves the threshold and with it the lit part of the pattern, so what was
    // gathered under the old one is dropped too.
    strobe.setContrast(0.6f);
    QVERIFY(!strobe.reading().clear);
}

void TestStrobe::describesItsNoteAndReading_data()
{
    QTest::addColumn<double>("tone");
    QTest::addColumn<QString>("words");
    QTest::newRow("in tune") << 110.0 << "in tune";
    QTest::newRow("sharp") << 110.5 << "7.9 cents sharp";
    // 1200 * log2(109 / 110) is -15.81. The words give the size to one decimal and turn the sign
    // into "flat".
    QTest::newRow("flat") << 109.0 << "15.8 cents flat";
    QTest::newRow("silent") << 0.0 << "no reading";
}

void TestStrobe::describesItsNoteAndReading()
{
    QFETCH(double, tone);
    QFETCH(QString, words);
    Strobe strobe;
    strobe.setContrast(0.5f);
    strobe.setNoteFrequency(110);
    strobe.setNoteName("A2");
    strobe.show();
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&strobe);
    QCOMPARE(accessible->text(QAccessible::Name), "A2");
    QCOMPARE(description(strobe), "no reading");
    Tone source(tone, {0.8}, rate);
    for (int block = 0; block < 22; ++block)
        feed(strobe, source);
    // The description follows only when asked, so it changes no more often than the status line.
    QCOMPARE(description(strobe), "no reading");
    // The caller passes the reading in, and only this call changes the text. The check just before
    // shows that 22 blocks of sound alone leave it as it was.
    strobe.updateDescription(strobe.reading());
    QCOMPARE(description(strobe), words);
}

void TestStrobe::addAudioAllocatesNothing()
{
    Strobe strobe;
    strobe.setNoteFrequency(110);
    strobe.show();
    // Updates off: the repaint request is the widget system's business, not the analysis's.
    strobe.setUpdatesEnabled(false);
    Tone source(110.5, {0.8}, rate);
    // A copy made before counting starts. Replaying it keeps the tone's own work, and any memory
    // it takes, out of the count.
    std::vector<float> block = source.next();
    const int before = allocations;
    // No check is made inside the loop, as the test macros could allocate and spoil the count.
    // Reading after each block puts reading() under the same rule as addAudio.
    for (int i = 0; i < 20; ++i) {
        strobe.addAudio(block.data(), block.size(), rate, 0.8f);
        (void)strobe.reading();
    }
    QCOMPARE(allocations - before, 0);
}

// Supplies main() with the application object that must exist before any widget is made. The moc
// file is included after it because the Q_OBJECT class is declared in this source file and not in
// a header.
QTEST_MAIN(TestStrobe)
#include "tst_strobe.moc"
