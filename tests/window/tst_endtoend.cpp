// SPDX-License-Identifier: GPL-3.0-or-later
#include "tuner.h"

#include "audio/sinesource.h"
#include "listener.h"
#include "music.h"
#include "pattern.h"
#include "statusline.h"
#include "strobe.h"
#include "workingdirectory.h"

#include <QAccessible>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {
constexpr double blocksPerSecond = 22050.0 / 2048;

// The accessible object named `name` anywhere below `parent`, as a screen reader walks the tree.
QAccessibleInterface *findAccessible(QAccessibleInterface *parent, const QString &name)
{
    for (int i = 0; i < parent->childCount(); ++i) {
        QAccessibleInterface *child = parent->child(i);
        if (child->text(QAccessible::Name) == name)
            return child;
        if (QAccessibleInterface *found = findAccessible(child, name))
            return found;
    }
    return nullptr;
}
}

// The whole path on the real audio library: a tone played into the private
// PulseAudio server reaches the guitar's A2 disc through the window.
class TestEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void discTurnsWithTheDifference_data();
    void discTurnsWithTheDifference();
    void lineAndScreenReaderTellTheReading();
    void extremeSettingsStayInRange_data();
    void extremeSettingsStayInRange();
    void cleanupTestCase();

private:
    std::unique_ptr<WorkingDirectory> directory;
    std::unique_ptr<Tuner> tuner;
};

void TestEndToEnd::initTestCase()
{
    directory = std::make_unique<WorkingDirectory>(QStringLiteral(TUNER_SOURCE_DIR "/data/instruments.xml"));
    tuner = std::make_unique<Tuner>();
    QVERIFY2(tuner->listener->stream, "the tuner found no audio input");
    tuner->show();
    QVERIFY(QTest::qWaitForWindowExposed(tuner.get()));
    QCOMPARE(tuner->strobes[1]->noteName, "A2");
}

void TestEndToEnd::cleanupTestCase()
{
    tuner.reset();
    directory.reset();
}

void TestEndToEnd::discTurnsWithTheDifference_data()
{
    QTest::addColumn<double>("tone");
    QTest::addColumn<double>("turnsPerSecond");   // negative: clockwise on the disc
    QTest::newRow("in tune stands still") << 110.0 << 0.0;
    QTest::newRow("half a hertz sharp turns clockwise") << 110.5 << -0.5;
    QTest::newRow("a hertz flat turns counter-clockwise") << 109.0 << 1.0;
}

void TestEndToEnd::discTurnsWithTheDifference()
{
    QFETCH(double, tone);
    QFETCH(double, turnsPerSecond);
    const Strobe &disc = *tuner->strobes[1];
    SineSource source;
    QVERIFY(source.start(tone));

    // Follow the pattern block by block; this receiver is connected after the
    // window's own, so it runs after the discs have taken each block.
    QList<double> positions;
    QObject probe;
    connect(tuner->listener, &Listener::blockHeard, &probe,
            [&] { positions << patternPosition(disc); });
    constexpr int settle = 6;       // blocks still holding what was heard before the tone
    constexpr int measured = 40;    // about 3.7 s
    QTRY_VERIFY_WITH_TIMEOUT(positions.size() > settle + measured, 15000);

    // A loaded machine can make the player or the recorder skip now and then,
    // which jolts the pattern once; the median step and the share of steady
    // steps see through such a jolt, but not through a wrong speed or way.
    const double expectedStep = turnsPerSecond * Strobe::sectorCount / blocksPerSecond;
    std::vector<double> steps;
    for (int i = settle + 1; i <= settle + measured; ++i)
        steps.push_back(sectorsMoved(positions[i - 1], positions[i]));
    const auto steady = std::count_if(steps.begin(), steps.end(),
                                      [&](double step) { return std::abs(step - expectedStep) < 0.25; });
    std::nth_element(steps.begin(), steps.begin() + measured / 2, steps.end());
    const double rate = steps[measured / 2] * blocksPerSecond / Strobe::sectorCount;
    qInfo("%.3f turns a second, %d of %d blocks steady", rate, int(steady), measured);
    QVERIFY2(std::abs(rate - turnsPerSecond) < 0.05,
             qPrintable(QString("turned %1 times a second, expected %2").arg(rate).arg(turnsPerSecond)));
    QVERIFY2(steady >= measured * 3 / 4, qPrintable(QString("only %1 of %2 blocks moved steadily").arg(steady).arg(measured)));
}

void TestEndToEnd::lineAndScreenReaderTellTheReading()
{
    SineSource source;
    QVERIFY(source.start(110.5));
    QElapsedTimer sinceStart;
    sinceStart.start();
    static const QRegularExpression line(R"(^A2   \+(\d+\.\d) cents   \d+\.\d\d Hz$)");
    auto centsOnTheLine = [&] {
        const QRegularExpressionMatch match = line.match(tuner->status->line());
        return match.hasMatch() ? match.captured(1).toDouble() : -1.0;
    };
    // No time limit of its own: how long it took is printed, for the report.
    // While the last second still holds the tone before, the reading lies between the two.
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(centsOnTheLine() - 7.85) <= 0.3, 15000);
    qInfo("\"%s\" after %lld ms", qPrintable(tuner->status->line()), sinceStart.elapsed());
    QTest::qWait(1500);   // once the last second holds this tone only
    // The line is read eight times over two seconds: a hiccup of the live
    // route (the player or the server running late) can pull one reading for
    // a moment, but not the median of them.
    QStringList lines;
    std::vector<double> readings;
    for (int i = 0; i < 8; ++i) {
        QTest::qWait(250);
        lines << tuner->status->line();
        readings.push_back(centsOnTheLine());
    }
    qInfo("after %lld ms: %s", sinceStart.elapsed(), qPrintable(lines.join(" | ")));
    std::nth_element(readings.begin(), readings.begin() + 4, readings.end());
    QVERIFY2(std::abs(readings[4] - 7.85) <= 0.3, qPrintable(lines.join(" | ")));

    // The screen reader's view: the window's tree holds the A2 disc, and it says the same.
    QAccessibleInterface *disc = findAccessible(QAccessible::queryAccessibleInterface(tuner.get()), "A2");
    QVERIFY(disc);
    const QString words = disc->text(QAccessible::Description);
    qInfo("the A2 disc's description: \"%s\"", qPrintable(words));
    QVERIFY2(words.endsWith(" cents sharp") && std::abs(words.section(' ', 0, 0).toDouble() - 7.85) <= 0.3,
             qPrintable(words));
}

void TestEndToEnd::extremeSettingsStayInRange_data()
{
    QTest::addColumn<double>("reference");
    QTest::addColumn<int>("transpose");
    QTest::addColumn<int>("sensitivity");
    QTest::newRow("reference 10000 Hz: notes far above the sample rate") << 10000.0 << 0 << 50;
    QTest::newRow("reference 1 Hz: notes far below a block") << 1.0 << 0 << 50;
    QTest::newRow("transposed up 96") << 440.0 << 96 << 50;
    QTest::newRow("transposed down 96") << 440.0 << -96 << 50;
    QTest::newRow("sensitivity 0") << 440.0 << 0 << 0;
    QTest::newRow("sensitivity 100") << 440.0 << 0 << 100;
}

// The piano's 88 discs on live input under the most extreme settings the
// controls allow: every level stays a number from 0 to 1, and they draw.
void TestEndToEnd::extremeSettingsStayInRange()
{
    QFETCH(double, reference);
    QFETCH(int, transpose);
    QFETCH(int, sensitivity);
    tuner->setInstrument(int(tuner->music->instruments.size()) - 1);
    tuner->findChild<QDoubleSpinBox *>()->setValue(reference);
    tuner->findChild<QSpinBox *>()->setValue(transpose);
    tuner->findChild<QSlider *>()->setValue(sensitivity);
    QCOMPARE(tuner->music->referenceFrequency, float(reference));

    SineSource source;
    QVERIFY(source.start(1234.5, 0.9f));
    int heard = 0;
    QObject probe;
    connect(tuner->listener, &Listener::blockHeard, &probe, [&] { ++heard; });
    QTRY_VERIFY_WITH_TIMEOUT(heard >= 12, 15000);

    int shown = 0;
    for (const Strobe *strobe : std::as_const(tuner->strobes)) {
        if (strobe->isHidden())
            continue;
        ++shown;
        QVERIFY2(strobe->phase >= 0 && strobe->phase < 1, qPrintable(strobe->noteName));
        for (float level : strobe->levels)
            QVERIFY2(level >= 0 && level <= 1, qPrintable(strobe->noteName));
    }
    QCOMPARE(shown, 88);
    QVERIFY(!tuner->grab().isNull());

    tuner->findChild<QDoubleSpinBox *>()->setValue(440);
    tuner->findChild<QSpinBox *>()->setValue(0);
    tuner->findChild<QSlider *>()->setValue(50);
    tuner->setInstrument(0);
}

QTEST_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
