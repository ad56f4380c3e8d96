// SPDX-License-Identifier: GPL-3.0-or-later
// read_discs PICTURE.png: finds the strobe discs in a picture of the tuner's
// window by their shape, and prints one line per disc, left to right:
//   CENTRE_X CENTRE_Y OUTER_RADIUS GREY_0 ... GREY_23
// the greys being those of sectors 0 to 23, read halfway between the rings.
// A disc is a square patch of dark pixels whose two black rings, the outer one
// at its edge and the inner one at half that radius, are dark all the way round.

#include "pi.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {
constexpr int darkGrey = 96;      // below this a pixel counts as part of a ring or a line
constexpr int smallestSide = 58;  // a disc's dark patch on the smallest strobe, 64 pixels square
constexpr int ringChecks = 96;    // points checked around each ring
constexpr int sectorCount = 24;

struct Box
{
    int left, top, right, bottom;
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};

class Picture
{
public:
    explicit Picture(const QImage &image) : image(image.convertToFormat(QImage::Format_RGB32)) {}

    int width() const { return image.width(); }
    int height() const { return image.height(); }

    int grey(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= width() || y >= height())
            return 255;
        return qGray(image.pixel(x, y));
    }
    bool dark(int x, int y) const { return grey(x, y) < darkGrey; }

    // The grey at a point given in pixel-corner coordinates.
    int greyAt(double x, double y) const { return grey(int(std::floor(x)), int(std::floor(y))); }

    // Every connected patch of dark pixels, as its bounding box.
    std::vector<Box> darkPatches() const
    {
        std::vector<Box> boxes;
        std::vector<bool> seen(size_t(width()) * height(), false);
        std::vector<std::pair<int, int>> pending;
        for (int y = 0; y < height(); ++y) {
            for (int x = 0; x < width(); ++x) {
                if (seen[y * width() + x] || !dark(x, y))
                    continue;
                Box box{x, y, x, y};
                seen[y * width() + x] = true;
                pending.push_back({x, y});
                while (!pending.empty()) {
                    const auto [px, py] = pending.back();
                    pending.pop_back();
                    box = {std::min(box.left, px), std::min(box.top, py),
                           std::max(box.right, px), std::max(box.bottom, py)};
                    for (const auto &[nx, ny] : {std::pair{px + 1, py}, {px - 1, py}, {px, py + 1}, {px, py - 1}}) {
                        if (nx < 0 || ny < 0 || nx >= width() || ny >= height() || seen[ny * width() + nx])
                            continue;
                        if (dark(nx, ny)) {
                            seen[ny * width() + nx] = true;
                            pending.push_back({nx, ny});
                        }
                    }
                }
                boxes.push_back(box);
            }
        }
        return boxes;
    }

    // Whether a ring of the given radius around (cx, cy) is dark all round,
    // allowing a pixel either way for the antialiased edge.
    bool ringIsDark(double cx, double cy, int radius) const
    {
        for (int i = 0; i < ringChecks; ++i) {
            const double angle = 2 * pi * i / ringChecks;
            int darkest = 255;
            for (int r = radius - 1; r <= radius + 1; ++r)
                darkest = std::min(darkest, greyAt(cx + r * std::cos(angle), cy + r * std::sin(angle)));
            if (darkest >= darkGrey)
                return false;
        }
        return true;
    }

private:
    QImage image;
};

struct Disc
{
    double x, y;
    int outer;
    int greys[sectorCount];
};

bool readDisc(const Picture &picture, const Box &box, Disc &disc)
{
    if (box.width() < smallestSide || std::abs(box.width() - box.height()) > 2)
        return false;
    // The outer ring, two pixels wide, is centred on the outer radius.
    disc.x = box.left + box.width() / 2.0;
    disc.y = box.top + box.height() / 2.0;
    disc.outer = int(std::lround(box.width() / 2.0)) - 1;
    const int inner = disc.outer / 2;
    if (!picture.ringIsDark(disc.x, disc.y, disc.outer) || !picture.ringIsDark(disc.x, disc.y, inner))
        return false;
    // Sector i spans (23 - i) * 15 to (24 - i) * 15 degrees clockwise from three o'clock.
    const double middle = (disc.outer + inner) / 2.0;
    for (int i = 0; i < sectorCount; ++i) {
        const double angle = (sectorCount - 1 - i + 0.5) * 2 * pi / sectorCount;
        disc.greys[i] = picture.greyAt(disc.x + middle * std::cos(angle), disc.y + middle * std::sin(angle));
    }
    return true;
}
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PICTURE.png\n", argv[0]);
        return 2;
    }
    const QImage image(QString::fromLocal8Bit(argv[1]));
    if (image.isNull()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const Picture picture(image);
    std::vector<Disc> discs;
    for (const Box &box : picture.darkPatches()) {
        Disc disc;
        if (readDisc(picture, box, disc))
            discs.push_back(disc);
    }
    std::sort(discs.begin(), discs.end(), [](const Disc &a, const Disc &b) { return a.x < b.x; });
    for (const Disc &disc : discs) {
        std::printf("%.1f %.1f %d", disc.x, disc.y, disc.outer);
        for (int grey : disc.greys)
            std::printf(" %d", grey);
        std::printf("\n");
    }
    return 0;
}
