// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef SHOWNDISCS_H
#define SHOWNDISCS_H

#include "showndisc.h"

#include <QList>

class Music;
struct Instrument;


// Every disc of an instrument's table, transposed, in grid order (row by row),
// as the music tunes it now: the panel the window lays out and every part of
// it that follows the discs takes.
QList<ShownDisc> shownDiscs(const Music &music, const Instrument &instrument, int transpose);

#endif
