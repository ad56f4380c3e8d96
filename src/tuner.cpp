#include "tuner.h"

#include "devicebox.h"
#include "listener.h"
#include "music.h"
#include "strobe.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
constexpr double lowestReference = 1;
constexpr double highestReference = 10000;
constexpr int widestTranspose = 96;
constexpr int fullSensitivity = 100;
constexpr double refreshesPerSecond = 4;   // of the reading: more often is too fast to read
constexpr char noInstrumentFileText[] =
    "No instruments found: put \"instruments.xml\" in the directory the tuner is started from.";
constexpr char noInstrumentInFileText[] =
    "No instruments found: \"instruments.xml\" is here but holds no instrument the tuner can read.";
}

Tuner::Tuner(QWidget *parent)
    : QWidget(parent)
{
    music = new Music;
    connect(music, &Music::scaleChanged, this, &Tuner::buildPanel);
    listener = new Listener;

    auto *box = new QVBoxLayout;
    auto *controls = new QGridLayout;
    panel = new QGridLayout;
    box->addLayout(controls);
    box->addLayout(panel);
    status = new QLabel;
    // One line high whatever it says, so the discs keep their size and place.
    status->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    box->addWidget(status);
    setLayout(box);
    controls->setColumnStretch(1, 1);

    addControls(controls);
    connect(listener, &Listener::noticeChanged, this, &Tuner::showStatus);
    buildPanel();
    // After the discs, so the line reads them once they have taken the block.
    connect(listener, &Listener::audioHeard, this, &Tuner::countBlock);
    listener->start();
}

Tuner::~Tuner()
{
    // The stream goes first, so no block arrives while the strobes are torn down.
    delete listener;
    // Neither object has a parent to delete it. The music goes second because the listener's
    // receivers look up frequencies in it for as long as blocks can arrive.
    delete music;
}

void Tuner::addControls(QGridLayout *controls)
{
    auto addRow = [controls](int row, const char *text, QWidget *control) {
        controls->addWidget(new QLabel(QString::fromLatin1(text)), row, 0, Qt::AlignRight);
        controls->addWidget(control, row, 1);
    };

    auto *devices = new DeviceBox;
    listener->fillDeviceBox(devices);
    connect(devices, &QComboBox::activated, listener, &Listener::listenTo);
    // With nothing playing, the list is read again each time it is opened, so a
    // device plugged in later, or a sound server that came back, can be chosen.
    connect(devices, &DeviceBox::aboutToShowPopup, this, [this, devices] {
        if (!listener->relist())
            return;
        devices->clear();
        listener->fillDeviceBox(devices);
    });
    addRow(0, "input device", devices);

    auto *frequency = new QDoubleSpinBox;
    frequency->setRange(lowestReference, highestReference);
    frequency->setSingleStep(1);
    frequency->setValue(music->referenceFrequency);
    frequency->setDecimals(1);
    connect(frequency, &QDoubleSpinBox::valueChanged, music, &Music::setReferenceFrequency);
    addRow(1, "frequency", frequency);

    auto *instruments = new QComboBox;
    music->fillInstrumentBox(instruments);
    connect(instruments, &QComboBox::activated, this, &Tuner::setInstrument);
    addRow(2, "instrument", instruments);

    auto *transposition = new QSpinBox;
    connect(transposition, &QSpinBox::valueChanged, this, &Tuner::setTranspose);
    transposition->setRange(-widestTranspose, widestTranspose);
    addRow(3, "transpose/capo", transposition);

    auto *sensitivitySlider = new QSlider(Qt::Horizontal);
    connect(sensitivitySlider, &QSlider::valueChanged, this, &Tuner::setSensitivity);
    sensitivitySlider->setRange(0, fullSensitivity);
    sensitivitySlider->setTickInterval(10);
    sensitivitySlider->setValue(sensitivity);
    addRow(4, "sensitivity", sensitivitySlider);
}

void Tuner::setInstrument(int index)
{
    if (music->instruments.isEmpty())
        return;
    index = std::clamp(index, 0, int(music->instruments.size()) - 1);
    if (index == instrument)
        return;
    instrument = index;
    buildPanel();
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
    // Clamped before the comparison, so 130 percent at a setting of 100 changes nothing and
    // rebuilds nothing.
    percent = std::clamp(percent, 0, fullSensitivity);
    if (percent == sensitivity)
        return;
    sensitivity = percent;
    buildPanel();
}

Strobe *Tuner::strobeAt(int position)
{
    if (position < strobes.size())
        return strobes[position];
    auto *strobe = new Strobe(this);
    strobes.append(strobe);
    connect(listener, &Listener::audioHeard, strobe, &Strobe::addAudio);
    return strobe;
}

void Tuner::buildPanel()
{
    for (Strobe *strobe : std::as_const(strobes))
        panel->removeWidget(strobe);

    const QList<QList<int>> rows = haveInstrument() ? music->instruments[instrument].rows
                                                    : QList<QList<int>>();
    const float contrast = 1.0f - float(sensitivity) / fullSensitivity;
    const long long highestNote = music->frequencies.size() - 1;
    int placed = 0;
    for (int k = 0; k < rows.size(); ++k) {
        for (int c = 0; c < rows[k].size(); ++c) {
            const int note = int(std::clamp(static_cast<long long>(transpose) + rows[k][c], 0LL, highestNote));
            Strobe *strobe = strobeAt(placed);
            strobe->setNoteFrequency(music->frequencies[note]);
            strobe->setNoteName(music->noteName(note));
            strobe->setContrast(contrast);
            panel->addWidget(strobe, k, c);
            strobe->show();
            ++placed;
        }
    }
    for (int j = placed; j < strobes.size(); ++j)
        strobes[j]->hide();
    showStatus();
}

bool Tuner::haveInstrument() const
{
    // The position starts at 0 even when no instruments were read, so this is checked before the
    // list is indexed.
    return instrument >= 0 && instrument < music->instruments.size();
}

// The reading is refreshed every few blocks rather than on a timer: the blocks
// are the tuner's clock, and without them there is nothing new to read.
void Tuner::countBlock(const float *, unsigned long framesPerBuffer, float sampleRate, float)
{
    const double blocksPerSecond = double(sampleRate) / double(framesPerBuffer);
    const int blocksPerRefresh = std::isfinite(blocksPerSecond) && blocksPerSecond > refreshesPerSecond
        ? int(std::ceil(blocksPerSecond / refreshesPerSecond)) : 1;
    if (++blocksSinceRefresh < blocksPerRefresh)
        return;
    blocksSinceRefresh = 0;
    refreshReading();
}

void Tuner::refreshReading()
{
    const Strobe *clearest = nullptr;
    TurnReader::Reading best;
    for (Strobe *strobe : std::as_const(strobes)) {
        const TurnReader::Reading reading = strobe->describeReading();
        if (reading.clear && (!clearest || reading.clarity > best.clarity)) {
            clearest = strobe;
            best = reading;
        }
    }
    readingText.clear();
    if (clearest) {
        // Rounded before the sign is chosen, so a hair below zero reads 0.0, not -0.0.
        const double cents = std::round(best.cents * 10) / 10;
        readingText = QStringLiteral("%1   %2 cents   %3 Hz")
                          .arg(clearest->noteName)
                          .arg(cents == 0 ? QStringLiteral("0.0") : QString::asprintf("%+.1f", cents))
                          .arg(best.heard, 0, 'f', 2);
    }
    showStatus();
}

// The one status line says one thing at a time, the most pressing first: a
// failed input, then missing instruments, then the reading.
void Tuner::showStatus()
{
    if (!listener->notice.isEmpty())
        status->setText(listener->notice);
    else if (!haveInstrument())
        status->setText(QString::fromLatin1(music->configurationOpened ? noInstrumentInFileText
                                                                        : noInstrumentFileText));
    else
        status->setText(readingText);
}
