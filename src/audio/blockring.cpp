// SPDX-License-Identifier: GPL-3.0-or-later
#include "blockring.h"

#include <algorithm>

// Passes audio blocks between threads through a fixed circle of slots, where each slot's turn
// counter tells who may touch it. claim() advances head and hands out a slot, publish() opens it
// to oldest(), and release() readies it for the next lap. With 8 slots, slot 3 starts at turn 3,
// is published at 4 and released at 11, the next position that maps to it.
BlockRing::BlockRing(int slotCount, unsigned long frames)
    : count(std::max(slotCount, 1))
    , room(frames)
    , cells(std::make_unique<Slot[]>(size_t(count)))
{
    for (int i = 0; i < count; ++i) {
        cells[i].samples.resize(frames);
        cells[i].turn.store(quint64(i));
    }
}

// A slot is free for position p when its turn is p; it was published for
// p - count and not yet released when its turn is less.
BlockRing::Slot *BlockRing::claim(unsigned long frames)
{
    if (frames <= room) {
        quint64 position = head.load(std::memory_order_relaxed);
        for (;;) {
            Slot &slot = cells[position % quint64(count)];
            const quint64 turn = slot.turn.load(std::memory_order_acquire);
            if (turn == position) {
                // A failed exchange loads the current head into position, so the loop tries again
                // with that. Relaxed order is enough, as turn orders the slot's contents.
                if (head.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) {
                    slot.position = position;
                    slot.frames = frames;
                    return &slot;
                }
            } else if (turn < position) {
                break;   // full
            } else {
                position = head.load(std::memory_order_relaxed);
            }
        }
    }
    ++droppedBlocks;
    lossPending.store(true);
    return nullptr;
}

void BlockRing::publish(Slot *slot)
{
    // The release store pairs with the acquire load in oldest(), so the samples and fields must be
    // written before it.
    slot->turn.store(slot->position + 1, std::memory_order_release);
}

BlockRing::Slot *BlockRing::oldest()
{
    Slot &slot = cells[tail % quint64(count)];
    // A slot claimed but not yet published holds back later ones, which keeps the order.
    return slot.turn.load(std::memory_order_acquire) == tail + 1 ? &slot : nullptr;
}

void BlockRing::release(Slot *slot)
{
    slot->turn.store(slot->position + quint64(count), std::memory_order_release);
    ++tail;
}

AudioBlock BlockRing::Slot::block(float sampleRate) const
{
    AudioBlock heard;
    heard.samples = QList<float>(samples.cbegin(), samples.cbegin() + long(frames));
    heard.sampleRate = sampleRate;
    heard.peak = peak;
    heard.stream = stream;
    heard.index = index;
    heard.afterLoss = afterLoss;
    return heard;
}
