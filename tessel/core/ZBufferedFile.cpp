/*
 * Serves reads and writes from one memory window over the fork, held as a start and an end in file
 * positions plus a cursor counted from the start. Read and Write work inside the window, Seek
 * moves it, and Flush writes it back through the unbuffered calls of the base. Seek and a Write
 * that overruns the buffer flush before the window moves, so changed bytes reach the fork first.
 * The integer calls go through Read and Write and share their position.
 */
#include "tessel/core/ZBufferedFile.h"

#include "platform/base/byte_order.h"
#include "tessel/core/ZThrow.h"

#include <algorithm>
#include <cstring>

namespace orvel
{

// A size of 0 or less still gives one byte of buffer; with none, Read and Write could not advance.
ZBufferedFile::ZBufferedFile(long bufferSize)
    : mBufferSize(int32_t(std::max(bufferSize, 1L))), mBuffer(size_t(mBufferSize))
{
}

ZBufferedFile::ZBufferedFile(const ZBufferedFile& other)
    : ZFile(other), mBufferSize(other.mBufferSize), mBuffer(size_t(mBufferSize))
{
}

ZBufferedFile::ZBufferedFile(boost::shared_ptr<ZFile> file, bool, long bufferSize)
    : ZFile(*file), mBufferSize(int32_t(std::max(bufferSize, 1L))), mBuffer(size_t(mBufferSize))
{
}

ZBufferedFile::~ZBufferedFile()
{
    if (!IsOpened())
        return;
    try
    {
        if (Writes())
            Flush();
        ZFile::Close();
    }
    catch (const ZException&)
    {
        // A destructor cannot report; the base closes the fork whatever happened.
    }
}

boost::shared_ptr<ZBufferedFile> ZBufferedFile::CreateTempFile(const ZString& extension)
{
    boost::shared_ptr<ZFile> file = ZFile::CreateTempFile(extension);
    if (!file)
        return {};
    boost::shared_ptr<ZBufferedFile> buffered(new ZBufferedFile(file, false, kStreamBufferBytes));
    buffered->SetIsTemporary(true);
    return buffered;
}

void ZBufferedFile::Initialize()
{
    mWindowStart = 0;
    mWindowEnd = 0;
    mCursor = 0;
}

bool ZBufferedFile::Open(zfilemode mode, bool create)
{
    if (IsOpened())
        Close();
    const bool opened = ZFile::Open(mode, create);
    if (create)
        Initialize();
    Seek(0);
    return opened;
}

void ZBufferedFile::Close()
{
    // Must come before the base closes: afterwards the mode is 0 and there is no fork to write to.
    if (Writes())
        Flush();
    ZFile::Close();
}

void ZBufferedFile::Flush()
{
    if (mDirty && mWindowEnd > mWindowStart)
    {
        mDirty = false;
        // A window that starts past the end (a seek beyond it in mode 2) leaves a gap of zeros.
        ExtendTo(mWindowStart);
        // The base calls are named outright, because this class's own Seek would flush and move
        // the window.
        ZFile::Seek(mWindowStart);
        ZFile::Write(mBuffer.data(), uint32_t(mWindowEnd - mWindowStart));
    }
    mDirty = false;
}

int64_t ZBufferedFile::Size()
{
    if (Writes())
        Flush();
    return ZFile::Size();
}

void ZBufferedFile::Seek(int64_t position)
{
    if (Writes())
        Flush();
    const int64_t length = ZFile::Size();
    if (Mode() == 2)
    {
        if (position <= length)
            ZFile::Seek(position);
        mWindowStart = mWindowEnd = position;
        mCursor = 0;
        return;
    }
    if (position < length)
    {
        // A position inside the window only moves the cursor: with bytes 100 to 199 loaded, a seek
        // to 140 sets it to 40.
        if (position >= mWindowStart && position < mWindowEnd)
        {
            mCursor = position - mWindowStart;
            return;
        }
        ZFile::Seek(position);
        mWindowStart = position;
        // The base Read throws when it meets the end of the fork, so no more than the remaining
        // bytes are requested.
        const int64_t count = std::min<int64_t>(mBufferSize, length - position);
        ZFile::Read(mBuffer.data(), uint32_t(count));
        mWindowEnd = ZFile::CurrentPos();
        mCursor = 0;
        return;
    }
    ZFile::Seek(length);
    mWindowStart = mWindowEnd = length;
    mCursor = 0;
}

int64_t ZBufferedFile::CurrentPos() const
{
    return mWindowStart + mCursor;
}

uint32_t ZBufferedFile::Read(void* buffer, uint32_t count)
{
    if (Mode() == 2)
        ZTHROW(0, "Unable to read from write-only buffered file.");
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t copied = 0;
    for (;;)
    {
        const int64_t available = mWindowEnd - mWindowStart - mCursor;
        if (int64_t(count) <= available)
        {
            std::memcpy(out + copied, mBuffer.data() + mCursor, count);
            mCursor += count;
            return copied + count;
        }
        if (available > 0)
        {
            std::memcpy(out + copied, mBuffer.data() + mCursor, size_t(available));
            mCursor += available;
            copied += uint32_t(available);
            count -= uint32_t(available);
        }
        // The window is used up, so the next one is loaded; at the end of the file it comes back
        // empty and the loop stops. With a 4-byte buffer and a 10-byte file, reading 6 from 0
        // copies 4, loads bytes 4 to 7 and copies 2.
        Seek(mWindowEnd);
        if (mWindowStart >= ZFile::Size())
            return copied;
    }
}

uint32_t ZBufferedFile::ReadInt32(long& value)
{
    uint8_t bytes[4];
    const uint32_t got = Read(bytes, 4);
    if (got == 4)
        value = long(int32_t(platform::ReadBE32(bytes)));
    return got;
}

uint32_t ZBufferedFile::ReadInt16(short& value)
{
    uint8_t bytes[2];
    const uint32_t got = Read(bytes, 2);
    if (got == 2)
        value = short(int16_t(platform::ReadBE16(bytes)));
    return got;
}

uint32_t ZBufferedFile::Write(const void* buffer, uint32_t count)
{
    if (IsOpened() && Mode() == 1)
        ZTHROW(-1, "Error writing data to file");
    const uint32_t asked = count;
    const auto* in = static_cast<const uint8_t*>(buffer);
    // Runs only while the data overruns the buffer. With 8 bytes of buffer and the cursor at 6,
    // writing 5 stores 2, flushes all 8, moves the window to start 8 bytes on and leaves 3 for the
    // copy below.
    while (int64_t(count) > mBufferSize - mCursor)
    {
        const uint32_t fits = uint32_t(mBufferSize - mCursor);
        std::memcpy(mBuffer.data() + mCursor, in, fits);
        mDirty = true;
        mWindowEnd = mWindowStart + mBufferSize;
        Flush();
        mWindowStart = mWindowEnd;
        mCursor = 0;
        in += fits;
        count -= fits;
        if (count == 0)
            return asked;
    }
    std::memcpy(mBuffer.data() + mCursor, in, count);
    mCursor += count;
    if (count > 0)
        mDirty = true;
    // The end only grows: overwriting the middle of a loaded window must keep the bytes after the
    // cursor, which Flush writes too.
    if (mWindowStart + mCursor > mWindowEnd)
        mWindowEnd = mWindowStart + mCursor;
    return asked;
}

uint32_t ZBufferedFile::WriteInt32(long value)
{
    uint8_t bytes[4];
    platform::WriteBE32(bytes, uint32_t(int32_t(value)));
    return Write(bytes, 4);
}

uint32_t ZBufferedFile::WriteInt16(short value)
{
    uint8_t bytes[2];
    platform::WriteBE16(bytes, uint16_t(int16_t(value)));
    return Write(bytes, 2);
}

} // namespace orvel
