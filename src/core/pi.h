// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef PI_H
#define PI_H

// The ratio of a circle's circumference to its diameter. Standard C++17 has no
// such constant; M_PI is a POSIX extension that not every library declares.
inline constexpr double pi = 3.14159265358979323846;

#endif
