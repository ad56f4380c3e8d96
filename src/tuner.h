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
class QSlider;
class QSpinBox;
class DiscArea;
class Hearing;
class Listener;
class Music;
class Strobe;
class StatusLine;
class StretchGraph;
struct Choices;

// The tuner's window: seven controls above a grid of strobes that mirrors the
// chosen instrument's table. buildPanel() is the one place where strobes are
// created, placed, tuned and hidden; strobes are reused, never deleted. One
// receiver, `hearing`, hands each block of audio to the shown strobes.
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
    Hearing *hearing = nullptr;    // takes every block, for the shown strobes and the line
    StretchGraph *graph = nullptr; // the stretch, shown while the piano is stretched to itself

    // The controls, in the order they are shown.
    QComboBox *deviceBox = nullptr;
    QDoubleSpinBox *frequencyBox = nullptr;
    QComboBox *instrumentBox = nullptr;
    QSpinBox *transposeBox = nullptr;
    QSlider *sensitivitySlider = nullptr;
    QComboBox *temperamentBox = nullptr;
    QComboBox *keyBox = nullptr;
    QPushButton *forgetStringsButton = nullptr;
    QPushButton *saveButton = nullptr;
    StiffnessRecord stiffness;     // the strings measured, per instrument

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

private:
    void addControls(QGridLayout *controls);
    void announceChoices();
    void stretchToStrings();
    QString instrumentName() const;
    Strobe *strobeAt(int position);
    bool haveInstrument() const;

    QList<QPoint> laidOut;   // the grid cells the shown strobes take, in order
};

#endif
