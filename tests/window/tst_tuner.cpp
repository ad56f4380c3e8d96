// SPDX-License-Identifier: GPL-3.0-or-later
#include "tuner.h"

#include "capture.h"
#include "configfolder.h"
#include "discarea.h"
#include "fakeportaudio.h"
#include "judgednote.h"
#include "levelmeter.h"
#include "listener.h"
#include "music.h"
#include "statusline.h"
#include "strobe.h"
#include "tone.h"
#include "workingdirectory.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QAccessible>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QtTest>

#include <cmath>
#include <memory>
#include <vector>

namespace {
// Positions of the instruments in panels.xml, the catalogue init() sets up, in the order the
// instrument box lists them. They go straight into setInstrument() and choose(), so the order here
// has to follow the file; laysOutTheControls() pins the count to four and "Edges" to index 3.
enum { SixAndFour, Six, Gap, Edges };
// Grid rows of the controls, for control(). The order is that of the labels checked in
// laysOutTheControls(), so a row added to the window between two others shifts each value after
// it.
enum { DeviceRow, FrequencyRow, InstrumentRow, TransposeRow, SensitivityRow, TemperamentRow, KeyRow };
// Positions of the instruments in tunings.xml, which hold only after useTunings() has replaced
// init()'s catalogue. The window starts on index 0, so tests of the chromatic grid choose no
// instrument first.
enum { Chromatic, SweetGuitar, SingleE4 };
// The musician's own scales and the stretched temperament are listed after these, so the indices
// stay right whatever the own folder holds.
enum { Equal, Just, Kirnberger, Meantone, Vallotti, Werckmeister };   // equal, then the shipped scales by file name
// The cells of the Six instrument in the form shown() gives them: grid row, column, then the
// note's name.
const QStringList sixCells = {"0,0:E2", "0,1:A2", "0,2:D3", "0,3:G3", "0,4:B3", "0,5:E4"};

// The control in the given row of the window's controls.
template <typename Control>
Control *control(const Tuner &tuner, int row)
{
    // The window's outer layout has the controls' grid as item 0 and the disc area as item 1.
    // Within the grid, column 0 holds the label and column 1 the control. A Control type that does
    // not match the row's widget makes the cast give null, so the caller has to name the right
    // class.
    auto *controls = qobject_cast<QGridLayout *>(tuner.layout()->itemAt(0)->layout());
    return qobject_cast<Control *>(controls->itemAtPosition(row, 1)->widget());
}

// Picks an entry of a combo box the way a user does: with the arrow keys on the
// closed box, or by a click in its open list.
void choose(QComboBox *box, int index, bool throughList)
{
    // The index is read again after each key, and at most one of the two loops does anything. The
    // entries passed on the way are each chosen in turn: going from entry 0 to entry 5 makes five
    // choices, which matters to a test that counts changes.
    if (!throughList) {
        while (box->currentIndex() < index)
            QTest::keyClick(box, Qt::Key_Down);
        while (box->currentIndex() > index)
            QTest::keyClick(box, Qt::Key_Up);
        return;
    }
    // The item's rectangle is asked for only once the list's window is exposed, when the list has
    // its final geometry; a rectangle taken earlier could send the click elsewhere.
    box->showPopup();
    QAbstractItemView *list = box->view();
    QVERIFY(QTest::qWaitForWindowExposed(list->window()));
    const QRect item = list->visualRect(list->model()->index(index, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
    // The list closes by itself when a click chooses an entry, so its disappearance is the sign
    // that the choice was taken.
    QTRY_VERIFY(!list->window()->isVisible());
}

// What the panel shows, in grid order: "row,column:name" for every placed strobe.
QStringList shown(const Tuner &tuner)
{
    // Follows the order of the strobes list, not a walk over the grid, so a comparison with an
    // expected list also checks that the discs were placed in list order.
    QStringList cells;
    for (Strobe *strobe : tuner.strobes) {
        const int index = tuner.panel->indexOf(strobe);
        // A strobe outside the grid is a spare left from a larger instrument. It is passed over if
        // hidden; if not, it adds an entry that no expected list contains, and the comparison
        // fails with its name. isHidden() is used because it tells a disc hidden on purpose even
        // while the window itself is not shown, when isVisible() would be false for all of them.
        if (index < 0) {
            if (!strobe->isHidden())
                cells << "unplaced but shown:" + strobe->noteName;
            continue;
        }
        // This entry comes in addition to the cell's own, so a hidden disc in the grid makes the
        // list one longer than expected.
        if (strobe->isHidden())
            cells << "placed but hidden:" + strobe->noteName;
        int row, column, rowSpan, columnSpan;
        tuner.panel->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
        cells << QString("%1,%2:%3").arg(row).arg(column).arg(strobe->noteName);
    }
    return cells;
}

}

// Drives a whole Tuner window against a fake PortAudio and a working directory made for the test.
// Qt Test calls init() before and cleanup() after each test function, and for each data row, so
// every run starts from a new window on panels.xml with the "default" device open. Tests needing
// other files or devices drop that window first, change the surroundings and build another,
// because the window reads them as it is constructed.
class TestTuner : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void laysOutTheControls();
    void controlsAreNamedAfterTheirLabels();
    void windowFitsALaptopScreen();
    void panelMirrorsTheRows_data();
    void panelMirrorsTheRows();
    void strobesAreReusedNotRemade();
    void transposeShiftsAndClamps_data();
    void transposeShiftsAndClamps();
    void sensitivitySetsContrast_data();
    void sensitivitySetsContrast();
    void instrumentIndexIsClamped_data();
    void instrumentIndexIsClamped();
    void newReferenceRetunesEveryStrobe();
    void choosingAnInstrumentRebuildsThePanel_data();
    void choosingAnInstrumentRebuildsThePanel();
    void choosingADeviceReopensTheStream_data();
    void choosingADeviceReopensTheStream();
    void programmaticSelectionRebuildsNothing();
    void transposeFollowsKeys_data();
    void transposeFollowsKeys();
    void sensitivityFollowsKeys_data();
    void sensitivityFollowsKeys();
    void audioReachesOnlyShownStrobes();
    void lostInputBlanksEveryDisc_data();
    void lostInputBlanksEveryDisc();
    void stepsRetuneWithoutLayingOutAgain();
    void savedInstrumentIsThereAtTheNextStart();
    void saveThatFailsIsToldAndListsNothing();
    void withoutInstrumentsShowsAHint_data();
    void withoutInstrumentsShowsAHint();
    void withoutDevicesSaysSo();
    void statusFollowsTheInput();
    void listenerGoesBeforeTheStrobes();
    void temperamentsComeFromBothFolders();
    void werckmeisterTargetsOnTheChromaticGrid();
    void keyMovesTheScale();
    void discNamesItsOffsetFromEqual();
    void readingsMeasureAgainstTheTarget_data();
    void readingsMeasureAgainstTheTarget();
    void mistakesAreToldInTheWindow();
    void windowKeepsItsSizeAcrossInstruments();
    void keyboardReachesEveryControl();
    void levelMeterFollowsEachBlock();

private:
    void useTunings();

    // Declared before the tuner so that it is destroyed after it: the window goes while the
    // directory it was started in is still in place.
    std::unique_ptr<WorkingDirectory> directory;
    std::unique_ptr<Tuner> tuner;
};

// A tuner on tunings.xml with the shipped temperaments beside it.
void TestTuner::useTunings()
{
    // The old window goes before its directory does, in the same order as in cleanup().
    tuner.reset();
    directory.reset();   // first, so the directory it restores is not the new one's
    directory = std::make_unique<WorkingDirectory>(fixture("tunings.xml"));
    const QDir shipped(QStringLiteral(TUNER_SOURCE_DIR "/data/temperaments"));
    QDir(directory->path()).mkdir("temperaments");
    for (const QString &name : shipped.entryList({"*.scl"}))
        QFile::copy(shipped.filePath(name), directory->path() + "/temperaments/" + name);
    // Built last, when the catalogue and all the scales are in place, since the temperament box is
    // filled from the files found at the start.
    tuner = std::make_unique<Tuner>();
}

// As the README starts it, in build/ beside a copy of the catalogue: a save,
// a second save of the same name, then a new start there. The saved
// instrument is listed once, after the catalogue's, at the second start too.
void TestTuner::savedInstrumentIsThereAtTheNextStart()
{
    tuner.reset();
    directory.reset();
    // Lives until the test returns, so the save of the first window and the start of the second
    // meet in the same folder.
    ConfigFolder config;
    directory = std::make_unique<WorkingDirectory>(QStringLiteral(TUNER_SOURCE_DIR "/data/instruments.xml"));
    tuner = std::make_unique<Tuner>();
    QComboBox *box = control<QComboBox>(*tuner, InstrumentRow);
    // The count before saving is also the index the saved instrument will get, as it is appended
    // after the catalogue's. It is used as an index into the box and into the music's instruments
    // alike.
    const int listed = box->count();
    const QString name = box->itemText(0) + ", as tuned";
    QTest::mouseClick(tuner->saveButton, Qt::LeftButton);
    QCOMPARE(tuner->status->line(), "Saved \"" + name + "\" to your own instruments");
    QCOMPARE(box->count(), listed + 1);
    QCOMPARE(box->itemText(listed), name);
    // Makes the second save differ from the first. With the same notes in both, the check at the
    // end could not tell which of them was kept.
    tuner->transposeBox->setValue(2);
    QTest::mouseClick(tuner->saveButton, Qt::LeftButton);
    QCOMPARE(tuner->status->line(), "Saved \"" + name + "\" to your own instruments");
    // Still one more than at the start: a save under a name already saved replaces that instrument
    // instead of listing it twice.
    QCOMPARE(box->count(), listed + 1);

    // Dropped in a statement of its own, because assigning a new tuner directly would construct
    // the second window while the first was still alive.
    tuner.reset();
    tuner = std::make_unique<Tuner>();
    box = control<QComboBox>(*tuner, InstrumentRow);
    QCOMPARE(box->count(), listed + 1);
    QCOMPARE(box->itemText(listed), name);
    // The second save's notes, two semitones up: the first string is E2 (28) + 2.
    QCOMPARE(tuner->music->instruments[listed].rows.first().first(), 30);
}

// An own catalogue that cannot be read is not written over: the line says
// why, and the box lists nothing new.
void TestTuner::saveThatFailsIsToldAndListsNothing()
{
    tuner.reset();
    ConfigFolder config;
    // A folder in the place of the file is a failure that can be set up on any system, without
    // changing permissions.
    QVERIFY(QDir().mkpath(config.own("instruments.xml")));
    tuner = std::make_unique<Tuner>();
    QComboBox *box = control<QComboBox>(*tuner, InstrumentRow);
    const int listed = box->count();
    // The message goes to standard error as well as to the status line, so the click runs inside
    // the capture and both texts are compared with the same sentence.
    const QByteArray printed = captured(STDERR_FILENO, [this] { QTest::mouseClick(tuner->saveButton, Qt::LeftButton); });
    const QString line = "Cannot save \"" + config.own("instruments.xml") + "\": \"" + box->itemText(0)
                       + ", as tuned\" was not added, as it is a folder.";
    QCOMPARE(tuner->status->line(), line);
    QCOMPARE(QString::fromUtf8(printed), line + "\n");
    QCOMPARE(box->count(), listed);
    // The obstacle is left as it was: the failed save neither removed it nor put a file in its
    // place.
    QVERIFY(QFileInfo(config.own("instruments.xml")).isDir());
}

void TestTuner::init()
{
    // "default" is deliberately not the first device. The window has to pick it by name, and the
    // tests can tell it (device 1) from "Mic" (device 0) in the stream's last input.
    FakePortAudio::reset({{"Mic"}, {"default"}});
    directory = std::make_unique<WorkingDirectory>(fixture("panels.xml"));
    // Constructed after the fake devices and the directory, as the constructor both reads the
    // catalogue and opens the stream.
    tuner = std::make_unique<Tuner>();
}

void TestTuner::cleanup()
{
    // The window first, then the directory it was started in. A test that has already dropped the
    // window itself does no harm here, as resetting an empty pointer does nothing.
    tuner.reset();
    directory.reset();
}

void TestTuner::laysOutTheControls()
{
    auto *controls = qobject_cast<QGridLayout *>(tuner->layout()->itemAt(0)->layout());
    QVERIFY(controls);
    QCOMPARE(tuner->layout()->itemAt(1)->widget(), tuner->discArea);
    QCOMPARE(tuner->panel->parentWidget(), tuner->discArea->widget());
    const QStringList labels = {"input device", "frequency", "instrument", "transpose/capo", "sensitivity",
                                "temperament", "key"};
    for (int row = 0; row < labels.size(); ++row) {
        auto *label = qobject_cast<QLabel *>(controls->itemAtPosition(row, 0)->widget());
        QVERIFY(label);
        // The ampersand marks the label's mnemonic and is part of its text, so it is taken out
        // before comparing. keyboardReachesEveryControl() checks the mnemonics themselves.
        QCOMPARE(QString(label->text()).remove('&'), labels[row]);
        QCOMPARE(controls->itemAtPosition(row, 0)->alignment(), Qt::AlignRight);
    }
    QCOMPARE(controls->columnStretch(1), 1);

    auto *devices = qobject_cast<QComboBox *>(controls->itemAtPosition(0, 1)->widget());
    QCOMPARE(devices->count(), 2);
    QCOMPARE(devices->currentText(), "default");
    auto *frequency = qobject_cast<QDoubleSpinBox *>(controls->itemAtPosition(1, 1)->widget());
    QCOMPARE(frequency->minimum(), 1.0);
    QCOMPARE(frequency->maximum(), 10000.0);
    QCOMPARE(frequency->value(), 440.0);
    QCOMPARE(frequency->decimals(), 1);
    QCOMPARE(frequency->text(), "440.0 Hz");
    auto *instruments = qobject_cast<QComboBox *>(controls->itemAtPosition(2, 1)->widget());
    QCOMPARE(instruments->count(), 4);
    QCOMPARE(instruments->itemText(3), "Edges");
    auto *transpose = qobject_cast<QSpinBox *>(controls->itemAtPosition(3, 1)->widget());
    // Eight octaves either way, the limits of the box. setTranspose() itself accepts more, as
    // transposeShiftsAndClamps() shows.
    QCOMPARE(transpose->minimum(), -96);
    QCOMPARE(transpose->maximum(), 96);
    QCOMPARE(transpose->value(), 0);
    auto *sensitivity = qobject_cast<QSlider *>(controls->itemAtPosition(4, 1)->widget());
    QCOMPARE(sensitivity->minimum(), 0);
    QCOMPARE(sensitivity->maximum(), 100);
    QCOMPARE(sensitivity->value(), 50);
    QCOMPARE(sensitivity->orientation(), Qt::Horizontal);
    auto *temperaments = qobject_cast<QComboBox *>(controls->itemAtPosition(5, 1)->widget());
    // No scale files are found from the directory init() sets up, so the box holds just the two
    // entries that need none. useTunings() is what brings in the shipped scales.
    QCOMPARE(temperaments->count(), 2);
    QCOMPARE(temperaments->currentText(), "Equal");
    QCOMPARE(temperaments->itemText(1), "Stretched to this piano");
    auto *keys = qobject_cast<QComboBox *>(controls->itemAtPosition(6, 1)->widget());
    QCOMPARE(keys->count(), 12);
    QCOMPARE(keys->currentText(), "C");
    QCOMPARE(keys->itemText(6), "F#");

    // The listener starts last, once everything is in place.
    QCOMPARE(FakePortAudio::state().calls.back(), "StartStream");
    // Index 1 is "default" in init()'s device list, the entry the box showed above.
    QCOMPARE(FakePortAudio::state().lastInput.device, 1);
}

// A screen reader names each control after its label: the spin boxes and the
// slider by their accessible name, the combo boxes, whose name is their
// current text, through the label relation.
void TestTuner::controlsAreNamedAfterTheirLabels()
{
    const QStringList labels = {"input device", "frequency", "instrument", "transpose/capo", "sensitivity"};
    auto *controls = qobject_cast<QGridLayout *>(tuner->layout()->itemAt(0)->layout());
    for (int row = 0; row < labels.size(); ++row) {
        QWidget *control = controls->itemAtPosition(row, 1)->widget();
        QAccessibleInterface *named = QAccessible::queryAccessibleInterface(control);
        QStringList labelledBy;
        // The relation is read from the control's side and gives the interfaces that label it.
        // Their names come without the mnemonic's ampersand, so they are compared as they are.
        for (const auto &[other, relation] : named->relations(QAccessible::Label))
            labelledBy << other->text(QAccessible::Name);
        // Compared as a whole list, so a control with no label, or with two, fails as well as one
        // with the wrong label.
        QCOMPARE(labelledBy, QStringList{labels[row]});
        if (!qobject_cast<QComboBox *>(control))
            QCOMPARE(named->text(QAccessible::Name), labels[row]);
    }
}

// The 88-key piano at its smallest discs needs more room than a 1366 x 768
// screen has; the grid scrolls instead, and the status line stays in view.
void TestTuner::windowFitsALaptopScreen()
{
    tuner.reset();
    // A directory on top of the one from init(). As a local it is gone before cleanup() resets the
    // member, so the two are undone in the reverse of the order in which they were made.
    WorkingDirectory shipped(TUNER_SOURCE_DIR "/data/instruments.xml");
    tuner = std::make_unique<Tuner>();
    tuner->show();
    QVERIFY(QTest::qWaitForWindowExposed(tuner.get()));
    bool scrolled = false;
    for (int i = 0; i < tuner->music->instruments.size(); ++i) {
        tuner->setInstrument(i);
        // Lets the window take the size it would like for this instrument. Without it the window
        // could keep the size of the one before, and the checks below would say nothing about this
        // grid.
        tuner->adjustSize();
        // Layout changes are carried out through the event loop, so geometry and scroll bars are
        // read only after it has run.
        QCoreApplication::processEvents();
        const QString name = tuner->music->instruments[i].name;
        const QSize smallest = tuner->minimumSize();
        // The limits leave 66 of the 1366 pixels across and 68 of the 768 down for the desktop's
        // own bars and the window's frame.
        QVERIFY2(smallest.width() <= 1300 && smallest.height() <= 700,
                 qPrintable(QString("%1 needs %2 x %3").arg(name).arg(smallest.width()).arg(smallest.height())));
        QVERIFY2(tuner->width() <= 1300 && tuner->height() <= 700, qPrintable(name));
        QVERIFY(tuner->rect().contains(tuner->status->geometry()));
        // Hidden strobes are spares from a larger instrument and have no size worth checking.
        // Those shown may not shrink below 64 pixels, which is why a large grid has to scroll.
        for (Strobe *strobe : std::as_const(tuner->strobes))
            QVERIFY(strobe->isHidden() || strobe->width() >= 64);
        scrolled = scrolled || tuner->discArea->verticalScrollBar()->isVisible()
                   || tuner->discArea->horizontalScrollBar()->isVisible();
        if (name.contains("88"))
            QVERIFY2(tuner->discArea->verticalScrollBar()->isVisible(), qPrintable(name));
    }
    QVERIFY(scrolled);
    // Back on the guitar, nothing scrolls.
    tuner->setInstrument(0);
    tuner->adjustSize();
    QCoreApplication::processEvents();
    QVERIFY(!tuner->discArea->verticalScrollBar()->isVisible());
    QVERIFY(!tuner->discArea->horizontalScrollBar()->isVisible());
}

void TestTuner::panelMirrorsTheRows_data()
{
    QTest::addColumn<int>("instrument");
    QTest::addColumn<QStringList>("cells");
    const QStringList six = {"0,0:E2", "0,1:A2", "0,2:D3", "0,3:G3", "0,4:B3", "0,5:E4"};
    QTest::newRow("rows of six and four") << int(SixAndFour)
        << six + QStringList{"1,0:C3", "1,1:D3", "1,2:E3", "1,3:F3"};
    // The third row of the grid, index 2, holds the four notes: the empty row in the file takes
    // index 1 and is not closed up.
    QTest::newRow("an empty row keeps its grid row") << int(Gap)
        << six + QStringList{"2,0:C3", "2,1:D3", "2,2:E3", "2,3:F3"};
}

void TestTuner::panelMirrorsTheRows()
{
    QFETCH(int, instrument);
    QFETCH(QStringList, cells);
    tuner->setInstrument(instrument);
    QCOMPARE(shown(*tuner), cells);
    QCOMPARE(tuner->strobes.size(), 10);
    // A2 is note 33, two octaves below A4 at 57, so 440 / 4 gives 110 without rounding and the
    // floats can be compared exactly.
    QCOMPARE(tuner->strobes[1]->noteFrequency, 110.0f);
    // E2, note 28: 440 * 2^((28 - 57) / 12) = 82.407 Hz.
    QCOMPARE(tuner->strobes[0]->noteFrequency, float(440 * std::pow(2.0, (28 - 57) / 12.0)));
    // The discs are children of the widget inside the scrolled area, the one that carries the
    // grid, so they scroll together with it.
    for (Strobe *strobe : tuner->strobes)
        QCOMPARE(strobe->parentWidget(), tuner->panel->parentWidget());
}

void TestTuner::strobesAreReusedNotRemade()
{
    // A copy of the pointers. Comparing it later with the window's list compares addresses, so it
    // shows that the very same discs are still there in the same order.
    const QList<Strobe *> first = tuner->strobes;
    QCOMPARE(first.size(), 10);
    tuner->setInstrument(Six);
    QCOMPARE(tuner->strobes, first);
    QCOMPARE(shown(*tuner), (QStringList{"0,0:E2", "0,1:A2", "0,2:D3", "0,3:G3", "0,4:B3", "0,5:E4"}));
    // The four discs Six does not need stay in the list, hidden, ready for the next larger
    // instrument. Code that walks the strobes therefore has to expect more of them than the
    // instrument has notes.
    for (int i = 6; i < 10; ++i)
        QVERIFY(first[i]->isHidden());
    // Going back to ten notes brings the hidden four into the grid again instead of making new
    // ones.
    tuner->setInstrument(SixAndFour);
    QCOMPARE(tuner->strobes, first);
    QCOMPARE(shown(*tuner).size(), 10);
}

void TestTuner::transposeShiftsAndClamps_data()
{
    QTest::addColumn<int>("instrument");
    QTest::addColumn<int>("semitones");
    QTest::addColumn<QString>("firstName");
    QTest::addColumn<int>("firstNote");
    QTest::addColumn<QString>("secondName");
    // The first disc's note number n, at 440 * 2^((n - 57) / 12) Hz.
    QTest::newRow("up a whole tone") << int(Six) << 2 << "F#2" << 30 << "B2";          // 92.499 Hz
    // E2 is note 28, and 28 + 5 = 33 is A2.
    QTest::newRow("capo on the fifth fret") << int(Six) << 5 << "A2" << 33 << "D3";    // 110 Hz
    QTest::newRow("down an octave") << int(Six) << -12 << "E1" << 16 << "A1";          // 41.203 Hz
    // Edges starts with C0, note 0, and B9, note 119, the two ends of the range. Raised by one,
    // the first becomes 1 and the second stays at 119. Each note is clamped by itself, so the
    // interval between two discs may change at the ends.
    QTest::newRow("B9 stays B9 when raised") << int(Edges) << 1 << "C#0" << 1 << "B9"; // 17.324 Hz
    // The mirror case: 0 - 1 stays 0, while 119 - 1 = 118 is Bb9.
    QTest::newRow("C0 stays C0 when lowered") << int(Edges) << -1 << "C0" << 0 << "Bb9"; // 16.352 Hz
    QTest::newRow("far beyond the range") << int(Edges) << 96 << "C8" << 96 << "B9";   // 4186.009 Hz
    // With the largest int, 119 + semitones no longer fits into an int, so the sum has to be
    // limited before or without being formed as one. Both notes have to end on 119.
    QTest::newRow("even past int range") << int(Edges) << std::numeric_limits<int>::max() << "B9" << 119
                                         << "B9";                                      // 15804.266 Hz
}

void TestTuner::transposeShiftsAndClamps()
{
    QFETCH(int, instrument);
    QFETCH(int, semitones);
    QFETCH(QString, firstName);
    QFETCH(int, firstNote);
    QFETCH(QString, secondName);
    tuner->setInstrument(instrument);
    tuner->setTranspose(semitones);
    // The number of semitones is kept as it was given; what is clamped is the note on each disc.
    // Going back to a smaller step therefore loses nothing.
    QCOMPARE(tuner->transpose, semitones);
    QCOMPARE(tuner->strobes[0]->noteName, firstName);
    QCOMPARE(tuner->strobes[0]->noteFrequency, float(440 * std::pow(2.0, (firstNote - 57) / 12.0)));
    QCOMPARE(tuner->strobes[1]->noteName, secondName);
}

void TestTuner::sensitivitySetsContrast_data()
{
    QTest::addColumn<int>("percent");
    QTest::addColumn<int>("stored");
    QTest::addColumn<float>("contrast");
    // Contrast runs against sensitivity: it is 1 - percent / 100, so 80 percent gives 0.2 and full
    // sensitivity gives 0.
    QTest::newRow("half") << 50 << 50 << 0.5f;
    QTest::newRow("full") << 100 << 100 << 0.0f;
    QTest::newRow("none") << 0 << 0 << 1.0f;
    // The percentage is limited to 0 to 100 before it is stored, so the contrast cannot leave 0 to
    // 1.
    QTest::newRow("above 100 is 100") << 150 << 100 << 0.0f;
    QTest::newRow("below 0 is 0") << -20 << 0 << 1.0f;
    QTest::newRow("most") << 80 << 80 << 0.2f;
}

void TestTuner::sensitivitySetsContrast()
{
    QFETCH(int, percent);
    QFETCH(int, stored);
    QFETCH(float, contrast);
    tuner->setSensitivity(percent);
    QCOMPARE(tuner->sensitivity, stored);
    for (Strobe *strobe : tuner->strobes)
        QCOMPARE(strobe->contrast, contrast);
}

void TestTuner::instrumentIndexIsClamped_data()
{
    QTest::addColumn<int>("requested");
    QTest::addColumn<int>("shownInstrument");
    QTest::newRow("beyond the last shows the last") << 7 << int(Edges);
    QTest::newRow("negative shows the first") << -1 << int(SixAndFour);
}

void TestTuner::instrumentIndexIsClamped()
{
    QFETCH(int, requested);
    QFETCH(int, shownInstrument);
    // The window starts on index 0, which is also what the negative row expects. Moving to Six
    // first makes sure that setInstrument() did something and did not merely leave the start as it
    // was.
    tuner->setInstrument(Six);
    tuner->setInstrument(requested);
    QCOMPARE(tuner->instrument, shownInstrument);
}

void TestTuner::newReferenceRetunesEveryStrobe()
{
    const QStringList before = shown(*tuner);
    // Found by its class: the reference frequency is the control with decimals, while transpose
    // uses a plain QSpinBox.
    auto *frequency = tuner->findChild<QDoubleSpinBox *>();
    frequency->setValue(442);
    QCOMPARE(tuner->music->referenceFrequency, 442.0f);
    QCOMPARE(shown(*tuner), before);
    // A2 lies two octaves below the reference, and 442 / 4 = 110.5 is exact in a float.
    QCOMPARE(tuner->strobes[1]->noteFrequency, 110.5f);   // A2
    for (int i = 0; i < tuner->strobes.size(); ++i)
        QVERIFY(tuner->strobes[i]->noteFrequency > 0);
    // E2, note 28, from A4 at 442 Hz: 442 * 2^((28 - 57) / 12) = 82.781 Hz.
    QCOMPARE(tuner->strobes[0]->noteFrequency, float(442 * std::pow(2.0, (28 - 57) / 12.0)));
}

namespace {
// The two ways a user chooses an entry of a combo box.
void addUserChoices()
{
    // The column's value goes unchanged to choose() as its last argument, so each test that uses
    // these rows runs once with keys and once with the mouse.
    QTest::addColumn<bool>("throughList");
    QTest::newRow("arrow key on the closed box") << false;
    QTest::newRow("click in the open list") << true;
}
}

void TestTuner::choosingAnInstrumentRebuildsThePanel_data()
{
    addUserChoices();
}

void TestTuner::choosingAnInstrumentRebuildsThePanel()
{
    QFETCH(bool, throughList);
    tuner->show();
    // The open list and the click in it need a window that is really on the screen.
    QVERIFY(QTest::qWaitForWindowExposed(tuner.get()));
    choose(control<QComboBox>(*tuner, InstrumentRow), Six, throughList);
    QCOMPARE(tuner->instrument, int(Six));
    QCOMPARE(shown(*tuner), sixCells);
}

void TestTuner::choosingADeviceReopensTheStream_data()
{
    addUserChoices();
}

void TestTuner::choosingADeviceReopensTheStream()
{
    QFETCH(bool, throughList);
    tuner->show();
    QVERIFY(QTest::qWaitForWindowExposed(tuner.get()));
    choose(control<QComboBox>(*tuner, DeviceRow), 0, throughList);
    // One opening is the window's own start, the other the choice. Just one entry lies between
    // "default" and "Mic", so the arrow keys also make a single choice and the count is the same
    // in both rows.
    QCOMPARE(FakePortAudio::callCount("OpenStream"), 2);
    QVERIFY(FakePortAudio::state().streamOpen);
    QCOMPARE(FakePortAudio::state().lastInput.device, 0);   // "Mic"
}

void TestTuner::programmaticSelectionRebuildsNothing()
{
    const QStringList before = shown(*tuner);
    // Setting the index from code changes the box but does not send activated(), the signal a
    // QComboBox keeps for a user's choice. The window follows choices, so it can refill or
    // preselect its boxes without reopening the stream or laying out the discs.
    control<QComboBox>(*tuner, InstrumentRow)->setCurrentIndex(Six);
    control<QComboBox>(*tuner, DeviceRow)->setCurrentIndex(0);
    QCOMPARE(tuner->instrument, int(SixAndFour));
    QCOMPARE(shown(*tuner), before);
    QCOMPARE(FakePortAudio::callCount("OpenStream"), 1);
    QCOMPARE(FakePortAudio::state().lastInput.device, 1);
}

void TestTuner::transposeFollowsKeys_data()
{
    QTest::addColumn<QTestEventList>("keys");
    QTest::addColumn<int>("semitones");
    QTest::addColumn<QString>("firstName");
    QTestEventList upTwice;
    upTwice.addKeyClick(Qt::Key_Up);
    upTwice.addKeyClick(Qt::Key_Up);
    QTest::newRow("up arrow twice: a whole tone up") << upTwice << 2 << "F#2";
    // A page step in a spin box is ten single steps: 28 - 10 = 18, which is F#1.
    QTestEventList pageDown;
    pageDown.addKeyClick(Qt::Key_PageDown);
    QTest::newRow("page down: ten semitones down") << pageDown << -10 << "F#1";
    QTestEventList typed;
    // Ctrl+A selects the old value so that the typed text replaces it. Enter then completes the
    // entry.
    typed.addKeyClick(Qt::Key_A, Qt::ControlModifier);
    typed.addKeyClicks("-12");
    typed.addKeyClick(Qt::Key_Enter);
    QTest::newRow("typed: an octave down") << typed << -12 << "E1";
}

void TestTuner::transposeFollowsKeys()
{
    QFETCH(QTestEventList, keys);
    QFETCH(int, semitones);
    QFETCH(QString, firstName);
    tuner->setInstrument(Six);
    keys.simulate(control<QSpinBox>(*tuner, TransposeRow));
    QCOMPARE(tuner->transpose, semitones);
    QCOMPARE(tuner->strobes[0]->noteName, firstName);
}

void TestTuner::sensitivityFollowsKeys_data()
{
    QTest::addColumn<QTestEventList>("keys");
    QTest::addColumn<int>("percent");
    QTest::addColumn<float>("contrast");
    QTestEventList right;
    right.addKeyClick(Qt::Key_Right);
    // One step of 1 from the middle, 50 to 51, gives a contrast of 1 - 0.51 = 0.49.
    QTest::newRow("right arrow: one step more") << right << 51 << 0.49f;
    QTestEventList pageDown;
    pageDown.addKeyClick(Qt::Key_PageDown);
    QTest::newRow("page down: ten less") << pageDown << 40 << 0.6f;
    QTestEventList end;
    end.addKeyClick(Qt::Key_End);
    QTest::newRow("end: the most") << end << 100 << 0.0f;
}

void TestTuner::sensitivityFollowsKeys()
{
    QFETCH(QTestEventList, keys);
    QFETCH(int, percent);
    QFETCH(float, contrast);
    auto *slider = control<QSlider>(*tuner, SensitivityRow);
    // The tooltip has to be right before the slider is first moved, so setting it on changes alone
    // would not do.
    QCOMPARE(slider->toolTip(), "50 %");
    keys.simulate(slider);
    QCOMPARE(tuner->sensitivity, percent);
    // Its value, as the tooltip shows it and as a screen reader hears it.
    const QString said = QString::number(percent) + " %";
    QCOMPARE(slider->toolTip(), said);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(slider);
    QCOMPARE(accessible->text(QAccessible::Description), said);
    QCOMPARE(accessible->valueInterface()->currentValue().toInt(), percent);
    for (Strobe *strobe : tuner->strobes)
        QCOMPARE(strobe->contrast, contrast);
}

void TestTuner::audioReachesOnlyShownStrobes()
{
    tuner->setInstrument(Six);
    tuner->show();
    QVERIFY(QTest::qWaitForWindowExposed(tuner.get()));
    const std::vector<float> silence(2048, 0.0f);
    // One silent block is enough: it takes every level of a disc that hears it from the starting
    // 0.5 down to 0.
    FakePortAudio::deliver(silence.data(), silence.size());
    // The block is handled through the event loop, so the first check waits for it. Once the last
    // of the six shown discs has it, the others can be read directly.
    QTRY_COMPARE(tuner->strobes[5]->levels[0], 0.0f);
    for (int i = 0; i < 6; ++i)
        QCOMPARE(tuner->strobes[i]->levels[12], 0.0f);
    // The four hidden discs exist, since the window started with ten, but still have the level of
    // a disc that has heard nothing.
    for (int i = 6; i < 10; ++i)
        QCOMPARE(tuner->strobes[i]->levels[12], 0.5f);
}

namespace {
// A disc shows a pattern while its sectors differ.
bool showsAPattern(const Strobe *disc)
{
    // An exact comparison, so even a faint difference between two sectors counts as a pattern and
    // a blanked disc has to be entirely even.
    const auto [darkest, brightest] = std::minmax_element(disc->levels.begin(), disc->levels.end());
    return *darkest != *brightest;
}
}

void TestTuner::lostInputBlanksEveryDisc_data()
{
    QTest::addColumn<bool>("libraryTells");
    QTest::newRow("the library ends the stream") << true;
    QTest::newRow("the stream stops calling back") << false;
}

// From the moment the input is lost no disc shows a still pattern, which
// would read as a string in tune.
void TestTuner::lostInputBlanksEveryDisc()
{
    QFETCH(bool, libraryTells);
    tuner->setInstrument(Six);
    // Matters to the row in which nobody tells of the loss: there the listener has to conclude it
    // from blocks failing to come, and a short limit keeps the wait below short.
    tuner->listener->setStallLimit(200);
    tuner->show();
    QVERIFY(QTest::qWaitForWindowExposed(tuner.get()));
    QList<Strobe *> shown = tuner->strobes.mid(0, 6);
    // Tuned to the first string, so that its pattern would stand still, the very picture that must
    // not remain.
    Tone tone(shown[0]->noteFrequency, {0.8});
    for (int b = 0; b < 5; ++b) {
        const std::vector<float> &block = tone.next();
        FakePortAudio::deliver(block.data(), block.size());
        // Each block is handled before the next is made, as it would be in a running window.
        QCoreApplication::processEvents();
    }
    // All six discs show something before the input goes. Without this the final check would also
    // pass for discs that had never been lit.
    QVERIFY(std::all_of(shown.begin(), shown.end(), showsAPattern));
    // In the other row the test simply delivers no more blocks, and the stream stays open without
    // calling back.
    if (libraryTells)
        FakePortAudio::finishByItself();
    QTRY_VERIFY(tuner->status->line().startsWith("Lost the input"));
    for (const Strobe *disc : shown)
        QVERIFY2(!showsAPattern(disc), qPrintable(disc->noteName));
}

namespace {
// Counts the grid's requests to be laid out again.
class LayoutRequests : public QObject
{
public:
    int count = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Counts and lets the event through: returning false leaves the widget to handle it as
        // usual, so watching does not alter the layout.
        count += event->type() == QEvent::LayoutRequest;
        return false;
    }
};
}

// A step of the sensitivity, the reference or the key retunes the shown
// strobes in their cells; only another instrument lays the grid out again.
void TestTuner::stepsRetuneWithoutLayingOutAgain()
{
    tuner->show();
    QVERIFY(QTest::qWaitForWindowExposed(tuner.get()));
    // Requests left over from showing the window are worked off before the filter goes in, else
    // they would be counted against the first step.
    QCoreApplication::processEvents();
    LayoutRequests requests;
    tuner->discArea->widget()->installEventFilter(&requests);
    for (int percent = 0; percent <= 100; percent += 10) {
        // Unlike the combo boxes, the slider passes on a value set from code. Events are run after
        // each step because layout requests are posted, not sent at once; without that none would
        // be seen and the test would pass for nothing.
        tuner->sensitivitySlider->setValue(percent);
        QCoreApplication::processEvents();
    }
    tuner->frequencyBox->setValue(445);
    QCoreApplication::processEvents();
    // In equal temperament all keys give the same pitches, so the move to D runs through the
    // retuning without changing a frequency. That is why the check below reckons with the new
    // reference alone.
    tuner->music->setKey(2);
    QCoreApplication::processEvents();
    QCOMPARE(requests.count, 0);
    QCOMPARE(tuner->strobes[0]->contrast, 0.0f);
    QVERIFY(std::abs(tuner->strobes[0]->noteFrequency / (445 * std::pow(2, (28 - 57) / 12.0)) - 1) < 1e-5);
    tuner->setInstrument(Six);
    QCoreApplication::processEvents();
    // Also proves that the filter sits on the right widget: a count that stayed at 0 here would
    // make the 0 above worthless.
    QVERIFY(requests.count > 0);
}

void TestTuner::withoutInstrumentsShowsAHint_data()
{
    QTest::addColumn<QString>("catalogue");
    QTest::addColumn<QByteArray>("printed");
    QTest::addColumn<QString>("hint");   // HERE stands for the working directory
    // The configuration folder is the tests' own (see CMakeLists.txt); the
    // installed catalogue would lie in share/ beside the tests' folder.
    QTest::newRow("no file") << QString() << QByteArray("Failed to read configuration.")
        << "No instruments found: put \"instruments.xml\" in HERE, " TUNER_BINARY_DIR "/tests/config/strobe-tuner"
           " or " TUNER_BINARY_DIR "/share/strobe-tuner.";
    const QString holdsNone = "No instruments found: \"HERE/instruments.xml\" holds no instrument the tuner can read.";
    QTest::newRow("an empty file") << fixture("empty.xml") << QByteArray() << holdsNone;
    QTest::newRow("a file that is not XML") << fixture("not-xml.xml") << QByteArray() << holdsNone;
}

void TestTuner::withoutInstrumentsShowsAHint()
{
    QFETCH(QString, catalogue);
    QFETCH(QByteArray, printed);
    QFETCH(QString, hint);
    tuner.reset();
    WorkingDirectory directory(catalogue);
    // The window is built inside the capture because the catalogue is read in its constructor.
    // Only a missing file is announced on standard output; a file without instruments prints
    // nothing there.
    QCOMPARE(captured(STDOUT_FILENO, [&] { tuner = std::make_unique<Tuner>(); }), printed);
    QVERIFY(tuner->strobes.isEmpty());
    QVERIFY(!tuner->status->isHidden());
    // The working directory is known only now, so the table writes HERE and it is filled in at
    // this point.
    QCOMPARE(tuner->status->line(), QString(hint).replace("HERE", QDir::currentPath()));
    // Each setting is changed with no instrument loaded. None of them may index into the empty
    // list, and index 3 has no last instrument to be clamped to.
    tuner->setInstrument(3);
    tuner->setTranspose(4);
    tuner->setSensitivity(10);
    tuner->findChild<QDoubleSpinBox *>()->setValue(300);
    QVERIFY(tuner->strobes.isEmpty());
    tuner->show();
    QVERIFY(QTest::qWaitForWindowExposed(tuner.get()));
}

void TestTuner::withoutDevicesSaysSo()
{
    tuner.reset();
    // The 0 gives the device no input channels, so it exists for the library but is no choice for
    // the tuner.
    FakePortAudio::reset({{"Speakers", 0}});
    tuner = std::make_unique<Tuner>();
    QCOMPARE(FakePortAudio::callCount("OpenStream"), 0);
    auto *devices = control<QComboBox>(*tuner, DeviceRow);
    QVERIFY(devices->isEnabled());   // opening it looks for devices again
    QCOMPARE(devices->count(), 1);
    QCOMPARE(devices->currentText(), "no input device");
    // The discs do not depend on a device: the instrument is laid out although nothing can be
    // heard.
    QCOMPARE(tuner->strobes.size(), 10);
    QCOMPARE(tuner->status->line(), "No input device found. Connect one, then open the input device box.");

    // One is plugged in, and the box lists it once opened.
    FakePortAudio::state().devices.push_back({"USB microphone"});
    tuner->show();
    QVERIFY(QTest::qWaitForWindowExposed(tuner.get()));
    // Opening the list is what looks for devices again, so the new one appears without a restart.
    devices->showPopup();
    QCOMPARE(devices->count(), 1);
    QCOMPARE(devices->currentText(), "USB microphone");
    QTest::keyClick(devices->view(), Qt::Key_Return);
    QTRY_VERIFY(tuner->listener->listening());
    // The box has a single entry, at position 0, yet the device opened is 1, as "Speakers" still
    // holds index 0 in the library. Box positions and device numbers must not be taken for each
    // other.
    QCOMPARE(FakePortAudio::state().lastInput.device, 1);
    QCOMPARE(tuner->status->line(), QString());
}

// The musician's way back: the input fails, the device box is opened, which
// reads the devices afresh, and an entry is chosen, which opens it.
void TestTuner::statusFollowsTheInput()
{
    tuner.reset();
    FakePortAudio::reset({{"Mic"}, {"default"}});
    // Makes the first opening fail, so the window starts up with an input it has but cannot use.
    FakePortAudio::state().openResult = paDeviceUnavailable;
    captured(STDERR_FILENO, [&] { tuner = std::make_unique<Tuner>(); });
    tuner->show();
    QVERIFY(QTest::qWaitForWindowExposed(tuner.get()));
    QCOMPARE(tuner->status->line(), "Cannot listen to \"default\": Device unavailable. Choose another input.");

    // A new device is plugged in; the box shows it once opened.
    FakePortAudio::state().openResult = paNoError;
    FakePortAudio::state().devices.push_back({"USB interface"});
    auto *devices = tuner->findChild<QComboBox *>();
    devices->showPopup();
    QCOMPARE(devices->count(), 3);
    // Reading the devices afresh keeps the old selection. The Down key below relies on it: from
    // "default" at position 1 it reaches the new entry at 2.
    QCOMPARE(devices->currentText(), "default");
    // PortAudio makes its list of devices when it is initialized, so a new device is found only by
    // a second initialization: one at the start, one for opening the box.
    QCOMPARE(FakePortAudio::callCount("Initialize"), 2);
    QTest::keyClick(devices->view(), Qt::Key_Down);
    QTest::keyClick(devices->view(), Qt::Key_Return);
    QTRY_VERIFY(tuner->listener->listening());
    QCOMPARE(FakePortAudio::state().lastInput.device, 2);
    QCOMPARE(tuner->status->line(), QString());

    // The device goes away while it is heard, and the line says so.
    FakePortAudio::finishByItself();
    QTRY_COMPARE(tuner->status->line(), "Lost the input \"USB interface\". Choose it again once it is back.");
    QVERIFY(!tuner->listener->listening());
}

void TestTuner::listenerGoesBeforeTheStrobes()
{
    bool terminatedFirst = false;
    // Runs while the first strobe is being destroyed and looks at what the library has been asked
    // by then. The stream must be closed and the library ended already, as a block arriving later
    // would be passed to discs that are gone.
    connect(tuner->strobes.first(), &QObject::destroyed, [&] {
        terminatedFirst = FakePortAudio::callCount("Terminate") == 1 && !FakePortAudio::state().streamOpen;
    });
    tuner.reset();
    QVERIFY(terminatedFirst);
}

void TestTuner::temperamentsComeFromBothFolders()
{
    QTemporaryDir config;   // the musician's config folder
    const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    const QString own = config.path() + "/strobe-tuner/temperaments";
    QVERIFY(QDir().mkpath(own));
    QFile mine(own + "/mine.scl");
    QVERIFY(mine.open(QIODevice::WriteOnly));
    // A Scala file: a title, which becomes the name in the box, the number of notes, then one
    // pitch per line. A pitch with a decimal point is in cents, one with a slash is a ratio, so
    // 2/1 closes the octave.
    mine.write("My stretch\n12\n100.0\n200.0\n300.0\n400.0\n500.0\n600.0\n700.0\n800.0\n900.0\n"
               "1000.0\n1100.0\n2/1\n");
    mine.close();
    QFile pentatonic(own + "/pentatonic.scl");
    QVERIFY(pentatonic.open(QIODevice::WriteOnly));
    // Well formed, but with five notes. A temperament has to give a pitch to each of the twelve
    // keys, so it is left out with a message and the scale beside it is still read.
    pentatonic.write("Five\n5\n200.0\n400.0\n700.0\n900.0\n2/1\n");
    pentatonic.close();

    const QByteArray printed = captured(STDERR_FILENO, [this] { useTunings(); });
    // Put back as soon as the window is built and before the first comparison, so that a failure
    // below does not leave later tests with this folder.
    qputenv("XDG_CONFIG_HOME", previous);
    QCOMPARE(printed, "Leaving out the temperament \"" + own.toUtf8() + "/pentatonic.scl\": it has 5 notes, not 12.\n");
    QComboBox *box = control<QComboBox>(*tuner, TemperamentRow);
    QStringList names;
    for (int i = 0; i < box->count(); ++i)
        names << box->itemText(i);
    // The shipped scales come first, then the musician's own, with the stretched one last.
    QCOMPARE(names, QStringList({"Equal", "5-limit just intonation", "Kirnberger III", "Quarter-comma meantone",
                                 "Vallotti", "Werckmeister III", "My stretch", "Stretched to this piano"}));
}

void TestTuner::werckmeisterTargetsOnTheChromaticGrid()
{
    useTunings();
    choose(control<QComboBox>(*tuner, TemperamentRow), Werckmeister, false);
    QCOMPARE(tuner->music->tuning.temperament, int(Werckmeister));
    // Werckmeister III from C, in cents, as published.
    const double published[12] = {0, 90.225, 192.180, 294.135, 390.225, 498.045,
                                  588.270, 696.090, 792.180, 888.270, 996.090, 1092.180};
    // A4 keeps 440 Hz, so C4 lies the scale's C-to-A below it.
    const double c4 = 440 * std::pow(2.0, -published[9] / 1200);
    QCOMPARE(shown(*tuner).size(), 12);
    for (int i = 0; i < 12; ++i) {
        // Measured from C4 and not from A4, since the published table starts at C. With 888.270
        // cents from C to A, C4 comes out near 263.40 Hz.
        const double cents = 1200 * std::log2(tuner->strobes[i]->noteFrequency / c4);
        QVERIFY2(std::abs(cents - published[i]) < 0.01,
                 qPrintable(QString("%1 at %2 cents").arg(tuner->strobes[i]->noteName).arg(cents, 0, 'f', 3)));
    }
}

void TestTuner::keyMovesTheScale()
{
    useTunings();
    choose(control<QComboBox>(*tuner, TemperamentRow), Werckmeister, false);
    // Made after the temperament was chosen, so that it counts the change of key alone.
    QSignalSpy rebuilds(tuner->music, &Music::scaleChanged);
    // Through the list on purpose: arrow keys would pass C# on the way to D and change the scale
    // twice.
    choose(control<QComboBox>(*tuner, KeyRow), 2, true);
    QCOMPARE(rebuilds.count(), 1);
    QCOMPARE(tuner->music->tuning.key, 2);
    // In D the scale's pure C of Werckmeister lands on D, its D (-7.820) on E,
    // and its G (-3.910) on A, which keeps the reference: all move by +3.910.
    // A4, note 57: the .scl's G, 696.090 cents, is 700 - 3.910, taken off
    // itself, so 440 * 2^((57 - 57) / 12) = 440 Hz.
    const double gFromEqual = 696.090 - 700;
    QCOMPARE(tuner->strobes[9]->noteFrequency,
             float(440 * std::pow(2.0, (57 - 57) / 12.0 + (gFromEqual - gFromEqual) / 1200)));
    // Offsets are found by taking the scale's step counted from the key and adding the 3.910 that
    // keeps A in place. F# is four semitones above D, so it takes the scale's 390.225, which is
    // 9.775 below 400, and ends at -5.865.
    QVERIFY(std::abs(tuner->strobes[2]->centsFromEqual - 3.910) < 0.001);
    QVERIFY(std::abs(tuner->strobes[4]->centsFromEqual - (-7.820 + 3.910)) < 0.001);
    QVERIFY(std::abs(tuner->strobes[6]->centsFromEqual - (-9.775 + 3.910)) < 0.001);   // F#, on the scale's E
    QVERIFY(std::abs(tuner->strobes[1]->centsFromEqual - (-7.820 + 3.910)) < 0.001);   // C#, below the key, on its B
}

void TestTuner::discNamesItsOffsetFromEqual()
{
    useTunings();
    tuner->setInstrument(SweetGuitar);
    // Gathers what a disc says of itself: its note, its accessible name, its tooltip and its
    // description. The offset belongs in name and tooltip, the reading in the description.
    auto named = [this](int position) {
        const Strobe *strobe = tuner->strobes[position];
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(tuner->strobes[position]);
        return QStringList{strobe->noteName, accessible->text(QAccessible::Name), strobe->toolTip(),
                           accessible->text(QAccessible::Description)};
    };
    QCOMPARE(named(0), QStringList({"E2", "E2, \u22123.5 cents from equal", "E2, \u22123.5 cents from equal",
                                    "no reading"}));
    // A disc that is on equal temperament mentions no offset, and its tooltip is empty.
    QCOMPARE(named(1), QStringList({"A2", "A2", "", "no reading"}));
    QCOMPARE(named(3), QStringList({"G3", "G3, +2.0 cents from equal", "G3, +2.0 cents from equal",
                                    "no reading"}));
    QCOMPARE(named(4), QStringList({"B3", "B3", "", "no reading"}));   // 0.04 cents reads as equal
    // E2 at 82.4069 Hz, 3.5 cents lower.
    QVERIFY(std::abs(tuner->strobes[0]->noteFrequency - 82.2405f) < 0.001f);

    choose(control<QComboBox>(*tuner, TemperamentRow), Meantone, false);
    // Meantone's E is a pure third, 13.686 cents below equal, its D 6.843 below
    // and its A 10.265 below; A keeps the reference, and the others move with it.
    QCOMPARE(named(0)[1], "E2, \u22126.9 cents from equal");   // with its own -3.5
    QCOMPARE(named(1)[2], "");
    // Tempered notes are counted from A: -6.843 + 10.265 = 3.422, shown as +3.4. A itself comes to
    // 0 in the same way and so shows no tooltip.
    QCOMPARE(named(2)[2], "D3, +3.4 cents from equal");
    choose(control<QComboBox>(*tuner, TemperamentRow), Equal, false);
    QCOMPARE(named(1), QStringList({"A2", "A2", "", "no reading"}));
}

void TestTuner::readingsMeasureAgainstTheTarget_data()
{
    QTest::addColumn<int>("temperament");
    QTest::addColumn<double>("cents");
    QTest::addColumn<QString>("line");
    // The tone is meantone's E4, a pure 5/4 above C4, with A4 at 440 Hz:
    // 386.314 - 889.735 cents from A4, 328.977 Hz.
    QTest::newRow("meantone chosen: in tune") << int(Meantone) << 0.0 << "E4   0.0 cents   328.98 Hz";
    // Equal temperament has E4 at -500 cents from A4, the tone lies at -503.421, and the
    // difference is the -3.421 expected.
    QTest::newRow("equal chosen: meantone's E is flat of equal")
        << int(Equal) << -3.421 << "E4   -3.4 cents   328.98 Hz";
}

void TestTuner::readingsMeasureAgainstTheTarget()
{
    QFETCH(int, temperament);
    QFETCH(double, cents);
    QFETCH(QString, line);
    useTunings();
    tuner->setInstrument(SingleE4);
    choose(control<QComboBox>(*tuner, TemperamentRow), temperament, false);
    tuner->show();
    QVERIFY(QTest::qWaitForWindowExposed(tuner.get()));
    Tone tone(440 * std::exp2((386.314 - 889.735) / 1200), {0.8});
    // Twenty-two blocks of 2048 frames, about two seconds at 22050 Hz, give the reading time to
    // become clear.
    for (int b = 0; b < 22; ++b) {
        const std::vector<float> &block = tone.next();
        FakePortAudio::deliver(block.data(), block.size());
        QCoreApplication::processEvents();
    }
    const TurnReader::Reading reading = tuner->strobes[0]->reading();
    QVERIFY(reading.clear);
    QVERIFY2(std::abs(reading.cents - cents) < 0.2, qPrintable(QString::number(reading.cents, 'f', 2)));
    // The line names the temperament's note and measures against its target too.
    QCOMPARE(tuner->status->line(), line);
}

// Someone who starts the tuner from a menu never sees standard error: the
// window itself shows what went wrong in the files, and no misread note
// becomes a disc for another note.
void TestTuner::mistakesAreToldInTheWindow()
{
    tuner.reset();
    directory.reset();
    directory = std::make_unique<WorkingDirectory>(fixture("misnamed.xml"));
    QDir(directory->path()).mkdir("temperaments");
    QFile scale(directory->path() + "/temperaments/short.scl");
    QVERIFY(scale.open(QIODevice::WriteOnly));
    // The file announces twelve notes and ends after two.
    scale.write("Cut short\n12\n100.0\n200.0\n");
    scale.close();
    captured(STDERR_FILENO, [this] { tuner = std::make_unique<Tuner>(); });

    QStringList names;
    QStringList said;
    for (const Strobe *strobe : std::as_const(tuner->strobes)) {
        // A name that cannot be read still takes its place in the row, so the discs after it stay
        // where the instrument has them. The lower-case "e4" is refused too, although it resembles
        // a valid name.
        names << (strobe->unreadable ? "?" : strobe->noteName);
        said << strobe->accessibleName();
    }
    QCOMPARE(names, QStringList({"E2", "?", "D4", "?"}));
    QCOMPARE(said, QStringList({"E2", "\u201CH3\u201D is not a note name", "D4", "\u201Ce4\u201D is not a note name"}));

    // The line has room for a count per file; the tooltip checked below carries each mistake with
    // its file and line, two for the catalogue and one for the scale.
    QCOMPARE(tuner->status->line(), "instruments.xml: 2 mistakes   short.scl: 1 mistake");
    const QString catalogue = QDir::current().filePath("instruments.xml");
    const QStringList tip = tuner->status->toolTip().split('\n');
    QCOMPARE(tip.size(), 3);
    QCOMPARE(tip[0], catalogue + ":5: \"H3\" is not a note name such as E2, F#3 or Bb1; its disc is marked unreadable");
    QCOMPARE(tip[1], catalogue + ":7: \"e4\" is not a note name such as E2, F#3 or Bb1; its disc is marked unreadable");
    QVERIFY2(tip[2].startsWith("Leaving out the temperament \"" + directory->path() + "/temperaments/short.scl\""),
             qPrintable(tip[2]));

    // The prompt comes first; the first reading ends the mistakes' turn.
    JudgedNote none;
    // Given directly to the status line, so no audio is needed: a note that is not clear, with the
    // last flag set, brings up the prompt.
    tuner->status->showHeard(none, false, true);
    QCOMPARE(tuner->status->line(), "Listening to \"default\": play a string   instruments.xml: 2 mistakes   short.scl: 1 mistake");
    JudgedNote e2;
    e2.clear = true;
    e2.note = 28;
    e2.hertz = 82.41;
    tuner->status->showHeard(e2, false, false);
    // Between two identical calls for the prompt, one clear note is shown. That alone makes the
    // mistakes disappear from the line, and from the tooltip with it.
    tuner->status->showHeard(none, false, true);
    QCOMPARE(tuner->status->line(), "Listening to \"default\": play a string");
    QCOMPARE(tuner->status->toolTip(), QString());
}

// A window the musician sized stays so when another instrument is chosen,
// unless that one's grid needs more room.
void TestTuner::windowKeepsItsSizeAcrossInstruments()
{
    tuner->show();
    QVERIFY(QTest::qWaitForWindowExposed(tuner.get()));
    // Clearly larger than the least the window can have, so the three small grids fit and none has
    // a reason to change the size.
    const QSize sized = tuner->minimumSizeHint() + QSize(300, 200);
    tuner->resize(sized);
    // The window system may carry out a resize later, so the new size is waited for before it is
    // used as the measure.
    QTRY_COMPARE(tuner->size(), sized);
    for (int instrument : {Six, Edges, SixAndFour}) {
        tuner->setInstrument(instrument);
        // Gives a resize that comes late the time to happen; compared at once, the size could
        // still look unchanged.
        QTest::qWait(50);
        QCOMPARE(tuner->size(), sized);
    }
    // The shipped catalogue, as the window first comes up: the piano's grid
    // needs more room, and back on the guitar the window stays as it was.
    tuner.reset();
    directory.reset();
    directory = std::make_unique<WorkingDirectory>(TUNER_SOURCE_DIR "/data/instruments.xml");
    tuner = std::make_unique<Tuner>();
    tuner->show();
    QVERIFY(QTest::qWaitForWindowExposed(tuner.get()));
    const QSize first = tuner->size();
    const int piano = int(tuner->instrumentBox->findText("piano", Qt::MatchContains));
    // findText() ignores case here and gives -1 for no match. Index 0 is the guitar the window
    // starts with, so the piano has to come later for the choice to be a change.
    QVERIFY(piano > 0);
    tuner->setInstrument(piano);
    QTest::qWait(50);
    const QSize grown = tuner->size();
    QVERIFY2(grown.width() >= first.width() && grown.height() >= first.height(),
             qPrintable(QString("%1x%2 then %3x%4").arg(first.width()).arg(first.height()).arg(grown.width()).arg(grown.height())));
    tuner->setInstrument(0);
    QTest::qWait(50);
    // The window grows for the piano but does not shrink again when a smaller instrument follows.
    QCOMPARE(tuner->size(), grown);
}

// Every label has its own mnemonic, and every stop of the Tab key is named:
// the controls in order, then the discs.
void TestTuner::keyboardReachesEveryControl()
{
    auto *controls = qobject_cast<QGridLayout *>(tuner->layout()->itemAt(0)->layout());
    QSet<QChar> keys;
    for (int row = 0; row < controls->rowCount(); ++row) {
        auto *label = qobject_cast<QLabel *>(controls->itemAtPosition(row, 0)->widget());
        const int amp = int(label->text().indexOf('&'));
        QVERIFY2(amp >= 0 && amp + 1 < label->text().size(), qPrintable(label->text()));
        // Collected in lower case, since Alt with a letter makes no difference between cases. Two
        // labels sharing a letter leave the set smaller than the number of rows.
        keys.insert(label->text()[amp + 1].toLower());
    }
    QCOMPARE(keys.size(), controls->rowCount());

    tuner->show();
    // Focus moves with Tab only in the active window, so the test waits for that before setting
    // the focus.
    QApplication::setActiveWindow(tuner.get());
    QVERIFY(QTest::qWaitForWindowActive(tuner.get()));
    QStringList stops;
    tuner->deviceBox->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), tuner->deviceBox);
    // Ends when Tab has come round to the device box. The limit of 40 stops the walk should the
    // focus never return there.
    for (int i = 0; i < 40; ++i) {
        QWidget *at = QApplication::focusWidget();
        QVERIFY(at);
        QAccessibleInterface *named = QAccessible::queryAccessibleInterface(at);
        QString name = named->text(QAccessible::Name);
        // The label takes precedence over the widget's own name, because a combo box gives its
        // current text as its name.
        for (const auto &[other, relation] : named->relations(QAccessible::Label))
            name = other->text(QAccessible::Name);
        QVERIFY2(!name.isEmpty(), qPrintable(QString("stop %1 (%2) after %3").arg(i).arg(at->metaObject()->className(), stops.join(", "))));
        stops << name;
        QTest::keyClick(at, Qt::Key_Tab);
        if (QApplication::focusWidget() == tuner->deviceBox)
            break;
    }
    // The controls, then the discs in grid order.
    QCOMPARE(stops.mid(0, 11), QStringList({"input device", "frequency", "instrument", "transpose/capo", "sensitivity",
                                            "temperament", "key", "Forget the measured strings", "Save as instrument",
                                            "E2", "A2"}));
}

// The meter shows each block's peak at once, in decibels from -60 to full
// scale, holds the highest for about a second, and says its value to screen
// readers.
void TestTuner::levelMeterFollowsEachBlock()
{
    LevelMeter *meter = tuner->levelMeter;
    QAccessibleValueInterface *said = QAccessible::queryAccessibleInterface(meter)->valueInterface();
    QVERIFY(said);
    const std::vector<float> half(2048, 0.5f);
    const std::vector<float> silence(2048, 0.0f);
    // Half of full scale is 20 log10(0.5) = -6.02 dB. On a scale of 60 dB that leaves 1 - 0.1003
    // of the length, 89.97, rounded to 90.
    const int expected = int(std::lround(100 * (1 + 20 * std::log10(0.5) / 60)));   // 90

    FakePortAudio::deliver(half.data(), half.size());
    QTRY_COMPARE(meter->value(), expected);
    QCOMPARE(said->currentValue().toInt(), expected);
    FakePortAudio::deliver(silence.data(), silence.size());
    // The value falls with the first silent block while the held peak stays, so the two are
    // checked apart.
    QTRY_COMPARE(meter->value(), 0);
    QCOMPARE(meter->held(), expected);
    // 2048 frames at 22050 Hz: eleven blocks make a second.
    for (int i = 0; i < 11; ++i)
        FakePortAudio::deliver(silence.data(), silence.size());
    // With the silent block before the loop this makes twelve, 12 * 2048 / 22050 = 1.11 s, just
    // past the second for which the peak is held.
    QTRY_COMPARE(meter->held(), 0);
    QCOMPARE(said->currentValue().toInt(), 0);
}

// Supplies main() with an application object and runs the private slots. The moc file has to be
// included below because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(TestTuner)
#include "tst_tuner.moc"
