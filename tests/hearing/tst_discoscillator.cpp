// SPDX-License-Identifier: GPL-3.0-or-later
#include "discoscillator.h"
#include "tone.h"

#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cmath>

namespace {
// Given both to the tone and to addAudio(), which have to agree: the oscillator would otherwise
// take the tone for another pitch.
constexpr float rate = 22050;

// The tone is taken by reference, so a later call goes on where the last one stopped instead of
// starting the sound over.
void feed(DiscOscillator &oscillator, Tone &tone, int blocks)
{
    for (int i = 0; i < blocks; ++i) {
        const std::vector<float> &block = tone.next();
        oscillator.addAudio(block.data(), block.size(), rate, tone.peak());
    }
}

// An exact comparison works because 0.5 has an exact float value. One level that differs is enough
// to make this false.
bool allGrey(const DiscOscillator &oscillator)
{
    return std::all_of(oscillator.levels.begin(), oscillator.levels.end(), [](float level) { return level == 0.5f; });
}
}

class TestDiscOscillator : public QObject
{
    Q_OBJECT

private slots:
    void readsAToneWithoutAWidget();
    void notShownTakesNoBlock();
    void blankingSaysSoOnlyWhenSomethingShowed();
};

// No widget and no GUI: the oscillator alone reads how far a tone is from its note.
void TestDiscOscillator::readsAToneWithoutAWidget()
{
    DiscOscillator oscillator;
    oscillator.setNoteFrequency(110);
    // Without this the blocks would be ignored and no reading would come.
    oscillator.setShown(true);
    QSignalSpy taken(&oscillator, &DiscOscillator::blockTaken);
    Tone tone(110.5, {0.8}, rate);
    feed(oscillator, tone, 22);
    QCOMPARE(taken.count(), 22);
    const TurnReader::Reading reading = oscillator.reading();
    // Checked first, as the cents mean something only in a clear reading.
    QVERIFY(reading.clear);
    const double cents = 1200 * std::log2(110.5 / 110);   // 7.85
    // A tenth of a cent at this pitch is about 0.006 Hz.
    QVERIFY2(std::abs(reading.cents - cents) < 0.1, qPrintable(QString::number(reading.cents)));
    QVERIFY(!allGrey(oscillator));
}

void TestDiscOscillator::notShownTakesNoBlock()
{
    DiscOscillator oscillator;
    oscillator.setNoteFrequency(110);
    QSignalSpy taken(&oscillator, &DiscOscillator::blockTaken);
    Tone tone(110.5, {0.8}, rate);
    // As many blocks as gave a clear reading in the test above, so their number is not what keeps
    // this one unread.
    feed(oscillator, tone, 22);
    QCOMPARE(taken.count(), 0);
    QCOMPARE(oscillator.phase, 0.0f);
    QVERIFY(allGrey(oscillator));
    QVERIFY(!oscillator.reading().clear);

    oscillator.setShown(true);
    feed(oscillator, tone, 1);
    QCOMPARE(taken.count(), 1);
    // The phase moves with the first block after showing, though a reading needs more of them.
    QVERIFY(oscillator.phase > 0);
    QVERIFY(!oscillator.reading().clear);   // one block is no second of them
}

// Blanking tells the disc to repaint only when the levels were not all grey already.
void TestDiscOscillator::blankingSaysSoOnlyWhenSomethingShowed()
{
    DiscOscillator oscillator;
    oscillator.setShown(true);
    QSignalSpy blanked(&oscillator, &DiscOscillator::blanked);
    // A new oscillator is grey already, so this must send no signal.
    oscillator.blank();
    QCOMPARE(blanked.count(), 0);
    Tone tone(440, {0.8}, rate);
    feed(oscillator, tone, 1);
    QVERIFY(!allGrey(oscillator));
    oscillator.blank();
    QCOMPARE(blanked.count(), 1);
    QVERIFY(allGrey(oscillator));
    // The spy's count adds up over the test, so staying at 1 means this second blanking was
    // silent.
    oscillator.blank();
    QCOMPARE(blanked.count(), 1);
}

// Starts a QCoreApplication without any GUI, so the tests also prove that the oscillator needs
// none.
QTEST_GUILESS_MAIN(TestDiscOscillator)
#include "tst_discoscillator.moc"
