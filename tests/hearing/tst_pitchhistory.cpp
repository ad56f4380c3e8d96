// SPDX-License-Identifier: GPL-3.0-or-later
#include "pitchhistory.h"

#include "tone.h"

#include <QtTest>

#include <cmath>

namespace {
double centsBetween(double from, double to)
{
    return 1200 * std::log2(to / from);
}

void play(PitchHistory &heard, Tone &tone, int blocks)
{
    for (int b = 0; b < blocks; ++b) {
        const std::vector<float> &block = tone.next();
        heard.addBlock(block.data(), block.size(), tone.rate());
    }
}

// How far frequency() strays from a steady A2 half a hertz sharp, in cents,
// from the 15th block on, when the 16th is lost and 30 more follow; infinite
// if it ever reads nothing.
double worstAcrossALostBlock(const QList<double> &partials, bool told)
{
    const double hertz = 440.0 / 4 + 0.5;
    PitchHistory heard;
    Tone tone(hertz, partials, 22050, 2048);
    play(heard, tone, 14);
    double worst = 0;
    for (int b = 14; b < 46; ++b) {
        if (b == 15) {
            tone.next();
            if (told)
                heard.lostBlock();
            continue;
        }
        play(heard, tone, 1);
        worst = heard.frequency() > 0 ? std::max(worst, std::abs(centsBetween(hertz, heard.frequency())))
                                      : INFINITY;
    }
    return worst;
}
}

class TestPitchHistory : public QObject
{
    Q_OBJECT

private slots:
    void holdsThePitchAcrossALostBlock_data();
    void holdsThePitchAcrossALostBlock();
    void tellsOfTheLowerOctave_data();
    void tellsOfTheLowerOctave();
};

void TestPitchHistory::holdsThePitchAcrossALostBlock_data()
{
    QTest::addColumn<QList<double>>("partials");
    QTest::newRow("A2 half a hertz sharp, a sine") << QList<double>{0.8};
    QTest::newRow("A2 half a hertz sharp, three partials") << QList<double>{0.6, 0.4, 0.3};
}

// Told of the gap, the finder sits out the blocks whose history spans it,
// and the second kept before it carries the pitch until it hears again.
void TestPitchHistory::holdsThePitchAcrossALostBlock()
{
    QFETCH(QList<double>, partials);
    const double worst = worstAcrossALostBlock(partials, true);
    qInfo("after a lost block, at most %.4f cents off when told of it, %.4f cents when not", worst,
          worstAcrossALostBlock(partials, false));
    QVERIFY2(worst <= 0.5, qPrintable(QString("%1 cents").arg(worst)));
}

void TestPitchHistory::tellsOfTheLowerOctave_data()
{
    QTest::addColumn<double>("hertz");
    QTest::addColumn<QList<double>>("partials");
    QTest::addColumn<double>("expected");   // Hz
    QTest::addColumn<bool>("lowerOctave");
    const double e2 = 440 * std::pow(2, -29 / 12.0);
    const double e3 = 440 * std::pow(2, -17 / 12.0);
    // E2's fundamental a fortieth of its 2nd partial: too weak for the finder to take E2.
    QTest::newRow("E3 heard, over a weak E2") << e2 << QList<double>{0.02, 0.8, 0, 0.5, 0, 0.3} << e3 << true;
    QTest::newRow("E3 heard, alone") << e3 << QList<double>{0.6, 0.4, 0.3} << e3 << false;
}

void TestPitchHistory::tellsOfTheLowerOctave()
{
    QFETCH(double, hertz);
    QFETCH(QList<double>, partials);
    QFETCH(double, expected);
    QFETCH(bool, lowerOctave);
    PitchHistory heard;
    Tone tone(hertz, partials);
    play(heard, tone, 15);
    QVERIFY2(std::abs(centsBetween(expected, heard.frequency())) <= 0.5,
             qPrintable(QString::number(heard.frequency())));
    QCOMPARE(heard.lowerOctave(), lowerOctave);
}

QTEST_GUILESS_MAIN(TestPitchHistory)
#include "tst_pitchhistory.moc"
