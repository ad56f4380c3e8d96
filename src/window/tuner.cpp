// SPDX-License-Identifier: GPL-3.0-or-later
#include "tuner.h"

#include "catalogue.h"
#include "cataloguefile.h"
#include "centsbar.h"
#include "choices.h"
#include "devicebox.h"
#include "discarea.h"
#include "disckeys.h"
#include "disctone.h"
#include "hearing.h"
#include "levelmeter.h"
#include "listener.h"
#include "music.h"
#include "percentslider.h"
#include "showndiscs.h"
#include "statusline.h"
#include "stiffnesscurve.h"
#include "stretchedscale.h"
#include "stretchgraph.h"
#include "strobe.h"
#include "tunedinstrument.h"

#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
// Builds the tuner's window and joins its parts: the listener's blocks go to the hearing and the
// level meter, and the hearing's readings to the status line, the graph and the disc keys. The
// controls change either the music, whose scaleChanged runs buildPanel(), or fields of the window,
// whose setters see to the panel themselves. buildPanel() gives the discs their notes and hands
// them on to the keys, the hearing and the tone. Measured strings come back as a new stretch, and
// so as new targets.
constexpr double lowestReference = 1;
constexpr double highestReference = 10000;
constexpr int widestTranspose = 96;
constexpr int fullSensitivity = 100;
constexpr int largestReading = 96;   // pixels: past this the line would be wider than most windows

// The position of the first entry named `name`, or -1; nothing saved finds nothing.
template <typename List, typename NameOf>
int positionOf(const List &list, const QString &name, NameOf nameOf)
{
    // Tests for null because QString compares null and empty as equal: without this, an unsaved
    // name would match an entry whose name is empty.
    if (name.isNull())
        return -1;
    for (int i = 0; i < list.size(); ++i)
        if (nameOf(list[i]) == name)
            return i;
    return -1;
}
}

Tuner::Tuner(QWidget *parent)
    : Tuner(Choices(), parent)
{
}

Tuner::Tuner(const Choices &chosen, QWidget *parent)
    : QWidget(parent)
{
    music = new Music;
    // From here on scaleChanged runs buildPanel(), which needs the status line, graph, keys and
    // tone, so the scale must not change before these are made.
    connect(music, &Music::scaleChanged, this, &Tuner::buildPanel);
    listener = new Listener;
    // Given a function rather than numbers, the hearing can ask for a note's target as the scale
    // stands at that moment.
    hearing = new Hearing([this](int note) { return double(music->targetFrequency(note)); }, this);

    auto *box = new QVBoxLayout;
    auto *controls = new QGridLayout;
    discArea = new DiscArea;
    panel = new QGridLayout(discArea->widget());
    box->addLayout(controls);
    box->addWidget(discArea);
    status = new StatusLine(music);
    status->setMistakes(music->mistakes.summary(), music->mistakes.lines());
    // Comes after the status line is made, as tellPassedOver() writes to it.
    if (const QString why = stiffness.whyUnfit(); !why.isEmpty())
        tellPassedOver(stiffness.filePath(), QStringLiteral("Passing over the measured strings \"%1\": %2; strings "
                                                            "measured now are not kept.")
                                                 .arg(QDir::toNativeSeparators(stiffness.filePath()), why));
    centsBar = new CentsBar;
    centsBar->hide();
    auto *reading = new QHBoxLayout;
    reading->addWidget(status, 1);
    reading->addWidget(centsBar);
    box->addLayout(reading);
    graph = new StretchGraph;
    graph->hide();
    box->addWidget(graph);
    setLayout(box);
    controls->setColumnStretch(1, 1);

    addControls(controls);
    connect(listener, &Listener::noticeChanged, status, &StatusLine::setNotice);
    connect(listener, &Listener::inputChanged, status, &StatusLine::listenTo);
    // The signal's own argument is dropped: the hearing is told the listener's serial instead.
    connect(listener, &Listener::inputChanged, hearing, [this] { hearing->listenTo(listener->serial()); });
    connect(listener, &Listener::blockHeard, hearing, &Hearing::addBlock);
    connect(listener, &Listener::blockHeard, levelMeter, [this](const AudioBlock &block) {
        // A block lasts its samples over its rate: 1024 at 48000 Hz is about 0.021 seconds. A rate
        // of 0 counts as no time, which avoids the division.
        levelMeter->hear(block.peak, block.sampleRate > 0 ? double(block.samples.size()) / block.sampleRate : 0);
    });
    connect(listener, &Listener::inputChanged, levelMeter, &LevelMeter::clear);
    connect(hearing, &Hearing::heard, status, &StatusLine::showHeard);
    connect(status, &StatusLine::centsShown, centsBar, &CentsBar::showCents);
    discTone = new DiscTone(hearing, status, this);
    tone = discTone->tone;
    discKeys = new DiscKeys(discArea, this);
    // The disc the reading comes from is brought into view once, when it
    // becomes the one; while the reading holds the grid stays still.
    connect(hearing, &Hearing::marked, discKeys, &DiscKeys::showDisc);
    connect(discKeys, &DiscKeys::chosen, discTone, &DiscTone::toggle);
    connect(hearing, &Hearing::strummed, status, &StatusLine::showStrum);
    // Queued: saving the record, stretching the scale again and retargeting
    // the discs wait until the hearing has finished the block that measured it.
    connect(hearing, &Hearing::stringMeasured, this, &Tuner::recordStiffness, Qt::QueuedConnection);
    connect(hearing, &Hearing::heard, graph, [this](const JudgedNote &note, bool old) {
        // Only a clear reading that is still heard marks a key; 0 takes the stroke away.
        graph->setHeardKey(note.clear && !old ? StiffnessCurve::keyOf(note.note) : 0);
    });
    // The stretch comes before the first panel, whose discs take their targets from it. The result
    // is not needed, as buildPanel() follows in either case.
    stretchToStrings();
    buildPanel();
    apply(chosen);
    // Connected after apply(), so restoring the saved choices does not count as changing them.
    announceChoices();
    // Comes last, when the device is chosen and the receivers of its blocks are connected and have
    // their discs.
    listener->start();
}

Tuner::~Tuner()
{
    // The stream goes first, so no block arrives while the strobes are torn down.
    delete listener;
    // The listener and the music were made without a parent, so Qt does not delete them along with
    // the window.
    delete music;
}

// The controls are made without a parent; adding them to a layout installed on the window makes
// them its children, and they are deleted with it.
void Tuner::addControls(QGridLayout *controls)
{
    // Each label is its control's buddy, so screen readers name the control
    // after it, and its mnemonic (Alt and the underlined letter) focuses it.
    auto addRow = [controls](int row, const char *text, QWidget *control) {
        auto *label = new QLabel(QString::fromLatin1(text));
        label->setBuddy(control);
        controls->addWidget(label, row, 0, Qt::AlignRight);
        controls->addWidget(control, row, 1);
    };

    deviceBox = new DeviceBox(listener);
    addRow(0, "&input device", deviceBox);
    levelMeter = new LevelMeter;
    controls->addWidget(levelMeter, 0, 2, Qt::AlignVCenter);

    frequencyBox = new QDoubleSpinBox;
    frequencyBox->setRange(lowestReference, highestReference);
    frequencyBox->setSingleStep(1);
    frequencyBox->setValue(music->referenceFrequency);
    frequencyBox->setDecimals(1);
    frequencyBox->setSuffix(QStringLiteral(" Hz"));
    frequencyBox->setToolTip(QStringLiteral("The frequency of A4. In every temperament and key A4 stays here, "
                                            "and the other notes keep their intervals to it."));
    // Connected once the range, value and decimals are set, so setting up the box does not send a
    // rounded reference back to the music.
    connect(frequencyBox, &QDoubleSpinBox::valueChanged, music, &Music::setReferenceFrequency);
    addRow(1, "&frequency", frequencyBox);

    instrumentBox = new QComboBox;
    music->fillInstrumentBox(instrumentBox);
    // activated is sent for the user's choice but not for setCurrentIndex(), so apply() has to
    // call setInstrument() as well.
    connect(instrumentBox, &QComboBox::activated, this, &Tuner::setInstrument);
    addRow(2, "i&nstrument", instrumentBox);

    transposeBox = new QSpinBox;
    connect(transposeBox, &QSpinBox::valueChanged, this, &Tuner::setTranspose);
    // The slot is already connected, but the box starts at 0, which this range includes, so no
    // change is signalled.
    transposeBox->setRange(-widestTranspose, widestTranspose);
    addRow(3, "&transpose/capo", transposeBox);

    sensitivitySlider = new PercentSlider;
    connect(sensitivitySlider, &QSlider::valueChanged, this, &Tuner::setSensitivity);
    sensitivitySlider->setRange(0, fullSensitivity);
    sensitivitySlider->setTickInterval(10);
    // This may signal a change, but setSensitivity() finds its field already equal and returns, so
    // no panel is built before the keys and the tone exist.
    sensitivitySlider->setValue(sensitivity);
    addRow(4, "&sensitivity", sensitivitySlider);

    temperamentBox = new QComboBox;
    // The rows keep the order of the list, as the row chosen is passed to setTemperament() as a
    // position.
    for (const Temperament &temperament : std::as_const(music->tuning.temperaments))
        temperamentBox->addItem(temperament.name);
    connect(temperamentBox, &QComboBox::activated, music, &Music::setTemperament);
    addRow(5, "te&mperament", temperamentBox);

    keyBox = new QComboBox;
    keyBox->addItems(music->noteNames);
    connect(keyBox, &QComboBox::activated, music, &Music::setKey);
    addRow(6, "&key", keyBox);

    forgetStringsButton = new QPushButton(QStringLiteral("Forget the measured st&rings"));
    forgetStringsButton->setToolTip(QStringLiteral("The stretched temperament starts again from a typical piano "
                                                   "until three keys of this instrument are measured anew."));
    connect(forgetStringsButton, &QPushButton::clicked, this, &Tuner::forgetStrings);
    // Beside the temperaments, as it only ever changes the stretched one.
    controls->addWidget(forgetStringsButton, 5, 2);

    saveButton = new QPushButton(QStringLiteral("Sa&ve as instrument"));
    saveButton->setToolTip(QStringLiteral("Adds the targets shown, in cents from equal, to your own catalogue "
                                          "as a new instrument."));
    connect(saveButton, &QPushButton::clicked, this, &Tuner::saveAsInstrument);
    controls->addWidget(saveButton, 6, 2);
}

// The window's and the music's slots for these signals were connected first, in addControls(), and
// Qt calls slots in the order they were connected. So choices() already returns the new values
// when choicesChanged goes out.
void Tuner::announceChoices()
{
    connect(deviceBox, &QComboBox::activated, this, &Tuner::choicesChanged);
    connect(frequencyBox, &QDoubleSpinBox::valueChanged, this, &Tuner::choicesChanged);
    connect(instrumentBox, &QComboBox::activated, this, &Tuner::choicesChanged);
    connect(transposeBox, &QSpinBox::valueChanged, this, &Tuner::choicesChanged);
    connect(sensitivitySlider, &QSlider::valueChanged, this, &Tuner::choicesChanged);
    connect(temperamentBox, &QComboBox::activated, this, &Tuner::choicesChanged);
    connect(keyBox, &QComboBox::activated, this, &Tuner::choicesChanged);
}

void Tuner::setInstrument(int index)
{
    if (music->instruments.isEmpty())
        return;
    // A position out of range moves to the nearest instrument: with five of them, 9 becomes 4 and
    // -1 becomes 0.
    index = std::clamp(index, 0, int(music->instruments.size()) - 1);
    if (index == instrument)
        return;
    instrument = index;
    // In the stretched temperament a new instrument brings its own stretch,
    // which rebuilds the panel already.
    if (!stretchToStrings())
        buildPanel();
}

QString Tuner::instrumentName() const
{
    return haveInstrument() ? music->instruments[instrument].name : QString();
}

void Tuner::recordStiffness(int note, double measured)
{
    const int key = StiffnessCurve::keyOf(note);
    // A measurement is dropped when there is no instrument to file it under or its note lies
    // outside the curve's keys.
    if (!haveInstrument() || key < 1 || key > StiffnessCurve::keyCount)
        return;
    QString why;
    if (!stiffness.record(instrumentName(), key, measured, why))
        tellUnsaved(stiffness.filePath(), why);
    // Done even after a failed save: it reads back whatever the record now holds for this
    // instrument.
    stretchToStrings();
}

void Tuner::forgetStrings()
{
    QString why;
    if (!stiffness.forget(instrumentName(), why))
        tellUnsaved(stiffness.filePath(), why);
    stretchToStrings();
}

void Tuner::tellPassedOver(const QString &path, const QString &line)
{
    music->mistakes.add(path, line);
    // setMistakes() replaces what the line held, so the whole summary is sent again, not just the
    // new line.
    status->setMistakes(music->mistakes.summary(), music->mistakes.lines());
}

void Tuner::tellUnsaved(const QString &path, const QString &why)
{
    const QString line = QStringLiteral("Cannot save \"%1\": %2.").arg(QDir::toNativeSeparators(path), why);
    // The status line drops this text after a few seconds; standard error still has it then.
    std::fprintf(stderr, "%s\n", qUtf8Printable(line));
    std::fflush(stderr);
    status->setFileNote(line);
}

// A second save of the same name replaces the first, in the file and in the box.
void Tuner::saveAsInstrument()
{
    if (!haveInstrument())
        return;
    const TunedInstrument tuned(*music, music->instruments[instrument], transpose);
    // A reference into tuned, which lives to the end of the method.
    const QString &name = tuned.instrument.name;
    QString why;
    // The file is written first: if that fails, the list and the box stay as they were and do not
    // offer an instrument that was not stored.
    if (!CatalogueFile::save(Catalogue::ownPath(), tuned.instrument, music->cataloguePath, why)) {
        tellUnsaved(Catalogue::ownPath(), QStringLiteral("\"%1\" was not added, as %2").arg(name, why));
        return;
    }
    status->setFileNote(QStringLiteral("Saved \"%1\" to your own instruments").arg(name));
    const auto same = std::find_if(music->instruments.begin(), music->instruments.end(),
                                   [&](const Instrument &i) { return i.name == name; });
    if (same == music->instruments.end()) {
        // Appended to the list and the box alike, so a row in the box remains the instrument's
        // position in the list.
        music->instruments.append(tuned.instrument);
        instrumentBox->addItem(name);
        return;
    }
    *same = tuned.instrument;
    // The instrument on show was itself replaced, so its discs need the new targets now; any other
    // is read from the list when it is chosen.
    if (same - music->instruments.begin() == instrument)
        buildPanel();
}

// Works out the stretch from the current instrument's measured strings, gives it to the music and
// draws it. Returns true only if a stretched temperament is in use and its stretch or disc shift
// changed; setInstrument() relies on this to know whether it must build the panel itself.
bool Tuner::stretchToStrings()
{
    const QMap<int, double> measured = stiffness.of(instrumentName());
    const StiffnessCurve curve(measured);
    // Both are copied before setStretch() replaces them, for the comparison at the end.
    const StretchedScale::Cents before = music->tuning.stretch;
    const StretchedScale::Cents shiftedBefore = music->tuning.discShift;
    music->setStretch(StretchedScale::centsFromEqual(curve), StretchedScale::discShift(curve));
    graph->showStretch(music->tuning.stretch, curve, measured);
    return music->tuning.isStretched()
        && (music->tuning.stretch != before || music->tuning.discShift != shiftedBefore);
}

void Tuner::setTranspose(int semitones)
{
    if (semitones == transpose)
        return;
    transpose = semitones;
    buildPanel();
}

void Tuner::setSensitivity(int percent)
{
    percent = std::clamp(percent, 0, fullSensitivity);
    // An unchanged percentage ends here, which spares retuning every disc.
    if (percent == sensitivity)
        return;
    sensitivity = percent;
    buildPanel();
}

// Strobes are made on demand and kept: going from 88 discs to 6 hides 82, which a later panel uses
// again. buildPanel() asks for positions in order from 0, so a strobe appended here lands at the
// position asked for.
Strobe *Tuner::strobeAt(int position)
{
    if (position < strobes.size())
        return strobes[position];
    auto *strobe = new Strobe(discArea->widget());
    strobes.append(strobe);
    return strobe;
}

// A change of the reference, the temperament, its key or the sensitivity
// leaves every strobe in its cell: they are only retuned, and the grid is not
// laid out again, which for the 88 keys of a piano takes a few milliseconds
// at every step of a slider.
void Tuner::buildPanel()
{
    // An empty instrument stands in when there is none, so the steps below need no separate case.
    const Instrument chosen = haveInstrument() ? music->instruments[instrument] : Instrument();
    const QList<ShownDisc> panelled = shownDiscs(*music, chosen, transpose);
    QList<QPoint> cells;
    for (const ShownDisc &disc : panelled)
        cells.append(disc.cell);
    // laidOut holds the cells of the last layout. The same cells in the same order mean that each
    // strobe in use already sits where it belongs.
    const bool relayout = cells != laidOut;
    if (relayout) {
        // removeWidget() takes a strobe out of the grid but leaves it its parent, so the same
        // strobe can be added again below.
        for (Strobe *strobe : std::as_const(strobes))
            panel->removeWidget(strobe);
    }

    // Full sensitivity gives a contrast of 0 and none gives 1; 75 per cent gives 0.25.
    const float contrast = 1.0f - float(sensitivity) / fullSensitivity;
    // These three lists grow together, so a position means the same disc in each. It is not a
    // position in strobes once an unreadable disc is skipped: of three discs with the middle one
    // unreadable, shown[1] is strobes[2].
    QList<Strobe *> shown;             // the strobes that stand for a note
    QList<DiscOscillator *> heard;     // theirs
    QList<ShownDisc> tuned;            // what they stand for
    for (int i = 0; i < panelled.size(); ++i) {
        const ShownDisc &disc = panelled[i];
        Strobe *strobe = strobeAt(i);
        strobe->setNoteFrequency(disc.discFrequency);
        strobe->setNoteName(disc.name);
        strobe->setCentsFromEqual(disc.centsFromEqual);
        strobe->setContrast(contrast);
        strobe->setUnreadable(!disc.readable, disc.written);
        if (relayout) {
            // addWidget() takes the row before the column, while a cell holds the column in x and
            // the row in y.
            panel->addWidget(strobe, disc.cell.y(), disc.cell.x());
            strobe->show();
        }
        if (!disc.readable)
            continue;   // it stands for no note, so it hears nothing
        shown.append(strobe);
        // The pointer stays good from one panel to the next, as strobes no longer needed are
        // hidden, not deleted.
        heard.append(&strobe->oscillator);
        tuned.append(disc);
    }
    if (relayout) {
        // Strobes beyond the new count are left from a larger grid. With the cells unchanged the
        // count is too, so there is nothing to hide then.
        for (qsizetype j = panelled.size(); j < strobes.size(); ++j)
            strobes[j]->hide();
    }
    laidOut = cells;
    // The keys know the discs first: the receiver may point to one at once.
    discKeys->setDiscs(shown, tuned);
    hearing->setDiscs(heard, tuned);
    discTone->setDiscs(shown, tuned);
    graph->setVisible(music->tuning.isStretched());
    status->setInstrumentShown(haveInstrument());
}

// The reading grows with the window, to be read from where the instrument is
// played: about a sixth of the room the discs and the line share.
void Tuner::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The two heights are added because the line takes its height from the discs: as it grows they
    // shrink, and the sum does not follow the reading's size.
    const int room = discArea->height() + status->height();
    // A room of 560 pixels gives a reading of 80; from 672 on it stays at 96.
    status->setReadingSize(std::clamp(room / 7, 0, largestReading));
}

bool Tuner::haveInstrument() const
{
    // Covers an empty list too, where even position 0 is out of range. Check this before using
    // instrument as a position.
    return instrument >= 0 && instrument < music->instruments.size();
}

Choices Tuner::choices() const
{
    Choices choices;
    // Without a device or an instrument the field stays as Choices() made it.
    if (!listener->devices.isEmpty())
        choices.device = listener->devices[listener->currentDevice].name;
    choices.reference = double(music->referenceFrequency);
    if (haveInstrument())
        choices.instrument = instrumentName();
    choices.transpose = transpose;
    choices.sensitivity = sensitivity;
    // Kept by name, not by position, so a saved choice still finds its entry if the list's order
    // changes; apply() looks it up with the same nameOf().
    choices.temperament = Choices::nameOf(music->tuning.temperaments[music->tuning.temperament]);
    choices.key = music->noteNames[music->tuning.key];
    return choices;
}

// Each choice through its control, so the window shows what it restored.
// The input device is only chosen: the window starts listening after.
void Tuner::apply(const Choices &chosen)
{
    const int chosenDevice = positionOf(listener->devices, chosen.device, [](const InputDevice &d) { return d.name; });
    // A saved name that is not in the list gives -1, and the current choice stands.
    if (chosenDevice >= 0) {
        deviceBox->setCurrentIndex(chosenDevice);
        listener->setDevice(chosenDevice);
    }
    // Setting the box is enough here, as valueChanged also follows a change made in code. The box
    // keeps the value within its range: 20000 becomes 10000.
    if (chosen.reference)
        frequencyBox->setValue(*chosen.reference);
    const int chosenInstrument = positionOf(music->instruments, chosen.instrument, [](const Instrument &i) { return i.name; });
    if (chosenInstrument >= 0) {
        instrumentBox->setCurrentIndex(chosenInstrument);
        setInstrument(chosenInstrument);
    }
    if (chosen.transpose)
        transposeBox->setValue(int(*chosen.transpose));
    if (chosen.sensitivity)
        sensitivitySlider->setValue(int(*chosen.sensitivity));
    const int chosenTemperament = positionOf(music->tuning.temperaments, chosen.temperament, Choices::nameOf);
    if (chosenTemperament >= 0) {
        temperamentBox->setCurrentIndex(chosenTemperament);
        music->setTemperament(chosenTemperament);
    }
    const int chosenKey = music->noteNames.indexOf(chosen.key);
    if (chosenKey >= 0) {
        keyBox->setCurrentIndex(chosenKey);
        music->setKey(chosenKey);
    }
}

// From this call on, each change of a choice saves them all. The settings are held by reference,
// so they must outlive the window, and a second call would add a second save for each change.
void Tuner::keepChoicesIn(QSettings &settings)
{
    connect(this, &Tuner::choicesChanged, this, [this, &settings] {
        QString why;
        if (!choices().save(settings, why))
            tellUnsaved(settings.fileName(), why);
    });
}
