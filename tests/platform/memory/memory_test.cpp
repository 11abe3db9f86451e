/*
 * Exercises pointer and handle allocation: sizes, zero filling, resizing, locking and the errors
 * left behind. MemError tells of the latest call, so its check must come right after the call it
 * judges.
 */
#include "platform/memory/memory.h"

#include <cstring>
#include <gtest/gtest.h>

TEST(MemoryManager, PointersKnowTheirSizeAndClearBlocksAreZero)
{
    Ptr p = NewPtrClear(100);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(MemError(), noErr);
    EXPECT_EQ(GetPtrSize(p), 100);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(p[i], 0);
    DisposePtr(p);
    EXPECT_EQ(MemError(), noErr);
}

TEST(MemoryManager, ImpossibleRequestsFailWithMemFullErr)
{
    EXPECT_EQ(NewPtr(Size(1) << 50), nullptr);
    EXPECT_EQ(MemError(), memFullErr);
    // A negative size ends in the same error as one that is too large.
    EXPECT_EQ(NewHandleClear(-1), nullptr);
    EXPECT_EQ(MemError(), memFullErr);
}

TEST(MemoryManager, HandlesResizeAndKeepTheirData)
{
    Handle h = NewHandle(4);
    ASSERT_NE(h, nullptr);
    std::memcpy(*h, "abcd", 4);
    SetHandleSize(h, 1 << 20);
    EXPECT_EQ(MemError(), noErr);
    EXPECT_EQ(GetHandleSize(h), 1 << 20);
    EXPECT_EQ(std::memcmp(*h, "abcd", 4), 0);
    SetHandleSize(h, 2);
    EXPECT_EQ(GetHandleSize(h), 2);
    DisposeHandle(h);
}

TEST(MemoryManager, LockedHandlesShrinkInPlaceButDoNotGrow)
{
    Handle h = NewHandleClear(64);
    HLock(h);
    EXPECT_TRUE(HIsLocked(h));
    Ptr before = *h;
    SetHandleSize(h, 32);
    EXPECT_EQ(MemError(), noErr);
    EXPECT_EQ(*h, before);
    // A locked block may not move, so growing it from 32 bytes to 1 MiB is refused and the size
    // stays 32. After HUnlock the same request succeeds.
    SetHandleSize(h, 1 << 20);
    EXPECT_EQ(MemError(), memFullErr);
    EXPECT_EQ(GetHandleSize(h), 32);
    HUnlock(h);
    SetHandleSize(h, 1 << 20);
    EXPECT_EQ(MemError(), noErr);
    DisposeHandle(h);
}

TEST(MemoryManager, EmptyHandlesHaveNoDataUntilSized)
{
    Handle h = NewEmptyHandle();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(*h, nullptr);
    EXPECT_EQ(GetHandleSize(h), 0);
    SetHandleSize(h, 8);
    ASSERT_NE(*h, nullptr);
    EXPECT_EQ(GetHandleSize(h), 8);
    DisposeHandle(h);
    // A null handle is not passed over silently: it leaves nilHandleErr.
    DisposeHandle(nullptr);
    EXPECT_EQ(MemError(), nilHandleErr);
}
