// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef RECENT_H
#define RECENT_H

#include <algorithm>
#include <array>

// The last `capacity` values added, newest first: a ring that overwrites the
// oldest once full, and never allocates.
template <typename T, int capacity>
class Recent
{
    static_assert(capacity > 0);

public:
    void add(const T &value)
    {
        newest = (newest + 1) % capacity;
        items[newest] = value;
        count = std::min(count + 1, capacity);
    }
    void clear()
    {
        newest = capacity - 1;
        count = 0;
    }
    int size() const { return count; }
    // age: 0 for the newest, up to size() - 1
    const T &operator[](int age) const { return items[(newest - age + capacity) % capacity]; }

private:
    std::array<T, capacity> items{};
    int newest = capacity - 1;   // so the first value added lands at 0
    int count = 0;
};

// The middle of the first `count` values, which it reorders; of an even
// count, the upper of the two middle ones.
template <typename T>
T median(T *values, int count)
{
    std::nth_element(values, values + count / 2, values + count);
    return values[count / 2];
}

#endif
