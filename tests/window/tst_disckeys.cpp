// SPDX-License-Identifier: GPL-3.0-or-later
// The discs in the window, by keyboard and double-click: the reference tone
// they play, what the line says meanwhile, and the focus moving through the grid.
#include "disckeys.h"

#include "capture.h"
#include "fakeportaudio.h"
#include "music.h"
#include "referencetone.h"
#include "statusline.h"
#include "strobe.h"
#include "tone.h"
#include "tuner.h"
#include "workingdirectory.h"

#include <QAccessible>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {
// How many pixels of the disc's top edge are in the given colour.
int edgePixelsOf(Strobe *disc, const QColor &colour)
{
    const QImage picture = disc->grab().toImage();
    int count = 0;
    for (int x = 0; x < picture.width(); ++x)
        count += picture.pixelColor(x, 0) == colour;
    return count;
}

enum { E2, A2 };                                      // positions of the guitar's discs
enum { StandardE = 0, DropD = 1, OpenG = 3 };         // instruments of the shipped catalogue
enum Gesture { DoubleClick, Enter, Return };

double equalTempered(int semitonesFromA4, double a4 = 440)
{
    return a4 * std::pow(2.0, semitonesFromA4 / 12.0);
}
}

class TestDiscKeys : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void choosingADiscPlaysItsTarget_data();
    void choosingADiscPlaysItsTarget();
    void anotherDiscTakesTheToneOver();
    void toneIsNeverReadAsTheInstrument();
    void outputFailuresAreTold_data();
    void outputFailuresAreTold();
    void changesFollowTheTone_data();
    void changesFollowTheTone();
    void arrowsMoveTheFocus();
    void stretchedDiscPlaysItsNoteNotItsPartial();

private:
    void choose(int disc, Gesture gesture);
    Strobe *disc(int position) const { return tuner->strobes[position]; }

    std::unique_ptr<WorkingDirectory> directory;
    std::unique_ptr<Tuner> tuner;
};

void TestDiscKeys::init()
{
    FakePortAudio::reset({{"Mic"}, {"default"}, {"Speakers", 0}});
    FakePortAudio::state().defaultOutput = 2;
    directory = std::make_unique<WorkingDirectory>(QStringLiteral(TUNER_SOURCE_DIR "/data/instruments.xml"));
    tuner = std::make_unique<Tuner>();
    tuner->show();
    QVERIFY(QTest::qWaitForWindowExposed(tuner.get()));
    QCOMPARE(disc(A2)->noteName, "A2");
}

void TestDiscKeys::cleanup()
{
    tuner.reset();
    directory.reset();
}

void TestDiscKeys::choose(int position, Gesture gesture)
{
    Strobe *strobe = disc(position);
    if (gesture == DoubleClick) {
        QTest::mouseDClick(strobe, Qt::LeftButton);
        return;
    }
    strobe->setFocus();
    QTest::keyClick(strobe, gesture == Enter ? Qt::Key_Enter : Qt::Key_Return);
}

void TestDiscKeys::choosingADiscPlaysItsTarget_data()
{
    QTest::addColumn<int>("gesture");
    QTest::newRow("double-click") << int(DoubleClick);
    QTest::newRow("Enter") << int(Enter);
    QTest::newRow("Return") << int(Return);
}

void TestDiscKeys::choosingADiscPlaysItsTarget()
{
    QFETCH(int, gesture);
    choose(A2, Gesture(gesture));
    QVERIFY(tuner->tone->playing());
    QVERIFY(FakePortAudio::state().outputOpen);
    QCOMPARE(FakePortAudio::state().lastOutput.device, 2);
    QVERIFY(std::abs(tuner->tone->hertz() - equalTempered(-24)) < 1e-4);
    QCOMPARE(tuner->status->line(), "Playing A2, 110.00 Hz: Esc stops it");

    // The same again stops it, and the line says what it said before.
    choose(A2, Gesture(gesture));
    QVERIFY(!tuner->tone->playing());
    QCOMPARE(tuner->status->line(), QString());

    // So does Escape.
    choose(A2, Gesture(gesture));
    QVERIFY(tuner->tone->playing());
    QTest::keyClick(tuner.get(), Qt::Key_Escape);
    QVERIFY(!tuner->tone->playing());
    QCOMPARE(tuner->status->line(), QString());
}

void TestDiscKeys::anotherDiscTakesTheToneOver()
{
    choose(A2, DoubleClick);
    choose(E2, DoubleClick);
    QVERIFY(tuner->tone->playing());
    QVERIFY(std::abs(tuner->tone->hertz() - equalTempered(-29)) < 1e-4);
    QCOMPARE(tuner->status->line(), "Playing E2, 82.41 Hz: Esc stops it");
    QCOMPARE(FakePortAudio::callCount("OpenOutput"), 1);   // one tone, retuned
}

// The microphone hears the tone: the discs turn with it, but neither the line
// nor a screen reader takes it for the instrument, until a moment after it stops.
void TestDiscKeys::toneIsNeverReadAsTheInstrument()
{
    choose(A2, Enter);
    Tone heard(equalTempered(-24) + 0.5, {0.8});
    const std::vector<float> silence(2048, 0.0f);
    QStringList lines;   // every line shown, one a block
    auto deliver = [&](int blocks, bool quiet) {
        for (int b = 0; b < blocks; ++b) {
            const std::vector<float> &block = quiet ? silence : heard.next();
            FakePortAudio::deliver(block.data(), block.size());
            QCoreApplication::processEvents();
            lines << tuner->status->line();
        }
    };
    const auto levelsBefore = disc(A2)->levels;
    deliver(33, false);   // three seconds
    QVERIFY(disc(A2)->levels != levelsBefore);
    lines.removeDuplicates();
    QCOMPARE(lines, QStringList{"Playing A2, 110.00 Hz: Esc stops it"});
    QCOMPARE(disc(A2)->accessibleDescription(), "no reading");

    // Stopped, the tone still reaches the input for a moment, then silence.
    QTest::keyClick(tuner.get(), Qt::Key_Escape);
    QCOMPARE(tuner->status->line(), QString());
    lines.clear();
    deliver(5, false);
    deliver(22, true);
    lines.removeDuplicates();
    QCOMPARE(lines, QStringList{QString()});
    // A tone heard after that is read again.
    deliver(22, false);
    QVERIFY2(tuner->status->line().startsWith("A2   +7."), qPrintable(tuner->status->line()));
}

void TestDiscKeys::outputFailuresAreTold_data()
{
    QTest::addColumn<bool>("inputFails");
    QTest::addColumn<QString>("line");
    QTest::newRow("the output's failure is told")
        << false << "Cannot play the reference tone on \"Speakers\": Device unavailable.";
    QTest::newRow("the input's notice goes first")
        << true << "Cannot listen to \"default\": Device unavailable. Choose another input.";
}

void TestDiscKeys::outputFailuresAreTold()
{
    QFETCH(bool, inputFails);
    QFETCH(QString, line);
    if (inputFails) {
        tuner.reset();
        FakePortAudio::state().openResult = paDeviceUnavailable;
        captured(STDERR_FILENO, [&] { tuner = std::make_unique<Tuner>(); });
        tuner->show();
        QVERIFY(QTest::qWaitForWindowExposed(tuner.get()));
    }
    FakePortAudio::state().outputOpenResult = paDeviceUnavailable;
    captured(STDERR_FILENO, [&] { choose(A2, DoubleClick); });
    QVERIFY(!tuner->tone->playing());
    QCOMPARE(tuner->status->line(), line);
    // Escape puts the output's notice away.
    QTest::keyClick(tuner.get(), Qt::Key_Escape);
    QCOMPARE(tuner->status->line(), inputFails ? line : QString());
    QCOMPARE(tuner->tone->notice, QString());
}

void TestDiscKeys::changesFollowTheTone_data()
{
    QTest::addColumn<double>("reference");
    QTest::addColumn<int>("transpose");
    QTest::addColumn<int>("instrument");
    QTest::addColumn<QString>("line");   // empty: the tone stopped
    QTest::newRow("a new reference retunes it")
        << 442.0 << 0 << int(StandardE) << "Playing A2, 110.50 Hz: Esc stops it";
    QTest::newRow("an instrument with A2 in its place plays on")
        << 440.0 << 0 << int(DropD) << "Playing A2, 110.00 Hz: Esc stops it";
    QTest::newRow("an instrument with another note there stops it") << 440.0 << 0 << int(OpenG) << "";
    QTest::newRow("a transposition stops it") << 440.0 << 2 << int(StandardE) << "";
}

void TestDiscKeys::changesFollowTheTone()
{
    QFETCH(double, reference);
    QFETCH(int, transpose);
    QFETCH(int, instrument);
    QFETCH(QString, line);
    choose(A2, DoubleClick);
    tuner->frequencyBox->setValue(reference);
    tuner->transposeBox->setValue(transpose);
    tuner->setInstrument(instrument);
    QCOMPARE(tuner->status->line(), line);
    QCOMPARE(tuner->tone->playing(), !line.isEmpty());
    if (tuner->tone->playing())
        QVERIFY(std::abs(tuner->tone->hertz() - equalTempered(-24, reference)) < 1e-3);
}

void TestDiscKeys::arrowsMoveTheFocus()
{
    const QColor text = disc(A2)->palette().color(QPalette::WindowText);
    QCOMPARE(edgePixelsOf(disc(A2), text), 0);
    disc(E2)->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(disc(E2), Qt::Key_Right);
    QCOMPARE(QApplication::focusWidget(), disc(A2));
    // A screen reader names the focus; the disc shows it.
    QCOMPARE(QAccessible::queryAccessibleInterface(QApplication::focusWidget())->text(QAccessible::Name), "A2");
    QVERIFY(edgePixelsOf(disc(A2), text) > disc(A2)->width() / 4);
    QTest::keyClick(disc(A2), Qt::Key_Down);   // one row: the focus stays
    QCOMPARE(QApplication::focusWidget(), disc(A2));
    QTest::keyClick(disc(A2), Qt::Key_Left);
    QCOMPARE(QApplication::focusWidget(), disc(E2));
    QTest::keyClick(disc(E2), Qt::Key_Left);
    QCOMPARE(QApplication::focusWidget(), disc(E2));
}

// Stretched to a piano, the A2 disc runs at its 3rd partial's target divided
// by 3, which is not A2's own target; the tone plays the note's target.
void TestDiscKeys::stretchedDiscPlaysItsNoteNotItsPartial()
{
    const int stretched = tuner->temperamentBox->findText("Stretched to this piano");
    QVERIFY(stretched > 0);
    tuner->temperamentBox->setCurrentIndex(stretched);
    emit tuner->temperamentBox->activated(stretched);
    // A2, note 33 (key 25), on the typical piano's curve: B 3.5e-4 at C4
    // (key 40), doubling every 8 keys up, below key 26 doubling every 12 keys
    // down. A3 (key 37) has its 4th partial on A4's 2nd at 440 Hz, A2 its 6th
    // on A3's 3rd: 109.8105 Hz, 2.98 cents below 440 * 2^((33 - 57) / 12).
    const auto stiffness = [](int key) {
        return 3.5e-4 * std::pow(2, (std::max(key, 26) - 40) / 8.0) * std::pow(2, std::max(26 - key, 0) / 12.0);
    };
    const auto partial = [](int n, double b) { return n * std::sqrt((1 + b * n * n) / (1 + b)); };
    const double a3 = 440 * partial(2, stiffness(49)) / partial(4, stiffness(37));
    const double target = a3 * partial(3, stiffness(37)) / partial(6, stiffness(25));
    QVERIFY2(std::abs(disc(A2)->noteFrequency - target) > 0.01,
             qPrintable(QString("%1 and %2").arg(disc(A2)->noteFrequency).arg(target)));
    choose(A2, DoubleClick);
    QVERIFY(tuner->tone->playing());
    QVERIFY2(std::abs(tuner->tone->hertz() - target) < 1e-3, qPrintable(QString::number(tuner->tone->hertz())));
}

QTEST_MAIN(TestDiscKeys)
#include "tst_disckeys.moc"
