// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef STROBE_H
#define STROBE_H

#include "discbank.h"
#include "discimage.h"
#include "discoscillator.h"
#include "turnreader.h"

#include <QString>
#include <QWidget>

// One strobe disc: it paints the levels of its oscillator, a reference at the
// note's frequency whose cycle is cut into 24 sectors. An in-tune signal holds
// the pattern still.
class Strobe : public QWidget
{
    Q_OBJECT

public:
    static constexpr int sectorCount = DiscImage::sectorCount;

    explicit Strobe(QWidget *parent = nullptr);

    DiscOscillator oscillator;               // what is heard on the disc; first, as the references below bind to it
    // The oscillator's state under the disc's own names: references, so there
    // is one copy, read and set as plainly as a field, where accessors would
    // change every line that uses them.
    DiscImage::Levels &levels;               // brightness of each sector, 0 (dark) to 1 (bright)
    float &noteFrequency;                    // Hz of the reference oscillator
    QString noteName = QStringLiteral("A4");
    float &phase;                            // position in the oscillator's cycle, 0 <= phase < 1
    float &contrast;                         // share of the block's peak a sample must exceed, 0 to 1
    double centsFromEqual = 0;               // of the target: temperament and the note's own offset
    const bool &marked;                      // the line's reading comes from this disc; set by setMarked
    bool unreadable = false;                 // stands for a text that is no note name
    QString written;                         // that text

    // How far the partial `lobes` times the note is from it, read from the
    // turning of the pattern's wave of that many lobes over about the last
    // second; never clear while hidden.
    TurnReader::Reading reading(int lobes = 1) const;
    // Tells screen readers the reading the tuner stands by for this disc, in
    // words: "7.9 cents sharp", or "no reading" when it is not clear.
    void updateDescription(const TurnReader::Reading &shown);

public slots:
    void setNoteFrequency(float frequency);
    void setNoteName(const QString &name);
    void setCentsFromEqual(double cents);
    // Marks the disc as standing for `text`, which is no note name: it shows
    // a "?", says why, and takes no audio. False undoes it.
    void setUnreadable(bool isUnreadable, const QString &text = QString());
    // A frame in the palette's highlight colour around the disc.
    void setMarked(bool isMarked);
    void setContrast(float newContrast);
    void addAudio(const float *buffer, unsigned long framesPerBuffer, float sampleRate, float peak);
    // Drops what was heard so far, as when the input changes, and says so.
    void forgetReading();
    // Shows no pattern, every sector at one grey, until blocks come again:
    // a still pattern without sound would read as a string in tune.
    void blank();

protected:
    void changeEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // The plain colour that shows around the disc when the strobe paints no
    // background of its own, or an invalid colour when it is not one plain colour.
    QColor backdrop() const;
    void nameTarget();
    void drawFocus(QPainter &painter) const;
    void repaintAfter(const DiscImage::Levels &before);

    DiscImage disc;
};

#endif
