// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef TUNER_H
#define TUNER_H

#include "stiffnessrecord.h"

#include <QList>
#include <QWidget>

class QComboBox;
class QPushButton;
class QDoubleSpinBox;
class QGridLayout;
class QSettings;
class QSlider;
class QSpinBox;
class CentsBar;
class DiscArea;
class DiscKeys;
class DiscTone;
class Hearing;
class LevelMeter;
class Listener;
class Music;
class ReferenceTone;
class Strobe;
class StatusLine;
class StretchGraph;
struct Choices;

// The tuner's window: seven controls above a grid of strobes that mirrors the
// chosen instrument's table. buildPanel() is the one place where strobes are
// created, placed, tuned and hidden; strobes are reused, never deleted. One
// receiver, `hearing`, hands each block of audio to the shown strobes. A disc
// chosen by double-click or Enter plays its target as a reference tone.
class Tuner : public QWidget
{
    Q_OBJECT

public:
    explicit Tuner(QWidget *parent = nullptr);
    // Starts with the musician's choices, before it starts listening.
    explicit Tuner(const Choices &chosen, QWidget *parent = nullptr);
    ~Tuner() override;

    Music *music = nullptr;
    Listener *listener = nullptr;
    int instrument = 0;        // position in music->instruments
    int transpose = 0;         // semitones added to every note
    int sensitivity = 50;      // percent, 0 to 100
    DiscArea *discArea = nullptr;  // scrolls the grid when it needs more room than a screen has
    QGridLayout *panel = nullptr;   // in discArea
    QList<Strobe *> strobes;   // every strobe made so far, in creation order
    StatusLine *status = nullptr;  // the one status line, below the discs
    CentsBar *centsBar = nullptr;  // beside it, the reading's cents as a bar
    Hearing *hearing = nullptr;    // takes every block, for the shown strobes and the line
    DiscTone *discTone = nullptr;  // the target of the disc chosen, through the default output
    ReferenceTone *tone = nullptr; // its tone
    DiscKeys *discKeys = nullptr;  // the discs' arrow keys, Enter and double-click
    StretchGraph *graph = nullptr; // the stretch, shown while the piano is stretched to itself

    // The controls, in the order they are shown.
    QComboBox *deviceBox = nullptr;
    QDoubleSpinBox *frequencyBox = nullptr;
    QComboBox *instrumentBox = nullptr;
    QSpinBox *transposeBox = nullptr;
    QSlider *sensitivitySlider = nullptr;
    QComboBox *temperamentBox = nullptr;
    QComboBox *keyBox = nullptr;
    LevelMeter *levelMeter = nullptr;   // beside the input box
    QPushButton *forgetStringsButton = nullptr;
    QPushButton *saveButton = nullptr;
    StiffnessRecord stiffness;     // the strings measured, per instrument

    // What the window shows now, and each choice through its control.
    Choices choices() const;
    void apply(const Choices &chosen);
    // From now on, every choice the musician makes in the window is saved at
    // once, so a crash or a killed session loses none.
    void keepChoicesIn(QSettings &settings);
    // Why a file was not written, on standard error and in the line.
    void tellUnsaved(const QString &path, const QString &why);
    // A file read at start that was passed over, and why, among the mistakes.
    void tellPassedOver(const QString &path, const QString &line);

public slots:
    void setInstrument(int index);
    void setTranspose(int semitones);
    void setSensitivity(int percent);
    void buildPanel();
    // A string of the shown instrument was measured: the stretched
    // temperament follows it at once.
    void recordStiffness(int note, double stiffness);
    void forgetStrings();
    // Keeps the targets shown as a new instrument of the musician's own
    // catalogue, each note's cents from equal written on it, so the tuning
    // can be used later, or elsewhere, in equal temperament.
    void saveAsInstrument();

signals:
    // The musician changed a choice in the window.
    void choicesChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void addControls(QGridLayout *controls);
    void announceChoices();
    // True when the new stretch rebuilt the panel.
    bool stretchToStrings();
    QString instrumentName() const;
    Strobe *strobeAt(int position);
    bool haveInstrument() const;

    QList<QPoint> laidOut;   // the grid cells the shown strobes take, in order
};

#endif
