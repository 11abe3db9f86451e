#pragma once
// A file with one memory window between its caller and the data fork, so that many small
// sequential reads and writes become few calls of one buffer each. Written bytes reach the file
// when the window is full, and on Flush, Seek, Size (modes 2 and 3), Close and destruction.
// Thread: one thread at a time, like its base.

#include "tessel/core/ZFile.h"

#include <cstdint>
#include <vector>

namespace orvel
{

class ZBufferedFile : public ZFile
{
public:
    static constexpr long kStreamBufferBytes = 524288;

    // No URL, like ZFile().
    explicit ZBufferedFile(long bufferSize);
    // The same URL and buffer size as other; nothing else is copied.
    ZBufferedFile(const ZBufferedFile& other);
    // A buffered file over file's URL; file must not be null.
    ZBufferedFile(boost::shared_ptr<ZFile> file, bool unused, long bufferSize);
    ~ZBufferedFile() override;

    // A temporary file with a stream-sized buffer, closed; null when none could be made.
    static boost::shared_ptr<ZBufferedFile> CreateTempFile(const ZString& extension);

    // Closes an open file first (flushing it), opens as the base does and goes to position 0.
    bool Open(zfilemode mode, bool create) override;
    void Close() override;
    void Flush() override;
    // In mode 2 any position is kept, also past the end (the gap reads as zeros once written); in
    // modes 1 and 3 a position past the end becomes the end.
    void Seek(int64_t position) override;
    int64_t CurrentPos() const override;
    // Returns fewer bytes than asked for at the end of the file. Throws (code 0) in mode 2.
    uint32_t Read(void* buffer, uint32_t count) override;
    uint32_t ReadInt32(long& value) override;
    uint32_t ReadInt16(short& value) override;
    // Throws when the file is open for reading only.
    uint32_t Write(const void* buffer, uint32_t count) override;
    uint32_t WriteInt32(long value) override;
    uint32_t WriteInt16(short value) override;

    // Empties the window at 0; the buffer's bytes and the dirty mark stay.
    virtual void Initialize();
    // Flushes in modes 2 and 3 first. Through a ZFile reference or a const object, Size reads the
    // fork's length without flushing.
    using ZFile::Size;
    virtual int64_t Size();

private:
    bool Writes() const { return Mode() == 2 || Mode() == 3; }

    int64_t mWindowStart = 0;
    int64_t mWindowEnd = 0;
    int64_t mCursor = 0;
    int32_t mBufferSize;
    std::vector<uint8_t> mBuffer;
    bool mDirty = false;
};

} // namespace orvel
