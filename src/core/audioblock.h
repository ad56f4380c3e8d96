// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef AUDIOBLOCK_H
#define AUDIOBLOCK_H

#include <QList>
#include <QMetaType>
#include <QtGlobal>

// One block of the input on its way to the GUI thread: a copy of the samples
// that every holder of the block shares, and where in which stream it came.
struct AudioBlock
{
    QList<float> samples;      // mono
    float sampleRate = 0;      // frames per second
    float peak = 0;            // the largest sample, never below 0
    int stream = 0;            // the listener's serial() when the block was heard
    quint64 index = 0;         // the block's place in its stream, counted from 0
    bool afterLoss = false;    // the device dropped input just before this block
};

Q_DECLARE_METATYPE(AudioBlock)

#endif
