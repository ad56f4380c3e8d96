// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef BLOCKRING_H
#define BLOCKRING_H

#include "audioblock.h"

#include <QtGlobal>

#include <atomic>
#include <memory>
#include <vector>

// Blocks of one input stream on their way from the library's thread to the
// GUI thread, in slots allocated before the stream starts. The callback
// claims a free slot, fills it and publishes it, or finds none and drops the
// block; it never waits nor allocates. The GUI thread takes the blocks in
// the order they were claimed. A slot's claim is a compare-and-swap, so a
// callback of a stream still being closed cannot corrupt it either.
class BlockRing
{
public:
    struct Slot
    {
        std::vector<float> samples;   // mono, room for the stream's frames per block
        unsigned long frames = 0;     // of samples in use
        float peak = 0;
        bool afterLoss = false;
        quint64 index = 0;            // the block's place in its stream
        int stream = 0;               // the listener's serial when it was heard
        quint64 position = 0;         // in the ring, as claimed
        std::atomic<quint64> turn{0}; // position + 1 once published; position + the slot count once free again

        // Its block as the GUI thread hands it on, in a list of its own.
        AudioBlock block(float sampleRate) const;
    };

    BlockRing(int slotCount, unsigned long frames);

    // The library's thread. Null when every slot is taken or the block is
    // longer than a slot: the block is dropped, and the next one published
    // says so through takeLoss().
    Slot *claim(unsigned long frames);
    void publish(Slot *slot);
    bool takeLoss() { return lossPending.exchange(false); }

    // The GUI thread: the oldest published block, or null, then letting it go.
    Slot *oldest();
    void release(Slot *slot);

    int slotCount() const { return count; }
    unsigned dropped() const { return droppedBlocks.load(); }

private:
    const int count;
    const unsigned long room;             // frames per slot
    std::unique_ptr<Slot[]> cells;
    std::atomic<quint64> head{0};         // the next position to claim
    quint64 tail = 0;                     // the next position to take; the GUI thread's alone
    std::atomic<bool> lossPending{false}; // a block was dropped since the last one published
    std::atomic<unsigned> droppedBlocks{0};
};

#endif
