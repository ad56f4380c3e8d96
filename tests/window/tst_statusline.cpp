// SPDX-License-Identifier: GPL-3.0-or-later
#include "statusline.h"

#include "centsbar.h"
#include "discarea.h"
#include "reading.h"
#include "tone.h"

#include <QAccessible>
#include <QtTest>

#include <cmath>

class TestStatusLine : public TunerReading
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void keepsTheLastReadingGreyedThenAsks();
    void lostInputForgetsEverything();
    void refreshesAtMostFourTimesASecond();
    void longNoticeDoesNotWidenTheWindow();
    void readingIsLargeAndItsDiscMarked_data();
    void readingIsLargeAndItsDiscMarked();
    void newNoteTakesTheOldReadingAway();
};

void TestStatusLine::init()
{
    setUp();
}

void TestStatusLine::cleanup()
{
    tearDown();
}

// A reading no longer heard stays for about two seconds, greyed; then the
// line asks for a string.
void TestStatusLine::keepsTheLastReadingGreyedThenAsks()
{
    open(22050);
    choose("Guitar (standard E)");
    Tone tone(110.5, {0.8});
    play(tone, blocksToRead);
    const QString reading = tuner->status->line();
    QVERIFY(Line(reading).valid);
    QVERIFY(!tuner->status->isOld());
    QVERIFY(tuner->status->text().contains("<b>A2</b>"));   // the note name in bold
    QVERIFY(tuner->status->font().pointSizeF() >= 1.4 * tuner->font().pointSizeF());

    Tone silence(0, {});
    int old = 0;
    int blocks = 0;
    while (tuner->status->line() != "Listening to \"default\": play a string" && blocks < 60) {
        play(silence, 1);
        ++blocks;
        const QString now = tuner->status->line();
        QVERIFY2(now == reading || now.startsWith("Listening"), qPrintable(now));
        old += now == reading && tuner->status->isOld();
        // Greyed, yet not unavailable to a screen reader.
        QVERIFY(!QAccessible::queryAccessibleInterface(tuner->status)->state().disabled);
    }
    const double seconds = blocks * 2048 / 22050.0;
    qInfo("greyed for %d blocks, asked after %.2f s", old, seconds);
    QVERIFY(old >= 18);
    QVERIFY(seconds >= 2 && seconds <= 3.5);
}

// Lost, failed or opened again: the line's reading and every description go,
// and what was heard before never comes back.
void TestStatusLine::lostInputForgetsEverything()
{
    open(22050);
    choose("Guitar (standard E)");
    Tone tone(110.5, {0.8});
    play(tone, blocksToRead);
    QVERIFY(Line(tuner->status->line()).valid);
    QCOMPARE(descriptionOf("A2"), "7.9 cents sharp");

    FakePortAudio::finishByItself();
    QTRY_COMPARE(tuner->status->line(), "Lost the input \"default\". Choose it again once it is back.");
    QCOMPARE(descriptionOf("A2"), "no reading");
    restart();
    QCOMPARE(tuner->status->line(), QString());
    Tone silence(0, {});
    play(silence, 6);
    QCOMPARE(tuner->status->line(), QString());
    QCOMPARE(descriptionOf("A2"), "no reading");
}

// A tone gliding up, so the reading is new after every block; 33 blocks are
// about three seconds. The screen reader's view of the A2 disc changes no
// more often than the line.
void TestStatusLine::refreshesAtMostFourTimesASecond()
{
    open(22050);
    choose("Guitar (standard E)");
    Tone tone(110.5, {0.8});
    play(tone, blocksToRead);
    QVERIFY(Line(tuner->status->line()).valid);
    int changes = 0;
    int described = 0;
    QString line = tuner->status->line();
    QString words = descriptionOf("A2");
    for (int block = 0; block < 33; ++block) {
        tone.glide(0.01);
        play(tone, 1);
        changes += tuner->status->line() != line;
        described += descriptionOf("A2") != words;
        line = tuner->status->line();
        words = descriptionOf("A2");
    }
    qInfo("in 33 blocks the line changed %d times, the disc's description %d times", changes, described);
    QVERIFY(changes >= 8);
    QVERIFY(changes <= 11);
    QVERIFY(described >= 8);
    QVERIFY(described <= changes);
}

// The window asks no more room for it; the whole notice is in the tooltip and for screen readers.
void TestStatusLine::longNoticeDoesNotWidenTheWindow()
{
    tuner.reset();
    const std::string name(300, 'x');
    FakePortAudio::reset({{name}});
    FakePortAudio::state().openResult = paDeviceUnavailable;
    tuner = std::make_unique<Tuner>();
    tuner->show();
    QVERIFY(QTest::qWaitForWindowExposed(tuner.get()));
    const QString notice = tuner->status->line();
    QVERIFY(notice.contains(QString::fromStdString(name)));
    QCOMPARE(tuner->status->toolTip(), notice);
    QVERIFY(tuner->status->text().size() < notice.size());
    QCOMPARE(QAccessible::queryAccessibleInterface(tuner->status)->text(QAccessible::Name), notice);
    const int widest = tuner->minimumSizeHint().width();
    tuner->status->setNotice(QString());
    QCOMPARE(tuner->minimumSizeHint().width(), widest);
}

void TestStatusLine::readingIsLargeAndItsDiscMarked_data()
{
    QTest::addColumn<QString>("instrument");
    QTest::addColumn<double>("hertz");
    QTest::addColumn<QString>("note");
    QTest::addColumn<double>("cents");   // from 440 * 2^(n/12)
    QTest::newRow("A2 on the guitar, half a hertz sharp")
        << "Guitar (standard E)" << 110.5 << "A2" << 1200 * std::log2(110.5 / (440 * std::pow(2.0, -24 / 12.0)));
    QTest::newRow("C8 at the far end of the piano's grid")
        << "Piano (88 keys, A0 to C8)" << 4186.01 << "C8" << 1200 * std::log2(4186.01 / (440 * std::pow(2.0, 39 / 12.0)));
}

// On a laptop's screen the reading is large enough to be read from where the
// instrument is played, its sign is a bar beside it, and the disc it comes
// from, and no other, is framed in the highlight colour and in view.
void TestStatusLine::readingIsLargeAndItsDiscMarked()
{
    QFETCH(QString, instrument);
    QFETCH(double, hertz);
    QFETCH(QString, note);
    QFETCH(double, cents);
    open(22050);
    tuner->setUpdatesEnabled(true);
    tuner->resize(1366, 740);
    choose(instrument);
    QVERIFY(QTest::qWaitForWindowExposed(tuner.get()));
    Tone tone(hertz, {0.8});
    play(tone, blocksToRead);
    const Line line(tuner->status->line());
    QVERIFY2(line.valid && line.note == note && std::abs(line.cents - cents) < 0.3, qPrintable(tuner->status->line()));

    QStringList marked;
    Strobe *disc = nullptr;
    for (Strobe *strobe : std::as_const(tuner->strobes)) {
        if (strobe->isVisible() && strobe->marked) {
            marked << strobe->noteName;
            disc = strobe;
        }
    }
    QCOMPARE(marked, QStringList{note});
    const QRect inView = tuner->discArea->viewport()->rect();
    const QRect discAt(disc->mapTo(tuner->discArea->viewport(), QPoint()), disc->size());
    QVERIFY2(inView.contains(discAt), qPrintable(QString("the disc lies at %1,%2").arg(discAt.x()).arg(discAt.y())));

    // The frame shows in the highlight colour at the corner of the disc's
    // square, and the disc is drawn as ever: its centre is the window's colour.
    const QImage shot = disc->grab().toImage();
    const QRect square = DiscShape::square(disc->size());
    const QPoint corner = (square.adjusted(-2, -2, 2, 2) & disc->rect()).topLeft();
    QCOMPARE(shot.pixelColor(corner).rgb(), disc->palette().color(QPalette::Highlight).rgb());
    QCOMPARE(shot.pixelColor(square.center() + QPoint(0, square.height() / 6)).rgb(),
             disc->palette().color(QPalette::Window).rgb());

    // The line's big words: the rows of the line's picture that hold ink.
    const QImage words = tuner->status->grab().toImage();
    const QRgb paper = words.pixel(0, 0);
    int top = words.height();
    int bottom = -1;
    for (int y = 0; y < words.height(); ++y) {
        for (int x = 0; x < words.width(); ++x) {
            if (std::abs(qGray(words.pixel(x, y)) - qGray(paper)) > 100) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    qInfo("the reading's words stand %d px tall", bottom - top + 1);
    QVERIFY(bottom - top + 1 >= 40);
    QVERIFY(tuner->centsBar->shown && tuner->centsBar->isVisible());
    QCOMPARE(tuner->centsBar->cents > 0, cents > 0);
    // A notice in its place has the line's whole width.
    tuner->status->setNotice("Lost the input \"default\". Choose it again once it is back.");
    QVERIFY(tuner->centsBar->isHidden());
}

// From A2 to D3 on the guitar: once the new note sounds, the line never
// shows the note before, greyed, as if it were this one.
void TestStatusLine::newNoteTakesTheOldReadingAway()
{
    open(22050);
    choose("Guitar (standard E)");
    Tone a2(110, {0.8, 0.4});
    play(a2, blocksToRead);
    QVERIFY2(tuner->status->line().startsWith("A2 "), qPrintable(tuner->status->line()));
    Tone d3(440 * std::pow(2.0, -19 / 12.0), {0.8, 0.4});
    int staleBlocks = 0;
    QStringList lines;
    for (int b = 0; b < 20; ++b) {
        play(d3, 1);
        lines << tuner->status->line() + (tuner->status->isOld() ? " (greyed)" : "");
        staleBlocks += tuner->status->line().startsWith("A2 ") && tuner->status->isOld();
    }
    qInfo("%s", qPrintable(lines.join(" | ")));
    QVERIFY2(tuner->status->line().startsWith("D3 "), qPrintable(tuner->status->line()));
    QVERIFY2(staleBlocks == 0, qPrintable(QString::number(staleBlocks)));
}

QTEST_MAIN(TestStatusLine)
#include "tst_statusline.moc"
