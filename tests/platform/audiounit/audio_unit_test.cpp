/*
 * Checks that audio unit calls refuse handles that are not open units, then tests the two queues
 * of lock_free.h. RecordQueue carries fixed-size messages from two senders to one receiver,
 * ByteRing records of varying size from one writer to one reader. Both are first filled on a
 * single thread, then driven round their storage by real threads: a sender yields and retries
 * while the queue is full, and the receiver polls.
 */
#include "platform/audiounit/AudioUnit.h"

#include <gtest/gtest.h>

TEST(AudioUnitCalls, RefuseWhatIsNotAnOpenUnit)
{
    // The handle is the variable's own address: not null and readable, but no open unit, so a null
    // check alone could not refuse it.
    AudioUnit stray = reinterpret_cast<AudioUnit>(&stray);
    EXPECT_EQ(AudioUnitInitialize(nullptr), badComponentInstance);
    EXPECT_EQ(AudioUnitInitialize(stray), badComponentInstance);
    AudioUnitParameterValue value = 0;
    EXPECT_EQ(AudioUnitGetParameter(stray, 0, kAudioUnitScope_Global, 0, &value), badComponentInstance);
    EXPECT_EQ(AudioUnitRender(nullptr, nullptr, nullptr, 0, 0, nullptr), badComponentInstance);
}

#include "platform/audiounit/lock_free.h"

#include <numeric>
#include <thread>
#include <vector>

namespace
{

struct Message
{
    uint32_t sequence;
    uint8_t bytes[3];
};

} // namespace

TEST(UnitQueues, RecordQueueKeepsOrderAndRefusesWhenFull)
{
    platform::audiounit::RecordQueue<Message> queue(4);
    Message m{};
    EXPECT_FALSE(queue.Pop(&m));
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_TRUE(queue.Push(Message{i, {1, 2, 3}}));
    // The refused message must leave no trace: the pops below give 0 to 3 and then nothing.
    EXPECT_FALSE(queue.Push(Message{99, {}}));
    for (uint32_t i = 0; i < 4; ++i)
    {
        ASSERT_TRUE(queue.Pop(&m));
        EXPECT_EQ(m.sequence, i);
    }
    EXPECT_FALSE(queue.Pop(&m));
    // Around the end of the cells many times, from two senders at once: every message arrives once,
    // each sender's in its order.
    platform::audiounit::RecordQueue<Message> shared(8);
    constexpr uint32_t kEach = 20000;
    std::vector<std::thread> senders;
    for (uint8_t sender = 0; sender < 2; ++sender)
        senders.emplace_back([&, sender] {
            for (uint32_t i = 0; i < kEach; ++i)
                while (!shared.Push(Message{i, {sender, 0, 0}}))
                    std::this_thread::yield();
        });
    uint32_t next[2] = {0, 0};
    for (uint32_t received = 0; received < 2 * kEach;)
        if (shared.Pop(&m))
        {
            // next[s] is the sequence number due from sender s, so a lost, repeated or reordered
            // message fails here. The two senders may interleave freely.
            ASSERT_EQ(m.sequence, next[m.bytes[0]]);
            ++next[m.bytes[0]];
            ++received;
        }
    for (std::thread& t : senders)
        t.join();
}

TEST(UnitQueues, ByteRingCarriesRecordsOfEverySizeAcrossItsEnd)
{
    platform::audiounit::ByteRing ring(64);
    uint32_t size = 0;
    EXPECT_FALSE(ring.Peek(&size));
    // 4 bytes of size and 61 of data do not fit in 64; 60 do, once.
    std::vector<uint8_t> big(61, 7);
    EXPECT_FALSE(ring.Write(big.data(), 61));
    EXPECT_TRUE(ring.Write(big.data(), 60));
    // 4 + 60 = 64 bytes fill the ring, so not even one byte more goes in until Read has taken the
    // record out.
    EXPECT_FALSE(ring.Write(big.data(), 1));
    ASSERT_TRUE(ring.Peek(&size));
    EXPECT_EQ(size, 60u);
    std::vector<uint8_t> out(64);
    ring.Read(out.data());
    // Records of 0 to 40 bytes, written by one thread and read by another, wrap the ring many times.
    std::thread writer([&] {
        for (uint32_t n = 0; n < 3000; ++n)
        {
            std::vector<uint8_t> record(n % 41);
            std::iota(record.begin(), record.end(), uint8_t(n));
            while (!ring.Write(record.data(), uint32_t(record.size())))
                std::this_thread::yield();
        }
    });
    for (uint32_t n = 0; n < 3000;)
    {
        // The result of Peek, not the size, tells whether a record is waiting: records 0, 41, 82
        // and so on are empty, yet must arrive.
        if (!ring.Peek(&size))
            continue;
        ASSERT_EQ(size, n % 41) << n;
        ring.Read(out.data());
        // Bytes count up from the record's number modulo 256: record 300 has 300 % 41 = 13 bytes,
        // the first being 300 - 256 = 44.
        for (uint32_t k = 0; k < size; ++k)
            ASSERT_EQ(out[k], uint8_t(n + k)) << n;
        ++n;
    }
    writer.join();
}
