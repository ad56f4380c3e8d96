// SPDX-License-Identifier: GPL-3.0-or-later
// A piano tuned to itself, through the whole window: strings measured as
// they are played, the stretched temperament's targets on every disc, and
// the measurements kept between runs.
#include "catalogue.h"
#include "choices.h"
#include "fakeportaudio.h"
#include "hearing.h"
#include "listener.h"
#include "music.h"
#include "partials.h"
#include "sampled.h"
#include "stretchgraph.h"
#include "strobe.h"
#include "tone.h"
#include "tuner.h"
#include "workingdirectory.h"

#include <QComboBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {
constexpr double rate = 22050;
const QString piano = QStringLiteral("Piano (88 keys, A0 to C8)");

// The piano played here: log B on two lines meeting at key 26, 3.5e-4 at C4
// (key 40) doubling every 8 keys up, and doubling every 10 keys down from 26.
double stiffnessOf(int key)
{
    const double atBreak = 3.5e-4 * std::pow(2, (26 - 40) / 8.0);
    return key >= 26 ? 3.5e-4 * std::pow(2, (key - 40) / 8.0) : atBreak * std::pow(2, (26 - key) / 10.0);
}

double partial(int n, double b)
{
    return n * std::sqrt((1 + b * n * n) / (1 + b));
}

// Each key's target in cents from equal, by the octave rule, worked out here
// from the strings' true stiffness.
QList<double> ruleCents()
{
    QList<double> ratio(89, 0.0);   // of A4's fundamental, index = key
    ratio[49] = 1;
    ratio[37] = partial(2, stiffnessOf(49)) / partial(4, stiffnessOf(37));
    for (int key = 38; key < 49; ++key)
        ratio[key] = std::pow(ratio[37], (49.0 - key) / 12);
    for (int key = 50; key <= 88; ++key) {
        const int k = key <= 64 ? 2 : 1;
        ratio[key] = ratio[key - 12] * partial(2 * k, stiffnessOf(key - 12)) / partial(k, stiffnessOf(key));
    }
    for (int key = 36; key >= 1; --key) {
        const int k = key >= 28 ? 2 : 3;
        ratio[key] = ratio[key + 12] * partial(k, stiffnessOf(key + 12)) / partial(2 * k, stiffnessOf(key));
    }
    QList<double> cents(89, 0.0);
    for (int key = 1; key <= 88; ++key)
        cents[key] = 1200 * std::log2(ratio[key]) - 100 * (key - 49);
    return cents;
}

QList<double> falling(double hertz)
{
    QList<double> partials;
    for (int n = 1; n * hertz < rate / 2; ++n)
        partials << 1.0 / n;
    return partials;
}
}

class TestPianoStretch : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void thirteenKeysStretchEveryDisc();
    void measurementsOutliveTheWindow();
    void measurementIsRecordedOnceTheBlockIsDone();
    void sampledGrandStretches();
    void savedInstrumentKeepsTheTargets();
    void graphShowsTheStretch();

private:
    void open(const Choices &chosen = Choices());
    // The key's string, `cents` off equal temperament, for `seconds`, then a second of silence.
    void play(int key, double cents, double seconds = 3);
    void chooseStretched();
    int measuredKeys() const;

    std::unique_ptr<QTemporaryDir> config;
    QByteArray previousConfig;
    std::unique_ptr<WorkingDirectory> directory;
    std::unique_ptr<Tuner> tuner;
};

void TestPianoStretch::init()
{
    config = std::make_unique<QTemporaryDir>();
    previousConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config->path().toLocal8Bit());
    directory = std::make_unique<WorkingDirectory>(QStringLiteral(TUNER_SOURCE_DIR "/data/instruments.xml"));
}

void TestPianoStretch::cleanup()
{
    tuner.reset();
    directory.reset();
    qputenv("XDG_CONFIG_HOME", previousConfig);
    config.reset();
}

void TestPianoStretch::open(const Choices &chosen)
{
    tuner.reset();
    FakePortAudio::reset({{"default", 1, 0.01, rate, {rate}}});
    Choices choices = chosen;
    if (choices.instrument.isNull())
        choices.instrument = piano;
    tuner = std::make_unique<Tuner>(choices);
    tuner->show();
    tuner->setUpdatesEnabled(false);   // the discs are read, not looked at
    QVERIFY(tuner->listener->listening());
}

void TestPianoStretch::play(int key, double cents, double seconds)
{
    const double hertz = 440 * std::pow(2, (key - 49) / 12.0 + cents / 1200);
    const double stiffness = stiffnessOf(key);
    // The tone stretches its partials as n f sqrt(1 + B n^2): its 1st lies at f sqrt(1 + B).
    Tone tone(hertz / std::sqrt(1 + stiffness), falling(hertz));
    tone.stretched(stiffness);
    for (int b = 0; b * 2048 < seconds * rate; ++b) {
        const std::vector<float> &block = tone.next();
        FakePortAudio::deliver(block.data(), block.size());
        QCoreApplication::processEvents();
    }
    const std::vector<float> silence(2048, 0.0f);
    for (int b = 0; b * 2048 < rate; ++b) {
        FakePortAudio::deliver(silence.data(), silence.size());
        QCoreApplication::processEvents();
    }
}

void TestPianoStretch::chooseStretched()
{
    const int stretched = tuner->temperamentBox->findText("Stretched to this piano");
    QVERIFY(stretched > 0);
    tuner->temperamentBox->setCurrentIndex(stretched);
    emit tuner->temperamentBox->activated(stretched);
}

int TestPianoStretch::measuredKeys() const
{
    return int(tuner->stiffness.of(piano).size());
}

// The partial each key's disc is tuned on, as the README gives it.
int discPartial(int key)
{
    return key <= 15 ? 4 : key <= 27 ? 3 : key <= 63 ? 2 : 1;
}

// Thirteen keys across the keyboard, each up to 22 cents out of tune: every
// one of the 88 keys then has its target by the octave rule on the piano's own
// strings, and its disc runs at the target of the partial it is tuned on over
// that partial's number, and says the target in cents from equal.
void TestPianoStretch::thirteenKeysStretchEveryDisc()
{
    open();
    const QList<int> keys = {1, 7, 13, 19, 25, 31, 37, 43, 49, 56, 63, 71, 80};
    for (int i = 0; i < keys.size(); ++i)
        play(keys[i], 22 * std::sin(1.7 * i));
    QCOMPARE(measuredKeys(), 13);
    chooseStretched();
    const QList<double> expected = ruleCents();
    double worst = 0;
    for (int key = 1; key <= 88; ++key) {
        Strobe *disc = tuner->strobes[key - 1];
        const double equal = 440 * std::pow(2, (key - 49) / 12.0);
        const int n = key <= 15 ? 4 : key <= 27 ? 3 : key <= 63 ? 2 : 1;
        const double partialCents = 1200 * std::log2(partial(n, stiffnessOf(key)) / n);
        const double off = 1200 * std::log2(tuner->music->targetFrequency(key + 8) / equal) - expected[key];
        const double discOff = 1200 * std::log2(disc->noteFrequency / equal) - expected[key] - partialCents;
        const double tolerance = key == 49 ? 0.01 : key >= 13 && key <= 76 ? 0.5 : 1;
        worst = std::max({worst, std::abs(off), std::abs(discOff)});
        QVERIFY2(std::abs(off) <= tolerance && std::abs(discOff) <= tolerance,
                 qPrintable(QString("%1: target %2, disc %3 cents off the rule's %4")
                                .arg(disc->noteName).arg(off).arg(discOff).arg(expected[key])));
    }
    QCOMPARE(tuner->strobes[0]->accessibleName(),
             QString("A0, %1 cents from equal").arg(QString::number(expected[1], 'f', 1).replace('-', QChar(0x2212))));
    qInfo("every disc within %.4f cents of its target; A0 %+.2f, C8 %+.2f cents from equal", worst, expected[1],
          expected[88]);
}

// A string measured is recorded (saved, the scale stretched again, the discs
// retargeted) only once the block that completed it has been handled, never
// while the hearing is still inside it: when the measurement is announced,
// A4 is not yet among the keys measured; once the events are handled, it is.
void TestPianoStretch::measurementIsRecordedOnceTheBlockIsDone()
{
    open();
    QList<int> keysWhenAnnounced;
    connect(tuner->hearing, &Hearing::stringMeasured, this,
            [this, &keysWhenAnnounced] { keysWhenAnnounced.append(measuredKeys()); });
    play(49, 0);
    QCOMPARE(keysWhenAnnounced, QList<int>{0});
    QCOMPARE(measuredKeys(), 1);
    QVERIFY(tuner->stiffness.of(piano).contains(49));
}

// The keys measured, and the stretched temperament chosen, come back in the
// next run; a key measured again keeps only its newest value; the button
// forgets them all.
void TestPianoStretch::measurementsOutliveTheWindow()
{
    open();
    for (int key : {25, 49, 61})
        play(key, 0);
    QCOMPARE(measuredKeys(), 3);
    chooseStretched();
    const QMap<int, double> first = tuner->stiffness.of(piano);
    const StretchedScale::Cents stretched = tuner->music->tuning.stretch;
    const Choices chosen = tuner->choices();

    open(chosen);
    QVERIFY(tuner->music->tuning.isStretched());
    QCOMPARE(tuner->stiffness.of(piano), first);
    QCOMPARE(tuner->music->tuning.stretch, stretched);
    QVERIFY(std::abs(first[49] / stiffnessOf(49) - 1) < 0.03);

    tuner->recordStiffness(57, 2 * first[49]);   // A4 measured again
    QCOMPARE(measuredKeys(), 3);
    QCOMPARE(tuner->stiffness.of(piano)[49], 2 * first[49]);
    QVERIFY(tuner->music->tuning.stretch != stretched);

    tuner->forgetStringsButton->click();
    QCOMPARE(measuredKeys(), 0);
    open(chosen);
    QCOMPARE(measuredKeys(), 0);
    // A typical piano again: A4's target lies on the reference, A3 4:2 below it.
    const double a3 = tuner->music->tuning.stretch[36];
    const double typicalA3 = 1200 * std::log2(partial(2, 3.5e-4 * std::pow(2, 9 / 8.0))
                                              / partial(4, 3.5e-4 * std::pow(2, -3 / 8.0)) * 2);
    QVERIFY2(std::abs(a3 - typicalA3) < 1e-6, qPrintable(QString("%1, not %2").arg(a3).arg(typicalA3)));
}

// A sampled grand, an A in each octave held for four seconds: the keys that
// sound long enough and as one stiff string are measured (A0 to A4; above,
// the samples die within two seconds or their partials follow no one
// string), and the stretch they give rises octave by octave from A4 up to a
// C8 15 to 60 cents sharp and falls to a flat A0. This sound font's bass
// strings are nearly harmonic (B 4e-5 to 8e-5, a fifth of a real grand's), so
// its A0 ends less than 5 cents flat.
void TestPianoStretch::sampledGrandStretches()
{
    open();
    QMap<int, double> fitted;   // by a plain spectrum of the string's last three seconds
    for (int midi = 21; midi <= 105; midi += 12) {
        const std::vector<float> sound = Sampled::render(0, midi, 4, int(rate));
        QVERIFY2(!sound.empty(), "FluidSynth and its General MIDI sound font render nothing");
        for (size_t at = 0; at + 2048 <= sound.size(); at += 2048) {
            FakePortAudio::deliver(sound.data() + at, 2048);
            QCoreApplication::processEvents();
        }
        fitted[midi - 20] = Partials::stiffnessOf(sound, size_t(rate), sound.size(), rate,
                                                  440 * std::pow(2, (midi - 69) / 12.0));
    }
    const QMap<int, double> measured = tuner->stiffness.of(piano);
    QString listed;
    for (auto it = measured.begin(); it != measured.end(); ++it)
        listed += QString(" key %1: %2 (%3)").arg(it.key()).arg(it.value(), 0, 'g', 3).arg(fitted[it.key()], 0, 'g', 3);
    qInfo("measured (and fitted)%s", qPrintable(listed));
    // The bass strings' stiffness, which sets how far down the bass stretches,
    // is the sound's own.
    for (int key : {1, 13, 25})
        QVERIFY2(std::abs(measured.value(key) / fitted[key] - 1) < 0.25, qPrintable(QString::number(key)));
    const StretchedScale::Cents &cents = tuner->music->tuning.stretch;
    qInfo("A0 %+.1f, A1 %+.1f, A2 %+.1f, A3 %+.1f, A5 %+.1f, A6 %+.1f, A7 %+.1f, C8 %+.1f cents", cents[0], cents[12],
          cents[24], cents[36], cents[60], cents[72], cents[84], cents[87]);
    QVERIFY(measured.size() >= 5);
    QVERIFY2(cents[0] >= -40 && cents[0] < cents[12] && cents[12] < cents[24] && cents[24] < cents[36]
                 && cents[36] < 0,
             qPrintable(QString::number(cents[0])));
    QVERIFY2(cents[87] >= 15 && cents[87] <= 60, qPrintable(QString::number(cents[87])));
    for (int key = 61; key <= 88; key += 12)
        QVERIFY2(cents[key - 1] > cents[key - 13], qPrintable(QString::number(key)));
}

// The piano stretched to a typical curve, saved: the musician's own catalogue
// then holds every instrument read and the new one, whose notes in equal
// temperament have the stretched targets.
void TestPianoStretch::savedInstrumentKeepsTheTargets()
{
    open();
    chooseStretched();
    tuner->saveButton->click();
    QCOMPARE(tuner->instrumentBox->itemText(tuner->instrumentBox->count() - 1), piano + ", as tuned");
    Music reread;
    reread.instruments.clear();
    reread.readConfiguration(Catalogue::ownPath().toLocal8Bit().constData());
    QCOMPARE(reread.instruments.size(), tuner->music->instruments.size());
    const Instrument &saved = reread.instruments.last();
    QCOMPARE(saved.name, piano + ", as tuned");
    QCOMPARE(saved.rows, reread.instruments[tuner->instrument].rows);
    int notes = 0;
    for (int k = 0; k < saved.rows.size(); ++k) {
        for (int c = 0; c < saved.rows[k].size(); ++c, ++notes) {
            const int note = saved.rows[k][c];
            const double off = 1200 * std::log2(reread.targetFrequency(note, saved.offset(k, c))
                                                / tuner->music->targetFrequency(note));
            QVERIFY2(std::abs(off) <= 0.01, qPrintable(QString("%1: %2 cents").arg(reread.noteName(note)).arg(off)));
        }
    }
    QCOMPARE(notes, 88);
    QVERIFY(std::abs(saved.offset(0, 0)) > 5);   // A0 is well flat of equal
}

namespace {
// The rows of one pixel column within `panel` whose colour passes `is`, averaged; -1 for none.
double rowOf(const QImage &image, int x, const QRectF &panel, const std::function<bool(QColor)> &is)
{
    double sum = 0;
    int count = 0;
    for (int y = int(panel.top()) + 1; y < int(panel.bottom()); ++y) {
        if (is(image.pixelColor(x, y))) {
            sum += y;
            ++count;
        }
    }
    return count ? sum / count : -1;
}
}

// Four keys measured and A4 sounding, the stretched temperament chosen: the
// graph's blue line gives back every key's target, its red dots the keys'
// stiffness, and a green stroke stands on A4. Read from a picture of it, on
// its scales: -60 to +60 cents, and B from 1e-5 to 0.1 on a logarithmic one.
void TestPianoStretch::graphShowsTheStretch()
{
    open();
    tuner->resize(1200, 900);
    QVERIFY(!tuner->graph->isVisible());
    const QList<int> keys = {10, 30, 49, 70};
    for (int key : keys)
        tuner->recordStiffness(key + 8, stiffnessOf(key));
    chooseStretched();
    QVERIFY(tuner->graph->isVisible());
    Tone a4(440 / std::sqrt(1 + stiffnessOf(49)), falling(440));
    a4.stretched(stiffnessOf(49));
    for (int b = 0; b < 15; ++b) {
        const std::vector<float> &block = a4.next();
        FakePortAudio::deliver(block.data(), block.size());
        QCoreApplication::processEvents();
    }
    const QImage image = tuner->graph->grab().toImage();
    const QRectF top = tuner->graph->centsPanel();
    const QRectF bottom = tuner->graph->stiffnessPanel();
    auto xOf = [&top](int key) { return int(std::lround(top.left() + (key - 1) / 87.0 * top.width())); };
    const double centsPerPixel = 120 / top.height();
    for (int key = 1; key <= 88; ++key) {
        const double y = rowOf(image, xOf(key), top, [](QColor c) { return c.blue() > 150 && c.red() < 100; });
        const double cents = 60 - (y - top.top()) * centsPerPixel;
        const double expected = tuner->music->tuning.stretch[key - 1];
        QVERIFY2(y >= 0 && std::abs(cents - expected) <= 2 * centsPerPixel,
                 qPrintable(QString("key %1: %2 cents plotted, %3 meant").arg(key).arg(cents).arg(expected)));
    }
    for (int key : keys) {
        const double y = rowOf(image, xOf(key), bottom, [](QColor c) { return c.red() > 200 && c.green() < 80; });
        const double b = std::pow(10, -1 - (y - bottom.top()) * 4 / bottom.height());
        QVERIFY2(y >= 0 && std::abs(std::log10(b / stiffnessOf(key))) <= 2 * 4 / bottom.height(),
                 qPrintable(QString("key %1: B %2 plotted, %3 measured").arg(key).arg(b).arg(stiffnessOf(key))));
    }
    auto green = [](QColor c) { return c.green() > 120 && c.red() < 80 && c.blue() < 80; };
    // A 1-pixel stroke may fall on either side of the key's centre.
    auto strokeAt = [&](int key) {
        return rowOf(image, xOf(key) - 1, bottom, green) >= 0 || rowOf(image, xOf(key), bottom, green) >= 0
            || rowOf(image, xOf(key) + 1, bottom, green) >= 0;
    };
    QVERIFY(strokeAt(49));
    QVERIFY(!strokeAt(61));
}

QTEST_MAIN(TestPianoStretch)
#include "tst_pianostretch.moc"
