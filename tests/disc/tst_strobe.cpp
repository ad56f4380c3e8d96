// SPDX-License-Identifier: GPL-3.0-or-later
#include "strobe.h"

#include "discgeometry.h"
#include "hearing.h"
#include "listener.h"
#include "pattern.h"
#include "pi.h"
#include "tone.h"

#include <QAccessible>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QScreen>
#include <QtTest>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

// Every allocation of the test program passes here, so a test can count them.
namespace {
std::atomic<int> allocations{0};
}

void *operator new(std::size_t size)
{
    ++allocations;
    if (void *memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}

void operator delete(void *memory) noexcept
{
    std::free(memory);
}

void operator delete(void *memory, std::size_t) noexcept
{
    std::free(memory);
}

namespace {
// The largest difference of any colour channel at any pixel of two pictures of one size.
int worstChannelDifference(const QImage &plain, const QImage &shown)
{
    int worst = 0;
    for (int y = 0; y < plain.height(); ++y) {
        for (int x = 0; x < plain.width(); ++x) {
            const QRgb a = plain.pixel(x, y);
            const QRgb b = shown.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b))});
        }
    }
    return worst;
}

constexpr float rate = 22050;
constexpr unsigned long blockFrames = 2048;
constexpr double sectorsPerBlockPerHertz = 24.0 * blockFrames / rate;   // one turn per second per hertz

// The tone's next block, as the listener hands it over.
void feed(Strobe &strobe, Tone &tone)
{
    const std::vector<float> &block = tone.next();
    strobe.addAudio(block.data(), block.size(), float(tone.rate()), tone.peak());
}

QString description(Strobe &strobe)
{
    return QAccessible::queryAccessibleInterface(&strobe)->text(QAccessible::Description);
}



int countLevels(const Strobe &strobe, float low, float high)
{
    int count = 0;
    for (float level : strobe.levels)
        count += level >= low && level <= high;
    return count;
}

// The point at `radius` from the centre, halfway through sector `sector`:
// sector i spans (23 - i) * 15 to (24 - i) * 15 degrees clockwise from three o'clock.
QPoint sectorPoint(QPoint centre, double radius, int sector)
{
    const double degrees = (23 - sector) * 15 + 7.5;
    const double angle = degrees * pi / 180;
    return centre + QPoint(int(std::lround(radius * std::cos(angle))),
                           int(std::lround(radius * std::sin(angle))));
}

QImage render(Strobe &strobe, QSize size)
{
    strobe.resize(size);
    return strobe.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};
}

class TestStrobe : public QObject
{
    Q_OBJECT

private slots:
    void startsMidGreyOnA4();
    void steadySineLightsAThird();
    void patternTurnsWithTheDifference_data();
    void patternTurnsWithTheDifference();
    void contrastIsClamped_data();
    void contrastIsClamped();
    void contrastExtremes_data();
    void contrastExtremes();
    void silentBlockDarkensEverySector();
    void unreachedSectorsKeepTheirLevel();
    void hiddenStrobeIgnoresBlocks();
    void repaintsOnlyOnChange();
    void repaintsOnlyWhenTheGreysChange();
    void hostileInputsStayInRange_data();
    void hostileInputsStayInRange();
    void drawsSectorsRingsAndLabel_data();
    void drawsSectorsRingsAndLabel();
    void brightSectorLandsAtItsAngle_data();
    void brightSectorLandsAtItsAngle();
    void keptImageMatchesThePlainDrawing_data();
    void keptImageMatchesThePlainDrawing();
    void resizedDiscShowsTheWindowBackground();
    void labelStandsOutOnADarkPalette();
    void discsDrawnAlikeShareTheirGeometry_data();
    void discsDrawnAlikeShareTheirGeometry();
    void repaintOfNewLevelsCoversTheDisc_data();
    void repaintOfNewLevelsCoversTheDisc();
    void resizeKeepingTheRadiusMovesThePicture_data();
    void resizeKeepingTheRadiusMovesThePicture();
    void sharedPixelsMixTheirSectorsGreys_data();
    void sharedPixelsMixTheirSectorsGreys();
    void readsTheDeviation_data();
    void readsTheDeviation();
    void noReadingWhenUnclear_data();
    void noReadingWhenUnclear();
    void hiddenOrRetunedDiscStartsAfresh();
    void describesItsNoteAndReading_data();
    void describesItsNoteAndReading();
    void addAudioAllocatesNothing();
    void bankMatchesDiscsOneByOne_data();
    void bankMatchesDiscsOneByOne();
};

void TestStrobe::startsMidGreyOnA4()
{
    Strobe strobe;
    QCOMPARE(strobe.noteFrequency, 440.0f);
    QCOMPARE(strobe.noteName, "A4");
    QCOMPARE(strobe.phase, 0.0f);
    QCOMPARE(strobe.contrast, 0.75f);
    QCOMPARE(countLevels(strobe, 0.5f, 0.5f), 24);
    QCOMPARE(strobe.minimumSize(), QSize(64, 64));
}

void TestStrobe::steadySineLightsAThird()
{
    Strobe strobe;
    strobe.setContrast(0.5f);
    strobe.show();
    Tone sine(440, {0.8});
    feed(strobe, sine);
    const auto first = strobe.levels;
    // Above half its peak for 120 of 360 degrees: eight sectors, give or take the
    // two partly lit ones at the edges.
    QVERIFY(countLevels(strobe, 0.99f, 1.0f) >= 7);
    QVERIFY(countLevels(strobe, 0.01f, 0.98f) <= 2);
    QVERIFY(countLevels(strobe, 0.0f, 0.0f) >= 14);
    for (int block = 0; block < 20; ++block) {
        feed(strobe, sine);
        for (int s = 0; s < Strobe::sectorCount; ++s)
            QVERIFY(std::abs(strobe.levels[s] - first[s]) < 0.02f);
    }
}

void TestStrobe::patternTurnsWithTheDifference_data()
{
    QTest::addColumn<float>("note");
    QTest::addColumn<double>("signal");
    QTest::addColumn<double>("sectorsPerBlock");   // negative: clockwise on the disc
    QTest::newRow("in tune stands still") << 440.0f << 440.0 << 0.0;
    QTest::newRow("1 Hz sharp turns clockwise") << 440.0f << 441.0 << -sectorsPerBlockPerHertz;
    QTest::newRow("1 Hz flat turns counter-clockwise") << 440.0f << 439.0 << sectorsPerBlockPerHertz;
    QTest::newRow("half a hertz sharp on A2") << 110.0f << 110.5 << -sectorsPerBlockPerHertz / 2;
    QTest::newRow("low E string in tune") << 82.406891f << 82.406891 << 0.0;
    QTest::newRow("note above the sample rate aliases")
        << rate + 440.0f << 441.0 << -sectorsPerBlockPerHertz;
}

void TestStrobe::patternTurnsWithTheDifference()
{
    QFETCH(float, note);
    QFETCH(double, signal);
    QFETCH(double, sectorsPerBlock);
    Strobe strobe;
    strobe.setContrast(0.5f);
    strobe.setNoteFrequency(note);
    strobe.show();
    Tone sine(signal, {0.8});
    feed(strobe, sine);
    double position = patternPosition(strobe);
    for (int block = 0; block < 8; ++block) {
        feed(strobe, sine);
        const double next = patternPosition(strobe);
        const double moved = sectorsMoved(position, next);
        QVERIFY2(std::abs(moved - sectorsPerBlock) < 0.2,
                 qPrintable(QString("moved %1 sectors, expected %2").arg(moved).arg(sectorsPerBlock)));
        position = next;
    }
}

void TestStrobe::contrastIsClamped_data()
{
    QTest::addColumn<float>("requested");
    QTest::addColumn<float>("stored");
    QTest::newRow("below 0") << -0.5f << 0.0f;
    QTest::newRow("above 1") << 2.0f << 1.0f;
    QTest::newRow("inside") << 0.3f << 0.3f;
    QTest::newRow("not a number is 0") << std::numeric_limits<float>::quiet_NaN() << 0.0f;
}

void TestStrobe::contrastIsClamped()
{
    QFETCH(float, requested);
    QFETCH(float, stored);
    Strobe strobe;
    strobe.setContrast(requested);
    QCOMPARE(strobe.contrast, stored);
}

void TestStrobe::contrastExtremes_data()
{
    QTest::addColumn<float>("contrast");
    QTest::addColumn<int>("brightSectors");
    QTest::newRow("contrast 1: no sample is strong") << 1.0f << 0;
    QTest::newRow("contrast 0: every positive sample is strong") << 0.0f << 12;
}

void TestStrobe::contrastExtremes()
{
    QFETCH(float, contrast);
    QFETCH(int, brightSectors);
    Strobe strobe;
    strobe.setContrast(contrast);
    strobe.show();
    Tone sine(440, {0.8});
    feed(strobe, sine);
    QVERIFY(std::abs(countLevels(strobe, 0.5f, 1.0f) - brightSectors) <= 1);
    if (brightSectors == 0)
        QCOMPARE(countLevels(strobe, 0.0f, 0.0f), 24);
}

void TestStrobe::silentBlockDarkensEverySector()
{
    Strobe strobe;
    strobe.show();
    const std::vector<float> silence(blockFrames, 0.0f);
    strobe.addAudio(silence.data(), silence.size(), rate, 0.0f);
    QCOMPARE(countLevels(strobe, 0.0f, 0.0f), 24);
}

void TestStrobe::unreachedSectorsKeepTheirLevel()
{
    // At 2 Hz one block covers less than a fifth of a cycle: most sectors hear nothing.
    Strobe strobe;
    strobe.setNoteFrequency(2);
    strobe.show();
    const std::vector<float> silence(blockFrames, 0.0f);
    strobe.addAudio(silence.data(), silence.size(), rate, 0.0f);
    QCOMPARE(countLevels(strobe, 0.0f, 0.0f), 5);
    QCOMPARE(countLevels(strobe, 0.5f, 0.5f), 19);
}

void TestStrobe::hiddenStrobeIgnoresBlocks()
{
    Strobe strobe;
    strobe.setContrast(0.5f);
    strobe.show();
    Tone sine(441, {0.8});
    feed(strobe, sine);
    const float phase = strobe.phase;
    const auto levels = strobe.levels;

    strobe.hide();
    feed(strobe, sine);
    QCOMPARE(strobe.phase, phase);
    QVERIFY(strobe.levels == levels);

    strobe.show();
    Strobe twin;   // never hidden, fed the same blocks the shown strobe saw
    twin.setContrast(0.5f);
    twin.show();
    Tone twinSine(441, {0.8});
    feed(twin, twinSine);
    const std::vector<float> &block = sine.next();
    strobe.addAudio(block.data(), block.size(), rate, 0.8f);
    const std::vector<float> &twinBlock = twinSine.next();
    twin.addAudio(twinBlock.data(), twinBlock.size(), rate, 0.8f);
    QCOMPARE(strobe.phase, twin.phase);
}

void TestStrobe::repaintsOnlyOnChange()
{
    Strobe strobe;
    strobe.show();
    QVERIFY(QTest::qWaitForWindowExposed(&strobe));
    PaintCounter counter;
    strobe.installEventFilter(&counter);
    QCoreApplication::processEvents();
    counter.paints = 0;

    strobe.setNoteFrequency(440);
    strobe.setNoteName("A4");
    strobe.setContrast(0.2f);
    QCoreApplication::processEvents();
    QCOMPARE(counter.paints, 0);

    strobe.setNoteFrequency(441);
    QTRY_COMPARE(counter.paints, 1);
    strobe.setNoteName("Bb4");
    QTRY_COMPARE(counter.paints, 2);
    const std::vector<float> silence(blockFrames, 0.0f);
    strobe.addAudio(silence.data(), silence.size(), rate, 0.0f);
    QTRY_COMPARE(counter.paints, 3);
}

// Every block that changes a grey repaints the disc once; blocks that leave
// every grey as it is (silence, or nothing above the threshold) repaint nothing.
void TestStrobe::repaintsOnlyWhenTheGreysChange()
{
    Strobe strobe;
    strobe.setNoteFrequency(110);
    strobe.resize(100, 100);
    strobe.show();
    QVERIFY(QTest::qWaitForWindowExposed(&strobe));
    PaintCounter counter;
    strobe.installEventFilter(&counter);
    QCoreApplication::processEvents();
    counter.paints = 0;
    auto blocksThenPaints = [&](Tone &source, int blocks) {
        const int before = counter.paints;
        for (int block = 0; block < blocks; ++block) {
            feed(strobe, source);
            QCoreApplication::processEvents();
        }
        return counter.paints - before;
    };

    const std::vector<float> silence(blockFrames, 0.0f);
    strobe.addAudio(silence.data(), silence.size(), rate, 0.0f);
    QTRY_COMPARE(counter.paints, 1);   // mid-grey to dark
    Tone quiet(110, {0.0}, rate);
    QCOMPARE(blocksThenPaints(quiet, 10), 0);

    strobe.setContrast(1);   // nothing exceeds the peak: dark, as in silence
    Tone tone(110.5, {0.8}, rate);
    QCOMPARE(blocksThenPaints(tone, 10), 0);

    strobe.setContrast(0.5f);
    for (int block = 1; block <= 10; ++block) {
        feed(strobe, tone);
        QTRY_COMPARE(counter.paints, 1 + block);
    }
}

void TestStrobe::hostileInputsStayInRange_data()
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    QTest::addColumn<float>("note");
    QTest::addColumn<float>("sampleRate");
    QTest::addColumn<float>("peak");
    QTest::addColumn<float>("sample");
    QTest::newRow("note is not a number") << nan << rate << 0.5f << 0.3f;
    QTest::newRow("note is infinite") << inf << rate << 0.5f << 0.3f;
    QTest::newRow("note is minus infinity") << -inf << rate << 0.5f << 0.3f;
    QTest::newRow("note is negative") << -440.0f << rate << 0.5f << 0.3f;
    QTest::newRow("note is zero") << 0.0f << rate << 0.5f << 0.3f;
    QTest::newRow("note is the sample rate") << rate << rate << 0.5f << 0.3f;
    QTest::newRow("note is many times the sample rate") << 7.3f * rate << rate << 0.5f << 0.3f;
    QTest::newRow("note is huge") << 3e38f << rate << 0.5f << 0.3f;
    QTest::newRow("note is tiny") << 1e-38f << rate << 0.5f << 0.3f;
    QTest::newRow("rate is zero") << 440.0f << 0.0f << 0.5f << 0.3f;
    QTest::newRow("rate is negative") << 440.0f << -rate << 0.5f << 0.3f;
    QTest::newRow("rate is not a number") << 440.0f << nan << 0.5f << 0.3f;
    QTest::newRow("peak is not a number") << 440.0f << rate << nan << 0.3f;
    QTest::newRow("peak is infinite") << 440.0f << rate << inf << 0.3f;
    QTest::newRow("peak is negative") << 440.0f << rate << -1.0f << 0.3f;
    QTest::newRow("samples are not numbers") << 440.0f << rate << 0.5f << nan;
    QTest::newRow("samples are infinite") << 440.0f << rate << 0.5f << inf;
}

void TestStrobe::hostileInputsStayInRange()
{
    QFETCH(float, note);
    QFETCH(float, sampleRate);
    QFETCH(float, peak);
    QFETCH(float, sample);
    Strobe strobe;
    strobe.setNoteFrequency(note);
    strobe.phase = std::nextafter(1.0f, 0.0f);   // the last phase before a wrap
    strobe.show();
    std::vector<float> block(blockFrames, sample);
    block[1] = -sample;
    for (int i = 0; i < 3; ++i) {
        strobe.addAudio(block.data(), block.size(), sampleRate, peak);
        QVERIFY2(strobe.phase >= 0 && strobe.phase < 1, qPrintable(QString::number(strobe.phase)));
        QCOMPARE(countLevels(strobe, 0.0f, 1.0f), 24);   // and none is NaN
    }
    strobe.grab();   // drawing such levels must not fail either
}

void TestStrobe::drawsSectorsRingsAndLabel_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("centre");
    QTest::addColumn<int>("outer");
    QTest::addColumn<int>("inner");
    QTest::newRow("smallest disc") << QSize(64, 64) << QPoint(32, 32) << 30 << 15;
    QTest::newRow("wide widget") << QSize(200, 100) << QPoint(100, 50) << 48 << 24;
    QTest::newRow("tall widget") << QSize(90, 151) << QPoint(45, 75) << 43 << 21;
}

void TestStrobe::drawsSectorsRingsAndLabel()
{
    QFETCH(QSize, size);
    QFETCH(QPoint, centre);
    QFETCH(int, outer);
    QFETCH(int, inner);
    Strobe strobe;
    const QImage image = render(strobe, size);
    const double middle = (outer + inner) / 2.0;

    for (int s = 0; s < Strobe::sectorCount; ++s)
        QCOMPARE(QColor(image.pixel(sectorPoint(centre, middle, s))), QColor(127, 127, 127));

    // Going out from the centre through the middle of a sector: the inner ring,
    // grey sector, then the outer ring.
    auto darkness = [&](int radius) { return 255 - qGray(image.pixel(sectorPoint(centre, radius, 17))); };
    QVERIFY(std::max(darkness(inner - 1), darkness(inner)) > 200);
    QVERIFY(std::max(darkness(outer - 1), darkness(outer)) > 200);
    QCOMPARE(darkness(int(middle)), 255 - 127);

    // The label: its dark pixels lie inside the inner circle, centred on the disc.
    QRect label;
    for (int y = centre.y() - inner + 3; y <= centre.y() + inner - 3; ++y)
        for (int x = centre.x() - inner + 3; x <= centre.x() + inner - 3; ++x)
            if (qGray(image.pixel(x, y)) < 100)
                label |= QRect(x, y, 1, 1);
    QVERIFY(label.isValid());
    QVERIFY2(std::abs(label.center().x() - centre.x()) <= 2, qPrintable(QString::number(label.center().x())));
    QVERIFY2(std::abs(label.center().y() - centre.y()) <= 3, qPrintable(QString::number(label.center().y())));
    QVERIFY(label.width() > inner / 2);
}

void TestStrobe::brightSectorLandsAtItsAngle_data()
{
    QTest::addColumn<int>("sector");
    QTest::newRow("sector 0, just counter-clockwise of three o'clock") << 0;
    QTest::newRow("sector 6, around twelve o'clock") << 6;
    QTest::newRow("sector 17, around six o'clock") << 17;
    QTest::newRow("sector 23, just clockwise of three o'clock") << 23;
}

void TestStrobe::brightSectorLandsAtItsAngle()
{
    QFETCH(int, sector);
    Strobe strobe;
    strobe.levels.fill(0);
    strobe.levels[sector] = 1;
    const QImage image = render(strobe, QSize(120, 120));
    const QPoint centre(60, 60);
    const double middle = (58 + 29) / 2.0;
    for (int s = 0; s < Strobe::sectorCount; ++s) {
        const QColor expected = s == sector ? Qt::white : Qt::black;
        QCOMPARE(QColor(image.pixel(sectorPoint(centre, middle, s))), expected);
    }
}

void TestStrobe::keptImageMatchesThePlainDrawing_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<QBrush>("background");
    const QBrush plain(QColor(200, 230, 250));
    QLinearGradient gradient(0, 0, 80, 60);
    gradient.setColorAt(0, QColor(250, 200, 120));
    gradient.setColorAt(1, QColor(40, 90, 160));
    QTest::newRow("64 px") << QSize(64, 64) << 1.0 << plain;
    QTest::newRow("120 px") << QSize(120, 120) << 1.0 << plain;
    QTest::newRow("200 px") << QSize(200, 200) << 1.0 << plain;
    QTest::newRow("wide cell") << QSize(200, 100) << 1.0 << plain;
    QTest::newRow("tall odd cell") << QSize(91, 151) << 1.0 << plain;
    QTest::newRow("high-density screen") << QSize(100, 100) << 2.0 << plain;
    QTest::newRow("fractional scale") << QSize(90, 90) << 1.5 << plain;
    QTest::newRow("gradient behind") << QSize(120, 100) << 1.0 << QBrush(gradient);
    QTest::newRow("gradient behind, fractional scale") << QSize(90, 90) << 1.5 << QBrush(gradient);
}

// The repaint through the kept image must give the picture of the plain
// drawing laid over the window's background, for any background, levels,
// label and size. The window is drawn onto magenta, which no pixel may keep.
void TestStrobe::keptImageMatchesThePlainDrawing()
{
    QFETCH(QSize, size);
    QFETCH(qreal, scale);
    QFETCH(QBrush, background);
    QList<DiscImage::Levels> patterns;
    DiscImage::Levels levels;
    levels.fill(0.5f);
    patterns << levels;
    levels.fill(1.0f);
    patterns << levels;
    for (int s = 0; s < Strobe::sectorCount; ++s)
        levels[s] = float(s % 2);
    patterns << levels;
    for (int s = 0; s < Strobe::sectorCount; ++s)
        levels[s] = float(s) / (Strobe::sectorCount - 1);
    patterns << levels;
    QRandomGenerator random(7);
    for (float &level : levels)
        level = float(random.generateDouble());
    patterns << levels;

    const QPoint offset(6, 4);   // where the strobe sits in its window, on whole device pixels
    QWidget window;
    QWidget bare;                // the same window without the strobe: what shows behind it
    auto *strobe = new Strobe(&window);
    strobe->move(offset);
    auto paintWindows = [&](const QBrush &brush) {
        for (QWidget *widget : {&window, &bare}) {
            QPalette palette = widget->palette();
            palette.setBrush(QPalette::Window, brush);
            widget->setPalette(palette);
        }
    };
    auto resize = [&](QSize strobeSize) {
        strobe->resize(strobeSize);
        window.resize(strobeSize + QSize(9, 7));
        bare.resize(window.size());
    };
    auto picture = [&](QWidget &widget) {
        QImage image((QSizeF(widget.size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::magenta);
        widget.render(&image);
        return image;
    };
    auto compare = [&](const QString &name, const DiscImage::Levels &pattern) {
        strobe->setNoteName(name);
        strobe->levels = pattern;
        const QImage shown = picture(window);
        QImage plain = picture(bare);
        {
            QPainter painter(&plain);
            painter.setFont(strobe->font());
            painter.translate(offset);
            DiscShape::paint(painter, strobe->size(), pattern, name);
        }
        const int worst = worstChannelDifference(plain, shown);
        QVERIFY2(worst <= 2, qPrintable(QString("label %1, %2x%3: a channel differs by %4")
                                            .arg(name).arg(strobe->width()).arg(strobe->height()).arg(worst)));
    };

    paintWindows(background);
    resize(size);
    for (const QString name : {"A4", "C#3", "Bb9", ""}) {
        for (const DiscImage::Levels &pattern : patterns) {
            compare(name, pattern);
            if (QTest::currentTestFailed())
                return;
        }
    }
    // A new background and a new size are both taken up at the next repaint.
    paintWindows(background.style() == Qt::SolidPattern ? QBrush(QColor(30, 60, 20)) : QBrush(Qt::white));
    compare("A4", patterns.last());
    resize(size + QSize(13, 6));
    compare("A4", patterns.last());
    paintWindows(background);
    compare("A4", patterns.first());
}

// The label is drawn in the palette's text colour over the window's colour,
// which shows through the ring's centre: on a dark palette it is light, reads
// at 4.5:1 or more (the contrast asked of text), and the kept image still
// gives the plain drawing.
void TestStrobe::labelStandsOutOnADarkPalette()
{
    const QColor window(0x30, 0x30, 0x30);
    const QColor text(0xe8, 0xe8, 0xe8);
    QWidget holder;
    QPalette palette = holder.palette();
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    holder.setPalette(palette);
    holder.resize(160, 160);
    auto *strobe = new Strobe(&holder);
    strobe->resize(holder.size());
    strobe->setNoteName("E2");
    QImage shown(holder.size(), QImage::Format_ARGB32_Premultiplied);
    holder.render(&shown);

    // Relative luminance and contrast ratio as the web's accessibility rules define them.
    auto luminance = [](QRgb pixel) {
        auto linear = [](int channel) {
            const double c = channel / 255.0;
            return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(qRed(pixel)) + 0.7152 * linear(qGreen(pixel)) + 0.0722 * linear(qBlue(pixel));
    };
    const int inner = DiscShape::innerRadius(strobe->size());
    const QPoint centre(strobe->width() / 2, strobe->height() / 2);
    double brightest = 0;
    for (int y = centre.y() - inner / 2; y <= centre.y() + inner / 2; ++y)
        for (int x = centre.x() - inner / 2; x <= centre.x() + inner / 2; ++x)
            brightest = std::max(brightest, luminance(shown.pixel(x, y)));
    const double contrast = (brightest + 0.05) / (luminance(window.rgb()) + 0.05);
    QVERIFY2(contrast >= 4.5, qPrintable(QString::number(contrast)));

    QImage plain(holder.size(), QImage::Format_ARGB32_Premultiplied);
    plain.fill(window);
    {
        QPainter painter(&plain);
        painter.setFont(strobe->font());
        DiscShape::paint(painter, strobe->size(), strobe->levels, "E2", text);
    }
    QVERIFY(worstChannelDifference(plain, shown) <= 2);
}

// On screen the window paints nothing beneath a disc over a plain
// background: after a resize the disc alone must cover its whole cell, where
// the old, larger disc still lies in the window's picture.
void TestStrobe::resizedDiscShowsTheWindowBackground()
{
    const QPoint offset(6, 4);
    QWidget window;
    QWidget bare;
    for (QWidget *widget : {&window, &bare}) {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, QColor(200, 230, 250));
        widget->setPalette(palette);
        widget->resize(170, 110);
    }
    auto *strobe = new Strobe(&window);
    strobe->setGeometry(QRect(offset, QSize(120, 100)));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    PaintCounter counter;
    strobe->installEventFilter(&counter);
    QTRY_VERIFY(strobe->testAttribute(Qt::WA_OpaquePaintEvent));

    counter.paints = 0;
    strobe->resize(150, 70);
    QTRY_VERIFY(counter.paints > 0);
    const QImage shown = window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    QImage plain = bare.grab().toImage().convertToFormat(QImage::Format_RGB32);
    {
        QPainter painter(&plain);
        painter.setFont(strobe->font());
        painter.translate(offset);
        DiscShape::paint(painter, strobe->size(), strobe->levels, strobe->noteName);
    }
    QCOMPARE(shown.size(), plain.size());
    const int worst = worstChannelDifference(plain, shown);
    QVERIFY2(worst <= 2, qPrintable(QString("a channel differs by %1").arg(worst)));
}

void TestStrobe::discsDrawnAlikeShareTheirGeometry_data()
{
    QTest::addColumn<QSize>("firstSize");
    QTest::addColumn<QColor>("firstBackground");
    QTest::addColumn<QString>("firstName");
    QTest::addColumn<QSize>("secondSize");
    QTest::addColumn<QColor>("secondBackground");
    QTest::addColumn<QString>("secondName");
    QTest::addColumn<bool>("shared");
    const QColor window(200, 230, 250);
    const QColor none;
    QTest::newRow("another label shares")
        << QSize(120, 120) << window << "A4" << QSize(120, 120) << window << "C#3" << true;
    QTest::newRow("no label shares")
        << QSize(100, 100) << window << "Bb9" << QSize(100, 100) << window << "" << true;
    QTest::newRow("over transparency shares")
        << QSize(90, 90) << none << "F#2" << QSize(90, 90) << none << "Eb5" << true;
    QTest::newRow("another size does not")
        << QSize(120, 120) << window << "A4" << QSize(140, 140) << window << "A4" << false;
    QTest::newRow("another background does not")
        << QSize(120, 120) << window << "A4" << QSize(120, 120) << QColor(30, 60, 20) << "G4" << false;
    QTest::newRow("a label cut off at the inner circle shares")
        << QSize(64, 64) << window << "A4" << QSize(64, 64) << window << "WWWWWW" << true;
    QTest::newRow("a label reaching into the sectors keeps its own")
        << QSize(128, 128) << window << "A4" << QSize(128, 128) << window << QStringLiteral("ÅWÅ") << false;
}

// Discs of one size, scale and background hold one geometry whatever their
// labels, and each still shows the plain drawing with its own label.
void TestStrobe::discsDrawnAlikeShareTheirGeometry()
{
    QFETCH(QSize, firstSize);
    QFETCH(QColor, firstBackground);
    QFETCH(QString, firstName);
    QFETCH(QSize, secondSize);
    QFETCH(QColor, secondBackground);
    QFETCH(QString, secondName);
    QFETCH(bool, shared);
    DiscImage::Levels levels;
    for (int s = 0; s < Strobe::sectorCount; ++s)
        levels[s] = float(s) / (Strobe::sectorCount - 1);
    const QFont font;
    auto picture = [&](DiscImage *disc, QSize size, const QColor &background, const QString &name) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(background.isValid() ? background : QColor(Qt::magenta));
        QPainter painter(&image);
        painter.setFont(font);
        if (disc)
            disc->draw(painter, size, levels, name, background, QRegion(image.rect()));
        else
            DiscShape::paint(painter, size, levels, name);
        return image;
    };
    DiscImage first;
    DiscImage second;
    const QImage firstShown = picture(&first, firstSize, firstBackground, firstName);
    const QImage secondShown = picture(&second, secondSize, secondBackground, secondName);
    QVERIFY(worstChannelDifference(picture(nullptr, firstSize, firstBackground, firstName), firstShown) <= 2);
    QVERIFY(worstChannelDifference(picture(nullptr, secondSize, secondBackground, secondName), secondShown) <= 2);
    QVERIFY(first.geometry());
    QCOMPARE(first.geometry() == second.geometry(), shared);
}

void TestStrobe::repaintOfNewLevelsCoversTheDisc_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<qreal>("scale");
    QTest::newRow("100 px") << QSize(100, 100) << 1.0;
    QTest::newRow("wide odd cell") << QSize(131, 77) << 1.0;
    QTest::newRow("high-density screen") << QSize(90, 90) << 2.0;
    QTest::newRow("fractional scale") << QSize(91, 91) << 1.5;
    QTest::newRow("another fractional scale") << QSize(100, 83) << 1.25;
}

// After new levels a disc asks to repaint only the part of the widget its
// picture touches: painting no more than that over the old picture must give
// the new one in full, its background included.
void TestStrobe::repaintOfNewLevelsCoversTheDisc()
{
    QFETCH(QSize, size);
    QFETCH(qreal, scale);
    const QColor background(200, 230, 250);
    DiscImage::Levels dark;
    dark.fill(0.0f);
    DiscImage::Levels bright;
    bright.fill(1.0f);
    const QFont font;
    QImage repainted((QSizeF(size) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    repainted.setDevicePixelRatio(scale);
    QImage whole = repainted;
    DiscImage disc;
    {
        QPainter painter(&repainted);
        painter.setFont(font);
        disc.draw(painter, size, dark, "A4", background, QRegion(QRect(QPoint(), size)));
    }
    const QRect changing = disc.changing(size);
    QVERIFY(QRect(QPoint(), size).contains(changing));
    {
        // As the widget system does: the painter clipped to the region asked for.
        QPainter painter(&repainted);
        painter.setFont(font);
        painter.setClipRect(changing);
        disc.draw(painter, size, bright, "A4", background, QRegion(changing));
    }
    whole.fill(Qt::magenta);
    {
        QPainter painter(&whole);
        painter.setFont(font);
        DiscImage fresh;
        fresh.draw(painter, size, bright, "A4", background, QRegion(QRect(QPoint(), size)));
    }
    QCOMPARE(repainted, whole);
}

void TestStrobe::resizeKeepingTheRadiusMovesThePicture_data()
{
    QTest::addColumn<QSize>("from");
    QTest::addColumn<QSize>("to");
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<bool>("moved");
    QTest::newRow("wider, the height fills") << QSize(100, 100) << QSize(131, 100) << 1.0 << true;
    QTest::newRow("a pixel halving drops") << QSize(100, 100) << QSize(101, 101) << 1.0 << true;
    QTest::newRow("taller and narrower") << QSize(120, 100) << QSize(101, 140) << 1.0 << true;
    QTest::newRow("high-density screen") << QSize(90, 90) << QSize(97, 91) << 2.0 << true;
    QTest::newRow("another radius") << QSize(100, 100) << QSize(102, 102) << 1.0 << false;
    QTest::newRow("fractional scale") << QSize(90, 90) << QSize(92, 91) << 1.5 << false;
}

// A disc resized without a new radius keeps its picture and only moves it;
// it must show exactly what a disc drawn afresh at the new size shows.
void TestStrobe::resizeKeepingTheRadiusMovesThePicture()
{
    QFETCH(QSize, from);
    QFETCH(QSize, to);
    QFETCH(qreal, scale);
    QFETCH(bool, moved);
    const QColor background(200, 230, 250);
    DiscImage::Levels levels;
    for (int s = 0; s < Strobe::sectorCount; ++s)
        levels[s] = float(s) / (Strobe::sectorCount - 1);
    const QFont font;
    auto picture = [&](DiscImage &disc, QSize size) {
        QImage image((QSizeF(150, 150) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::magenta);
        QPainter painter(&image);
        painter.setFont(font);
        disc.draw(painter, size, levels, "F#3", background, QRegion(QRect(QPoint(), size)));
        return image;
    };
    DiscImage resized;
    picture(resized, from);
    const DiscGeometry *before = resized.geometry();
    const QImage shown = picture(resized, to);
    DiscImage fresh;
    QCOMPARE(shown, picture(fresh, to));
    QCOMPARE(resized.geometry() == before, moved);
}

void TestStrobe::sharedPixelsMixTheirSectorsGreys_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<qreal>("scale");
    QTest::newRow("small") << QSize(64, 64) << 1.0;
    QTest::newRow("odd side") << QSize(137, 121) << 1.0;
    QTest::newRow("fractional scale") << QSize(100, 100) << 1.25;
}

// A pixel two sectors share shows each sector's grey by its share of the
// pixel, rounded to the nearest, and never brighter than the disc covers it.
// Every sector has a grey of its own here, so a pixel given the wrong pair of
// greys, or mixed a level off, shows.
void TestStrobe::sharedPixelsMixTheirSectorsGreys()
{
    QFETCH(QSize, size);
    QFETCH(qreal, scale);
    DiscImage::Levels levels;
    std::array<int, Strobe::sectorCount> greys;
    for (int s = 0; s < Strobe::sectorCount; ++s) {
        greys[s] = 10 * s + 7;
        levels[s] = (greys[s] + 0.5f) / 255;
    }
    QImage image((QSizeF(size) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    DiscImage disc;
    {
        QPainter painter(&image);
        disc.draw(painter, size, levels, "A4", QColor(200, 230, 250), QRegion(QRect(QPoint(), size)));
    }
    const DiscGeometry &geometry = *disc.geometry();
    const auto &edges = geometry.edges;
    int checked = 0;
    for (int b = 0; b < Strobe::sectorCount; ++b) {
        const int next = (b + 1) % Strobe::sectorCount;
        const double even = greys[b % 2 == 0 ? b : next];
        const double odd = greys[b % 2 == 0 ? next : b];
        for (int e = geometry.edgeStarts[b]; e < geometry.edgeStarts[b + 1]; ++e) {
            const double mixed = ((edges.weights[e] & 0xffff) * even + (edges.weights[e] >> 16) * odd) / 65535;
            const int grey = std::min(int(std::floor(mixed + 0.5)), int(edges.covers[e]));
            const QRgb expected = qRgba(grey, grey, grey, int(edges.covers[e])) + edges.under[e];
            const QPoint at = geometry.area.topLeft()
                              + QPoint(edges.offsets[e] % geometry.area.width(), edges.offsets[e] / geometry.area.width());
            if (image.pixel(at) != expected)
                QFAIL(qPrintable(QString("pixel (%1, %2) between sectors %3 and %4: %5, not %6")
                                     .arg(at.x()).arg(at.y()).arg(b).arg(next)
                                     .arg(image.pixel(at), 8, 16).arg(expected, 8, 16)));
            ++checked;
        }
    }
    QVERIFY(checked > 500);
}

void TestStrobe::readsTheDeviation_data()
{
    QTest::addColumn<float>("note");
    QTest::addColumn<double>("tone");
    QTest::addColumn<QList<double>>("partials");
    QTest::addColumn<double>("sampleRate");
    QTest::addColumn<double>("cents");
    QTest::addColumn<double>("tolerance");
    const QList<double> sine = {0.8};
    // Weak fundamental, strong 2nd and 3rd partials, as a low string heard through a small speaker.
    const QList<double> hollow = {0.1, 0.6, 0.5};
    QTest::newRow("A2 in tune") << 110.0f << 110.0 << sine << 22050.0 << 0.0 << 0.2;
    QTest::newRow("A2 half a hertz sharp") << 110.0f << 110.5 << sine << 22050.0 << 7.85 << 0.3;
    QTest::newRow("A2 half a hertz flat") << 110.0f << 109.5 << sine << 22050.0 << -7.89 << 0.3;
    QTest::newRow("A2 4.5 Hz sharp, near the end of the range") << 110.0f << 114.5 << sine << 22050.0 << 69.41 << 0.5;
    QTest::newRow("E2 10 cents sharp, weak fundamental") << 82.406891f << 82.884 << hollow << 22050.0 << 10.0 << 0.5;
    QTest::newRow("B0 of a five-string bass, 3 cents sharp") << 30.867706f << 30.921 << sine << 22050.0 << 3.0 << 0.3;
    QTest::newRow("C8 of the piano, 1.5 cents flat") << 4186.009f << 4182.384 << sine << 22050.0 << -1.5 << 0.3;
    QTest::newRow("A2 half a hertz sharp at 48000 Hz") << 110.0f << 110.5 << sine << 48000.0 << 7.85 << 0.3;
    QTest::newRow("A2 in tune at 48000 Hz") << 110.0f << 110.0 << sine << 48000.0 << 0.0 << 0.2;
}

void TestStrobe::readsTheDeviation()
{
    QFETCH(float, note);
    QFETCH(double, tone);
    QFETCH(QList<double>, partials);
    QFETCH(double, sampleRate);
    QFETCH(double, cents);
    QFETCH(double, tolerance);
    Strobe strobe;
    strobe.setContrast(0.5f);
    strobe.setNoteFrequency(note);
    strobe.show();
    Tone source(tone, partials, sampleRate);
    const int blocksInTwoSeconds = int(2 * sampleRate / blockFrames);
    for (int block = 0; block < blocksInTwoSeconds; ++block)
        feed(strobe, source);
    const TurnReader::Reading reading = strobe.reading();
    QVERIFY(reading.clear);
    qInfo("expected %+.2f cents, read %+.3f cents (%.3f Hz)", cents, reading.cents, reading.heard);
    QVERIFY2(std::abs(reading.cents - cents) <= tolerance, qPrintable(QString::number(reading.cents)));
    QVERIFY(reading.clarity > 0 && reading.clarity <= 1);
}

void TestStrobe::noReadingWhenUnclear_data()
{
    QTest::addColumn<QString>("input");
    QTest::newRow("white noise") << "noise";
    QTest::newRow("silence") << "silence";
    QTest::newRow("8 Hz off, beyond the range") << "8 Hz off";
    QTest::newRow("6 Hz off, just beyond the range") << "6 Hz off";
}

// Whatever the input, no block may give a reading: none at all, not even for a moment.
void TestStrobe::noReadingWhenUnclear()
{
    QFETCH(QString, input);
    Strobe strobe;
    strobe.setContrast(0.5f);
    strobe.setNoteFrequency(110);
    strobe.show();
    Tone source(input == "8 Hz off" ? 118 : 116, {0.8}, rate);
    QRandomGenerator random(12);
    std::vector<float> block(blockFrames);
    for (int i = 0; i < 40; ++i) {
        if (input == "noise" || input == "silence") {
            for (float &sample : block)
                sample = input == "noise" ? float(random.bounded(2.0) - 1.0) : 0.0f;
            const float peak = *std::max_element(block.begin(), block.end());
            strobe.addAudio(block.data(), block.size(), rate, std::max(peak, 0.0f));
        } else {
            feed(strobe, source);
        }
        QVERIFY2(!strobe.reading().clear, qPrintable(QString("read %1 cents after %2 blocks")
                                                         .arg(strobe.reading().cents).arg(i + 1)));
    }
}

void TestStrobe::hiddenOrRetunedDiscStartsAfresh()
{
    Strobe strobe;
    strobe.setContrast(0.5f);
    strobe.setNoteFrequency(110);
    strobe.show();
    Tone source(110.5, {0.8}, rate);
    for (int block = 0; block < 15; ++block)
        feed(strobe, source);
    QVERIFY(strobe.reading().clear);

    strobe.hide();
    QVERIFY(!strobe.reading().clear);
    feed(strobe, source);
    strobe.show();
    QVERIFY(!strobe.reading().clear);   // a second must pass before it reads again
    for (int block = 0; block < 15; ++block)
        feed(strobe, source);
    QVERIFY(strobe.reading().clear);

    strobe.setNoteFrequency(220);
    QVERIFY(!strobe.reading().clear);
    strobe.setNoteFrequency(110);
    for (int block = 0; block < 15; ++block)
        feed(strobe, source);
    QVERIFY(strobe.reading().clear);
    strobe.setContrast(0.6f);
    QVERIFY(!strobe.reading().clear);
}

void TestStrobe::describesItsNoteAndReading_data()
{
    QTest::addColumn<double>("tone");
    QTest::addColumn<QString>("words");
    QTest::newRow("in tune") << 110.0 << "in tune";
    QTest::newRow("sharp") << 110.5 << "7.9 cents sharp";
    QTest::newRow("flat") << 109.0 << "15.8 cents flat";
    QTest::newRow("silent") << 0.0 << "no reading";
}

void TestStrobe::describesItsNoteAndReading()
{
    QFETCH(double, tone);
    QFETCH(QString, words);
    Strobe strobe;
    strobe.setContrast(0.5f);
    strobe.setNoteFrequency(110);
    strobe.setNoteName("A2");
    strobe.show();
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&strobe);
    QCOMPARE(accessible->text(QAccessible::Name), "A2");
    QCOMPARE(description(strobe), "no reading");
    Tone source(tone, {0.8}, rate);
    for (int block = 0; block < 22; ++block)
        feed(strobe, source);
    // The description follows only when asked, so it changes no more often than the status line.
    QCOMPARE(description(strobe), "no reading");
    strobe.updateDescription(strobe.reading());
    QCOMPARE(description(strobe), words);
}

void TestStrobe::addAudioAllocatesNothing()
{
    Strobe strobe;
    strobe.setNoteFrequency(110);
    strobe.show();
    // Updates off: the repaint request is the widget system's business, not the analysis's.
    strobe.setUpdatesEnabled(false);
    Tone source(110.5, {0.8}, rate);
    std::vector<float> block = source.next();
    const int before = allocations;
    for (int i = 0; i < 20; ++i) {
        strobe.addAudio(block.data(), block.size(), rate, 0.8f);
        (void)strobe.reading();
    }
    QCOMPARE(allocations - before, 0);
}

namespace {
bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool sameReading(const TurnReader::Reading &a, const TurnReader::Reading &b)
{
    return a.clear == b.clear && sameBits(a.hertz, b.hertz) && sameBits(a.cents, b.cents)
        && sameBits(a.heard, b.heard) && sameBits(a.clarity, b.clarity);
}
}

void TestStrobe::bankMatchesDiscsOneByOne_data()
{
    QTest::addColumn<double>("hertz");
    QTest::addColumn<double>("amplitude");
    QTest::addColumn<int>("notANumberEvery");   // samples; 0 for none
    QTest::newRow("silence") << 440.0 << 0.0 << 0;
    QTest::newRow("a tone between two keys") << 233.5 << 0.8 << 0;
    QTest::newRow("a low tone with samples that are not numbers") << 55.2 << 0.6 << 97;
}

// The window's receiver walks the block once for all its discs; every disc
// must end each block exactly as if it had been handed the block alone.
void TestStrobe::bankMatchesDiscsOneByOne()
{
    QFETCH(double, hertz);
    QFETCH(double, amplitude);
    QFETCH(int, notANumberEvery);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Setting
    {
        float note;
        float phase;
        bool hidden;
    };
    std::vector<Setting> settings;
    for (int key = 0; key < 88; ++key)
        settings.push_back({float(27.5 * std::pow(2.0, key / 12.0)), 0.0f, false});
    settings.push_back({0.0f, 0.3f, false});             // stands still
    settings.push_back({rate, 0.7f, false});             // a whole cycle per sample: stands still too
    settings.push_back({3 * rate + 440, 0.0f, false});   // above the sample rate: aliases
    settings.push_back({rate / 4, 0.0f, false});         // a quarter cycle per sample lands on 1 exactly
    settings.push_back({880.0f, nan, false});            // a phase set from outside, brought back
    settings.push_back({1.5f, 2.0f, false});             // likewise, and slow enough to miss sectors
    settings.push_back({330.0f, 0.5f, true});            // hidden: takes no block

    QWidget bankWindow;
    QWidget plainWindow;
    QList<Strobe *> banked;
    QList<Strobe *> plain;
    QList<ShownDisc> tuned;   // each disc on its own frequency
    for (size_t i = 0; i < settings.size(); ++i) {
        for (QWidget *window : {&bankWindow, &plainWindow}) {
            auto *disc = new Strobe(window);
            disc->setNoteFrequency(settings[i].note);
            disc->setContrast(0.25f * float(i % 4));   // a different threshold in neighbouring lanes
            disc->phase = settings[i].phase;
            disc->setHidden(settings[i].hidden);
            disc->setUpdatesEnabled(false);
            (window == &bankWindow ? banked : plain).append(disc);
        }
        ShownDisc disc;
        disc.note = int(i);
        disc.target = double(banked.last()->noteFrequency);
        tuned.append(disc);
    }
    bankWindow.show();
    plainWindow.show();
    Hearing hearing([](int) { return 440.0; });
    QList<DiscOscillator *> bankedOscillators;
    for (Strobe *disc : std::as_const(banked))
        bankedOscillators.append(&disc->oscillator);
    hearing.setDiscs(bankedOscillators, tuned);

    Tone source(hertz, {amplitude}, rate, blockFrames);
    for (int index = 0; index < 14; ++index) {
        AudioBlock block;
        const std::vector<float> &samples = source.next();
        block.samples = QList<float>(samples.begin(), samples.end());
        for (int i = notANumberEvery; notANumberEvery > 0 && i < block.samples.size(); i += notANumberEvery)
            block.samples[i] = nan;
        block.sampleRate = rate;
        block.peak = source.peak();
        block.index = quint64(index);
        hearing.addBlock(block);
        for (Strobe *disc : std::as_const(plain))
            disc->addAudio(block.samples.constData(), block.samples.size(), rate, block.peak);
        for (int d = 0; d < banked.size(); ++d) {
            QVERIFY2(std::memcmp(&banked[d]->phase, &plain[d]->phase, sizeof(float)) == 0,
                     qPrintable(QString("disc %1 after block %2: phase %3, alone %4").arg(d).arg(index)
                                    .arg(banked[d]->phase).arg(plain[d]->phase)));
            QVERIFY2(std::memcmp(banked[d]->levels.data(), plain[d]->levels.data(), sizeof(DiscImage::Levels)) == 0,
                     qPrintable(QString("disc %1 after block %2: levels differ").arg(d).arg(index)));
        }
    }
    int clear = 0;
    for (int d = 0; d < banked.size(); ++d) {
        for (int lobes = 1; lobes <= TurnReader::waveCount; ++lobes) {
            QVERIFY2(sameReading(banked[d]->reading(lobes), plain[d]->reading(lobes)),
                     qPrintable(QString("disc %1, %2 lobes").arg(d).arg(lobes)));
            clear += banked[d]->reading(lobes).clear;
        }
    }
    // Silence reads nothing; a tone must give readings, or they were never compared.
    QCOMPARE(clear > 0, amplitude > 0);
    QCOMPARE(banked.back()->phase, 0.5f);   // the hidden disc was handed nothing
}

QTEST_MAIN(TestStrobe)
#include "tst_strobe.moc"
