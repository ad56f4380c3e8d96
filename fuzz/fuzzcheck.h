// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef FUZZCHECK_H
#define FUZZCHECK_H

#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

// The settings warn of every key they cannot take; a fuzzed file is full of them.
inline void quiet(QtMsgType, const QMessageLogContext &, const QString &)
{
}

// Says which rule an input broke, then stops the run there.
inline void check(bool holds, const char *rule = "setting up")
{
    if (holds)
        return;
    std::fprintf(stderr, "Broken: %s.\n", rule);
    std::abort();
}

#endif
