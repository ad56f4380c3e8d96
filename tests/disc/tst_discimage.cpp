// SPDX-License-Identifier: GPL-3.0-or-later
#include "discimage.h"

#include "discfixtures.h"
#include "discgeometry.h"
#include "pi.h"
#include "strobe.h"

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QScreen>
#include <QtTest>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace {
// The largest difference of any colour channel at any pixel of two pictures of one size.
int worstChannelDifference(const QImage &plain, const QImage &shown)
{
    // Coordinates come from `plain`, so `shown` must be at least as large. Alpha is not compared,
    // and an empty picture gives 0.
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

// The point at `radius` from the centre, halfway through sector `sector`:
// sector i spans (23 - i) * 15 to (24 - i) * 15 degrees clockwise from three o'clock.
QPoint sectorPoint(QPoint centre, double radius, int sector)
{
    // Sector 0 is centred at 352.5 degrees, sector 17 at 97.5, just past six o'clock. As y grows
    // downwards, a growing angle turns clockwise on the screen.
    const double degrees = (23 - sector) * 15 + 7.5;
    const double angle = degrees * pi / 180;
    return centre + QPoint(int(std::lround(radius * std::cos(angle))),
                           int(std::lround(radius * std::sin(angle))));
}

// The strobe is drawn without being shown. Callers use widget coordinates as pixel coordinates,
// which needs a device pixel ratio of 1.
QImage render(Strobe &strobe, QSize size)
{
    strobe.resize(size);
    return strobe.grab().toImage().convertToFormat(QImage::Format_RGB32);
}
}

// Compares the disc as it is shown with a reference: known greys at computed points, the plain
// drawing by DiscShape::paint(), or a second DiscImage drawn afresh. The kept image may save work
// but must not change the picture, so labels, backgrounds, sizes and scales are varied while one
// disc is reused. Other tests look at which geometry two discs share and at the mixing of greys
// where sectors meet. Against the plain drawing a channel may differ by 2; between two kept images
// the match must be exact.
class TestDiscImage : public QObject
{
    Q_OBJECT

private slots:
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
};

void TestDiscImage::drawsSectorsRingsAndLabel_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("centre");
    QTest::addColumn<int>("outer");
    QTest::addColumn<int>("inner");
    // The outer radius is half the shorter side less 2, and the inner one half of that, both
    // rounded down: 90 by 151 gives 45 - 2 = 43 and 21.
    QTest::newRow("smallest disc") << QSize(64, 64) << QPoint(32, 32) << 30 << 15;
    QTest::newRow("wide widget") << QSize(200, 100) << QPoint(100, 50) << 48 << 24;
    QTest::newRow("tall widget") << QSize(90, 151) << QPoint(45, 75) << 43 << 21;
}

void TestDiscImage::drawsSectorsRingsAndLabel()
{
    QFETCH(QSize, size);
    QFETCH(QPoint, centre);
    QFETCH(int, outer);
    QFETCH(int, inner);
    Strobe strobe;
    const QImage image = render(strobe, size);
    // Halfway between the rings a sample lies clear of both lines: 22.5 for the smallest disc.
    const double middle = (outer + inner) / 2.0;

    // Levels are left as a new strobe has them, and every sector must then show the same middle
    // grey.
    for (int s = 0; s < Strobe::sectorCount; ++s)
        QCOMPARE(QColor(image.pixel(sectorPoint(centre, middle, s))), QColor(127, 127, 127));

    // Going out from the centre through the middle of a sector: the inner ring,
    // grey sector, then the outer ring.
    auto darkness = [&](int radius) { return 255 - qGray(image.pixel(sectorPoint(centre, radius, 17))); };
    // A ring's line may fall on either side of its radius, so the darker of the two neighbouring
    // pixels counts.
    QVERIFY(std::max(darkness(inner - 1), darkness(inner)) > 200);
    QVERIFY(std::max(darkness(outer - 1), darkness(outer)) > 200);
    QCOMPARE(darkness(int(middle)), 255 - 127);

    // The label: its dark pixels lie inside the inner circle, centred on the disc.
    QRect label;
    // The rectangle starts out null and is united with each dark pixel, so it ends as the box
    // around them; if none is found it stays invalid.
    for (int y = centre.y() - inner + 3; y <= centre.y() + inner - 3; ++y)
        for (int x = centre.x() - inner + 3; x <= centre.x() + inner - 3; ++x)
            if (qGray(image.pixel(x, y)) < 100)
                label |= QRect(x, y, 1, 1);
    QVERIFY(label.isValid());
    QVERIFY2(std::abs(label.center().x() - centre.x()) <= 2, qPrintable(QString::number(label.center().x())));
    QVERIFY2(std::abs(label.center().y() - centre.y()) <= 3, qPrintable(QString::number(label.center().y())));
    QVERIFY(label.width() > inner / 2);
}

void TestDiscImage::brightSectorLandsAtItsAngle_data()
{
    QTest::addColumn<int>("sector");
    QTest::newRow("sector 0, just counter-clockwise of three o'clock") << 0;
    QTest::newRow("sector 6, around twelve o'clock") << 6;
    QTest::newRow("sector 17, around six o'clock") << 17;
    QTest::newRow("sector 23, just clockwise of three o'clock") << 23;
}

void TestDiscImage::brightSectorLandsAtItsAngle()
{
    QFETCH(int, sector);
    Strobe strobe;
    // All other sectors are black, so both a misplaced sector and one spilling into its neighbours
    // are caught.
    strobe.levels.fill(0);
    strobe.levels[sector] = 1;
    const QImage image = render(strobe, QSize(120, 120));
    const QPoint centre(60, 60);
    // 58 and 29 are the radii at 120 pixels: 60 - 2, and half of that. Points in the middle of a
    // sector avoid the pixels two sectors share.
    const double middle = (58 + 29) / 2.0;
    for (int s = 0; s < Strobe::sectorCount; ++s) {
        const QColor expected = s == sector ? Qt::white : Qt::black;
        QCOMPARE(QColor(image.pixel(sectorPoint(centre, middle, s))), expected);
    }
}

void TestDiscImage::keptImageMatchesThePlainDrawing_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<QBrush>("background");
    const QBrush plain(QColor(200, 230, 250));
    // A gradient differs from pixel to pixel, so the background seen through and around the disc
    // must also come from the right place.
    QLinearGradient gradient(0, 0, 80, 60);
    gradient.setColorAt(0, QColor(250, 200, 120));
    gradient.setColorAt(1, QColor(40, 90, 160));
    QTest::newRow("64 px") << QSize(64, 64) << 1.0 << plain;
    QTest::newRow("120 px") << QSize(120, 120) << 1.0 << plain;
    QTest::newRow("200 px") << QSize(200, 200) << 1.0 << plain;
    QTest::newRow("wide cell") << QSize(200, 100) << 1.0 << plain;
    QTest::newRow("tall odd cell") << QSize(91, 151) << 1.0 << plain;
    QTest::newRow("high-density screen") << QSize(100, 100) << 2.0 << plain;
    // At 1.5 the disc's lines fall between device pixels, unlike at whole scales.
    QTest::newRow("fractional scale") << QSize(90, 90) << 1.5 << plain;
    QTest::newRow("gradient behind") << QSize(120, 100) << 1.0 << QBrush(gradient);
    QTest::newRow("gradient behind, fractional scale") << QSize(90, 90) << 1.5 << QBrush(gradient);
}

// The repaint through the kept image must give the picture of the plain
// drawing laid over the window's background, for any background, levels,
// label and size. The window is drawn onto magenta, which no pixel may keep.
void TestDiscImage::keptImageMatchesThePlainDrawing()
{
    QFETCH(QSize, size);
    QFETCH(qreal, scale);
    QFETCH(QBrush, background);
    // Flat, alternating, rising and random levels: equal neighbours, the sharpest contrast, and a
    // different grey for each sector.
    QList<DiscImage::Levels> patterns;
    DiscImage::Levels levels;
    levels.fill(0.5f);
    patterns << levels;
    levels.fill(1.0f);
    patterns << levels;
    for (int s = 0; s < Strobe::sectorCount; ++s)
        levels[s] = float(s % 2);
    patterns << levels;
    // The ramp runs from 0 for sector 0 to 1 for sector 23, so black and white meet where the
    // circle closes.
    for (int s = 0; s < Strobe::sectorCount; ++s)
        levels[s] = float(s) / (Strobe::sectorCount - 1);
    patterns << levels;
    // The fixed seed gives the same levels on every run, so a failure can be repeated.
    QRandomGenerator random(7);
    for (float &level : levels)
        level = float(random.generateDouble());
    patterns << levels;

    // At a scale of 1.5 this is (9, 6) in device pixels, with no fraction left over.
    const QPoint offset(6, 4);   // where the strobe sits in its window, on whole device pixels
    QWidget window;
    QWidget bare;                // the same window without the strobe: what shows behind it
    auto *strobe = new Strobe(&window);
    strobe->move(offset);
    // Both windows must carry the same brush, as the bare one supplies the background of the
    // reference picture.
    auto paintWindows = [&](const QBrush &brush) {
        for (QWidget *widget : {&window, &bare}) {
            QPalette palette = widget->palette();
            palette.setBrush(QPalette::Window, brush);
            widget->setPalette(palette);
        }
    };
    auto resize = [&](QSize strobeSize) {
        strobe->resize(strobeSize);
        // With the strobe at (6, 4) this leaves 3 pixels free at the right and at the bottom. The
        // bare window follows in size so that its background covers the same area.
        window.resize(strobeSize + QSize(9, 7));
        bare.resize(window.size());
    };
    // The widgets are rendered into an image without being shown, which lets each row choose its
    // own scale whatever the screen's is.
    auto picture = [&](QWidget &widget) {
        QImage image((QSizeF(widget.size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::magenta);
        widget.render(&image);
        return image;
    };
    // One strobe serves all the calls, so whatever it keeps from the last label, pattern or size
    // has to be renewed where it no longer fits.
    auto compare = [&](const QString &name, const DiscImage::Levels &pattern) {
        strobe->setNoteName(name);
        strobe->levels = pattern;
        const QImage shown = picture(window);
        QImage plain = picture(bare);
        {
            // The painter has a block of its own so that it has finished with the image before the
            // pixels are read.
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
            // A failed QVERIFY2 inside the lambda returns only from the lambda, so the loop has to
            // ask whether to go on.
            if (QTest::currentTestFailed())
                return;
        }
    }
    // A new background and a new size are both taken up at the next repaint.
    paintWindows(background.style() == Qt::SolidPattern ? QBrush(QColor(30, 60, 20)) : QBrush(Qt::white));
    compare("A4", patterns.last());
    resize(size + QSize(13, 6));
    compare("A4", patterns.last());
    // Only the brush changes back here, while the size stays the enlarged one.
    paintWindows(background);
    compare("A4", patterns.first());
}

// The label is drawn in the palette's text colour over the window's colour,
// which shows through the ring's centre: on a dark palette it is light, reads
// at 4.5:1 or more (the contrast asked of text), and the kept image still
// gives the plain drawing.
void TestDiscImage::labelStandsOutOnADarkPalette()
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
    // At 160 pixels the inner radius is 39.
    const int inner = DiscShape::innerRadius(strobe->size());
    const QPoint centre(strobe->width() / 2, strobe->height() / 2);
    // Smoothed edges of the letters are mixed with the background, so the brightest pixel stands
    // for the text's own colour.
    double brightest = 0;
    // The box reaches 19 pixels each way, so its corners are about 27 from the centre. The ring at
    // 39 and the bright sectors beyond it cannot be mistaken for the label.
    for (int y = centre.y() - inner / 2; y <= centre.y() + inner / 2; ++y)
        for (int x = centre.x() - inner / 2; x <= centre.x() + inner / 2; ++x)
            brightest = std::max(brightest, luminance(shown.pixel(x, y)));
    // The window's luminance is about 0.03, so the brightest pixel must reach about 0.31 to pass.
    const double contrast = (brightest + 0.05) / (luminance(window.rgb()) + 0.05);
    QVERIFY2(contrast >= 4.5, qPrintable(QString::number(contrast)));

    QImage plain(holder.size(), QImage::Format_ARGB32_Premultiplied);
    // The ring's centre lets the window's colour through, so the reference needs that colour
    // beneath it before the disc is drawn.
    plain.fill(window);
    {
        QPainter painter(&plain);
        painter.setFont(strobe->font());
        // The text colour is passed in here because a bare painter knows nothing of the palette
        // the strobe takes it from.
        DiscShape::paint(painter, strobe->size(), strobe->levels, "E2", text);
    }
    QVERIFY(worstChannelDifference(plain, shown) <= 2);
}

// On screen the window paints nothing beneath a disc over a plain
// background: after a resize the disc alone must cover its whole cell, where
// the old, larger disc still lies in the window's picture.
void TestDiscImage::resizedDiscShowsTheWindowBackground()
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
    // The first disc has a radius of 48 and the one after the resize 33, so remains of the old one
    // would lie outside the new.
    strobe->setGeometry(QRect(offset, QSize(120, 100)));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    PaintCounter counter;
    strobe->installEventFilter(&counter);
    // Once this attribute is set, Qt paints no window background beneath the strobe, which is the
    // state the test is about.
    QTRY_VERIFY(strobe->testAttribute(Qt::WA_OpaquePaintEvent));

    // Paints from showing the window must not count, or the wait below could end before the
    // resized disc is drawn.
    counter.paints = 0;
    strobe->resize(150, 70);
    QTRY_VERIFY(counter.paints > 0);
    // The picture is taken from the screen because QWidget::grab() would draw everything anew and
    // so hide anything left over from the old disc.
    const QImage shown = window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    QImage plain = bare.grab().toImage().convertToFormat(QImage::Format_RGB32);
    {
        QPainter painter(&plain);
        painter.setFont(strobe->font());
        painter.translate(offset);
        DiscShape::paint(painter, strobe->size(), strobe->levels, strobe->noteName);
    }
    // The comparison below walks over the size of `plain`, so both must have the same size first.
    QCOMPARE(shown.size(), plain.size());
    const int worst = worstChannelDifference(plain, shown);
    QVERIFY2(worst <= 2, qPrintable(QString("a channel differs by %1").arg(worst)));
}

void TestDiscImage::discsDrawnAlikeShareTheirGeometry_data()
{
    QTest::addColumn<QSize>("firstSize");
    QTest::addColumn<QColor>("firstBackground");
    QTest::addColumn<QString>("firstName");
    QTest::addColumn<QSize>("secondSize");
    QTest::addColumn<QColor>("secondBackground");
    QTest::addColumn<QString>("secondName");
    QTest::addColumn<bool>("shared");
    const QColor window(200, 230, 250);
    // An invalid colour stands for no plain background, and the disc then has to let what is
    // beneath it show through.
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
    // What is cut off at the inner circle does not touch the sectors, so even this long label
    // leaves the shared part as it is.
    QTest::newRow("a label cut off at the inner circle shares")
        << QSize(64, 64) << window << "A4" << QSize(64, 64) << window << "WWWWWW" << true;
    QTest::newRow("a label reaching into the sectors keeps its own")
        << QSize(128, 128) << window << "A4" << QSize(128, 128) << window << QStringLiteral("ÅWÅ") << false;
}

// Discs of one size, scale and background hold one geometry whatever their
// labels, and each still shows the plain drawing with its own label.
void TestDiscImage::discsDrawnAlikeShareTheirGeometry()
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
    // With a null `disc` the same settings go through the plain drawing, which gives the reference
    // for the other calls.
    auto picture = [&](DiscImage *disc, QSize size, const QColor &background, const QString &name) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        // Without a background both drawings lie over the same magenta, so a difference in
        // transparency shows as a difference in colour.
        image.fill(background.isValid() ? background : QColor(Qt::magenta));
        QPainter painter(&image);
        painter.setFont(font);
        if (disc)
            disc->draw(painter, size, levels, name, background, QRegion(image.rect()));
        else
            DiscShape::paint(painter, size, levels, name);
        return image;
    };
    // Both discs live until the end, so their geometries exist at the same time and comparing the
    // addresses is meaningful.
    DiscImage first;
    DiscImage second;
    const QImage firstShown = picture(&first, firstSize, firstBackground, firstName);
    const QImage secondShown = picture(&second, secondSize, secondBackground, secondName);
    QVERIFY(worstChannelDifference(picture(nullptr, firstSize, firstBackground, firstName), firstShown) <= 2);
    QVERIFY(worstChannelDifference(picture(nullptr, secondSize, secondBackground, secondName), secondShown) <= 2);
    // Two null pointers would compare equal and pass for sharing, so there must be a geometry
    // first.
    QVERIFY(first.geometry());
    QCOMPARE(first.geometry() == second.geometry(), shared);
}

void TestDiscImage::repaintOfNewLevelsCoversTheDisc_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<qreal>("scale");
    QTest::newRow("100 px") << QSize(100, 100) << 1.0;
    QTest::newRow("wide odd cell") << QSize(131, 77) << 1.0;
    QTest::newRow("high-density screen") << QSize(90, 90) << 2.0;
    // 91 * 1.5 is 136.5, so the disc's cell ends in the middle of a device pixel.
    QTest::newRow("fractional scale") << QSize(91, 91) << 1.5;
    QTest::newRow("another fractional scale") << QSize(100, 83) << 1.25;
}

// After new levels a disc asks to repaint only the part of the widget its
// picture touches: painting no more than that over the old picture must give
// the new one in full, its background included.
void TestDiscImage::repaintOfNewLevelsCoversTheDisc()
{
    QFETCH(QSize, size);
    QFETCH(qreal, scale);
    const QColor background(200, 230, 250);
    // From black to white every sector changes as far as it can, so a pixel left out of the
    // repaint stands out.
    DiscImage::Levels dark;
    dark.fill(0.0f);
    DiscImage::Levels bright;
    bright.fill(1.0f);
    const QFont font;
    QImage repainted((QSizeF(size) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    repainted.setDevicePixelRatio(scale);
    // The copy takes over size, format and scale. QImage shares its data until one side is written
    // to, so later drawing does not reach the other image.
    QImage whole = repainted;
    DiscImage disc;
    {
        QPainter painter(&repainted);
        painter.setFont(font);
        disc.draw(painter, size, dark, "A4", background, QRegion(QRect(QPoint(), size)));
    }
    // The region is asked for after a first draw at the same size, the order in which a shown disc
    // would need it.
    const QRect changing = disc.changing(size);
    QVERIFY(QRect(QPoint(), size).contains(changing));
    {
        // As the widget system does: the painter clipped to the region asked for.
        QPainter painter(&repainted);
        painter.setFont(font);
        // The clip cuts off anything drawn outside the region, so too small a region leaves old
        // pixels that the comparison finds.
        painter.setClipRect(changing);
        disc.draw(painter, size, bright, "A4", background, QRegion(changing));
    }
    // Magenta shows up any pixel that a full draw fails to cover.
    whole.fill(Qt::magenta);
    {
        QPainter painter(&whole);
        painter.setFont(font);
        DiscImage fresh;
        fresh.draw(painter, size, bright, "A4", background, QRegion(QRect(QPoint(), size)));
    }
    // The match must be exact, since both pictures come from the same way of drawing.
    QCOMPARE(repainted, whole);
}

void TestDiscImage::resizeKeepingTheRadiusMovesThePicture_data()
{
    QTest::addColumn<QSize>("from");
    QTest::addColumn<QSize>("to");
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<bool>("moved");
    QTest::newRow("wider, the height fills") << QSize(100, 100) << QSize(131, 100) << 1.0 << true;
    // 101 / 2 rounds down to 50 as 100 / 2 does, so the radius stays at 48.
    QTest::newRow("a pixel halving drops") << QSize(100, 100) << QSize(101, 101) << 1.0 << true;
    QTest::newRow("taller and narrower") << QSize(120, 100) << QSize(101, 140) << 1.0 << true;
    QTest::newRow("high-density screen") << QSize(90, 90) << QSize(97, 91) << 2.0 << true;
    // 102 / 2 - 2 is 49, so the picture has to be made anew.
    QTest::newRow("another radius") << QSize(100, 100) << QSize(102, 102) << 1.0 << false;
    // The radius stays at 43, but the centre moves from 45 to 46, which is 1.5 device pixels. A
    // picture cannot be moved by half a pixel unchanged.
    QTest::newRow("fractional scale") << QSize(90, 90) << QSize(92, 91) << 1.5 << false;
}

// A disc resized without a new radius keeps its picture and only moves it;
// it must show exactly what a disc drawn afresh at the new size shows.
void TestDiscImage::resizeKeepingTheRadiusMovesThePicture()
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
        // One canvas larger than every size in the rows makes the pictures comparable, and the
        // magenta outside the disc's cell must stay untouched.
        QImage image((QSizeF(150, 150) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::magenta);
        QPainter painter(&image);
        painter.setFont(font);
        disc.draw(painter, size, levels, "F#3", background, QRegion(QRect(QPoint(), size)));
        return image;
    };
    DiscImage resized;
    // The returned picture is not needed; the call gives the disc something to keep.
    picture(resized, from);
    // The address is only compared later, not followed, as a new radius may replace the geometry.
    const DiscGeometry *before = resized.geometry();
    const QImage shown = picture(resized, to);
    DiscImage fresh;
    QCOMPARE(shown, picture(fresh, to));
    // The same address means that the picture was moved, another that it was built again. The
    // exact match above is required in both cases.
    QCOMPARE(resized.geometry() == before, moved);
}

void TestDiscImage::sharedPixelsMixTheirSectorsGreys_data()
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
void TestDiscImage::sharedPixelsMixTheirSectorsGreys()
{
    QFETCH(QSize, size);
    QFETCH(qreal, scale);
    DiscImage::Levels levels;
    std::array<int, Strobe::sectorCount> greys;
    for (int s = 0; s < Strobe::sectorCount; ++s) {
        // The greys run from 7 to 237 in steps of 10, so no two sectors look alike.
        greys[s] = 10 * s + 7;
        // The added half keeps rounding errors away from the border between two greys: sector 3
        // gets 37.5 / 255, which comes back as 37 when cut to a whole number.
        levels[s] = (greys[s] + 0.5f) / 255;
    }
    QImage image((QSizeF(size) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    DiscImage disc;
    {
        QPainter painter(&image);
        disc.draw(painter, size, levels, "A4", QColor(200, 230, 250), QRegion(QRect(QPoint(), size)));
    }
    // The reference points into what `disc` holds, so the disc must outlive the loop and not be
    // drawn again within it.
    const DiscGeometry &geometry = *disc.geometry();
    const auto &edges = geometry.edges;
    int checked = 0;
    for (int b = 0; b < Strobe::sectorCount; ++b) {
        // Border b lies between sectors b and b + 1, and the last one closes the circle between 23
        // and 0.
        const int next = (b + 1) % Strobe::sectorCount;
        // Weights are stored by even and odd sector, not by first and second. For border 3 the
        // even one is sector 4 with grey 47, the odd one sector 3 with 37. Border 23 fits too, as
        // it joins 23 and 0.
        const double even = greys[b % 2 == 0 ? b : next];
        const double odd = greys[b % 2 == 0 ? next : b];
        // The pixels of border b run up to the start of the next border, so edgeStarts needs one
        // entry more than there are sectors.
        for (int e = geometry.edgeStarts[b]; e < geometry.edgeStarts[b + 1]; ++e) {
            // The low 16 bits are the even sector's share and the high 16 the odd one's, out of
            // 65535. Shares of 13107 and 52428 with greys 47 and 37 give 9.4 + 29.6 = 39.
            const double mixed = ((edges.weights[e] & 0xffff) * even + (edges.weights[e] >> 16) * odd) / 65535;
            // In a premultiplied pixel no colour may exceed the alpha, so rounding up must stop at
            // the pixel's coverage.
            const int grey = std::min(int(std::floor(mixed + 0.5)), int(edges.covers[e]));
            // Two packed pixels are added as whole numbers, so each channel's sum must stay within
            // 255 or it would carry into the next channel.
            const QRgb expected = qRgba(grey, grey, grey, int(edges.covers[e])) + edges.under[e];
            // An offset counts pixels row by row through the area: with a width of 100, offset 205
            // is column 5 of row 2. The area is in device pixels, as image.pixel() expects.
            const QPoint at = geometry.area.topLeft()
                              + QPoint(edges.offsets[e] % geometry.area.width(), edges.offsets[e] / geometry.area.width());
            if (image.pixel(at) != expected)
                QFAIL(qPrintable(QString("pixel (%1, %2) between sectors %3 and %4: %5, not %6")
                                     .arg(at.x()).arg(at.y()).arg(b).arg(next)
                                     .arg(image.pixel(at), 8, 16).arg(expected, 8, 16)));
            ++checked;
        }
    }
    // With few or no shared pixels the loop would pass without having tested much.
    QVERIFY(checked > 500);
}

QTEST_MAIN(TestDiscImage)
#include "tst_discimage.moc"
